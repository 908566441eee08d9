/*
 * Turns mountinfo text into a list of entries and answers which entry a path belongs to. read
 * loads the file and leaves the work to parse, which keeps the order of the lines; find relies on
 * that order to choose between mounts stacked on one place. find compares whole components of the
 * path it is given and does not touch the disk, so the caller must resolve links first.
 * fileSystemName is separate from this: entries keep the listed type until a caller translates it.
 */
#include <platform/MountTable.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace plat
{
namespace
{
/** Decodes the "\ooo" escapes that the kernel writes for blanks, tabs, new lines and backslashes. */
std::string unescape (const std::string& text)
{
    std::string result;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\\' && i + 3 < text.size())
        {
            const auto digits = text.substr (i + 1, 3);
            if (std::all_of (digits.begin(), digits.end(), [] (char c) { return c >= '0' && c <= '7'; }))
            {
                // "\040" is octal 32, a space. The decoded character is not looked at again, so
                // "\134040" gives the text "\040" and not a space.
                result += static_cast<char> (std::stoi (digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        result += text[i];
    }
    return result;
}

/** Whether `prefix` is `path` itself or one of its parent folders, compared by component. */
bool isLeadingPart (const std::filesystem::path& prefix, const std::filesystem::path& path)
{
    auto p = path.begin();
    for (const auto& part : prefix)
    {
        // Comparing by component keeps "/mnt/us" from matching "/mnt/usb", while "/" leads each
        // absolute path.
        if (part.empty())
            continue; // the empty component after a trailing separator
        if (p == path.end() || *p != part)
            return false;
        ++p;
    }
    return true;
}

// The root counts as one: "/" gives 1 and "/mnt/usb" gives 3. The empty part after a trailing
// separator is left out.
size_t componentCount (const std::filesystem::path& path)
{
    return static_cast<size_t> (std::count_if (path.begin(), path.end(), [] (const auto& part) { return ! part.empty(); }));
}
} // namespace

MountTable MountTable::parse (const std::string& mountInfoText)
{
    MountTable table;
    std::istringstream lines (mountInfoText);
    std::string line;
    while (std::getline (lines, line))
    {
        std::istringstream fields (line);
        std::vector<std::string> parts;
        for (std::string field; fields >> field;)
            parts.push_back (field);

        // id parent major:minor root mount-point options [optional fields...] - type source super-options
        const auto separator = std::find (parts.begin(), parts.end(), "-");
        // In "41 28 8:17 / /mnt/usb rw - ext4 /dev/sdb1 rw" the separator is field 6. It may stand
        // later, as the number of optional fields varies, so type and source are counted from it.
        // These tests ensure that each index used below exists.
        if (parts.size() < 7 || separator == parts.end() || separator - parts.begin() < 6 || parts.end() - separator < 3)
            continue;

        Entry entry;
        // Decoded only after the split, so that a space in a mount point does not break it into
        // two fields.
        entry.mountPoint = unescape (parts[4]);
        entry.fileSystemType = unescape (*(separator + 1));
        entry.source = unescape (*(separator + 2));
        entry.deviceNumber = parts[2];
        if (entry.mountPoint.is_absolute())
            table.list.push_back (std::move (entry));
    }
    return table;
}

MountTable MountTable::read (const std::filesystem::path& mountInfoFile)
{
    std::ifstream stream (mountInfoFile);
    if (! stream.is_open())
        return {};
    std::ostringstream text;
    // Read to the end of the stream, not by file size: files under /proc report a size of 0.
    text << stream.rdbuf();
    return parse (text.str());
}

std::optional<MountTable::Entry> MountTable::find (const std::filesystem::path& path) const
{
    const Entry* best = nullptr;
    size_t bestLength = 0;
    for (const auto& entry : list)
    {
        if (! isLeadingPart (entry.mountPoint, path))
            continue;
        const auto length = componentCount (entry.mountPoint);
        // Two leading parts of one path with equal counts are the same mount point, so >= lets the
        // later mount win, the one that covers the earlier.
        if (best == nullptr || length >= bestLength)
        {
            best = &entry;
            bestLength = length;
        }
    }
    if (best == nullptr)
        return std::nullopt;
    return *best;
}

std::string MountTable::fileSystemName (const std::string& type)
{
    std::string name;
    for (const char c : type)
        name += static_cast<char> (std::tolower (static_cast<unsigned char> (c)));
    // FUSE names its subtype after a dot, where the driver gave one.
    for (const std::string fuse : { "fuseblk.", "fuse." })
        if (name.rfind (fuse, 0) == 0 && name.size() > fuse.size())
            name = name.substr (fuse.size());
    // Comes after the prefix is cut, so "fuseblk.vfat" also ends as "fat32".
    if (name == "vfat" || name == "msdos")
        return "fat32";
    return name;
}
} // namespace plat
