#pragma once

#include <kwcore/api/ClientInterface.h>
#include <kwcore/api/StoppableClient.h>
#include <kwcore/http/Cancellation.h>

#include <atomic>
#include <cstdint>
#include <future>
#include <mutex>
#include <optional>

namespace kwcore::Tasks
{
/** The part-URL request asked before its part's turn: at most one at a time, under way or answered. A part
    loop asks it while a transfer runs and takes it when the part's turn comes; the part loops of one run
    share one, so that the loop of a file can ask for the first part of the next file while its own last
    part arrives.

    An answer serves only the part and the source it was asked for, and only when no pause was counted
    since it was asked; take discards any other. stop ends the request under way and refuses new ones until
    rearm.

    ask and pause may come from any thread; take, discard and rearm from one thread at a time (the thread
    that runs the part loops); stop from any thread. The client must outlive it. */
class PartUrlAhead
{
public:
    explicit PartUrlAhead (Api::ClientInterface& client);
    ~PartUrlAhead();

    PartUrlAhead (const PartUrlAhead&) = delete;
    PartUrlAhead& operator= (const PartUrlAhead&) = delete;

    /** The pauses counted so far: read before deciding to ask, and pass to ask. */
    uint64_t pauseCount() const { return pauses.load(); }

    /** Asks for the part's URL unless a request is held already or the stop is raised; true when a request is
        held afterwards (this one or an earlier one). */
    bool ask (uint64_t mapId, uint64_t partId, int contentSourceNumber, uint64_t pausesSeen);

    /** The answer asked for this part of this map from this source, when no pause came since; otherwise
        the request held (if any) is discarded and nothing is returned. */
    std::optional<Api::GetLibraryFilePartUrlResponse> take (uint64_t mapId, uint64_t partId, int contentSourceNumber);

    /** Ends and forgets the request held. */
    void discard();

    /** Counts a pause: what was asked before it is not used. */
    void pause() { ++pauses; }

    /** Ends the request under way; asks are refused until rearm. */
    void stop();
    /** Forgets what is held and accepts asks again (a new run). */
    void rearm();

private:
    struct Asked
    {
        uint64_t mapId = 0;
        uint64_t partId = 0;
        int contentSourceNumber = 0;
        uint64_t pauses = 0; ///< the pauses counted when it was asked
        std::future<Api::GetLibraryFilePartUrlResponse> reply;
    };
    /** Cancels the request and waits for its end. */
    void end (Asked& asked);

    Http::Cancellation cancellation; ///< cancelled by stop and while a request is discarded
    Api::StoppableClient client;
    std::mutex lock; // guards held; ask runs on transfer threads, take on the loop's thread
    std::optional<Asked> held;
    std::mutex endLock; // one end at a time, so that a discard's reset does not undo another's cancel
    std::atomic<uint64_t> pauses { 0 };
    std::atomic<bool> stopped { false };
};
} // namespace kwcore::Tasks
