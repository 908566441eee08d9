/*
 * Builds zips with WriteArchive in temporary folders and checks the finished files from outside,
 * through their entry names, unzip's own test and, in one case, extraction with ReadArchive.
 * Writers that produce a file live in inner blocks, because the archive is complete only once the
 * destructor has run. Checks on the file therefore come after the closing brace.
 */
#include "ZipTestSupport.h"
#include <Skips.h>

#include <VECore/Zip/ReadArchive.h>
#include <VECore/Zip/WriteArchive.h>

using namespace ziptest;
using VECore::Zip::WriteArchive;

namespace
{
std::vector<std::string> zipListing (const fs::path& zip) { return kwtest::zipEntryNames (zip.string()); }

// unzip -t reads every entry and compares its CRC, so exit code 0 covers the data as well as the
// directory; its output is shown on failure.
void expectUnzipTestPasses (const fs::path& zip)
{
    auto tested = kwtest::runCommand ({ "unzip", "-t", zip.string() });
    EXPECT_EQ (tested.exitCode, 0) << tested.output;
}
} // namespace

TEST (ZipWrite, FolderSourcesAreStoredBelowTheirNameWithForwardSlashes)
{
    kwtest::TempDir dir { "zipwrite" };
    dir.write ("logs/kw.log", "line one\nline two\n");
    dir.write ("logs/old/kw.1.log", std::string (100000, 'x'));
    // The empty folder has no entry in either expected listing, since only files are stored.
    fs::create_directories (dir / "logs/empty");
    dir.write ("single.txt", "single");

    {
        WriteArchive writer (vetest::js (dir / "named.zip"));
        // The second argument goes in front of the source's own name: logs with "support" gives
        // support/logs/kw.log, while "" gives logs/kw.log.
        writer.addFile (vetest::js (dir / "logs"), "support");
        writer.addFile (vetest::js (dir / "single.txt"), "");
        EXPECT_TRUE (writer.write().wasOk());
        EXPECT_TRUE (writer.getStatus().wasOk());
    } // destruction writes the central directory
    EXPECT_EQ (zipListing (dir / "named.zip"),
               (std::vector<std::string> { "single.txt", "support/logs/kw.log", "support/logs/old/kw.1.log" }));
    expectUnzipTestPasses (dir / "named.zip");

    {
        WriteArchive writer (vetest::js (dir / "plain.zip"));
        writer.addFile (vetest::js (dir / "logs"), "");
    } // the destructor writes what write() has not
    EXPECT_EQ (zipListing (dir / "plain.zip"), (std::vector<std::string> { "logs/kw.log", "logs/old/kw.1.log" }));
    expectUnzipTestPasses (dir / "plain.zip");

    // Our own reader gets the bytes back.
    VECore::Zip::ReadArchive reader (vetest::js (dir / "plain.zip"));
    ASSERT_TRUE (reader.unzip (VECore::Filesystem::Path (vetest::js (dir / "out")), nullptr, false).wasOk());
    EXPECT_EQ (contentOf (dir / "out/logs/old/kw.1.log"), std::string (100000, 'x'));
}

TEST (ZipWrite, AnExistingZipIsReplacedAndNoEntriesWriteNothing)
{
    kwtest::TempDir dir { "zipwrite" };
    dir.write ("a.txt", "a");
    const auto zip = dir.write ("out.zip", "not a zip at all");
    // Leaves the old file read-only, so replacing it must not depend on its write bit, though root
    // would not be stopped by it.
    fs::permissions (zip, fs::perms::owner_read);
    {
        WriteArchive writer (vetest::js (zip));
        writer.addFile (vetest::js (dir / "a.txt"), "x");
        EXPECT_TRUE (writer.write().wasOk());
    }
    EXPECT_EQ (zipListing (zip), (std::vector<std::string> { "x/a.txt" }));
    expectUnzipTestPasses (zip);

    {
        // With no addFile call, write() still succeeds, and neither it nor the destructor may
        // create the file.
        WriteArchive empty (vetest::js (dir / "empty.zip"));
        EXPECT_TRUE (empty.write().wasOk());
    }
    EXPECT_FALSE (fs::exists (dir / "empty.zip"));
}

TEST (ZipWrite, StatusReportsAZipFileWithoutWriteAccess)
{
    KW_SKIP_UNLESS_ROOT ("needs root to switch to an unprivileged user");
    kwtest::TempDir dir { "zipwrite" };
    // Other users may list and enter the folder but not create files in it, so the status must
    // fail straight after construction, before any write().
    fs::permissions (dir.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    const auto zipPath = dir / "locked.zip";
    EXPECT_TRUE (kwtest::runAsNobody ([&] {
        WriteArchive writer (vetest::js (zipPath));
        return writer.getStatus().failed()
               && writer.getStatus().getErrorMessage()
                      == "Unable to write Zip file - No Write permission for " + vetest::js (zipPath);
    }));
}
