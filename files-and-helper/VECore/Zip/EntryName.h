#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace VECore::Zip
{
/** An archive entry name taken apart into path components. Names in archives may come from Windows, so
    a backslash separates components just like a forward slash. */
struct EntryName
{
    std::vector<std::string> parts; ///< the components, without empty ones and without "."
    std::string problem;            ///< why the name cannot be placed below a destination; empty when it can
    bool isFolder = false;          ///< the name ends with a separator

    bool isSafe() const noexcept { return problem.empty(); }
    /** The components joined with "/". */
    std::string relativePath() const;
};

/** Splits a name; absolute names, drive letters and ".." components are marked as problems. */
EntryName splitEntryName (std::string_view name);

/** Checks the target text of a symbolic link whose own components are linkParts. A target may climb with
    leading ".." components as far as the destination, then name plain components; anything else (an
    absolute target, a climb out of the destination, a ".." after a name) gives the problem text. */
std::string checkSymlinkTarget (const std::vector<std::string>& linkParts, std::string_view target);

/** True when the text is one plain path component: not empty, not "." or "..", without separators. */
bool isPlainName (std::string_view component);
} // namespace VECore::Zip
