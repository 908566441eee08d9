#pragma once

#include <kwcore/api/ClientInterface.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

namespace kwcore::Tasks
{
/** Reports the whole-number download percentage of a run to the web API
    ("updateLibraryDownloadPercentage") whenever it changes. One sender thread per reporter sends the
    latest value not yet sent (values that arrive while a request is under way are coalesced); finish
    sends what is still pending and joins the sender, so nothing outlives the reporter. */
class PercentageReporter
{
public:
    explicit PercentageReporter (Api::ClientInterface& client);
    ~PercentageReporter();

    PercentageReporter (const PercentageReporter&) = delete;
    PercentageReporter& operator= (const PercentageReporter&) = delete;

    /** A new file's transfers: the map id, the bytes of the whole download, and nothing downloaded yet. */
    void reset (uint64_t mapId, uint64_t totalBytes);
    /** The bytes downloaded so far, over all files. */
    void update (uint64_t downloadedBytes);
    /** Sends the pending value, if any, and ends the sender. A later update starts a new sender. */
    void finish();

    /** The percentage of d for the current total: 100 for the whole, else rounded down. */
    int32_t percentOf (uint64_t downloaded) const;

private:
    void send();

    Api::ClientInterface& client;
    mutable std::mutex lock;
    std::condition_variable wake;
    uint64_t lastDownloaded = 0;
    uint64_t totalBytes = 0;
    uint64_t mapId = 0;
    struct Pending
    {
        uint64_t mapId;
        uint64_t percentage;
    };
    std::optional<Pending> pending;
    bool closing = false;
    std::thread sender;
};
} // namespace kwcore::Tasks
