/*
 * Sends a library reset to the web API and picks the library's fresh record out of the reply.
 * Failures are logged and then thrown. The record is stored as the last step, so getLibrary is to
 * be called after reset has returned normally.
 */
#include <kwcore/controller/LibraryResetter.h>

#include <kwcore/api/ClientInterface.h>
#include <kwcore/controller/LibraryController.h>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <stdexcept>

namespace kwcore
{
LibraryResetter::LibraryResetter (Api::ClientInterface& client, std::string prefix) : api (client), logPrefix (std::move (prefix)) {}

void LibraryResetter::log (const std::string& text) const { spdlog::info ("{} {}", logPrefix, text); }

void LibraryResetter::reset (const LibraryController& controller, bool entireLibrary)
{
    log (entireLibrary ? "resetting entire library" : "resetting library to latest version");

    const auto mapId = controller.getLibrary().download_library_map_id;
    const auto reply = api.resetLibrary (mapId, entireLibrary);
    if (! reply.isSuccess())
    {
        log (reply.errorMessage());
        throw std::runtime_error (reply.errorMessage());
    }

    // A successful reply may still lack the library, so the record is looked up by its map id and
    // its absence counts as a failure.
    const auto& records = reply.libraries();
    const auto found = std::find_if (records.begin(), records.end(),
                                     [mapId] (const OwnedLibrary& record) { return record.download_library_map_id == mapId; });
    if (found == records.end())
    {
        log ("resetting failed because although the API response indicated success, it did not include the updated library data");
        throw std::runtime_error ("There was a problem, please refresh libraries");
    }

    library = *found;
    // Set here whatever the reply says about the installation.
    library->is_installed = false;
    log ("resetting succeeded");
}

OwnedLibrary& LibraryResetter::getLibrary()
{
    if (! library)
        throw std::logic_error ("The library has not been reset");
    return *library;
}
} // namespace kwcore
