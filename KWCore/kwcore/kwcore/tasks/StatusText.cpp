/*
 * Turns the figures of a library run into display texts, and adds small string helpers for paths
 * and XML. Each setter stores its value and marks the lines dirty; the next read of a text
 * rebuilds all three lines, choosing by stage, and the download stage then chooses by run state
 * and byte counters. No lock guards the fields, so an object must not be shared between threads
 * without one.
 */
#include <kwcore/tasks/StatusText.h>

#include <kwcore/library/ByteSize.h>
#include <kwcore/tasks/LibraryDownloaderStatus.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

namespace kwcore::Tasks
{
namespace
{
std::string size (std::uint64_t bytes) { return formatByteSize (bytes); }

std::string speed (double mbps)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%.1f", mbps);
    return text;
}

std::string twoDigits (std::int32_t n)
{
    const auto text = std::to_string (n);
    return text.size() == 1 ? "0" + text : text;
}

// Cuts toward zero and holds the result to the int32 range, because casting a double from outside
// it is undefined: 1.9 gives 1, 3e9 gives 2147483647.
std::int32_t truncated (double x)
{
    if (! (x > -2147483648.0)) // also NaN
        return std::numeric_limits<std::int32_t>::min();
    if (x >= 2147483647.0)
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t> (x);
}
} // namespace

void StatusText::setTotalBytes (std::uint64_t bytes)
{
    totalBytes = bytes;
    dirty = true;
}

void StatusText::setProgress (const Progress& figures)
{
    progress = figures;
    dirty = true;
}

void StatusText::setInstallStatus (const InstallStatus& status)
{
    installStatus = status;
    dirty = true;
}

void StatusText::setRunState (std::int32_t state)
{
    runState = state;
    dirty = true;
}

void StatusText::setStage (std::int32_t stageValue)
{
    stage = stageValue;
    dirty = true;
}

std::string StatusText::shortText()
{
    buildIfNeeded();
    return shortLine;
}

std::string StatusText::longText()
{
    buildIfNeeded();
    return longLine;
}

std::string StatusText::estimateText()
{
    buildIfNeeded();
    return estimateLine;
}

// Rounds down, so 999 of 1000 gives 99. The equality test comes first, which makes 0 of 0 count as
// 100; the zero test then keeps the division from a zero total.
std::uint64_t StatusText::wholePercent (std::uint64_t done, std::uint64_t total)
{
    if (done == total)
        return 100;
    if (total == 0)
        return 0;
    return static_cast<std::uint64_t> (std::floor (static_cast<double> (done) * 100.0 / static_cast<double> (total)));
}

std::string StatusText::estimate (std::uint64_t total, std::uint64_t downloaded, double speedMbps)
{
    // Written as a negation so that a NaN speed returns here too. Past this point the floored
    // speed is at least 1, so the rate cannot be 0.
    if (! (speedMbps >= 1.0))
        return {};
    const double remaining = static_cast<double> (total) * 0.001 * 0.001 - static_cast<double> (downloaded) * 0.001 * 0.001;
    if (remaining == 0.0)
        return {};
    // A megabit is 0.125 megabytes, and the speed is first cut to whole megabits: 8.9 Mbps counts
    // as 1 megabyte per second.
    const double rate = std::floor (speedMbps) * 0.125;
    const double seconds = remaining / rate;

    std::string text = "Est Download Time: ";
    if (seconds < 60.0)
        return text + "Less than a minute";

    // For 90100 seconds this gives 1 day and leaves 3700, then 1 hour and leaves 100, then 1
    // minute: "1 Day 01 Hour 01 Mins ".
    const auto days = truncated (seconds / 60.0 / 60.0 / 24.0);
    double rest = seconds - static_cast<double> (days) * 24.0 * 60.0 * 60.0;
    const auto hours = truncated (rest / 60.0 / 60.0) % 24;
    rest -= static_cast<double> (hours) * 60.0 * 60.0;
    const auto minutes = truncated (rest / 60.0) % 60;

    if (days > 0)
        text += std::to_string (days) + (days == 1 ? " Day " : " Days ");
    // Hours stay in the text after a day count even when they are zero: "1 Day 00 Hours 05 Mins ".
    if (days > 0 || hours > 0)
        text += twoDigits (hours) + (hours == 1 ? " Hour " : " Hours ");
    text += twoDigits (minutes) + " Mins ";
    return text;
}

