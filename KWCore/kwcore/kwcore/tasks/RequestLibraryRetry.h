#pragma once

#include <kwcore/api/ClientInterface.h>
#include <kwcore/library/OwnedLibrary.h>
#include <kwcore/tasks/LibraryApiNotifier.h>
#include <kwcore/tasks/StopWait.h>
#include <kwcore/tasks/TaskOutcome.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace kwcore::Tasks
{
/** Asks the web API for a free library ("requestTovikLibrary"): up to 5 attempts while the request times
    out, with a 15-second pause before each repeat. A stop ends a pause at once; a request that its client
    stopped ends the retries as stopped. */
class RequestLibraryRetry
{
public:
    static constexpr int maxAttempts = 5;

    explicit RequestLibraryRetry (Api::ClientInterface& client, std::chrono::milliseconds secondLength = std::chrono::seconds (1));

    /** completed, timeout (5 timed-out attempts), error (a reply that failed otherwise) or stopped. */
    TaskOutcome request (uint64_t productId);
    /** Ends a pause under way and every later one. */
    void stop() { waits.stop(); }

    /** The reply of the latest attempt. */
    const std::optional<Api::RequestTovikLibraryResponse>& reply() const { return latest; }

private:
    Api::ClientInterface& client;
    std::vector<uint64_t> pauses { 15, 15, 15, 15 };
    StopWait waits;
    std::optional<Api::RequestTovikLibraryResponse> latest;
};

/** The free-library step of a run for a library the user does not own yet: requests it and, on success,
    gives the library and the notifier the new download map id, so that later notifications carry it.
    True when the run can go on: the request succeeded, or the library is a free one that already has a
    map id. The run ends as failed otherwise. */
bool requestUnownedLibrary (RequestLibraryRetry& retry, OwnedLibrary& library, LibraryApiNotifier& notifier);
} // namespace kwcore::Tasks
