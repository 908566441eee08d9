#pragma once

#include <VECore/Zip/TargetLocks.h>

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace VECore::Zip
{
/** One zip task of a helper service: unzips its archives in order into their folders. */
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

    Task (std::vector<Item> items, bool deleteExisting, std::shared_ptr<TargetLocks> locks);

    /** Unzips every item (status 1, then 2, or 3 at the first archive that is missing or fails). */
    juce::Result run();

    /** Asks the run to end before its next archive or entry; it then fails with "stopped". */
    void requestStop() noexcept { stopRequested = true; }

    Snapshot snapshot() const;
    int64_t getBytesUnzipped() const noexcept { return bytesUnzipped.load(); }
    const std::vector<Item>& getItems() const noexcept { return items; }
    bool deletesExisting() const noexcept { return deleteExisting; }

private:
    juce::Result fail (const juce::File& archive, const juce::String& text);
    void setStatus (int32_t s);
    void removeExistingTarget (const juce::File& destination, const juce::String& root);

    const std::vector<Item> items;
    const bool deleteExisting;
    const std::shared_ptr<TargetLocks> targetLocks;

    mutable std::mutex lock;
    Snapshot state;
    std::atomic<int64_t> bytesUnzipped { 0 };
    std::atomic<bool> stopRequested { false };
};

/** The folder inside destination that the unzip root names, when every component of the root is a plain
    name and the folder lies strictly inside the destination (also after resolving links); otherwise none. */
std::optional<juce::File> unzipTargetInside (const juce::File& destination, const juce::String& root);
} // namespace VECore::Zip
