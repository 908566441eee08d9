/*
 * Checks what ReadArchive reports about an archive (status, size and common root) and what its
 * unzip leaves on disk. Several tests build the same content with Info-ZIP, bsdtar and Python, so
 * that one tool's habits do not decide the outcome. The fixture gives each test its own temporary
 * folder with an existing src and a dest path that it does not create. The byte counter belongs to
 * the caller and adds up over attempts; a retry passes inPlace as true.
 */
#include "ZipTestSupport.h"

#include <VECore/Zip/ReadArchive.h>

#include <CoreLib/crash/CrashReporter.h>

#include <archive_entry.h>

#include <sys/stat.h>

using namespace ziptest;
using VECore::Zip::ReadArchive;

namespace
{
class ZipRead : public ::testing::Test
{
protected:
    // Must be declared before source and dest, whose initialisers use it.
    kwtest::TempDir dir { "zipread" };
    fs::path source = dir / "src";
    fs::path dest = dir / "dest";

    void SetUp() override { fs::create_directories (source); }

    // Opens a new reader for each call, so a repeated call starts without anything remembered from
    // the last one. The counter may be null when a test does not count.
    juce::Result unzip (const fs::path& archive, std::atomic<int64_t>* counter = nullptr, bool inPlace = false)
    {
        ReadArchive reader (vetest::js (archive));
        return reader.unzip (VECore::Filesystem::Path (vetest::js (dest)), counter, inPlace);
    }
};

struct RootCase
{
    const char* label;
    std::vector<std::string> files; ///< relative file paths below src, each with content of its name
    // A folder ends in a slash, a lone file is given by its whole name, and empty means that the
    // entries share nothing.
    const char* expectedRoot;
};
} // namespace

// LibA and LibB share the letters "Lib", so comparing by character would report a root that does
// not exist; comparing whole components gives none.
TEST_F (ZipRead, UnzipRootIsTakenByPathComponentWithEveryTool)
{
    const RootCase cases[] = {
        { "one top folder", { "Top/a.txt", "Top/sub/b.txt" }, "Top/" },
        { "two top folders", { "Alpha/a.txt", "Beta/b.txt" }, "" },
        { "names sharing first letters", { "LibA/a.txt", "LibB/b.txt" }, "" },
        { "single file", { "file.txt" }, "file.txt" },
    };
    for (const auto& c : cases)
    {
        kwtest::TempDir work { "root" };
        std::string paths;
        std::vector<Entry> entries;
        for (const auto& f : c.files)
        {
            work.write (f, f);
            entries.push_back ({ f, f });
            // Without a slash, find returns npos and substr yields the whole name, so a single
            // file is its own top.
            const auto top = f.substr (0, f.find ('/'));
            // Each top is passed once. Searching with the quotes keeps a name from being taken for
            // part of a longer one.
            if (paths.find ("'" + top + "'") == std::string::npos)
                paths += " '" + top + "'";
        }
        // These two tools are given the top names and collect the files below by themselves, while
        // the Python archive holds exactly the listed files.
        infoZip (work.path(), work / "info.zip", paths);
        bsdtar (work.path(), work / "bsd.zip", "zip", paths);
        pythonZip (work / "py.zip", entries);
        for (const auto* name : { "info.zip", "bsd.zip", "py.zip" })
        {
            ReadArchive reader (vetest::js (work / name));
            EXPECT_EQ (reader.getUnzipRoot(), juce::String (c.expectedRoot)) << c.label << " / " << name;
        }
    }
}

