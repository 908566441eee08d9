/*
 * Checks the file system helpers on real temporary folders: path conversion, queries, removal,
 * text files, copying and, above all, moving. The move tests cover a rename within one file system
 * and the copy and removal needed between two, with /dev/shm as the second. Most of them compare a
 * listing of the whole folder, so leftovers show up as well as missing entries, and many also
 * compare the captured log lines. Cases about missing permissions arrange files as root and then
 * act as an unprivileged user, because permission bits do not stop root.
 */
#include "VecoreTestSupport.h"
#include <Skips.h>

#include <VECore/Filesystem/Filesystem.h>

#include <TempDir.h>
#include <Processes.h>

#include <gtest/gtest.h>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
namespace F = VECore::Filesystem;
using vetest::js;
using vetest::listTree;
using Tree = std::vector<std::string>;

namespace
{
// Uses lstat, so a link reports its own mode and not that of its target. The mask drops the file
// type and keeps the permission, set-id and sticky bits. If lstat fails, the zeroed structure
// makes the result 0.
mode_t modeOf (const fs::path& path)
{
    struct stat info {};
    ::lstat (path.c_str(), &info);
    return info.st_mode & 07777;
}

/** A writable folder on another file system than the work disk (tmpfs under /dev/shm), or none. */
std::unique_ptr<kwtest::TempDir> otherFileSystemDir (const fs::path& workDir)
{
    // With an error code argument is_directory reports a failure as false and does not throw, so a
    // system without /dev/shm ends in the null result.
    std::error_code error;
    // On the same file system a plain rename would succeed and the copying path would not be
    // exercised, so such a folder is of no use here.
    if (! fs::is_directory ("/dev/shm", error) || vetest::sameFileSystem ("/dev/shm", workDir))
        return nullptr;
    try
    {
        // The constructor's exception, for instance when /dev/shm is not writable, is turned into
        // null, which makes the fixture skip its tests.
        return std::make_unique<kwtest::TempDir> ("vecore-shm", "/dev/shm");
    }
    catch (const std::exception&)
    {
        return nullptr;
    }
}

/** Makes the tree a/, a/one.txt, a/b/, a/b/two.txt, a/b/c/, a/b/c/three.bin, a/link -> one.txt below base. */
void makeTree (const kwtest::TempDir& base, const std::string& name)
{
    base.write (name + "/one.txt", "one");
    base.write (name + "/b/two.txt", "two");
    base.write (name + "/b/c/three.bin", std::string (100000, '\x07'));
    // The target is relative to the link's own folder, so the link still resolves after the tree
    // has moved.
    fs::create_symlink ("one.txt", base / (name + "/link"));
}

// What listTree gives for a tree from makeTree, relative to its top: folders end in a slash,
// entries are sorted, and the link appears as an entry of its own.
const Tree movedTree { "b/", "b/c/", "b/c/three.bin", "b/two.txt", "link", "one.txt" };
} // namespace

TEST (Path, IsAJuceFileAndNothingMore)
{
    kwtest::TempDir dir;
    const juce::File folder (js (dir.path()));
    const F::Path path (folder);
    EXPECT_EQ (path.file(), folder);
    EXPECT_EQ (static_cast<const juce::File&> (path), folder);
    EXPECT_EQ (path.getFullPathName(), folder.getFullPathName());

    // Building the child path creates nothing on disk; the folder "a" has to be made before the
    // text can be written.
    const F::Path child = path.getChildFile ("a/b.txt");
    EXPECT_EQ (child.getParentDirectory().getFileName(), "a");
    EXPECT_TRUE (child.getParentDirectory().createDirectory().wasOk());
    EXPECT_TRUE (child.replaceWithText ("x"));
    EXPECT_TRUE (child.existsAsFile());
    EXPECT_EQ (child->loadFileAsString(), "x"); // every other juce::File operation through ->

    const juce::File back = child;
    EXPECT_EQ (F::Path (back), child);
    EXPECT_NE (child, path);
    // Equal paths must hash alike, or lookups in unordered containers would miss them.
    EXPECT_EQ (std::hash<F::Path> {}(child), std::hash<F::Path> {}(F::Path (back)));
    EXPECT_TRUE (child.deleteFile());
    EXPECT_FALSE (child.exists());
}

