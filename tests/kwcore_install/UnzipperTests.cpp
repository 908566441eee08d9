/*
 * Runs the unzipper on small archives built in a temporary folder and compares its outcome, byte
 * count and files with what went in. The cases cover two good archives in one call, a broken one
 * after a good one, and entries that would land outside the destination. The sizes read from an
 * archive are checked as well, including for files that are broken or absent.
 */
#include <ZipMaker.h>

#include <kwcore/tasks/Unzipper.h>

#include <TempDir.h>

#include <gtest/gtest.h>

#include <fstream>

using kwcore::Tasks::TaskOutcome;

namespace
{
juce::File file (const std::filesystem::path& p) { return juce::File (juce::String (p.string())); }
} // namespace

TEST (UnzipperTest, UnzipsArchivesInOrderAndCountsTheBytes)
{
    kwtest::TempDir dir ("unzipper");
    // The folder entry carries no data, so this archive counts 5000 bytes; with the five of
    // "hello" the total is 5005.
    kwtest::makeZip (dir / "a.zip", { { "Samples/", "" }, { "Samples/one.wav", std::string (5000, 'x') } });
    kwtest::makeZip (dir / "b.zip", { { "readme.txt", "hello" } });

    kwcore::Unzipper unzipper;
    std::vector<std::uint64_t> reported;
    unzipper.progress = [&reported] (std::uint64_t n) { reported.push_back (n); };
    // Neither destination exists yet, and the second lies inside the first, so the unzipper has to
    // create the folders itself.
    const auto result = unzipper.unzipToFolder ({ { file (dir / "a.zip"), file (dir / "out") },
                                                 { file (dir / "b.zip"), file (dir / "out/docs") } });
    EXPECT_EQ (result.outcome, TaskOutcome::completed);
    EXPECT_EQ (kwtest::readFile (dir / "out/Samples/one.wav"), std::string (5000, 'x'));
    EXPECT_EQ (kwtest::readFile (dir / "out/docs/readme.txt"), "hello");
    EXPECT_EQ (unzipper.bytesUnzipped(), 5005u);
    // Stops the test here when nothing was reported, because front() on an empty vector is
    // undefined.
    ASSERT_FALSE (reported.empty());
    EXPECT_EQ (reported.front(), 0u);

    const auto sizes = kwcore::readZipSizes (file (dir / "a.zip"));
    EXPECT_EQ (sizes.uncompressed, 5000u);
    // The compressed size is that of the whole archive file, headers included, not the sum of its
    // packed entries.
    EXPECT_EQ (sizes.compressed, std::filesystem::file_size (dir / "a.zip"));
}

TEST (UnzipperTest, AFailedArchiveIsNamedWithTheHelpersText)
{
    kwtest::TempDir dir ("unzipper");
    kwtest::makeZip (dir / "good.zip", { { "x.txt", "x" } });
    dir.write ("bad.zip", "this is not a zip archive at all");

    kwcore::Unzipper unzipper;
    // The good archive goes first, so the result has to name the one that failed and not simply
    // the first in the list.
    const auto result = unzipper.unzipToFolder ({ { file (dir / "good.zip"), file (dir / "out") },
                                                 { file (dir / "bad.zip"), file (dir / "out") } });
    EXPECT_EQ (result.outcome, TaskOutcome::error);
    EXPECT_EQ (result.failedArchive.getFullPathName().toStdString(), (dir / "bad.zip").string());
    EXPECT_FALSE (unzipper.errorMessage().empty());
}

TEST (UnzipperTest, EntriesLeavingTheFolderAreRefused)
{
    kwtest::TempDir dir ("unzipper");
    kwtest::makeZip (dir / "slip.zip", { { "ok.txt", "fine" }, { "../../escaped.txt", "bad" } });
    // These names contain no "..": the second entry lies below "out", whose content is /etc, so
    // checking the names for parent steps would not be enough to refuse it.
    kwtest::makeZip (dir / "link.zip", { { "out", "/etc", true }, { "out/passwd", "bad" } });
    // From a/b/dest, two steps up lead to a/escaped.txt, inside the temporary folder, so even a
    // failing test writes nothing beyond it.
    std::filesystem::create_directories (dir / "a/b");

    kwcore::Unzipper unzipper;
    EXPECT_EQ (unzipper.unzipToFolder (file (dir / "slip.zip"), file (dir / "a/b/dest")).outcome, TaskOutcome::error);
    EXPECT_FALSE (std::filesystem::exists (dir / "a/escaped.txt"));
    EXPECT_FALSE (std::filesystem::exists (dir / "escaped.txt"));
    EXPECT_EQ (unzipper.unzipToFolder (file (dir / "link.zip"), file (dir / "a/b/dest2")).outcome, TaskOutcome::error);
}

TEST (UnzipperTest, SizesOfAnArchiveThatCannotBeOpened)
{
    kwtest::TempDir dir ("unzipper");
    dir.write ("bad.zip", "0123456789");
    // The compressed size comes from the file itself, so ten bytes of non-zip text still give 10,
    // while the uncompressed size needs a readable archive and stays 0.
    const auto sizes = kwcore::readZipSizes (file (dir / "bad.zip"));
    EXPECT_EQ (sizes.compressed, 10u);
    EXPECT_EQ (sizes.uncompressed, 0u);
    const auto missing = kwcore::readZipSizes (file (dir / "missing.zip"));
    EXPECT_EQ (missing.compressed, 0u);
    EXPECT_EQ (missing.uncompressed, 0u);
}