TEST_F (ZipRead, RootStaysEmptyOnceTwoTopFoldersDiffer)
{
    // The third entry is the point: after Alpha and Beta the root is empty, and that must not be
    // mistaken for "no entry seen yet", or Alpha/3 would start a new root.
    pythonZip (dir / "a.zip", { { "Alpha/1", "1" }, { "Beta/2", "2" }, { "Alpha/3", "3" } });
    EXPECT_EQ (ReadArchive (vetest::js (dir / "a.zip")).getUnzipRoot(), "");

    // Without folder entries the common part may be deeper than one folder.
    pythonZip (dir / "n.zip", { { "Top/a/x", "1" }, { "Top/a/y", "2" } });
    EXPECT_EQ (ReadArchive (vetest::js (dir / "n.zip")).getUnzipRoot(), "Top/a/");

    // Backslashes separate components, and absolute names never look like a plain root.
    pythonZip (dir / "b.zip", { { "Top\\x", "1" }, { "Top\\y", "2" } });
    EXPECT_EQ (ReadArchive (vetest::js (dir / "b.zip")).getUnzipRoot(), "Top/");
    pythonZip (dir / "c.zip", { { "/abs/x", "1" }, { "/abs/y", "2" } });
    // The leading slash is kept, so a caller can tell this from a folder inside the destination.
    EXPECT_EQ (ReadArchive (vetest::js (dir / "c.zip")).getUnzipRoot(), "/abs/");
}

TEST_F (ZipRead, MacosxEntriesAreSkipped)
{
    // Nothing but skipped entries: size, root and counter stay empty or zero, yet the unzip counts
    // as a success.
    pythonZip (dir / "mac.zip", { { "__MACOSX/", "" }, { "__MACOSX/._a.txt", "resource fork" } });
    ReadArchive reader (vetest::js (dir / "mac.zip"));
    EXPECT_EQ (reader.getUncompressedSize(), 0);
    EXPECT_EQ (reader.getUnzipRoot(), "");
    std::atomic<int64_t> counter { 0 };
    EXPECT_TRUE (reader.unzip (VECore::Filesystem::Path (vetest::js (dest)), &counter, false).wasOk());
    EXPECT_EQ (counter.load(), 0);
    EXPECT_TRUE (vetest::listTree (dest).empty());

    pythonZip (dir / "mixed.zip", { { "Top/a.txt", "abc" }, { "__MACOSX/Top/._a.txt", "xx" } });
    ReadArchive mixed (vetest::js (dir / "mixed.zip"));
    // Only the three bytes of "abc" count; the two of the skipped entry do not.
    EXPECT_EQ (mixed.getUncompressedSize(), 3);
    // With the other entry ignored a single file is left, so the root is its full path.
    EXPECT_EQ (mixed.getUnzipRoot(), "Top/a.txt");
}

TEST_F (ZipRead, UnzipWritesEveryEntryAndCountsBytesAcrossAttempts)
{
    kwtest::TempDir work { "content" };
    work.write ("Lib/Samples/a.wav", std::string (70000, 'a'));
    work.write ("Lib/Presets/b.nki", "preset");
    work.write ("Lib/Gr\xc3\xbc\xc3\x9f" "e.txt", "unicode");
    fs::create_directories (work / "Lib/Empty");
    infoZip (work.path(), dir / "lib.zip", "Lib");

    ReadArchive reader (vetest::js (dir / "lib.zip"));
    // The sizes of the three files, 70013 bytes in all; the empty folder adds nothing.
    const int64_t total = 70000 + 6 + 7;
    EXPECT_EQ (reader.getUncompressedSize(), total);

    std::atomic<int64_t> counter { 0 };
    ASSERT_TRUE (reader.unzip (VECore::Filesystem::Path (vetest::js (dest)), &counter, false).wasOk());
    EXPECT_EQ (counter.load(), total);
    EXPECT_EQ (contentOf (dest / "Lib/Samples/a.wav"), std::string (70000, 'a'));
    EXPECT_EQ (contentOf (dest / "Lib/Presets/b.nki"), "preset");
    EXPECT_EQ (contentOf (dest / "Lib/Gr\xc3\xbc\xc3\x9f" "e.txt"), "unicode");
    // No file lies in this folder, so it can only come from its own entry in the archive.
    EXPECT_TRUE (fs::is_directory (dest / "Lib/Empty"));

    // A second attempt over the same files (in place) adds to the same counter.
    ASSERT_TRUE (reader.unzip (VECore::Filesystem::Path (vetest::js (dest)), &counter, true).wasOk());
    // The unzip adds to the counter and does not reset it: 140026 after two passes.
    EXPECT_EQ (counter.load(), 2 * total);
}

