/*
 * Checks the bookkeeping behind a download: which file the table hands out next, how its flags,
 * counters and totals change, and what a file record reads from disk. The table tests fill a fresh
 * table with records made by two small helpers and read it back through copies and snapshots. The
 * record tests use library data and a real folder, where the files must lie before the record is
 * built.
 */
#include "PipelineTestSupport.h"

#include <kwcore/tasks/DownloadFileTable.h>

using kwcore::Tasks::DownloadFileTable;
using kwcore::Tasks::File;
using kwcore::Tasks::Part;

namespace
{
File fileOf (int32_t id, std::vector<Part> parts)
{
    File file;
    file.fileId = id;
    // The total has to be summed before the move below, which gives the parts away.
    for (const auto& part : parts)
        file.totalBytes += part.bytes;
    file.parts = std::move (parts);
    return file;
}

Part partAt (const std::filesystem::path& path, uint64_t bytes)
{
    Part part;
    part.path = path.string();
    part.bytes = bytes;
    return part;
}

TEST (FileTable, EmptyTableHasNothingToDoAndAZeroSnapshot)
{
    DownloadFileTable table;
    EXPECT_TRUE (table.allMerged());
    EXPECT_FALSE (table.nextFileToDownload());
    EXPECT_FALSE (table.nextFileToMerge());
    EXPECT_FALSE (table.isWaiting());
    const auto s = table.snapshot();
    EXPECT_EQ (s.downloadedBytes + s.checkedBytes + s.mergedBytes + s.totalBytes + s.fileCount + s.filesDownloaded + s.filesMerged, 0u);
    EXPECT_EQ (s.speedMbps, 0.0);
}

TEST (FileTable, FilesComeInUnsignedIdOrder)
{
    DownloadFileTable table;
    // Added first yet expected last: read as unsigned 32 bits, -1 is 4294967295.
    table.addFile (fileOf (-1, {}));
    table.addFile (fileOf (7, {}));
    table.addFile (fileOf (3, {}));
    EXPECT_EQ (table.nextFileToDownload()->fileId, 3);
    table.setDownloaded (3, true);
    EXPECT_EQ (table.nextFileToDownload()->fileId, 7);
    EXPECT_EQ (table.nextFileToMerge()->fileId, 3);
    table.setDownloaded (7, true);
    EXPECT_EQ (table.nextFileToDownload()->fileId, -1); // a negative id sorts after every other
    table.setMerged (3, true);
    table.setMerged (7, true);
    EXPECT_FALSE (table.allMerged());
    table.setDownloaded (-1, true);
    table.setMerged (-1, true);
    EXPECT_TRUE (table.allMerged());
    EXPECT_EQ (table.snapshot().filesMerged, 3u);
}

TEST (FileTable, FlagsSetCountersAndPartsButClearingLeavesTheCounters)
{
    kwtest::TempDir dir ("kwtable");
    const auto whole = dir.write ("a.part", std::string (10, 'x'));
    const auto shortPart = dir.write ("b.part", std::string (3, 'x'));
    DownloadFileTable table;
    table.addFile (fileOf (1, { partAt (whole, 10), partAt (shortPart, 5), partAt (dir / "missing.part", 4) }));

    table.setDownloadedBytes (1, 6);
    table.setDownloaded (1, false);
    auto file = *table.nextFileToDownload();
    EXPECT_EQ (file.downloadedBytes, 6u); // unchanged by a clear
    // A part is present when its file has the full size: 10 of 10 does, 3 of 5 and a missing file
    // do not.
    EXPECT_EQ ((std::vector<bool> { file.parts[0].present, file.parts[1].present, file.parts[2].present }), (std::vector<bool> { true, false, false }));

    table.setChecked (1, true);
    table.setDownloaded (1, true);
    // The record is a copy, so it is fetched again after each change. Both counters jump to the
    // full 19 and the short part counts as done, although just 13 bytes lie on disk.
    file = *table.nextFileToMerge();
    EXPECT_EQ (file.downloadedBytes, 19u);
    EXPECT_EQ (file.checkedBytes, 19u);
    EXPECT_TRUE (file.parts[1].done);

    // 2 differs from both 0 and 19, so the clear below would show if it touched the counter.
    table.setCheckedBytes (1, 2);
    table.setChecked (1, false);
    file = table.files().front();
    EXPECT_EQ (file.checkedBytes, 2u);
    EXPECT_FALSE (file.parts[0].done);

    table.setMergedBytes (1, 7);
    table.setMerged (1, true);
    EXPECT_EQ (table.snapshot().mergedBytes, 19u);
}

TEST (FileTable, AddingAgainReplacesTheRecordAndUnknownIdsChangeNothing)
{
    DownloadFileTable table;
    auto file = fileOf (5, { Part { .bytes = 8 } });
    table.addFile (file);
    table.setDownloaded (5, true);
    table.setMerged (5, true);
    // Adding the same id drops the flags and counters gathered so far, and the file is due for
    // download again.
    table.addFile (file);
    EXPECT_EQ (table.nextFileToDownload()->fileId, 5);
    EXPECT_EQ (table.snapshot().mergedBytes, 0u);

    // Id 6 was never added: the calls neither fail nor create a record. Speed and waiting belong
    // to the table as a whole and need no file.
    table.setDownloaded (6, true);
    table.setMergedBytes (6, 100);
    table.setSpeed (1.5);
    table.setWaiting (true);
    const auto s = table.snapshot();
    EXPECT_EQ (s.fileCount, 1u);
    EXPECT_EQ (s.filesDownloaded, 0u);
    EXPECT_EQ (s.mergedBytes, 0u);
    EXPECT_EQ (s.speedMbps, 1.5);
    EXPECT_TRUE (table.isWaiting());
}

TEST (FileRecord, ReadsWhatIsAlreadyOnDisk)
{
    kwtest::TempDir dir ("kwrecord");
    kwcore::LibraryFile source;
    source.file_id = 9;
    source.checksum = "c";
    source.temporary_filename = "f.download";
    source.parts = { { .part_id = 1, .bytes = 4, .temporary_filename = "f.1.part" }, { .part_id = 2, .bytes = 6, .temporary_filename = "f.2.part" } };
    dir.write ("f.1.part", "1234");
    dir.write ("f.2.part", "12");
    const juce::File folder (dir.path().string());

    // Part 2 has 2 of its 6 bytes: they count as downloaded, but the part is not present.
    File partial (source, folder);
    EXPECT_EQ (partial.totalBytes, 10u);
    EXPECT_FALSE (partial.downloaded);
    EXPECT_TRUE (partial.parts[0].present);
    EXPECT_FALSE (partial.parts[1].present);
    EXPECT_EQ (partial.parts[1].downloadedBytes, 2u);
    EXPECT_EQ (partial.destination, juce::String ((dir.path() / "f.download").string()));

    // 10 bytes equal the total, so the record starts as downloaded and checked, even though
    // f.2.part is still short. The content is not compared here, as "c" is no digest it could
    // match.
    dir.write ("f.download", "0123456789");
    File whole (source, folder);
    EXPECT_TRUE (whole.downloaded && whole.checked);
    EXPECT_TRUE (whole.parts[1].done && whole.parts[1].present);
}

TEST (FileRecord, NamesFromTheWebApiMustBeOnePlainName)
{
    const juce::File folder ("/tmp/kw-install");
    for (const std::string bad : { "", ".", "..", "../escape", "a/b", "a\\b", "/etc/passwd" })
    {
        // Each bad name is tried alone, first as the file name and then as a part name, so that
        // each throw has one possible cause.
        kwcore::LibraryFile source;
        source.temporary_filename = bad;
        source.parts = { { .part_id = 1, .bytes = 1, .temporary_filename = "ok.part" } };
        EXPECT_THROW (File (source, folder), std::invalid_argument) << "file name '" << bad << "'";
        source.temporary_filename = "ok.download";
        source.parts[0].temporary_filename = bad;
        EXPECT_THROW (File (source, folder), std::invalid_argument) << "part name '" << bad << "'";
    }
}
} // namespace
