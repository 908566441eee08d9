#pragma once

#include <kwcore/controller/LibraryDownloader.h>

namespace kwcore
{
/** The run of a build without the download-and-install pipeline: always idle at stage 0, showing its
    default size as the download total. Starting it raises std::logic_error with unavailableMessage;
    stop, pause and resume do nothing. */
class IdleLibraryDownloader final : public LibraryDownloader
{
public:
    explicit IdleLibraryDownloader (int64_t defaultSize);

    void start (const LibraryController& controller, DownloadType type) override;
    void stop() override {}
    int32_t pause() override { return 0; }
    void resume() override {}
    bool isIdle() const override { return true; }
    bool isPaused() const override { return false; }
    bool isInstalled() const override { return false; }
    LibraryDownloaderStatus getStatus() const override;

    static constexpr const char* unavailableMessage = "Library downloads are not available in this version of the application";

    /** A factory that makes idle runs. */
    static LibraryDownloaderFactory factory();

private:
    const int64_t defaultSize;
};
} // namespace kwcore