TEST_F (ZipRead, TarArchivesFromBsdtarUnzipToo)
{
    kwtest::TempDir work { "tar" };
    work.write ("Top/a.txt", "hello");
    work.write ("Top/deep/b.txt", "world");
    bsdtar (work.path(), dir / "t.tar", "pax", "Top");
    std::atomic<int64_t> counter { 0 };
    ASSERT_TRUE (unzip (dir / "t.tar", &counter).wasOk());
    EXPECT_EQ (contentOf (dest / "Top/deep/b.txt"), "world");
    // Five bytes from each file; the tar's headers and padding are not counted.
    EXPECT_EQ (counter.load(), 10);
}

TEST_F (ZipRead, MissingOrCorruptArchiveFailsWithTheReadersText)
{
    // The failure to open is kept in the reader: getStatus reports it, the queries answer zero and
    // empty, and unzip fails as well.
    ReadArchive missing (vetest::js (dir / "missing.zip"));
    EXPECT_TRUE (missing.getStatus().failed());
    EXPECT_EQ (missing.getUncompressedSize(), 0);
    EXPECT_EQ (missing.getUnzipRoot(), "");
    EXPECT_TRUE (missing.unzip (VECore::Filesystem::Path (vetest::js (dest)), nullptr, false).failed());

    const auto garbage = dir.write ("garbage.zip", std::string (5000, 'x'));
    const auto result = unzip (garbage);
    EXPECT_TRUE (result.failed());
    // Only the presence of a text is checked, not its wording.
    EXPECT_FALSE (result.getErrorMessage().isEmpty());
}

TEST_F (ZipRead, ReadOnlyFileInTheWayIsRemovedAndTheSecondAttemptSucceeds)
{
    pythonZip (dir / "a.zip", { { "Top/file.txt", "new content" } });
    const auto inWay = dir.write ("dest/Top/file.txt", "old");
    // Takes away the owner's write permission, which makes the old file an obstacle at the very
    // path of the entry.
    fs::permissions (inWay, fs::perms::owner_read | fs::perms::group_read);

    std::atomic<int64_t> counter { 0 };
    // The first attempt clears the obstacle but still fails, and it counts nothing. The path is
    // then free, so the second attempt writes the 11 bytes of "new content" and the counter holds
    // just those.
    const auto first = unzip (dir / "a.zip", &counter, false);
    ASSERT_TRUE (first.failed());
    EXPECT_TRUE (first.getErrorMessage().contains ("read-only")) << first.getErrorMessage();
    EXPECT_FALSE (fs::exists (inWay));
    EXPECT_EQ (counter.load(), 0);

    EXPECT_TRUE (unzip (dir / "a.zip", &counter, true).wasOk());
    EXPECT_EQ (contentOf (inWay), "new content");
    EXPECT_EQ (counter.load(), 11);
}

TEST_F (ZipRead, OwnerAndSetIdBitsAreNeverRestored)
{
    // 04755 carries the set-user-id bit and 02777 the set-group-id bit; 0600 checks that a private
    // file does not become readable to others.
    pythonZip (dir / "modes.zip", { { "tool", "#!/bin/sh\n", 04755 }, { "shared", "x", 02777 }, { "plain", "y", 0600 } });
    ASSERT_TRUE (unzip (dir / "modes.zip").wasOk());

    struct stat st {};
    ASSERT_EQ (::stat ((dest / "tool").c_str(), &st), 0);
    // 07000 covers set-user-id, set-group-id and sticky together. The owner's read, write and
    // execute bits must survive.
    EXPECT_EQ (st.st_mode & 07000, 0u);
    EXPECT_EQ (st.st_mode & 0700, 0700u);
    ASSERT_EQ (::stat ((dest / "shared").c_str(), &st), 0);
    EXPECT_EQ (st.st_mode & 07000, 0u);
    // The umask can be read only by setting it, so it is put back at once.
    mode_t mask = ::umask (0);
    ::umask (mask);
    // The ordinary bits follow the umask: with 022, the stored 0777 becomes 0755.
    EXPECT_EQ (st.st_mode & 0777, 0777u & ~mask);
    ASSERT_EQ (::stat ((dest / "plain").c_str(), &st), 0);
    EXPECT_EQ (st.st_mode & 0777, 0600u);
}