TEST (LibraryPath, CollapsesDoubledSeparatorsAndNothingElse)
{
    EXPECT_EQ (F::toLibraryPath ("/data//libraries///x.zip").native(), "/data/libraries/x.zip");
    // A leading double slash gets no special treatment: "//srv/share" becomes "/srv/share".
    EXPECT_EQ (F::toLibraryPath ("//srv/share").native(), "/srv/share");
    EXPECT_EQ (F::toLibraryPath ("rel//x/").native(), "rel/x/");
    // Each doubled backslash in the literal is one character, so the path holds two in a row, and
    // they stay: on this platform a backslash is an ordinary character in a name. The "." and ".."
    // parts stay as well, since resolving them as text could change the meaning when a folder is a
    // link.
    EXPECT_EQ (F::toLibraryPath ("a\\\\b/./c/../d").native(), "a\\\\b/./c/../d");
    // The literal is split before "e" because a hex escape takes all hex digits that follow it;
    // unsplit, "\x9fe" would be read as one escape.
    EXPECT_EQ (F::toLibraryPath (juce::String::fromUTF8 ("/t/Gr\xc3\xbc\xc3\x9f" "e")).native(), "/t/Gr\xc3\xbc\xc3\x9f" "e");

    // 301 characters in a single name, longer than Linux file systems usually allow for one
    // component; the conversion only handles text, so that does not matter.
    const juce::String longPath = "/" + juce::String::repeatedString ("x", 300);
    EXPECT_EQ (F::toLibraryPath (longPath).native(), longPath.toStdString()); // no prefix of any kind
}

TEST (Filesystem, ExistsAndIsDirectoryNeverThrow)
{
    kwtest::TempDir dir;
    dir.write ("file", "x");
    EXPECT_TRUE (F::exists (js (dir / "file")));
    EXPECT_FALSE (F::isDirectory (js (dir / "file")));
    EXPECT_TRUE (F::isDirectory (js (dir.path())));
    EXPECT_FALSE (F::exists (js (dir / "missing")));
    // Looking below a regular file fails with "not a directory" and not with "no such file"; both
    // must come out as false.
    EXPECT_FALSE (F::exists (js (dir / "file" / "below-a-file")));
    EXPECT_FALSE (F::isDirectory (js (dir / "missing")));
    EXPECT_FALSE (F::exists (""));
    // The link itself is there, but exists() follows it and answers for the missing target.
    fs::create_symlink ("nowhere", dir / "dangling");
    EXPECT_FALSE (F::exists (js (dir / "dangling")));
}

TEST (Filesystem, RemoveVariants)
{
    kwtest::TempDir dir;
    const auto readOnlyFile = dir.write ("ro.txt", "x");
    // Deleting an entry needs write permission on the folder that holds it, so read-only files and
    // empty read-only folders must go as well.
    fs::permissions (readOnlyFile, fs::perms::owner_read);
    fs::create_directory (dir / "ro-empty");
    fs::permissions (dir / "ro-empty", fs::perms::owner_read | fs::perms::owner_exec);
    dir.write ("full/x", "x");
    dir.write ("tree/a/b/c", "c");
    dir.write ("tree2/a/b", "b");
    dir.write ("plain", "p");

    EXPECT_TRUE (F::remove (js (readOnlyFile)));
    EXPECT_FALSE (fs::exists (readOnlyFile));
    EXPECT_TRUE (F::remove (js (dir / "ro-empty")));
    EXPECT_FALSE (fs::exists (dir / "ro-empty"));
    EXPECT_FALSE (F::remove (js (dir / "full"))); // one entry only: a folder with content stays
    EXPECT_TRUE (fs::exists (dir / "full/x"));
    // The result tells whether the path is gone afterwards, not whether something was deleted, so
    // a missing path counts as success, even one below a regular file.
    EXPECT_TRUE (F::remove (js (dir / "missing")));
    EXPECT_TRUE (F::remove (js (dir / "plain" / "below-a-file")));

    EXPECT_TRUE (F::removeAll (js (dir / "tree")));
    EXPECT_FALSE (fs::exists (dir / "tree"));
    EXPECT_TRUE (F::removeAll (js (dir / "missing")));
    // removeFileOrFolder takes a tree, a single file or a missing path, so callers need not find
    // out first which one they have.
    EXPECT_TRUE (F::removeFileOrFolder (js (dir / "tree2")));
    EXPECT_FALSE (fs::exists (dir / "tree2"));
    EXPECT_TRUE (F::removeFileOrFolder (js (dir / "plain")));
    EXPECT_FALSE (fs::exists (dir / "plain"));
    EXPECT_TRUE (F::removeFileOrFolder (js (dir / "missing")));
}

