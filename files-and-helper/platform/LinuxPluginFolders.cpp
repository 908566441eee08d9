/*
 * Chooses the folder for a plug-in type from the home folder and, for type 3, the VST_PATH list. A
 * writable list entry wins over the home default, which is returned without checking that it
 * exists.
 */
#include <platform/LinuxPluginFolders.h>

#include <platform/LinuxAppFolders.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace plat
{
namespace
{
bool isWritableFolder (const std::filesystem::path& folder)
{
    // With the error code, a missing folder yields false instead of an exception.
    std::error_code error;
    return std::filesystem::is_directory (folder, error) && access (folder.c_str(), W_OK) == 0;
}

std::filesystem::path firstWritableVstPathEntry()
{
    const char* value = std::getenv ("VST_PATH");
    if (value == nullptr)
        return {};

    const std::string list = value;
    std::string::size_type start = 0;

    // For "/a:/b" the entries start at 0 and 3; start then becomes 6, past the size of 5, and the
    // loop ends. Empty entries, as in "/a::/b", are skipped.
    while (start <= list.size())
    {
        auto end = list.find (':', start);
        if (end == std::string::npos)
            end = list.size();

        const std::filesystem::path entry = list.substr (start, end - start);
        if (! entry.empty() && entry.is_absolute() && isWritableFolder (entry))
            return entry;

        start = end + 1;
    }

    return {};
}
} // namespace

std::vector<std::filesystem::path> LinuxPluginFolders::candidates (int32_t pluginType, bool is32Bit) const
{
    if (is32Bit)
        return {};

    const auto home = LinuxAppFolders().homeFolder();

    if (pluginType == 4)
        return home.empty() ? std::vector<std::filesystem::path> {} : std::vector { home / ".vst3" };

    if (pluginType == 3)
    {
        if (auto entry = firstWritableVstPathEntry(); ! entry.empty())
            return { entry };
        return home.empty() ? std::vector<std::filesystem::path> {} : std::vector { home / ".vst" };
    }

    return {};
}
} // namespace plat
