/*
 * Turns byte counts into whole percentages and passes each change to a background thread through a
 * one-value slot. A newer value overwrites one not yet sent, so slow requests never build a queue.
 * The thread starts with the first change and ends through finish.
 */
#include <kwcore/tasks/PercentageReporter.h>

#include <kwcore/http/Log.h>

namespace kwcore::Tasks
{
PercentageReporter::PercentageReporter (Api::ClientInterface& clientToUse) : client (clientToUse) {}

PercentageReporter::~PercentageReporter() { finish(); }

void PercentageReporter::reset (uint64_t mapIdToUse, uint64_t total)
{
    std::lock_guard guard (lock);
    mapId = mapIdToUse;
    totalBytes = total;
    lastDownloaded = 0;
}

int32_t PercentageReporter::percentOf (uint64_t downloaded) const
{
    // Keeps a zero total out of the division: 0 of 0 gives 100, 5 of 0 gives 0. Otherwise the cast
    // truncates, so 199 of 200 gives 99.
    if (downloaded == totalBytes || totalBytes == 0)
        return downloaded == totalBytes ? 100 : 0;
    return static_cast<int32_t> (static_cast<double> (downloaded) * 100.0 / static_cast<double> (totalBytes));
}

void PercentageReporter::update (uint64_t downloaded)
{
    std::lock_guard guard (lock);
    const auto before = percentOf (lastDownloaded);
    const auto now = percentOf (downloaded);
    lastDownloaded = downloaded;
    if (before == now)
        return;
    pending = Pending { mapId, static_cast<uint64_t> (now) };
    if (! sender.joinable())
    {
        closing = false;
        sender = std::thread ([this] { send(); });
    }
    wake.notify_all();
}

void PercentageReporter::send()
{
    std::unique_lock guard (lock);
    for (;;)
    {
        wake.wait (guard, [this] { return pending.has_value() || closing; });
        // Tested before closing matters, so a value still waiting is sent before the thread ends.
        if (! pending)
            return;
        const auto value = *pending;
        pending.reset();
        // Released during the request so that update can store a newer value meanwhile.
        guard.unlock();
        try
        {
            client.updateLibraryDownloadPercentage (value.mapId, value.percentage);
        }
        catch (const std::exception& e)
        {
            // A failed value is not retried; an exception leaving the thread function would
            // terminate the process.
            Http::httpLog()->warn ("map {}: sending the download percentage failed: {}", value.mapId, e.what());
        }
        guard.lock();
    }
}

void PercentageReporter::finish()
{
    std::thread ending;
    {
        std::lock_guard guard (lock);
        closing = true;
        // Moved out so that the join runs without the mutex, which the sender needs in order to
        // end.
        ending = std::move (sender);
    }
    wake.notify_all();
    if (ending.joinable())
        ending.join();
}
} // namespace kwcore::Tasks
