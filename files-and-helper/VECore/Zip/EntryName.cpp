/*
 * Judges names and link targets from archives purely as text, without looking at the disk. Names
 * and targets are cut at both kinds of separator by the same helper, and empty and "." components
 * are skipped. A failed check yields a problem text, and an empty text means the check passed.
 */
#include <VECore/Zip/EntryName.h>

#include <cctype>

namespace VECore::Zip
{
namespace
{
bool hasDriveLetter (std::string_view name)
{
    // The cast matters: isalpha is undefined for negative values, which a plain char can hold for
    // bytes beyond ASCII.
    return name.size() >= 2 && std::isalpha (static_cast<unsigned char> (name[0])) && name[1] == ':';
}

bool isSeparator (char c)
{
    return c == '/' || c == '\\';
}

/** Splits at both separators, keeping empty components in place. */
std::vector<std::string_view> rawComponents (std::string_view text)
{
    // The views point into the caller's text, which must outlive them. "a//b/" gives "a", "", "b"
    // and "".
    std::vector<std::string_view> out;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i)
    {
        if (i == text.size() || isSeparator (text[i]))
        {
            out.push_back (text.substr (start, i - start));
            start = i + 1;
        }
    }
    return out;
}
} // namespace

std::string EntryName::relativePath() const
{
    std::string out;
    for (const auto& p : parts)
    {
        if (! out.empty())
            out += '/';
        out += p;
    }
    return out;
}

bool isPlainName (std::string_view component)
{
    if (component.empty() || component == "." || component == "..")
        return false;
    for (char c : component)
        if (isSeparator (c) || c == '\0')
            return false;
    return ! hasDriveLetter (component);
}

EntryName splitEntryName (std::string_view name)
{
    EntryName result;
    if (name.empty())
    {
        result.problem = "empty name";
        return result;
    }
    // Splitting goes on after a problem, so "/etc/x" still yields the parts "etc" and "x"; callers
    // must look at isSafe() before using them. The first problem found is the one kept.
    if (isSeparator (name.front()) || hasDriveLetter (name))
        result.problem = "absolute path";

    result.isFolder = isSeparator (name.back());
    for (auto c : rawComponents (name))
    {
        if (c.empty() || c == ".")
            continue;
        if (c == ".." && result.problem.empty())
            result.problem = "path climbs out of the destination";
        result.parts.emplace_back (c);
    }
    // Reached by names such as "./", which have text but no component left.
    if (result.parts.empty() && result.problem.empty())
        result.problem = "empty name";
    return result;
}

std::string checkSymlinkTarget (const std::vector<std::string>& linkParts, std::string_view target)
{
    if (target.empty())
        return "link has no target";
    if (isSeparator (target.front()) || hasDriveLetter (target))
        return "link target is absolute";

    // The link lives in the folder of its own last component.
    size_t depth = linkParts.empty() ? 0 : linkParts.size() - 1;
    // Once a name has been entered it may itself be a link, so a later ".." could lead somewhere
    // this count cannot foresee. For a link a/b/l the depth starts at 2: "../../x" goes 1, 0, 1
    // and passes, while a third ".." finds depth 0 and is refused.
    bool seenName = false;
    for (auto c : rawComponents (target))
    {
        if (c.empty() || c == ".")
            continue;
        if (c == "..")
        {
            if (seenName)
                return "link target climbs after a name";
            if (depth == 0)
                return "link target leaves the destination";
            --depth;
        }
        else
        {
            seenName = true;
            ++depth;
        }
    }
    return {};
}
} // namespace VECore::Zip