TEST (Filesystem, AttributeOperations)
{
    kwtest::TempDir dir;
    const auto file = dir.write ("f", "x");
    fs::permissions (file, fs::perms::owner_read);
    EXPECT_TRUE (F::setNormalAttributes (js (file)));
    // Only read and write for the owner are required; the group and other bits are left out of the
    // comparison because nothing is promised about them here.
    EXPECT_EQ (modeOf (file) & 0600, 0600u);
    EXPECT_FALSE (F::setNormalAttributes (js (dir / "missing")));

    // On an existing file the call succeeds and leaves the mode as it was; its result then tells
    // only whether the path was there.
    const auto before = modeOf (file);
    EXPECT_TRUE (F::addSystemAttribute (js (file)));
    EXPECT_EQ (modeOf (file), before);
    EXPECT_FALSE (F::addSystemAttribute (js (dir / "missing")));
}

TEST (Filesystem, TextFiles)
{
    kwtest::TempDir dir;
    // Neither "new" nor "deeper" exists yet, so writing has to create the whole chain of parents.
    const juce::File file (js (dir / "new/deeper/t.txt"));
    // The text mixes both line endings: the lone "\n" must become "\r\n", while the existing
    // "\r\n" must not grow to "\r\r\n".
    F::writeTextFile (file, juce::String::fromUTF8 ("a\nb\r\nc \xc3\xa4"));
    EXPECT_EQ (kwtest::readFile (dir / "new/deeper/t.txt"), "a\r\nb\r\nc \xc3\xa4");
    EXPECT_EQ (F::loadTextFileUtf8 (file), "a\r\nb\r\nc \xc3\xa4");

    // Shorter than the first text, so a write that did not cut the old content off would leave its
    // tail behind.
    F::writeTextFile (file, "short");
    EXPECT_EQ (kwtest::readFile (dir / "new/deeper/t.txt"), "short");

    // The length is given because the text contains zero bytes; without it the string would end
    // after "h", with 3 bytes instead of 6. The first two bytes are the little-endian UTF-16 byte
    // order mark.
    dir.write ("utf16.txt", std::string ("\xff\xfe" "h\0i\0", 6));
    EXPECT_EQ (F::loadTextFile (juce::File (js (dir / "utf16.txt"))), "hi");
    // A missing file reads as empty text, so a caller cannot tell it from an empty file by the
    // result.
    EXPECT_EQ (F::loadTextFile (juce::File (js (dir / "missing"))), "");
    EXPECT_EQ (F::fullPathName (file), js (dir / "new/deeper/t.txt"));
}

TEST (Filesystem, CopyDirectoryCopiesTreeAndRefusesNonFolders)
{
    kwtest::TempDir dir;
    dir.write ("src/a", "a");
    dir.write ("src/sub/b", "b");
    const auto file = dir.write ("file", "f");

    // The content of src lands directly in dst, with no dst/src level in between.
    F::copyDirectory (juce::File (js (dir / "src")), juce::File (js (dir / "dst")));
    EXPECT_EQ (listTree (dir / "dst"), (Tree { "a", "sub/", "sub/b" }));

    // The exception is caught by hand because its text is checked too, which EXPECT_THROW alone
    // cannot do.
    try
    {
        F::copyDirectory (juce::File (js (file)), juce::File (js (dir / "dst2")));
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_EQ (std::string (e.what()), file.string() + " is not a directory");
    }
    // fs::filesystem_error derives from std::runtime_error, so this check accepts that type as
    // well.
    EXPECT_THROW (F::copyDirectory (juce::File (js (dir / "missing")), juce::File (js (dir / "dst3"))), std::runtime_error);
    // The refusal must come before the destination folder is created.
    EXPECT_FALSE (fs::exists (dir / "dst2"));
}

