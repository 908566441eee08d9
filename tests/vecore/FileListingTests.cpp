/*
 * Checks which entries findChildFiles returns for combinations of kind, hidden flag, depth and
 * wildcard, and how it treats folders it cannot list. The first test builds one small tree and
 * runs a table of cases over it through a helper that turns the results into a set of relative
 * names. The second runs the search as an unprivileged user, since root is not held back by
 * permission bits.
 */
#include <Skips.h>
#include <Processes.h>
#include <TempDir.h>

#include <VECore/Filesystem/FileListing.h>

#include <gtest/gtest.h>

#include <set>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace
{
VECore::Filesystem::Path pathOf (const fs::path& p) { return VECore::Filesystem::Path (juce::String::fromUTF8 (p.c_str())); }

// Returns names relative to base, so expectations do not depend on the temporary folder:
// /tmp/d/sub/c.part with base /tmp/d becomes "sub/c.part". The set makes the comparison
// independent of the order in which entries are found, but it would also hide an entry reported
// twice.
std::set<std::string> listed (const fs::path& base, const fs::path& folder, int flags, bool recursive, const juce::String& wildcard)
{
    juce::Array<VECore::Filesystem::Path> found;
    VECore::Filesystem::findChildFiles (pathOf (folder), found, flags, recursive, wildcard);
    std::set<std::string> names;
    for (const auto& path : found)
        names.insert (fs::path (path.getFullPathName().toStdString()).lexically_relative (base).string());
    return names;
}

TEST (FileListing, ListsByKindHiddennessWildcardAndDepth)
{
    kwtest::TempDir dir ("listing");
    for (const auto* name : { "a.part", "B.PART", ".h.part", "notes.txt", "sub/c.part", "sub/.hid/d.part", ".dot/e.part" })
        dir.write (name, "x");
    // Both link targets are relative, so they resolve from the folder that holds the link. If the
    // search entered lnk, c.part would turn up a second time as lnk/c.part.
    fs::create_directory_symlink ("sub", dir / "lnk");
    fs::create_symlink ("a.part", dir / "alias.part");
    constexpr int files = juce::File::findFiles, folders = juce::File::findDirectories, hidden = juce::File::ignoreHiddenFiles;
    struct Case
    {
        const char* name;
        int flags;
        bool recursive;
        const char* wildcard;
        std::set<std::string> expected;
    };
    // The hidden flag works on folders as well as files: with it, sub/.hid/d.part and .dot/e.part
    // vanish along with .h.part, although d.part and e.part have no leading dot themselves. In the
    // last case "b.*" finds B.PART because letter case is ignored.
    const Case cases[] = {
        { "part files, hidden skipped, letter case ignored", files | hidden, false, "*.part", { "a.part", "B.PART", "alias.part" } },
        { "part files with hidden ones", files, false, "*.part", { "a.part", "B.PART", ".h.part", "alias.part" } },
        { "folders, a link to one included", folders, false, "*", { "sub", ".dot", "lnk" } },
        { "everything below, links not entered", files | hidden, true, "*",
          { "a.part", "B.PART", "notes.txt", "alias.part", "sub/c.part" } },
        { "everything below with hidden entries", files, true, "*",
          { "a.part", "B.PART", ".h.part", "notes.txt", "alias.part", "sub/c.part", "sub/.hid/d.part", ".dot/e.part" } },
        { "two patterns", files | hidden, false, "*.txt;b.*", { "notes.txt", "B.PART" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (listed (dir.path(), dir.path(), c.flags, c.recursive, c.wildcard), c.expected) << c.name;

    // A missing folder, or a file given as the folder, yields an empty result and no exception,
    // unlike the unreadable folder in the next test.
    EXPECT_TRUE (listed (dir.path(), dir / "missing", files, true, "*").empty());
    EXPECT_TRUE (listed (dir.path(), dir / "notes.txt", files, true, "*").empty());
    EXPECT_EQ (VECore::Filesystem::fileSize (pathOf (dir / "notes.txt")), 1u);
    // Zero stands for both a missing path and a folder, so a size of 0 does not prove that an
    // empty file exists.
    EXPECT_EQ (VECore::Filesystem::fileSize (pathOf (dir / "missing")), 0u);
    EXPECT_EQ (VECore::Filesystem::fileSize (pathOf (dir / "sub")), 0u);
}

TEST (FileListing, AnUnreadableFolderThrowsInsteadOfListingNothing)
{
    if (! kwtest::canDropPrivileges())
        KW_SKIP_GROUP ("root", "needs root to drop to an unprivileged user");
    // The temporary folder is opened to others so that the unprivileged user can reach "locked"
    // and is refused there, not one level higher.
    kwtest::TempDir dir ("listing");
    ::chmod (dir.path().c_str(), 0755);
    dir.write ("locked/x.part", "x");
    ::chmod ((dir / "locked").c_str(), 0);
    // The outcome travels back as the callback's bool: true only if the exception carries both the
    // expected code and the path of the locked folder.
    EXPECT_TRUE (kwtest::runAsNobody (
        [&]
        {
            juce::Array<VECore::Filesystem::Path> found;
            try
            {
                VECore::Filesystem::findChildFiles (pathOf (dir / "locked"), found, juce::File::findFiles, false, "*");
            }
            catch (const fs::filesystem_error& e)
            {
                return e.code() == std::errc::permission_denied && e.path1() == dir / "locked";
            }
            return false;
        }));
}
} // namespace
