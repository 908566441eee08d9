/*
 * Redirects the process environment to a throwaway folder and undoes it afterwards. The
 * constructor makes each change through set or unset, which have remember record the old value
 * first, and the destructor walks those records to put the values back. The environment belongs to
 * the whole process, so code running in other threads sees the change too.
 */
#pragma once

#include <TempDir.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace kwtest
{
/** A temporary home folder for one test: HOME and the XDG folders point into it, VST_PATH is unset, and
    everything is put back at destruction. */
class SandboxHome
{
public:
    SandboxHome() : dir ("home")
    {
        set ("HOME", dir.path().string());
        set ("XDG_CONFIG_HOME", (dir.path() / ".config").string());
        set ("XDG_DATA_HOME", (dir.path() / ".local/share").string());
        set ("XDG_CACHE_HOME", (dir.path() / ".cache").string());
        unset ("VST_PATH");
    }

    ~SandboxHome()
    {
        for (const auto& [name, value] : saved)
        {
            if (value)
                ::setenv (name.c_str(), value->c_str(), 1);
            else
                ::unsetenv (name.c_str());
        }
    }

    const std::filesystem::path& path() const { return dir.path(); }
    std::filesystem::path operator/ (const std::string& name) const { return dir / name; }

private:
    void remember (const std::string& name)
    {
        // Only the first value seen for a name is kept; a second change to it would otherwise
        // record the sandbox's own value as the original.
        if (saved.count (name) == 0)
        {
            const char* value = std::getenv (name.c_str());
            // nullopt means the variable did not exist, so the destructor removes it instead of
            // leaving it set to an empty string.
            saved[name] = value ? std::optional<std::string> (value) : std::nullopt;
        }
    }
    void set (const std::string& name, const std::string& value)
    {
        remember (name);
        ::setenv (name.c_str(), value.c_str(), 1);
    }
    void unset (const std::string& name)
    {
        remember (name);
        ::unsetenv (name.c_str());
    }

    TempDir dir;
    std::map<std::string, std::optional<std::string>> saved;
};
} // namespace kwtest