TEST (Filesystem, LongPathsWork)
{
    kwtest::TempDir dir;
    // Eight levels of 40 characters plus a separator add 8 * 41 = 328 characters, while each
    // single name stays well below the usual limit of 255.
    fs::path deep = dir.path();
    for (int i = 0; i < 8; ++i)
        deep /= std::string (40, static_cast<char> ('a' + i));
    ASSERT_GT (deep.native().size(), 300u);
    const auto file = deep / "file.txt";
    F::writeTextFile (juce::File (js (file)), "x");
    ASSERT_TRUE (fs::exists (file));

    // The folder of "z" characters does not exist, so the move also has to create a parent at this
    // depth.
    const auto target = deep / std::string (40, 'z') / "moved.txt";
    EXPECT_TRUE (F::move (js (file), juce::File (js (target))));
    EXPECT_EQ (kwtest::readFile (target), "x");
    // Removing the topmost of the eight folders takes the whole chain with it.
    EXPECT_TRUE (F::removeAll (js (dir / std::string (40, 'a'))));
    EXPECT_FALSE (fs::exists (dir / std::string (40, 'a')));
}

// ---------------------------------------------------------------------------------------------------------
// move

struct MoveCase
{
    // Becomes the last part of the test's name, so it must be unique and made of letters and
    // digits.
    const char* name;
    // Fills the empty temporary folder before the move; the log is captured only afterwards.
    std::function<void (const kwtest::TempDir&)> prepare;
    // Both are relative to the temporary folder, but source is appended as text, so a leading
    // slash in it gives a doubled separator.
    std::string source, destination;
    bool result;
    Tree after; // the whole folder afterwards
    std::string logLine; // the one expected line ("" for none); {src} and {dst} stand for the full paths
};

// GoogleTest finds this overload through the argument's type and prints the case name; without it,
// it would fall back to dumping the bytes of the structure.
void PrintTo (const MoveCase& c, std::ostream* out) { *out << c.name; }

class MoveOnOneFileSystem : public ::testing::TestWithParam<MoveCase>
{
};

TEST_P (MoveOnOneFileSystem, Case)
{
    const auto& c = GetParam();
    kwtest::TempDir dir;
    c.prepare (dir);
    vetest::LogCapture log;

    // Joined as text on purpose of the doubled separator: "/a.txt" gives "<folder>//a.txt",
    // whereas fs::path's operator / would drop the folder when the right side is absolute.
    const auto source = js (dir.path()) + "/" + juce::String (c.source);
    const auto destination = juce::File (js (dir / c.destination));
    EXPECT_EQ (F::move (source, destination), c.result);
    EXPECT_EQ (listTree (dir.path()), c.after);

    // The source is expected in the log exactly as it was passed in, the destination as juce::File
    // spells it.
    auto expected = juce::String (c.logLine).replace ("{src}", source).replace ("{dst}", destination.getFullPathName());
    const auto lines = log.lines();
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    if (c.logLine.empty())
        EXPECT_TRUE (lines.empty()) << lines.front().text;
    else
    {
        ASSERT_EQ (lines.size(), 1u);
        EXPECT_EQ (lines[0].text, expected.toStdString());
        EXPECT_EQ (lines[0].level, spdlog::level::err);
    }
}

