#pragma once

#include <cstdint>
#include <string>

namespace kwcore
{
/** Snapshot of one library's download-and-install run. A plain value: copied to status callbacks and
    kept in the library record. */
struct LibraryDownloaderStatus
{
    enum RunState : std::int32_t
    {
        runIdle = 0,
        runRunning = 1,
        runPaused = 2,
        runWaitingToRetry = 3, ///< only in status texts: running while the part transfer waits to retry
        runStopping = 4
    };

    enum Stage : std::int32_t
    {
        stageReady = 0,
        stageStarting = 1,
        stageRequestingLibrary = 2,
        stageAssessingInstallLocation = 4,
        stageDownloading = 5,
        stageInstalling = 6,
        stageInstalled = 7,
        stageFailed = 8
    };

    std::int32_t runState = runIdle;
    std::int32_t stage = stageReady;
    bool usesCdn = true; ///< false while the active part transfer fetches from object storage
    std::string shortText;
    std::string longText;
    std::string estimateText; ///< empty outside the download stage
    double downloadPercent = 0.0;
    std::uint64_t downloadedBytes = 0;
    std::uint64_t totalBytes = 0;
    double installPercent = 0.0;
    std::uint64_t installedBytes = 0;
    std::uint64_t installTotalBytes = 0;

    /** Percent of `done` in `total`: 100 when they are equal (also both 0) or when the total is 0; else the
        share computed in double precision, rounded to single precision and limited to 100. */
    static double statusPercent (std::uint64_t done, std::uint64_t total) noexcept
    {
        if (done == total || total == 0)
            return 100.0;
        const auto share = static_cast<float> (static_cast<double> (done) * 100.0 / static_cast<double> (total));
        return static_cast<double> (share > 100.0f ? 100.0f : share);
    }

    /** Sets the download counts and their percentage. */
    void setDownloadProgress (std::uint64_t done, std::uint64_t total) noexcept
    {
        downloadedBytes = done;
        totalBytes = total;
        downloadPercent = statusPercent (done, total);
    }

    /** Sets the install counts and their percentage. */
    void setInstallProgress (std::uint64_t done, std::uint64_t total) noexcept
    {
        installedBytes = done;
        installTotalBytes = total;
        installPercent = statusPercent (done, total);
    }

    bool isIdle() const noexcept { return runState == runIdle; }
    bool isPaused() const noexcept { return runState == runPaused; }
    bool isStarting() const noexcept { return stage == stageStarting; }
    bool isAssessingInstallLocation() const noexcept { return stage == stageAssessingInstallLocation; }
    bool isDownloading() const noexcept { return stage == stageDownloading; }
    bool isInstalling() const noexcept { return stage == stageInstalling; }
    bool isInstalled() const noexcept { return stage == stageInstalled; }

    /** The status of an installed library of the given size: nothing running, both progresses complete. */
    void setInstalled (std::uint64_t bytes)
    {
        shortText = "Installed";
        longText = "Installed";
        estimateText.clear();
        setDownloadProgress (bytes, bytes);
        setInstallProgress (bytes, bytes);
        runState = runIdle;
        stage = stageInstalled;
    }
};
} // namespace kwcore
