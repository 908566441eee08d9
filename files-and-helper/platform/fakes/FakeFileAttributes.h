/*
 * Stands in for real file attributes with a public map from path to attributes. Entries are put
 * there directly, since the setters change only paths that already have one and otherwise report a
 * missing file.
 */
#pragma once

#include <platform/FileAttributes.h>

#include <map>

namespace plat::fakes
{
/** File attributes kept in memory: a path is known once it has an entry. */
class FakeFileAttributes : public FileAttributes
{
public:
    std::map<std::filesystem::path, Attributes> entries;

    Attributes get (const std::filesystem::path& path, std::error_code& error) const override
    {
        const auto found = entries.find (path);
        if (found == entries.end())
        {
            error = std::make_error_code (std::errc::no_such_file_or_directory);
            return {};
        }
        // Clears what an earlier call may have left in the caller's error, so that success can be
        // told from failure.
        error.clear();
        return found->second;
    }

    std::error_code setReadOnly (const std::filesystem::path& path, bool readOnly) override
    {
        return change (path, [readOnly] (Attributes& a) { a.readOnly = readOnly; });
    }

    std::error_code addSystem (const std::filesystem::path& path) override
    {
        return change (path, [] (Attributes& a) { a.system = true; });
    }

    std::error_code setNormal (const std::filesystem::path& path) override
    {
        // Resets the whole record to its defaults, not only the read-only flag.
        return change (path, [] (Attributes& a) { a = {}; });
    }

private:
    // The shared path of the setters: looks the entry up and applies the change in place, or fails
    // without creating an entry.
    template <typename Change>
    std::error_code change (const std::filesystem::path& path, Change&& apply)
    {
        const auto found = entries.find (path);
        if (found == entries.end())
            return std::make_error_code (std::errc::no_such_file_or_directory);
        apply (found->second);
        return {};
    }
};
} // namespace plat::fakes