void StatusText::buildIfNeeded()
{
    if (! dirty)
        return;
    dirty = false;
    // Only the download stage fills the estimate again; without this, one from an earlier build
    // would linger in the other stages.
    estimateLine.clear();

    using S = LibraryDownloaderStatus;
    switch (stage)
    {
        case S::stageReady:
            // Takes the total from setTotalBytes, not the one in the progress figures.
            shortLine = longLine = "Ready for download (" + size (totalBytes) + ")";
            break;
        case S::stageStarting:
            shortLine = longLine = "Starting";
            break;
        case S::stageRequestingLibrary:
            shortLine = longLine = requestingLibraryText;
            break;
        case S::stageAssessingInstallLocation:
            shortLine = longLine = "Assessing installation location";
            break;
        case S::stageDownloading:
            buildProgressLines();
            break;
        case S::stageInstalling:
            shortLine = longLine = installStatus.message();
            break;
        case S::stageInstalled:
            shortLine = longLine = "Installed";
            break;
        case S::stageFailed:
            shortLine = "Failed";
            longLine = "Failed. Please try again";
            break;
        default:
            shortLine.clear();
            longLine.clear();
            break;
    }
}

// A phase is over when its counter equals the total, so the first counter that differs names the
// phase: with 200 bytes in total, 200 downloaded and 50 checked, a running task shows "Checking
// (25%)".
void StatusText::buildProgressLines()
{
    const auto d = progress.downloadedBytes, c = progress.checkedBytes, m = progress.mergedBytes, t = progress.totalBytes;
    const auto pct = [t] (std::uint64_t x) { return std::to_string (wholePercent (x, t)); };

    using S = LibraryDownloaderStatus;
    if (runState == S::runPaused)
    {
        if (d != t)
            shortLine = "Paused (" + pct (d) + "% downloaded)";
        else if (c != t)
            shortLine = "Paused (" + pct (c) + "% checked)";
        else
            shortLine = "Paused (" + pct (m) + "% merged)";
    }
    else if (runState == S::runStopping)
    {
        shortLine = "Stopping";
    }
    else
    {
        if (d != t)
            shortLine = "Downloading (" + pct (d) + "%)";
        else if (c != t)
            shortLine = "Checking (" + pct (c) + "%)";
        else
            shortLine = "Merging (" + pct (m) + "%)";
    }

    // Chosen by the counters alone, so a paused or stopping run keeps its figures in the long
    // line.
    if (d != t)
        longLine = size (d) + " of " + size (t) + " downloaded" + " at " + speed (progress.speedMbps) + " Mbps, ";
    else if (c != t)
        longLine = size (c) + " of " + size (t) + " checked, ";
    else
        longLine = size (m) + " of " + size (t) + " merged, ";

    if (runState == S::runWaitingToRetry)
        longLine += "timed out, waiting for connection to come back...";
    else
        longLine += std::to_string (progress.filesDownloaded) + "/" + std::to_string (progress.fileCount) + " downloaded, "
                  + std::to_string (progress.filesMerged) + "/" + std::to_string (progress.fileCount) + " merged";

    estimateLine = estimate (t, d, progress.speedMbps);
}
} // namespace kwcore::Tasks

namespace kwcore
{
juce::String emptyString() { return {}; }

juce::String colonJoinedPath (const juce::String& path) { return "\\" + path.replaceCharacter ('\\', ':') + ":"; }

juce::String escapeXml (const juce::String& text)
{
    // The ampersand has to be replaced first: done after "<", it would turn the new "&lt;" into
    // "&amp;lt;".
    static const std::array<std::pair<const char*, const char*>, 5> table { { { "&", "&amp;" },
                                                                              { "\"", "&quot;" },
                                                                              { "'", "&apos;" },
                                                                              { "<", "&lt;" },
                                                                              { ">", "&gt;" } } };
    auto result = text;
    for (const auto& [from, to] : table)
        result = result.replace (from, to);
    return result;
}
} // namespace kwcore