// Failures must leave the folder as it was. In CreatedChainRemovedAfterFailure the move first
// creates s/x/y inside the source, then the system refuses to move s into itself ("Invalid
// argument"), and both new folders have to go again, which leaves s/ and s/a. In
// ParentCannotBeCreated the file f stands where a folder is needed. A missing source is the one
// failure without a log line, and it must not create x either. The lambda at the end turns each
// case's name into the test's name.
INSTANTIATE_TEST_SUITE_P (
    Filesystem, MoveOnOneFileSystem,
    ::testing::Values (
        MoveCase { "FileToNewName", [] (auto& d) { d.write ("a.txt", "A"); }, "a.txt", "b.txt", true, { "b.txt" }, "" },
        MoveCase { "FileReplacesFile", [] (auto& d) { d.write ("a.txt", "A"); d.write ("b.txt", "B"); },
                   "a.txt", "b.txt", true, { "b.txt" }, "" },
        MoveCase { "TreeToNewName", [] (auto& d) { makeTree (d, "src"); }, "src", "dst", true,
                   { "dst/", "dst/b/", "dst/b/c/", "dst/b/c/three.bin", "dst/b/two.txt", "dst/link", "dst/one.txt" }, "" },
        MoveCase { "IntoMissingChain", [] (auto& d) { d.write ("a.txt", "A"); }, "a.txt", "x/y/z/a.txt", true,
                   { "x/", "x/y/", "x/y/z/", "x/y/z/a.txt" }, "" },
        MoveCase { "OntoItself", [] (auto& d) { d.write ("a.txt", "A"); }, "a.txt", "a.txt", true, { "a.txt" }, "" },
        MoveCase { "OntoItselfWrittenDifferently", [] (auto& d) { d.write ("a.txt", "A"); }, "/a.txt", "a.txt", true,
                   { "a.txt" }, "" },
        MoveCase { "MissingSource", [] (auto&) {}, "missing", "x/dst", false, {}, "" },
        MoveCase { "FolderOntoFolderWithContent", [] (auto& d) { d.write ("s/a", "a"); d.write ("t/b", "b"); },
                   "s", "t", false, { "s/", "s/a", "t/", "t/b" }, "Move Error: Directory not empty - Src: {src}, Dst: {dst}" },
        MoveCase { "CreatedChainRemovedAfterFailure", [] (auto& d) { d.write ("s/a", "a"); }, "s", "s/x/y/z", false,
                   { "s/", "s/a" }, "Move Error: Invalid argument - Src: {src}, Dst: {dst}" },
        MoveCase { "ParentCannotBeCreated", [] (auto& d) { d.write ("a", "a"); d.write ("f", "f"); }, "a", "f/sub/a",
                   false, { "a", "f" }, "Move Error: Unable to create Dst Dir - Src: {src}, Dst: {dst}" }),
    [] (const auto& info) { return std::string (info.param.name); });

// The case table compares names only, and there b.txt looks the same whether or not it was
// replaced; here the content settles it.
TEST (Filesystem, MoveReplacesFileContent)
{
    kwtest::TempDir dir;
    dir.write ("a", "new");
    dir.write ("b", "old");
    EXPECT_TRUE (F::move (js (dir / "a"), juce::File (js (dir / "b"))));
    EXPECT_EQ (kwtest::readFile (dir / "b"), "new");
}

// The destination parameter is a juce::File, which Path converts to; the missing folder "sub" is
// created on the way.
TEST (Filesystem, MoveAcceptsPath)
{
    kwtest::TempDir dir;
    dir.write ("a", "a");
    const F::Path destination (js (dir / "sub/b"));
    EXPECT_TRUE (F::move (js (dir / "a"), destination));
    EXPECT_TRUE (destination.existsAsFile());
}

// Each test moves from other to work. A rename between file systems is refused by the system, so
// the move has to copy the source and then remove it, and a failure halfway must leave neither a
// partial copy nor a lost source.
class MoveAcrossFileSystems : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Created here and not in the member's initialiser, because it may be null, and then the
        // test has to be skipped.
        other = otherFileSystemDir (work.path());
        if (other == nullptr)
            KW_SKIP_GROUP ("a second file system", "/dev/shm is not a separate file system here");
    }

    kwtest::TempDir work;
    std::unique_ptr<kwtest::TempDir> other;
    vetest::LogCapture log;
};

