#pragma once

#include <kwcore/tasks/InstallStatus.h>

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

namespace kwcore::Tasks
{
/** The three texts of one status snapshot of a library run: a short line, a long line and the estimated
    download time. Made fresh for every snapshot: set the figures, then read the texts; the lines are
    built once, at the first read after a change. */
class StatusText
{
public:
    /** The download figures the texts are made of. */
    struct Progress
    {
        std::uint64_t downloadedBytes = 0;
        std::uint64_t checkedBytes = 0;
        std::uint64_t mergedBytes = 0;
        std::uint64_t totalBytes = 0;
        double speedMbps = 0.0; ///< megabits per second
        std::uint32_t fileCount = 0;
        std::uint32_t filesDownloaded = 0;
        std::uint32_t filesMerged = 0;
    };

    /** The lines while the run asks the web service for a free library. */
    static constexpr const char* requestingLibraryText = "Requesting library";

    void setTotalBytes (std::uint64_t bytes);
    void setProgress (const Progress& figures);
    void setInstallStatus (const InstallStatus& status);
    void setRunState (std::int32_t state);
    void setStage (std::int32_t stageValue);

    std::string shortText();
    std::string longText();
    /** The estimate of the last build; empty outside the download stage or when there is none. */
    std::string estimateText();

    /** The whole-number percentage of done in total: 100 when they are equal; 0 when the total is 0 and
        done is not (the total is not known yet). Not limited to 100. */
    static std::uint64_t wholePercent (std::uint64_t done, std::uint64_t total);

    /** "Est Download Time: ..." for the remaining bytes at a speed in megabits per second; empty below
        1 Mbps or with nothing left. */
    static std::string estimate (std::uint64_t totalBytes, std::uint64_t downloadedBytes, double speedMbps);

private:
    void buildIfNeeded();
    void buildProgressLines();

    std::string shortLine, longLine, estimateLine;
    std::uint64_t totalBytes = 0;
    Progress progress;
    InstallStatus installStatus;
    std::int32_t runState = 0;
    std::int32_t stage = 0;
    bool dirty = true;
};
} // namespace kwcore::Tasks

namespace kwcore
{
/** An empty text. */
juce::String emptyString();

/** "\" + the path with every "\" turned into ":" + ":" (C:\Sounds\Lib gives \C::Sounds:Lib:). */
juce::String colonJoinedPath (const juce::String& path);

/** The text with &, ", ', < and > written as XML character references, each exactly once. */
juce::String escapeXml (const juce::String& text);
} // namespace kwcore
