/*
 * Checks the status lines and download estimate that StatusText produces, mostly through tables of
 * cases. Each row goes through build, which fills a fresh object with figures, run state and stage
 * and then reads its three texts. The rows of stage 5 show how the byte counts choose between
 * downloading, checking and merging. A separate test reuses one object across two stages, and the
 * last covers the small text functions.
 */
#include <kwcore/tasks/StatusText.h>

#include <gtest/gtest.h>

using kwcore::Tasks::StatusText;

namespace
{
// Sizes shown as GB count in powers of 1024, so this many bytes reads as 1.00 GB; the estimates
// below use decimal megabytes instead.
constexpr std::uint64_t GiB = 1024ull * 1024 * 1024;

struct Lines
{
    std::string shortLine, longLine, estimate;
};

// The size in totalBytes is separate from progress.totalBytes: the first feeds the line of stage
// 0, the second the progress lines of stage 5.
Lines build (std::int32_t stage, std::int32_t runState, const StatusText::Progress& progress = {},
             std::uint64_t totalBytes = 0, const std::string& installMessage = {})
{
    StatusText text;
    text.setTotalBytes (totalBytes);
    text.setProgress (progress);
    text.setInstallStatus (kwcore::Tasks::InstallStatus (installMessage));
    text.setRunState (runState);
    text.setStage (stage);
    Lines lines;
    lines.shortLine = text.shortText();
    lines.longLine = text.longText();
    lines.estimate = text.estimateText();
    return lines;
}

// The order is downloaded, checked, merged and total bytes, then speed, then the counts of files
// in total, downloaded and merged. All four byte counts have one type, so a swapped pair compiles
// without complaint.
StatusText::Progress figures (std::uint64_t d, std::uint64_t c, std::uint64_t m, std::uint64_t t, double s = 0.0,
                              std::uint32_t f = 0, std::uint32_t fd = 0, std::uint32_t fm = 0)
{
    StatusText::Progress p;
    p.downloadedBytes = d;
    p.checkedBytes = c;
    p.mergedBytes = m;
    p.totalBytes = t;
    p.speedMbps = s;
    p.fileCount = f;
    p.filesDownloaded = fd;
    p.filesMerged = fm;
    return p;
}
} // namespace

TEST (StatusTextTest, LinesByStage)
{
    struct Case
    {
        std::int32_t stage;
        std::string shortLine, longLine;
    };
    const Case cases[] = {
        { 0, "Ready for download (1.00 GB)", "Ready for download (1.00 GB)" },
        { 1, "Starting", "Starting" },
        { 2, "Requesting library", "Requesting library" },
        { 3, "", "" },
        { 4, "Assessing installation location", "Assessing installation location" },
        { 6, "Unzipping (42%) ", "Unzipping (42%) " },
        { 7, "Installed", "Installed" },
        { 8, "Failed", "Failed. Please try again" },
        { 9, "", "" },
    };
    for (const auto& c : cases)
    {
        // Every stage gets the same figures, so the stage alone must decide what is shown: the
        // install message appears just for stage 6, and the estimate stays empty although nine
        // bytes are left at 50 Mbps. The total of 10 in the figures differs from GiB, so stage 0
        // must read the separate size.
        const auto lines = build (c.stage, 1, figures (1, 0, 0, 10, 50.0), GiB, "Unzipping (42%) ");
        EXPECT_EQ (lines.shortLine, c.shortLine) << "stage " << c.stage;
        EXPECT_EQ (lines.longLine, c.longLine) << "stage " << c.stage;
        EXPECT_EQ (lines.estimate, "") << "stage " << c.stage;
    }
}

TEST (StatusTextTest, ProgressLines)
{
    struct Case
    {
        const char* what;
        std::int32_t runState;
        StatusText::Progress progress;
        std::string shortLine, longLine;
    };
    const auto t = 10 * GiB;
    // The phase follows from which count differs from the total: downloaded first, then checked,
    // otherwise merging. A difference in either direction counts, so 300 of 100 bytes is still
    // downloading, at 300%. With a total of zero, 10 bytes downloaded gives 0%, while nothing at
    // all falls through to merging at 100%. In the first row t / 20 * 3 is 1.5 GiB of 10, hence
    // 15%.
    const Case cases[] = {
        { "downloading", 1, figures (t / 20 * 3, 0, 0, t, 40.27, 20, 3, 2), "Downloading (15%)",
          "1.50 GB of 10.00 GB downloaded at 40.3 Mbps, 3/20 downloaded, 2/20 merged" },
        { "checking", 1, figures (1000, 500, 0, 1000, 0.0, 2, 2, 0), "Checking (50%)", "500 bytes of 1000 bytes checked, 2/2 downloaded, 0/2 merged" },
        { "merging none yet", 1, figures (1000, 1000, 0, 1000, 0.0, 2, 2, 0), "Merging (0%)", "0 bytes of 1000 bytes merged, 2/2 downloaded, 0/2 merged" },
        { "no totals yet", 1, figures (0, 0, 0, 0), "Merging (100%)", "0 bytes of 0 bytes merged, 0/0 downloaded, 0/0 merged" },
        { "bytes before totals", 1, figures (10, 0, 0, 0), "Downloading (0%)", "10 bytes of 0 bytes downloaded at 0.0 Mbps, 0/0 downloaded, 0/0 merged" },
        { "idle", 0, figures (10, 0, 0, 100), "Downloading (10%)", "10 bytes of 100 bytes downloaded at 0.0 Mbps, 0/0 downloaded, 0/0 merged" },
        { "paused downloading", 2, figures (25, 0, 0, 100), "Paused (25% downloaded)", "25 bytes of 100 bytes downloaded at 0.0 Mbps, 0/0 downloaded, 0/0 merged" },
        { "paused checking", 2, figures (100, 30, 0, 100), "Paused (30% checked)", "30 bytes of 100 bytes checked, 0/0 downloaded, 0/0 merged" },
        { "paused merging", 2, figures (100, 100, 70, 100), "Paused (70% merged)", "70 bytes of 100 bytes merged, 0/0 downloaded, 0/0 merged" },
        { "stopping", 4, figures (25, 0, 0, 100, 8.0, 3, 1, 1), "Stopping", "25 bytes of 100 bytes downloaded at 8.0 Mbps, 1/3 downloaded, 1/3 merged" },
        { "waiting after a timeout", 3, figures (25, 0, 0, 100, 8.0, 3, 1, 1), "Downloading (25%)",
          "25 bytes of 100 bytes downloaded at 8.0 Mbps, timed out, waiting for connection to come back..." },
        { "over the total", 1, figures (300, 0, 0, 100), "Downloading (300%)", "300 bytes of 100 bytes downloaded at 0.0 Mbps, 0/0 downloaded, 0/0 merged" },
    };
    for (const auto& c : cases)
    {
        // Stage 5 is the one whose text depends on the run state: 2 words the short line as
        // paused, 4 as stopping, and 3 keeps the short line but replaces the file counts in the
        // long one with the timeout notice.
        const auto lines = build (5, c.runState, c.progress);
        EXPECT_EQ (lines.shortLine, c.shortLine) << c.what;
        EXPECT_EQ (lines.longLine, c.longLine) << c.what;
    }
}

