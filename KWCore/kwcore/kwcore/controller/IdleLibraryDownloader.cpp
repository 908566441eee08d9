/*
 * Supplies a run that refuses to start and otherwise reports only a total taken from its
 * constructor, so a controller works without a download pipeline.
 */
#include <kwcore/controller/IdleLibraryDownloader.h>

#include <stdexcept>

namespace kwcore
{
IdleLibraryDownloader::IdleLibraryDownloader (int64_t size) : defaultSize (size) {}

void IdleLibraryDownloader::start (const LibraryController&, DownloadType)
{
    throw std::logic_error (unavailableMessage);
}

LibraryDownloaderStatus IdleLibraryDownloader::getStatus() const
{
    LibraryDownloaderStatus status;
    // A negative size counts as 0; cast directly, -1 would become 18446744073709551615.
    status.totalBytes = defaultSize > 0 ? static_cast<uint64_t> (defaultSize) : 0;
    return status;
}

LibraryDownloaderFactory IdleLibraryDownloader::factory()
{
    return [] (Api::ClientInterface&, HttpMaker&, AppData&, Tandrel::SystemFolders&, int64_t size)
    { return std::make_unique<IdleLibraryDownloader> (size); };
}
} // namespace kwcore
