#pragma once

#include <VECore/Zip/TargetLocks.h>

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace VECore::Zip
{
/** One zip task of a helper service: unzips its archives into their folders, leaving what unzipping them
    one after the other in list order would leave. Archives that cannot meet (UnzipPlan) are unzipped side
    by side on a few threads; the others wait for every archive before them. Each archive's log lines are
    held and written in list order; the task fails with the first failing archive in list order, and what
    archives after it unzipped ahead of their turn is taken away again, so that they leave no files.

    run blocks its caller (a thread of the service's pool) and uses up to `threads` threads in all, its
    caller's among them; requestStop, snapshot and getBytesUnzipped may come from any thread. */
class Task
{
public:
    using Item = std::pair<juce::File, juce::File>; ///< archive, destination folder

    enum Status : int32_t
    {
        queued = 0,
        running = 1,
        finished = 2,
        failed = 3
    };

    /** What the status requests read, taken together under the task's lock. */
    struct Snapshot
    {
        int32_t status = queued;
        juce::String fileName; ///< the archive that failed, empty until then
        juce::Result result = juce::Result::ok();
    };

    /** The most threads a task unzips on. */
    static constexpr unsigned maxThreads = 8;

    /** threads: how many archives may be unzipped at once; 0 takes maxThreads or the machine's hardware
        threads, whichever is fewer. */
    Task (std::vector<Item> items, bool deleteExisting, std::shared_ptr<TargetLocks> locks, unsigned threads = 0);

    /** Unzips every item (status 1, then 2, or 3 at the first archive that is missing or fails). */
    juce::Result run();

    /** Asks the run to end before its next archive or entry; it then fails with "stopped". */
    void requestStop() noexcept;

    Snapshot snapshot() const;

    /** Waits until the task has finished or failed, at most `limit`; true when it has. */
    bool waitForEnd (std::chrono::milliseconds limit) const;
    /** The bytes of the entries unzipped so far, of the archives that count: after a failure, not those of
        archives after the failing one. */
    int64_t getBytesUnzipped() const noexcept;
    const std::vector<Item>& getItems() const noexcept { return items; }
    bool deletesExisting() const noexcept { return deleteExisting; }

private:
    juce::Result fail (const juce::File& archive, const juce::String& text);
    void setStatus (int32_t s);
    void removeExistingTarget (const juce::File& destination, const juce::String& root);
    /** Unzips one archive; the unzip root is read from the archive when not given. */
    juce::Result unzipOne (size_t index, const juce::String* knownRoot);
    juce::Result runInOrder();
    juce::Result runSideBySide (unsigned threadCount);

    const std::vector<Item> items;
    const bool deleteExisting;
    const std::shared_ptr<TargetLocks> targetLocks;
    const unsigned threads;

    mutable std::mutex lock; // guards state
    mutable std::condition_variable ended;
    Snapshot state;
    std::atomic<bool> stopRequested { false };
    // One per item. An item's flag ends its unzip: set for all by requestStop, and for the items after a
    // failed one by the side-by-side run.
    const std::unique_ptr<std::atomic<bool>[]> cancelled;
    const std::unique_ptr<std::atomic<int64_t>[]> bytesOfItem;
};

/** The folder inside destination that the unzip root names, when every component of the root is a plain
    name and the folder lies strictly inside the destination (also after resolving links); otherwise none. */
std::optional<juce::File> unzipTargetInside (const juce::File& destination, const juce::String& root);
} // namespace VECore::Zip
