// kw.conf as the settings store reads it at the start: load into the store (a damaged file is kept as
// kw.conf.bad), then the save at the end.
#include "FuzzSupport.h"

#include <kwcore/folders/LocalSystemFolders.h>
#include <kwcore/folders/UserPaths.h>
#include <kwcore/settings/AppData.h>
#include <kwcore/settings/LocalFilesystem.h>
#include <kwcore/settings/Secrets.h>
#include <kwcore/settings/SettingsFile.h>
#include <platform/FakeProxyConfig.h>
#include <platform/FakeSecretStore.h>
#include <platform/LinuxAppFolders.h>

#include <cstdlib>
#include <exception>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const auto home = [] {
        // The store's folders live in a home of the fuzzer's own; secrets are sealed by a fake store.
        const auto folder = kwfuzz::scratch() / "home";
        ::setenv ("HOME", folder.c_str(), 1);
        ::setenv ("XDG_CONFIG_HOME", (folder / ".config").c_str(), 1);
        ::setenv ("XDG_DATA_HOME", (folder / ".local/share").c_str(), 1);
        ::setenv ("XDG_CACHE_HOME", (folder / ".cache").c_str(), 1);
        ::unsetenv ("SUDO_USER");
        ::unsetenv ("PKEXEC_UID");
        std::filesystem::create_directories (folder);
        kwcore::setAppFolders (std::make_shared<plat::LinuxAppFolders>());
        kwcore::setSecretStore (std::make_shared<plat::FakeSecretStore>());
        return folder;
    }();
    static kwcore::Tandrel::LocalSystemFolders folders;
    static kwcore::LocalFilesystem filesystem;
    static const auto noProxy = std::make_shared<plat::FakeProxyConfig> (std::string());

    const auto confFolder = kwfuzz::scratch() / "conf";
    std::filesystem::create_directories (confFolder);
    kwfuzz::writeFile (confFolder / "kw.conf", data, size);
    {
        kwcore::AppData store ("1.0.0", folders);
        kwcore::SettingsFile file (store, filesystem, juce::File ((confFolder / "kw.conf").string()), noProxy);
        try
        {
            file.save();
        }
        catch (const std::exception&)
        {
            // a save that the file system refuses is reported to the caller
        }
    }
    kwfuzz::empty (confFolder);
    return 0;
}