TEST_F (ZipRead, DamagedEntryIsReportedRemovedAndFailsTheUnzip)
{
    kwtest::TempDir database { "crashdb" };
    // Started before the unzip, because the damaged entry is reported while the archive is being
    // read.
    ASSERT_NO_FATAL_FAILURE (startCrashReports (database.path()));

    // The marker is the entry's entire data, which lets the helper find those bytes in the
    // finished archive and change them.
    const std::string marker = "0123456789-payload-of-a-stored-entry";
    pythonZip (dir / "bad.zip", { { "Top/good.txt", "fine" }, { "Top/damaged.bin", marker } });
    ASSERT_NO_FATAL_FAILURE (damageStoredData (dir / "bad.zip", marker));

    std::atomic<int64_t> counter { 0 };
    const auto result = unzip (dir / "bad.zip", &counter);
    // Closed before the first ASSERT, which could leave the test early, and before the database
    // folder is read below.
    Tandrel::CrashReporter::instance().close();

    ASSERT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains ("ZIP bad CRC")) << result.getErrorMessage();
    EXPECT_TRUE (result.getErrorMessage().contains ("Top/damaged.bin")) << result.getErrorMessage();
    EXPECT_FALSE (fs::exists (dest / "Top/damaged.bin"));
    EXPECT_EQ (contentOf (dest / "Top/good.txt"), "fine");
    // Only the four bytes of "fine" are counted, none of the damaged entry's 36.
    EXPECT_EQ (counter.load(), 4);

    // One stored message event: logger "Zip", error level, the archive's name and the three extras.
    std::vector<std::string> events;
    // Each file is searched as plain text, so the test does not depend on how the database
    // arranges its folders.
    for (const auto& entry : fs::recursive_directory_iterator (database.path()))
        if (entry.is_regular_file())
        {
            const auto text = kwtest::readFile (entry.path());
            if (text.find ("Corrupt Zip - bad.zip") != std::string::npos)
                events.push_back (text);
        }
    ASSERT_EQ (events.size(), 1u);
    for (const char* expected : { "\"Zip\"", "\"error\"", "Source Zip", "Entry", "Top/damaged.bin", "ZIP bad CRC" })
        EXPECT_NE (events[0].find (expected), std::string::npos) << expected << " in " << events[0];
}

TEST_F (ZipRead, NamesBeyondAsciiAreExtractedAsTheyAreWithEveryTool)
{
    // Marked as UTF-8 (Python's zipfile, bsdtar's pax) or stored as they are (Info-ZIP): libarchive once
    // gave no name at all for them in the "C" locale, and the unzip failed.
    const std::string folder = "Top/Ch\xC3\xB6re \xE2\x82\xAC";
    const std::string file = folder + "/\xC3\x84rger.txt";
    // Info-ZIP and bsdtar read this file from disk, whereas Python is given the name directly.
    dir.write ("src/" + file, "content");
    // Python writes no folder entries here, so the second file is what shortens the common root to
    // "Top/"; with the first one alone it would be the whole file path.
    ASSERT_NO_FATAL_FAILURE (pythonZip (dir / "python.zip", { { file, "content" }, { "Top/x.txt", "x" } }));
    ASSERT_NO_FATAL_FAILURE (infoZip (source, dir / "infozip.zip", "Top"));
    ASSERT_NO_FATAL_FAILURE (bsdtar (source, dir / "bsdtar.tar", "pax", "Top"));

    for (const char* archive : { "python.zip", "infozip.zip", "bsdtar.tar" })
    {
        SCOPED_TRACE (archive);
        // Emptied each time, so that a file left by the previous archive cannot satisfy the check.
        fs::remove_all (dest);
        ReadArchive reader (vetest::js (dir / archive));
        EXPECT_EQ (reader.getUnzipRoot(), "Top/");
        const auto result = unzip (dir / archive);
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        // Opens the file by its original bytes, so a name that was converted on the way would not
        // be found.
        EXPECT_EQ (contentOf (dest / file), "content");
    }
}
