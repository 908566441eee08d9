/*
 * Table-driven checks of the records behind a download, an install and an update offer: how
 * percentages are computed and bounded, what a finished library reports, whether copies stay
 * independent, and how an offer is read from JSON. The offer tests start from offerJson, which
 * hands out a fresh document to alter, and take expected dates from localMidnight, so these follow
 * the machine's time zone.
 */
#include <kwcore/tasks/AppUpdate.h>
#include <kwcore/tasks/InstallStatus.h>
#include <kwcore/tasks/LibraryDownloaderStatus.h>

#include <gtest/gtest.h>

#include <ctime>
#include <thread>

using kwcore::AppUpdate;
using kwcore::LibraryDownloaderStatus;
using kwcore::Tasks::InstallStatus;

namespace
{
// A total of zero counts as finished, so 5 of 0 gives 100, and 11 of 10 is held at 100. The
// division is done in float and then widened: 1 of 3 gives 33.33333206176758, which double
// arithmetic would miss. The last row needs counts wider than 32 bits.
TEST (RunRecords, StatusPercentIsSinglePrecisionAndBounded)
{
    struct Case
    {
        uint64_t done, total;
        double percent;
    };
    const Case cases[] = {
        { 0, 0, 100.0 },
        { 5, 0, 100.0 },
        { 7, 7, 100.0 },
        { 1, 3, 33.33333206176758 },
        { 0, 10, 0.0 },
        { 11, 10, 100.0 },
        { 5'000'000'000ull, 10'000'000'000ull, 50.0 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (LibraryDownloaderStatus::statusPercent (c.done, c.total), c.percent) << c.done << "/" << c.total;
    EXPECT_EQ (LibraryDownloaderStatus::statusPercent (1, 3), static_cast<double> (100.0f / 3.0f));
}

TEST (RunRecords, InstalledStatusIsCompleteWithTheLibrarySize)
{
    LibraryDownloaderStatus status;
    // The record starts as a running download with an estimate, so the checks below prove that
    // setInstalled overwrites both.
    status.runState = LibraryDownloaderStatus::runRunning;
    status.estimateText = "2 minutes";
    status.setInstalled (6'000'000'000ull);
    EXPECT_EQ (status.runState, 0);
    EXPECT_EQ (status.stage, 7);
    EXPECT_EQ (status.shortText, "Installed");
    EXPECT_EQ (status.longText, "Installed");
    EXPECT_TRUE (status.estimateText.empty());
    EXPECT_EQ (status.downloadedBytes, 6'000'000'000ull);
    EXPECT_EQ (status.totalBytes, 6'000'000'000ull);
    EXPECT_EQ (status.installedBytes, 6'000'000'000ull);
    EXPECT_EQ (status.installTotalBytes, 6'000'000'000ull);
    EXPECT_EQ (status.downloadPercent, 100.0);
    EXPECT_EQ (status.installPercent, 100.0);
}

// Completion compares bytes, not percentages: 3 of 0 is complete although its percentage is 0,
// where statusPercent would say 100. The whole number is cut, not rounded, so 999 of 1000 stays at
// 99 while work remains.
TEST (RunRecords, InstallStatusPercentages)
{
    struct Case
    {
        uint64_t unzipped, total;
        float percent;
        int whole;
        bool complete;
    };
    const Case cases[] = {
        { 0, 0, 0.0f, 0, true },
        { 5, 4, 100.0f, 100, true },
        { 0, 4, 0.0f, 0, false },
        { 3, 0, 0.0f, 0, true },
        { 1, 3, 100.0f / 3.0f, 33, false },
        { 999, 1000, 99.9f, 99, false },
    };
    for (const auto& c : cases)
    {
        const InstallStatus status ("Installing", c.unzipped, c.total);
        EXPECT_FLOAT_EQ (status.percentComplete(), c.percent) << c.unzipped << "/" << c.total;
        EXPECT_EQ (status.wholePercentComplete(), c.whole) << c.unzipped << "/" << c.total;
        EXPECT_EQ (status.isComplete(), c.complete) << c.unzipped << "/" << c.total;
    }
}

TEST (RunRecords, InstallStatusCopiesNeverShareState)
{
    InstallStatus source ("Unzipping", 10, 100);
    const InstallStatus copy (source);
    InstallStatus assigned;
    assigned = source;
    source.setMessage ("Placing plug-ins");
    source.addUnzippedBytes (40);
    source.setTotalBytes (200);
    // The cast gives both pointers one type; a braced list of mixed pointer types would not be
    // deduced.
    for (const InstallStatus* status : { &copy, const_cast<const InstallStatus*> (&assigned) })
    {
        EXPECT_EQ (status->message(), "Unzipping");
        EXPECT_EQ (status->unzippedBytes(), 10u);
        EXPECT_EQ (status->totalBytes(), 100u);
    }
    EXPECT_EQ (source.unzippedBytes(), 50u);

    // A copy taken while the installer writes sees whole values.
    std::thread writer ([&] {
        // The two texts differ in length, so a copy that mixed them would match none of the
        // accepted ones. The reader also accepts "Placing plug-ins", as it may copy before the
        // first write here.
        for (int i = 0; i < 2000; ++i)
        {
            source.setMessage (i % 2 == 0 ? "even message" : "odd");
            source.addUnzippedBytes (1);
        }
    });
    for (int i = 0; i < 2000; ++i)
    {
        const auto snapshot = InstallStatus (source);
        const auto text = snapshot.message();
        EXPECT_TRUE (text == "Placing plug-ins" || text == "even message" || text == "odd") << text;
    }
    // The thread must be joined before source goes out of scope. The loop above uses EXPECT, not
    // ASSERT, so a failure cannot return past this line and destroy a joinable thread, which would
    // end the program.
    writer.join();
}

// Gives milliseconds since the epoch for local midnight. The tm fields count years from 1900 and
// months from 0, so 2019-7-3 becomes 119, 6, 3, and tm_isdst of -1 lets mktime decide on summer
// time. mktime would turn 31 April into 1 May, so pass real days only.
int64_t localMidnight (int year, int month, int day)
{
    std::tm date {};
    date.tm_year = year - 1900;
    date.tm_mon = month - 1;
    date.tm_mday = day;
    date.tm_isdst = -1;
    return static_cast<int64_t> (std::mktime (&date)) * 1000;
}

// Exactly three numbers that form a real day are needed. Spaces, missing padding and a doubled
// hyphen are tolerated, while 2019-02-30 and month 13 give the fallback instead of rolling over
// into another date.
TEST (RunRecords, OfferReleaseDateFallsBackWhenItIsNotACalendarDay)
{
    const auto fallback = localMidnight (2018, 4, 1);
    const std::pair<std::string, int64_t> cases[] = {
        { "2019-7-3", localMidnight (2019, 7, 3) },
        { " 2019 - 07 - 03 ", localMidnight (2019, 7, 3) },
        { "2019--07-03", localMidnight (2019, 7, 3) },
        { "2020-02-29", localMidnight (2020, 2, 29) },
        { "2019/07/03", fallback },
        { "2019-07", fallback },
        { "2019-07-03-01", fallback },
        { "2019-xx-03", fallback },
        { "2019-7-3.5", fallback },
        { "2019-13-01", fallback },
        { "2019-00-10", fallback },
        { "2019-02-30", fallback },
        { "2019-04-31", fallback },
        { "99999999999-1-1", fallback },
        { "", fallback },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ (AppUpdate::releaseDateMilliseconds (text), expected) << text;
}

nlohmann::json offerJson()
{
    return nlohmann::json::parse (R"({"download_from_url":"https://x/kw.zip","file_checksum":"d41d8cd98f00b204e9800998ecf8427e",
        "file_is_compressed":true,"file_name":"kw.zip","file_name_in_archive":"bin/setup","file_size":4096,
        "release_date":"2019-7-3","release_date_formatted":"3 July 2019","release_notes":"Fixes","version_number":"3.5.0"})");
}

TEST (RunRecords, OfferReadsEveryField)
{
    const auto offer = AppUpdate::fromJson (offerJson());
    EXPECT_EQ (offer.download_from_url, "https://x/kw.zip");
    EXPECT_EQ (offer.file_checksum, "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_TRUE (offer.file_is_compressed);
    EXPECT_EQ (offer.file_name, "kw.zip");
    EXPECT_EQ (offer.file_name_in_archive, "bin/setup");
    EXPECT_EQ (offer.file_size, 4096u);
    EXPECT_EQ (offer.release_date, localMidnight (2019, 7, 3));
    EXPECT_EQ (offer.release_date_formatted, "3 July 2019");
    EXPECT_EQ (offer.release_notes, "Fixes");
    EXPECT_EQ (offer.version_number, "3.5.0");

    // An absent release date is not an error, though one of the wrong type is, as the next test
    // shows.
    auto withoutDate = offerJson();
    withoutDate.erase ("release_date");
    EXPECT_EQ (AppUpdate::fromJson (withoutDate).release_date, localMidnight (2018, 4, 1));
}

// The compressed flag takes a boolean or a number, any row with a non-zero number reading as true,
// but not the text "1". Each row changes one key of a good offer, so a throw can be put down to
// that key.
TEST (RunRecords, OfferCompressedFlagAndRequiredKeys)
{
    struct Case
    {
        const char* key;
        nlohmann::json value; // null: the key is removed
        bool reads;
        bool compressed;
    };
    const Case cases[] = {
        { "file_is_compressed", 1, true, true },
        { "file_is_compressed", 0, true, false },
        { "file_is_compressed", 2.5, true, true },
        { "file_is_compressed", false, true, false },
        { "file_is_compressed", "1", false, false },
        { "file_size", "4096", false, false },
        { "release_date", 20190703, false, false },
        { "version_number", 3, false, false },
        { "file_name", nullptr, false, false },
        { "release_notes", nullptr, false, false },
    };
    for (const auto& c : cases)
    {
        auto json = offerJson();
        if (c.value.is_null())
            json.erase (c.key);
        else
            json[c.key] = c.value;
        if (c.reads)
            EXPECT_EQ (AppUpdate::fromJson (json).file_is_compressed, c.compressed) << c.key << " " << c.value.dump();
        else
            EXPECT_THROW (AppUpdate::fromJson (json), nlohmann::json::exception) << c.key << " " << c.value.dump();
    }
    EXPECT_THROW (AppUpdate::fromJson (nlohmann::json ("offer")), nlohmann::json::exception);
}
} // namespace
