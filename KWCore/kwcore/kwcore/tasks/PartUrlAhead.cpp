/*
 * Runs one request on a thread of its own and keeps its future in a single slot until it is
 * claimed or dropped. Both ways out swap the slot empty under the lock and wait for the request
 * only after releasing it, so a slow reply does not hold up ask or stop.
 */
#include <kwcore/tasks/PartUrlAhead.h>

#include <CoreLib/threads/StageTimeline.h>

namespace kwcore::Tasks
{
PartUrlAhead::PartUrlAhead (Api::ClientInterface& clientToUse) : client (clientToUse, cancellation) {}

PartUrlAhead::~PartUrlAhead() { discard(); }

bool PartUrlAhead::ask (uint64_t mapId, uint64_t partId, int contentSourceNumber, uint64_t pausesSeen)
{
    std::lock_guard guard (lock);
    if (held)
        return true;
    if (stopped)
        return false;
    // Stores the caller's earlier pause count, not the current one: if 3 was seen and a pause has
    // since made it 4, take finds the mismatch and discards the reply.
    held = Asked { mapId, partId, contentSourceNumber, pausesSeen, std::async (std::launch::async, [this, mapId, partId, contentSourceNumber] {
                       const Tandrel::StageTimeline::Busy busy (Tandrel::StageTimeline::Stage::request);
                       return client.getLibraryFilePartUrl (mapId, partId, contentSourceNumber);
                   }) };
    return true;
}

std::optional<Api::GetLibraryFilePartUrlResponse> PartUrlAhead::take (uint64_t mapId, uint64_t partId, int contentSourceNumber)
{
    std::optional<Asked> taken;
    {
        std::lock_guard guard (lock);
        taken.swap (held);
    }
    if (! taken)
        return std::nullopt;
    if (taken->mapId != mapId || taken->partId != partId || taken->contentSourceNumber != contentSourceNumber
        || taken->pauses != pauses.load() || stopped)
    {
        end (*taken);
        return std::nullopt;
    }
    // Waits if the request is still under way, and rethrows an exception it ended with.
    return taken->reply.get();
}

void PartUrlAhead::discard()
{
    std::optional<Asked> taken;
    {
        std::lock_guard guard (lock);
        taken.swap (held);
    }
    if (taken)
        end (*taken);
}

void PartUrlAhead::end (Asked& asked)
{
    std::lock_guard guard (endLock);
    cancellation.cancel();
    asked.reply.wait();
    if (! stopped)
        cancellation.reset(); // a stop keeps the cancellation raised until rearm
}

void PartUrlAhead::stop()
{
    {
        std::lock_guard guard (lock);
        // Set under the lock, so that a concurrent ask either sees the flag or has already stored
        // its request.
        stopped = true;
    }
    cancellation.cancel();
}

void PartUrlAhead::rearm()
{
    // Must come before the guard below, because end locks the same mutex.
    discard();
    std::lock_guard guard (endLock);
    stopped = false;
    cancellation.reset();
}
} // namespace kwcore::Tasks
