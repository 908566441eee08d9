/*
 * Carries out operations on libraries by finding the controller of a version id and handing it the
 * work on the caller's thread. Each operation checks the ready state first. Answers to an unknown
 * id differ: the install-location calls report it in their result, start, pause and resume ignore
 * it, and relocate, repair and reset throw.
 */
#include <kwcore/app/AppImpl.h>

#include <kwcore/app/InstallLocationAssessment.h>
#include <kwcore/app/UnhandledExceptionReport.h>
#include <kwcore/controller/LibraryController.h>
#include <kwcore/properties/LibraryContainerScan.h>

#include <stdexcept>

namespace kwcore
{
namespace
{
constexpr const char* noControllerMessage = "No controller found for that library.";
}

std::shared_ptr<LibraryController> AppImpl::requireController (uint64_t libraryVersionId)
{
    auto controller = findController (libraryVersionId);
    if (controller == nullptr)
        throw std::runtime_error (noControllerMessage);
    return controller;
}

void AppImpl::setInstallLocation (OwnedLibrary library, const VECore::Filesystem::Path& location,
                                  std::function<void (SetInstallLocationResponse)> callback)
{
    requireReady();
    // Starts as the failure answer and is replaced only when a controller is found.
    SetInstallLocationResponse response { noControllerMessage, false };
    if (auto controller = findController (library.library_version_id))
        response = controller->setInstallLocation (location);

    // The job holds its own response and callback, so it does not depend on this call's frame. If
    // the core is destroyed while the job is still queued, it can be dropped and the callback is
    // then not called.
    requestPool.addJob ([response, callback = std::move (callback)]
    {
        try
        {
            if (callback)
                callback (response);
        }
        catch (...)
        {
            // A JUCE pool job must not throw, so whatever the callback raises is reported here.
            reportCurrentException (__FILE__, __LINE__);
        }
    });
}

Tasks::AssessInstallLocationResponse AppImpl::assessInstallLocation (const OwnedLibrary& library, const VECore::Filesystem::Path& location)
{
    return assessInstallLocation (std::vector<uint64_t> { library.library_version_id }, location);
}

Tasks::AssessInstallLocationResponse AppImpl::assessInstallLocation (const std::vector<uint64_t>& libraryVersionIds,
                                                                     const VECore::Filesystem::Path& location)
{
    requireReady();
    std::vector<OwnedLibrary> records;
    for (const auto id : libraryVersionIds)
    {
        const auto controller = findController (id);
        // One unknown id voids the whole list: for ids 7 and 9 with only 7 known, the record
        // already gathered for 7 is discarded.
        if (controller == nullptr)
            return invalidLibraryAssessment();
        records.push_back (controller->getLibrary());
    }
    if (records.empty())
        return invalidLibraryAssessment();
    // An ignoreDriveFormat without a value counts as false.
    return assessLibrariesAt (records, location, "full download", settings.ignoreDriveFormat.get().value_or (false), settings);
}

void AppImpl::startLibraryDownload (OwnedLibrary library, DownloadType type)
{
    requireReady();
    if (auto controller = findController (library.library_version_id))
        controller->startDownload (type);
}

void AppImpl::pauseLibraryDownload (uint64_t libraryVersionId)
{
    requireReady();
    if (auto controller = findController (libraryVersionId))
        controller->pauseDownload();
}

void AppImpl::resumeLibraryDownload (uint64_t libraryVersionId)
{
    requireReady();
    if (auto controller = findController (libraryVersionId))
        controller->resumeDownload();
}

void AppImpl::relocateLibrary (OwnedLibrary library, const VECore::Filesystem::Path& location)
{
    requireReady();
    // The returned shared_ptr lives until the end of the statement, so the controller stays alive
    // during the call even if the core lets go of it meanwhile.
    requireController (library.library_version_id)->relocate (location);
}

void AppImpl::repairLibrary (OwnedLibrary library, const VECore::Filesystem::Path& location, bool fullRepair)
{
    requireReady();
    requireController (library.library_version_id)->repair (location, fullRepair);
}

void AppImpl::resetLibrary (OwnedLibrary library, bool entireLibrary)
{
    requireReady();
    requireController (library.library_version_id)->reset (entireLibrary);
}

void AppImpl::recreateDownloaders()
{
    requireReady();
    // The loop runs over a separate vector of shared pointers, which keeps each controller alive
    // until the loop is over.
    for (const auto& controller : allControllers())
        controller->createDownloader();
}

bool AppImpl::libraryNeedsOptimising (const OwnedLibrary& library, const SharedProperties& properties)
{
    requireReady();
    // Scans with the record and properties passed in. No controller is looked up, so an id unknown
    // to the core is not refused here.
    return LibraryContainerScan (library, properties).needsOptimising();
}
} // namespace kwcore
