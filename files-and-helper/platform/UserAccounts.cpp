/*
 * Compares paths by their text and moves them from the process user's home to the session user's.
 * The disk is never consulted, so links are not resolved. toSessionUserPath relies on
 * isSameOrInside to leave outside paths alone before it works out the relative part.
 */
#include <platform/UserAccounts.h>

namespace plat
{
namespace
{
std::filesystem::path normalised (const std::filesystem::path& p)
{
    auto n = p.lexically_normal();
    // "/a/b/" and "/a/b" are the same folder.
    if (! n.has_filename() && n.has_parent_path() && n != n.root_path())
        n = n.parent_path();
    return n;
}
} // namespace

bool isSameOrInside (const std::filesystem::path& inner, const std::filesystem::path& outer)
{
    if (inner.empty() || outer.empty())
        return false;

    const auto in = normalised (inner);
    const auto out = normalised (outer);
    auto i = in.begin();

    // An inner path that runs out first is not inside: "/home" against "/home/al" fails at the
    // third component.
    for (auto o = out.begin(); o != out.end(); ++o, ++i)
        if (i == in.end() || *i != *o)
            return false;

    return true;
}

bool UserAccounts::runningAsOtherUser() const
{
    return processUserName() != sessionUserName();
}

std::filesystem::path UserAccounts::toSessionUserPath (const std::filesystem::path& file) const
{
    if (! runningAsOtherUser())
        return file;

    const auto fromHome = processUserHome();
    const auto toHome = sessionUserHome();

    if (fromHome.empty() || toHome.empty() || normalised (fromHome) == normalised (toHome)
        || ! isSameOrInside (file, fromHome))
        return file;

    // With homes "/root" and "/home/al", "/root/a/b.txt" gives "a/b.txt" and so
    // "/home/al/a/b.txt". The home itself gives ".", which is not appended.
    const auto relative = normalised (file).lexically_relative (normalised (fromHome));
    return relative == "." ? normalised (toHome) : normalised (toHome) / relative;
}
} // namespace plat