TEST_F (MoveAcrossFileSystems, FileMoves)
{
    const auto source = other->write ("a.bin", std::string (300000, 'q'));
    // Owner read and write plus group read make 0640, a mode that shows whether the copy took over
    // the permissions of the source.
    fs::permissions (source, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_TRUE (F::move (js (source), juce::File (js (work / "in/a.bin"))));
    EXPECT_FALSE (fs::exists (source));
    EXPECT_EQ (kwtest::readFile (work / "in/a.bin"), std::string (300000, 'q'));
    EXPECT_EQ (modeOf (work / "in/a.bin"), 0640u);
    // The full listing also proves that no temporary file of the copy is left beside the result.
    EXPECT_EQ (listTree (work.path()), (Tree { "in/", "in/a.bin" }));
    EXPECT_TRUE (log.texts().empty());
}

TEST_F (MoveAcrossFileSystems, FileReplacesExistingFileAsOnOneFileSystem)
{
    const auto source = other->write ("a", "new");
    work.write ("a", "old");
    EXPECT_TRUE (F::move (js (source), juce::File (js (work / "a"))));
    EXPECT_EQ (kwtest::readFile (work / "a"), "new");
    EXPECT_EQ (listTree (work.path()), (Tree { "a" }));
    EXPECT_FALSE (fs::exists (source));
}

TEST_F (MoveAcrossFileSystems, NestedTreeMovesWhole)
{
    makeTree (*other, "lib");
    // 0700 plus 0040 and 0010 gives 0750, so the modes of folders are checked too, not only those
    // of files.
    fs::permissions (other->path() / "lib/b", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);

    EXPECT_TRUE (F::move (js (other->path() / "lib"), juce::File (js (work / "Libraries/lib"))));
    EXPECT_EQ (listTree (work / "Libraries/lib"), movedTree);
    EXPECT_EQ (kwtest::readFile (work / "Libraries/lib/b/c/three.bin"), std::string (100000, '\x07'));
    // The link must be moved as a link; following it would leave a second copy of one.txt under
    // its name.
    EXPECT_TRUE (fs::is_symlink (work / "Libraries/lib/link"));
    EXPECT_EQ (modeOf (work / "Libraries/lib/b"), 0750u);
    EXPECT_FALSE (fs::exists (other->path() / "lib"));
    // The two extra entries are "Libraries/" and "Libraries/lib/", so 6 + 2 = 8 in total.
    EXPECT_EQ (listTree (work.path()).size(), movedTree.size() + 2); // nothing beside the moved tree
    EXPECT_TRUE (log.texts().empty());
}

TEST_F (MoveAcrossFileSystems, TreeThatCannotBeCopiedLeavesNothingAtTheDestination)
{
    makeTree (*other, "lib");
    // A named pipe has no content that could be copied, so the copy of the tree must fail at this
    // entry, three levels down.
    ASSERT_EQ (::mkfifo ((other->path() / "lib/b/c/pipe").c_str(), 0600), 0);
    // Taken after the pipe is made, so the pipe itself also has to survive the failed move.
    const auto before = listTree (other->path());

    const juce::File destination (js (work / "Libraries/deeper/lib"));
    EXPECT_FALSE (F::move (js (other->path() / "lib"), destination));
    EXPECT_EQ (listTree (other->path()), before);
    EXPECT_EQ (listTree (work.path()), Tree {}); // not even the created chain

    const auto texts = log.texts();
    // Only the start and the end of the line are compared; the reason between them is left open.
    ASSERT_EQ (texts.size(), 1u);
    EXPECT_TRUE (juce::String (texts[0]).startsWith ("Move Error: "));
    EXPECT_TRUE (juce::String (texts[0]).endsWith (" - Src: " + js (other->path() / "lib") + ", Dst: " + destination.getFullPathName()))
        << texts[0];
}

TEST_F (MoveAcrossFileSystems, TreeOntoFolderWithContentFailsAndLeavesItAlone)
{
    makeTree (*other, "lib");
    // One file is enough to make the destination non-empty, and the outcome must match that of a
    // rename on one file system: the same message, with both trees unchanged.
    work.write ("lib/keep", "k");
    EXPECT_FALSE (F::move (js (other->path() / "lib"), juce::File (js (work / "lib"))));
    EXPECT_EQ (listTree (work.path()), (Tree { "lib/", "lib/keep" }));
    EXPECT_EQ (listTree (other->path() / "lib"), movedTree);
    ASSERT_EQ (log.texts().size(), 1u);
    EXPECT_EQ (log.texts()[0], "Move Error: Directory not empty - Src: " + (other->path() / "lib").string() + ", Dst: "
                                   + (work / "lib").string());
}

TEST_F (MoveAcrossFileSystems, SourceThatMayNotBeRemovedIsNotCopied)
{
    KW_SKIP_UNLESS_ROOT ("needs root to switch to an unprivileged user");

    // The source lies in a folder that only root may change; the destination folder belongs to nobody.
    makeTree (*other, "locked/lib");
    // Mode 0705: others may list and pass through the folder but not change it. "locked" gets the
    // same mode, so nobody can read the source yet not remove it.
    fs::permissions (other->path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions (other->path() / "locked", fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions (work.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::create_directory (work / "dst");
    // The destination is writable for nobody, so a copy would succeed; the refusal can only come
    // from the source side.
    ASSERT_EQ (::chown ((work / "dst").c_str(), kwtest::nobodyUid(), kwtest::nobodyGid()), 0);

    const auto source = other->path() / "locked/lib";
    const auto destination = work / "dst/lib";
    // The callback makes its own LogCapture, and all its findings are combined into the one bool
    // that it returns.
    const bool ok = kwtest::runAsNobody ([&] {
        vetest::LogCapture childLog;
        const bool moved = F::move (js (source), juce::File (js (destination)));
        const auto texts = childLog.texts();
        // The empty listing shows that no copy of the tree remains at the destination after the
        // refusal.
        return ! moved && listTree (work / "dst").empty() && texts.size() == 1
               && texts[0] == "Move Error: Permission denied - Src: " + source.string() + ", Dst: " + destination.string();
    });
    EXPECT_TRUE (ok);
    EXPECT_EQ (listTree (source), movedTree);
}

struct FailedMoveCase
{
    // Shown through SCOPED_TRACE, so a failed check in the loop tells which case it belongs to.
    const char* name;
    /** Arranges the fault: the source file src/a.bin, the folder src, the folder dst that holds the file
        a.bin which the move would replace. Everything belongs to nobody unless the case changes it. */
    std::function<void (const fs::path& source, const fs::path& sourceFolder, const fs::path& destinationFolder)> provoke;
    // The reason as it appears in the log line, between "Move Error: " and " - Src: ".
    std::string error;
};

TEST_F (MoveAcrossFileSystems, FailureKeepsTheFileThatTheDestinationHeld)
{
    KW_SKIP_UNLESS_ROOT ("needs root to switch to an unprivileged user");

    // ASSERT_EQ leaves only this lambda when it fails; the failure is recorded, but the calling
    // loop goes on.
    const auto nobodyOwns = [] (const fs::path& path) {
        ASSERT_EQ (::chown (path.c_str(), kwtest::nobodyUid(), kwtest::nobodyGid()), 0) << path;
    };
    const FailedMoveCase cases[] = {
        { "source cannot be read",
          [&] (const fs::path& source, const fs::path&, const fs::path&) {
              nobodyOwns (source);
              // Mode 0200 lets the owner write but not read, so the copy cannot even begin.
              fs::permissions (source, fs::perms::owner_write);
          },
          "Permission denied" },
        { "source cannot be removed once copied (a folder with the sticky bit, the file is root's)",
          [&] (const fs::path& source, const fs::path& sourceFolder, const fs::path&) {
              // In a folder with the sticky bit an entry may be removed only by its owner, the
              // folder's owner or root. Both the file and the folder go to root here, so nobody is
              // refused in spite of the folder's open mode.
              ASSERT_EQ (::chown (source.c_str(), 0, 0), 0);
              // Others may read the file, so copying it is possible and the fault shows only at
              // the removal of the source.
              fs::permissions (source, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
              ASSERT_EQ (::chown (sourceFolder.c_str(), 0, 0), 0);
              fs::permissions (sourceFolder, fs::perms::all | fs::perms::sticky_bit);
          },
          "Operation not permitted" },
        { "destination folder is read-only",
          [&] (const fs::path&, const fs::path&, const fs::path& destinationFolder) {
              // Mode 0500: replacing a.bin changes an entry of the folder, which needs write
              // permission there, whatever the mode of the file.
              fs::permissions (destinationFolder, fs::perms::owner_read | fs::perms::owner_exec);
          },
          "Permission denied" },
    };

    // Mode 0705, for the folders above each case: nobody must be able to pass through them, or the
    // move would fail there and not at the fault being tested.
    const auto traversable = fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec;
    fs::permissions (other->path(), traversable);
    fs::permissions (work.path(), traversable);
    int number = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case gets its own folders, case1, case2 and so on, so changed owners and modes do
        // not carry over to the next one.
        const auto caseName = "case" + std::to_string (++number);
        const auto source = other->write (caseName + "/src/a.bin", "new content");
        const auto destination = work.write (caseName + "/dst/a.bin", "old content");
        // Hands both files and the two folders that directly hold them to nobody, so without the
        // fault the move would be permitted.
        for (const auto& path : { source, source.parent_path(), destination, destination.parent_path() })
            nobodyOwns (path);
        fs::permissions (source.parent_path().parent_path(), traversable);
        fs::permissions (destination.parent_path().parent_path(), traversable);
        // Runs last, so that the owners and modes it sets are not overwritten by the common
        // preparation.
        c.provoke (source, source.parent_path(), destination.parent_path());

        const auto expectedLine = "Move Error: " + c.error + " - Src: " + source.string() + ", Dst: " + destination.string();
        const bool refused = kwtest::runAsNobody ([&] {
            vetest::LogCapture childLog;
            const bool moved = F::move (js (source), juce::File (js (destination)));
            const auto texts = childLog.texts();
            // The whole list is compared, so a second log line would fail the case as well.
            return ! moved && texts == std::vector<std::string> { expectedLine };
        });
        EXPECT_TRUE (refused) << "expected only: " << expectedLine;

        // A lost file yields "<missing>", so the comparison below reports it plainly without
        // trying to read it.
        const auto contentOf = [] (const fs::path& file) {
            return fs::exists (file) ? kwtest::readFile (file) : std::string ("<missing>");
        };
        // These checks run outside the callback with root's rights, so the restricted modes do not
        // get in their way.
        EXPECT_EQ (contentOf (destination), "old content");
        EXPECT_EQ (listTree (destination.parent_path()), Tree { "a.bin" }); // no temporary left beside it
        EXPECT_EQ (contentOf (source), "new content");
    }
}

// ---------------------------------------------------------------------------------------------------------
// removeReportingLockedFile

TEST (Filesystem, RemovingAFileHeldOpenByAnotherProcessSucceeds)
{
    kwtest::TempDir dir;
    const auto file = dir.write ("held.bin", "data");
    vetest::HeldOpenFile holder (file);
    // Makes sure that the other process really has the file open; otherwise the removal below
    // would prove nothing.
    ASSERT_TRUE (holder.holds (file));

    vetest::LogCapture log;
    // The result is an error code, so false means that no error occurred. Linux removes the name
    // of an open file at once, and the data lives on until the last descriptor is closed.
    EXPECT_FALSE (F::removeReportingLockedFile (js (file)));
    EXPECT_FALSE (fs::exists (file));
    EXPECT_TRUE (log.texts().empty());
}

TEST (Filesystem, RemoveReportingLockedFileOfMissingPathAndTree)
{
    kwtest::TempDir dir;
    dir.write ("tree/a/b", "b");
    vetest::LogCapture log;
    // A missing path is no error here either, and a folder is removed with all its content;
    // neither writes to the log.
    EXPECT_FALSE (F::removeReportingLockedFile (js (dir / "missing")));
    EXPECT_FALSE (F::removeReportingLockedFile (js (dir / "tree")));
    EXPECT_FALSE (fs::exists (dir / "tree"));
    EXPECT_TRUE (log.texts().empty());
}

TEST (Filesystem, FailedRemovalNamesAFileThatIsOpenElsewhere)
{
    KW_SKIP_UNLESS_ROOT ("needs root to switch to an unprivileged user");

    // The files lie in a folder that nobody may not change, so their removal fails for nobody.
    kwtest::TempDir dir;
    fs::permissions (dir.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    const auto held = dir.write ("held.bin", "h");
    const auto idle = dir.write ("idle.bin", "i");
    // Mode 0604 lets the holder process, which runs as nobody, open the file for reading.
    fs::permissions (held, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);

    const bool ok = kwtest::runAsNobody ([&] {
        vetest::HeldOpenFile holder (held); // started by nobody, so nobody may look at its descriptors
        // Without a real holder the log line could not appear, so the check gives up early and
        // reports failure.
        if (! holder.holds (held))
            return false;
        vetest::LogCapture childLog;
        const auto heldError = F::removeReportingLockedFile (js (held));
        const auto idleError = F::removeReportingLockedFile (js (idle));
        const auto texts = childLog.texts();
        // Both removals fail with the same code, yet there must be exactly one line: it names the
        // file that is held open, while idle.bin, which no process holds, adds none.
        return heldError == std::errc::permission_denied && idleError == std::errc::permission_denied
               && texts.size() == 1 && texts[0] == held.string() + " open elsewhere";
    });
    EXPECT_TRUE (ok);
    // The refused removals must have left both files in place.
    EXPECT_TRUE (fs::exists (held));
    EXPECT_TRUE (fs::exists (idle));
}
