#pragma once

#include <ScopedEnvironment.h>
#include <TempDir.h>

#include <kwcore/folders/UserPaths.h>
#include <kwcore/settings/Secrets.h>

#include <platform/LinuxAppFolders.h>
#include <platform/LinuxSecretStore.h>
#include <platform/LinuxUserAccounts.h>

#include <juce_core/juce_core.h>

#include <filesystem>
#include <memory>
#include <string>

namespace kwtest
{
/** An empty home folder for one test: HOME and the XDG folders point into it, no proxy or session-user
    variables are set, and the process-wide account, folder and secret lookups are fresh Linux ones. */
class EmptyHome
{
public:
    EmptyHome() : dir ("kw-home")
    {
        env.set ("HOME", dir.path().string());
        env.set ("XDG_CONFIG_HOME", (dir.path() / ".config").string());
        env.set ("XDG_DATA_HOME", (dir.path() / ".local/share").string());
        env.set ("XDG_CACHE_HOME", (dir.path() / ".cache").string());
        for (const char* name : { "SUDO_USER", "PKEXEC_UID", "https_proxy", "HTTPS_PROXY", "http_proxy", "all_proxy",
                                  "VST_PATH" })
            env.clear (name);
        kwcore::setUserAccounts (std::make_shared<plat::LinuxUserAccounts>());
        kwcore::setAppFolders (std::make_shared<plat::LinuxAppFolders>());
        kwcore::setSecretStore (nullptr);
    }

    ~EmptyHome()
    {
        kwcore::setUserAccounts (nullptr);
        kwcore::setAppFolders (nullptr);
        kwcore::setSecretStore (nullptr);
    }

    const std::filesystem::path& path() const { return dir.path(); }
    juce::File file (const std::string& relative = {}) const
    {
        return juce::File (juce::String::fromUTF8 ((dir.path() / relative).lexically_normal().c_str()));
    }

    ScopedEnvironment env;

private:
    TempDir dir;
};
} // namespace kwtest