// Minutes are cut off, not rounded: 90 s gives 01 Mins and 3,700 s gives one hour and one minute.
// The speed is cut to whole megabits too: 15 MB is 120 megabits, so 1.9 Mbps counts as 1 and gives
// 120 s, or 02 Mins, where the exact speed would give about 63 s. Below 1 Mbps, or with nothing
// left, the text is empty, but a download beyond the total still reads as less than a minute.
TEST (StatusTextTest, Estimates)
{
    constexpr std::uint64_t MB = 1000 * 1000;
    struct Case
    {
        const char* what;
        std::uint64_t total, downloaded;
        double speed;
        std::string text;
    };
    // At 8 Mbps a decimal megabyte takes one second.
    const Case cases[] = {
        { "90 s", 90 * MB, 0, 8.0, "Est Download Time: 01 Mins " },
        { "3,700 s", 3700 * MB, 0, 8.0, "Est Download Time: 01 Hour 01 Mins " },
        { "2 d 3 h 5 min", (2 * 86400 + 3 * 3600 + 5 * 60) * MB, 0, 8.0, "Est Download Time: 2 Days 03 Hours 05 Mins " },
        { "1 d 10 min", (86400 + 600) * MB, 0, 8.0, "Est Download Time: 1 Day 00 Hours 10 Mins " },
        { "30 s", 30 * MB, 0, 8.0, "Est Download Time: Less than a minute" },
        { "below 1 Mbps", 30 * MB, 0, 0.9, "" },
        { "whole megabits only", 15 * MB, 0, 1.9, "Est Download Time: 02 Mins " },
        { "nothing left", 30 * MB, 30 * MB, 8.0, "" },
        { "more than the total", 30 * MB, 40 * MB, 8.0, "Est Download Time: Less than a minute" },
        { "half downloaded", 180 * MB, 60 * MB, 8.0, "Est Download Time: 02 Mins " },
    };
    for (const auto& c : cases)
        EXPECT_EQ (StatusText::estimate (c.total, c.downloaded, c.speed), c.text) << c.what;

    EXPECT_EQ (build (5, 1, figures (0, 0, 0, 90 * MB, 8.0)).estimate, "Est Download Time: 01 Mins ");
    // Pausing keeps the estimate, since run state 2 gives the same text as run state 1.
    EXPECT_EQ (build (5, 2, figures (0, 0, 0, 90 * MB, 8.0)).estimate, "Est Download Time: 01 Mins ");
}

TEST (StatusTextTest, LinesAreRebuiltAfterAChange)
{
    // The first text is read before the stage changes, so a line kept from that read would show up
    // here; build makes a new object each time and could not reveal it.
    StatusText text;
    text.setStage (1);
    EXPECT_EQ (text.shortText(), "Starting");
    text.setStage (7);
    EXPECT_EQ (text.shortText(), "Installed");
}

TEST (StatusTextTest, TextHelpers)
{
    // The ampersands brought in by the escapes must not be escaped again, so < becomes &lt; and
    // not &amp;lt;.
    EXPECT_EQ (kwcore::escapeXml ("1 < 2 & 3 > 0"), "1 &lt; 2 &amp; 3 &gt; 0");
    EXPECT_EQ (kwcore::escapeXml ("say \"hi\" & 'bye'"), "say &quot;hi&quot; &amp; &apos;bye&apos;");
    // Each backslash turns into a colon, with a backslash put in front and a colon at the end. The
    // drive's own colon stays, which is why two follow the C; an empty path leaves just the added
    // pair.
    EXPECT_EQ (kwcore::colonJoinedPath ("C:\\Sounds\\Lib"), "\\C::Sounds:Lib:");
    EXPECT_EQ (kwcore::colonJoinedPath (""), "\\:");
    EXPECT_TRUE (kwcore::emptyString().isEmpty());
}
