/*
 * Works out per-user folders from environment variables, with fallbacks under the home folder, and
 * makes private temporary folders. The three XDG getters share one helper, which needs the home
 * folder only when the variable holds no absolute path. Folder paths are returned without checking
 * that they exist.
 */
#include <platform/LinuxAppFolders.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace plat
{
namespace
{
std::string environment (const char* name)
{
    const char* value = std::getenv (name);
    return value != nullptr ? value : "";
}

std::filesystem::path xdgFolder (const char* variable, const std::filesystem::path& home, const char* fallback)
{
    const std::filesystem::path value = environment (variable);
    if (! value.empty() && value.is_absolute())
        return value;
    // An empty path, not a relative one such as ".config", which would land in the working
    // directory.
    if (home.empty())
        return {};
    return home / fallback;
}
} // namespace

std::filesystem::path LinuxAppFolders::homeFolder() const
{
    if (auto home = environment ("HOME"); ! home.empty())
        return home;

    // The strings of the entry live in the buffer, so pw_dir is copied into the returned path
    // before the buffer goes.
    passwd entry {};
    passwd* result = nullptr;
    std::vector<char> buffer (16384);
    if (getpwuid_r (geteuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr
        && entry.pw_dir != nullptr)
        return entry.pw_dir;
    return {};
}

std::filesystem::path LinuxAppFolders::roamingDataFolder() const
{
    return xdgFolder ("XDG_CONFIG_HOME", homeFolder(), ".config");
}

std::filesystem::path LinuxAppFolders::localDataFolder() const
{
    return xdgFolder ("XDG_DATA_HOME", homeFolder(), ".local/share");
}

std::filesystem::path LinuxAppFolders::cacheFolder() const
{
    return xdgFolder ("XDG_CACHE_HOME", homeFolder(), ".cache");
}

std::filesystem::path LinuxAppFolders::makePrivateTempFolder (const std::string& prefix) const
{
    std::filesystem::path parent = environment ("TMPDIR");
    if (parent.empty() || ! parent.is_absolute())
        parent = "/tmp";

    auto pattern = (parent / (prefix + "-XXXXXX")).string();
    // mkdtemp replaces the six X's in place, so it needs a writable, zero-terminated copy: "/tmp"
    // with prefix "a" starts as "/tmp/a-XXXXXX".
    std::vector<char> buffer (pattern.begin(), pattern.end());
    buffer.push_back (0);

    if (mkdtemp (buffer.data()) == nullptr)
        throw std::runtime_error ("Could not create a temporary folder in " + parent.string() + ": "
                                  + std::strerror (errno));
    return buffer.data();
}
} // namespace plat
