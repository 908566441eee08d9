/*
 * Sends a library request through the client until an attempt ends in something other than a
 * timeout or the attempts run out, then turns the result into a TaskOutcome. Only a timeout leads
 * round the loop to a pause; success, a stop and other errors return at once. The reply stays
 * stored after request returns, and requestUnownedLibrary reads it there to pass the new map id to
 * the library record and the notifier.
 */
#include <kwcore/tasks/RequestLibraryRetry.h>

#include <kwcore/http/Log.h>

namespace kwcore::Tasks
{
RequestLibraryRetry::RequestLibraryRetry (Api::ClientInterface& clientToUse, std::chrono::milliseconds secondLength)
    : client (clientToUse), waits (secondLength)
{
}

TaskOutcome RequestLibraryRetry::request (uint64_t productId)
{
    const auto log = [productId] (const std::string& text) { Http::httpLog()->info ("product_id {}: {}", productId, text); };
    for (int attempt = 0;;)
    {
        if (attempt > 0)
        {
            // Here attempt is the number of requests already made, so 1 to 4 pick entries 0 to 3;
            // the modulo keeps the index in range should attempts outnumber pauses.
            const auto seconds = pauses[static_cast<size_t> (attempt - 1) % pauses.size()];
            log ("requesting library timed out, sleeping " + std::to_string (seconds) + " seconds");
            if (! waits.waitSeconds (seconds))
            {
                log ("requesting library stopped");
                return TaskOutcome::stopped;
            }
        }
        ++attempt;
        log ("requesting library attempt " + std::to_string (attempt));
        latest = client.requestTovikLibrary (productId);
        if (latest->isSuccess())
        {
            log ("requesting library succeeded");
            return TaskOutcome::completed;
        }
        if (latest->outcome().isStopped())
        {
            log ("requesting library stopped");
            return TaskOutcome::stopped;
        }
        if (! latest->outcome().isTimeout())
        {
            log ("requesting library failed");
            log (latest->errorMessage());
            return TaskOutcome::error;
        }
        if (attempt >= maxAttempts)
        {
            log ("requesting library timed out after " + std::to_string (maxAttempts) + " attempts");
            return TaskOutcome::timeout;
        }
    }
}

bool requestUnownedLibrary (RequestLibraryRetry& retry, OwnedLibrary& library, LibraryApiNotifier& notifier)
{
    Http::httpLog()->info ("map {}: {}", library.download_library_map_id, "requesting unowned library");
    if (retry.request (library.product_id) == TaskOutcome::completed)
    {
        library.download_library_map_id = retry.reply()->downloadMapId();
        notifier.setMapId (library.download_library_map_id);
        return true;
    }
    // A failed request leaves the old map id in place, so a free library that has one can go on
    // with it.
    return library.is_tovik && library.download_library_map_id != 0;
}
} // namespace kwcore::Tasks
