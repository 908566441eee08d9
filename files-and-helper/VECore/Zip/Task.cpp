/*
 * Unzips a list of archive and destination pairs, in list order or on several threads, and
 * publishes the outcome as a status that other threads can read or wait for. Both modes send an
 * item through unzipOne, which finds the target, takes its lock, removes the old target if asked
 * and extracts. Side by side, the first failing item in the list still decides the error, and what
 * later items made is undone. One mutex guards the published state; the stop flags and byte
 * counters are atomics, so stopping and progress need no lock.
 */
#include <VECore/Zip/Task.h>

#include <CoreLib/threads/StageTimeline.h>
#include <VECore/Filesystem/Filesystem.h>
#include <VECore/Logging/HeldLines.h>
#include <VECore/Zip/EntryName.h>
#include <VECore/Zip/ReadArchive.h>
#include <VECore/Zip/UnzipPlan.h>

#include <platform/LinuxFileAttributes.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace VECore::Zip
{
namespace
{
// Uses the error code overload, so a missing or unreadable path gives false instead of an
// exception.
bool isRegularFile (const juce::File& file)
{
    std::error_code ec;
    return fs::is_regular_file (fs::path (file.getFullPathName().toStdString()), ec) && ! ec;
}

std::string text (const juce::File& file)
{
    return file.getFullPathName().toStdString();
}
} // namespace

// Gives the path that the root names below the destination, or nothing when the root is empty or
// leads elsewhere. With destination /a and root "Top/" it is /a/Top; if /a/Top is a link to /b,
// the relative path becomes "../b" and nothing is returned.
std::optional<juce::File> unzipTargetInside (const juce::File& destination, const juce::String& root)
{
    auto relative = root.trimCharactersAtEnd ("/");
    if (relative.isEmpty())
        return std::nullopt;

    juce::StringArray parts;
    parts.addTokens (relative, "/", {});
    for (const auto& part : parts)
        if (! isPlainName (part.toStdString()))
            return std::nullopt;

    const auto candidate = destination.getChildFile (relative);
    std::error_code ec1, ec2;
    // weakly_canonical resolves the links in the part that exists and accepts a tail that does
    // not, so the check also works before the first unzip.
    const auto base = fs::weakly_canonical (fs::path (text (destination)), ec1);
    const auto resolved = fs::weakly_canonical (fs::path (text (candidate)), ec2);
    if (ec1 || ec2)
        return std::nullopt;

    const auto inside = resolved.lexically_relative (base);
    // A "." means the candidate resolves to the destination itself, which must not be removed as
    // if it were the archive's own folder.
    if (inside.empty() || *inside.begin() == ".." || *inside.begin() == ".")
        return std::nullopt;
    return candidate;
}

// The sizes are read from items, so items must be declared before both arrays.
// hardware_concurrency may return 0, which the clamp lifts to 1. The arrays start out as false and
// 0.
Task::Task (std::vector<Item> itemsToUnzip, bool removeExisting, std::shared_ptr<TargetLocks> locks, unsigned threadCount)
    : items (std::move (itemsToUnzip)),
      deleteExisting (removeExisting),
      targetLocks (std::move (locks)),
      threads (threadCount != 0 ? threadCount : std::clamp (std::thread::hardware_concurrency(), 1u, maxThreads)),
      cancelled (std::make_unique<std::atomic<bool>[]> (items.size())),
      bytesOfItem (std::make_unique<std::atomic<int64_t>[]> (items.size()))
{
}

// The stop is cooperative: stopRequested keeps new items from being scheduled, and the flag per
// item ends a running unzip before its next entry.
void Task::requestStop() noexcept
{
    stopRequested = true;
    for (size_t i = 0; i < items.size(); ++i)
        cancelled[i] = true;
}

// The total can fall again, because the bytes of undone items are set back to 0.
int64_t Task::getBytesUnzipped() const noexcept
{
    int64_t total = 0;
    for (size_t i = 0; i < items.size(); ++i)
        total += bytesOfItem[i].load();
    return total;
}

Task::Snapshot Task::snapshot() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return state;
}

// Returns false when the limit passes first. A task that has already ended returns at once, since
// the condition is tested before waiting.
bool Task::waitForEnd (std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> guard (lock);
    return ended.wait_for (guard, limit, [this] { return state.status == finished || state.status == failed; });
}

void Task::setStatus (int32_t s)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        state.status = s;
    }
    ended.notify_all();
}

// Status, file name and message change under one lock, so a waiter that sees the failure also
// finds its reason.
juce::Result Task::fail (const juce::File& archive, const juce::String& message)
{
    auto result = juce::Result::fail (message);
    {
        const std::lock_guard<std::mutex> guard (lock);
        state.status = failed;
        state.fileName = archive.getFullPathName();
        state.result = result;
    }
    ended.notify_all();
    return result;
}

// Runs with the target's lock held. An empty root removes nothing and logs nothing, as no single
// path below the destination then belongs to the archive.
void Task::removeExistingTarget (const juce::File& destination, const juce::String& root)
{
    const auto target = unzipTargetInside (destination, root);
    if (! target.has_value())
    {
        if (root.isNotEmpty())
            Logging::info ("\tNot removing existing {} - it is not a plain path inside {}", root.toStdString(),
                           text (destination));
        return;
    }

    const auto kind = VECore::Filesystem::isDirectory (target->getFullPathName()) ? "folder" : "file";
    Logging::info ("\tRemoving existing {} {}", kind, text (*target));
    // Deleting an entry needs write access to its parent folder too, so the read-only state is
    // cleared on both.
    if (! target->hasWriteAccess() || ! destination.hasWriteAccess())
    {
        auto& attributes = plat::LinuxFileAttributes::instance();
        attributes.setReadOnly (VECore::Filesystem::toLibraryPath (destination.getFullPathName()), false);
        attributes.setReadOnly (VECore::Filesystem::toLibraryPath (target->getFullPathName()), false);
    }
    VECore::Filesystem::removeAll (target->getFullPathName());
}

juce::Result Task::run()
{
    setStatus (running);
    // More threads than items would be idle: 8 threads and 3 items give 3. An empty list gives 0,
    // goes to runInOrder and finishes at once.
    const auto threadCount = static_cast<unsigned> (std::min<size_t> (threads, items.size()));
    return threadCount > 1 ? runSideBySide (threadCount) : runInOrder();
}

juce::Result Task::unzipOne (size_t index, const juce::String* knownRoot)
{
    const auto& [archive, destination] = items[index];
    const auto& stop = cancelled[index];
    if (stop)
        return juce::Result::fail ("stopped");

    if (! isRegularFile (archive))
    {
        Logging::error ("Unable to unzip {} - archive not found", text (archive));
        return juce::Result::fail ("archive not found");
    }

    Logging::info ("Unzipping {} to {}", text (archive), text (destination));
    ReadArchive reader (archive);
    const auto root = knownRoot != nullptr ? *knownRoot : reader.getUnzipRoot();
    // Without a usable root the lock covers the destination itself.
    const auto target = unzipTargetInside (destination, root).value_or (destination);

    auto result = juce::Result::ok();
    {
        const auto targetLock = targetLocks->forTarget (target);
        const std::lock_guard<std::mutex> guard (*targetLock);

        // The wait for the lock can be long, so the stop is tested again before anything is
        // removed.
        if (stop)
            return juce::Result::fail ("stopped");

        if (deleteExisting)
            removeExistingTarget (destination, root);

        const VECore::Filesystem::Path dest (destination);
        const Tandrel::StageTimeline::Busy busy (Tandrel::StageTimeline::Stage::unzip);
        result = reader.unzip (dest, &bytesOfItem[index], false, &stop);
        // The second attempt, in place, is for entries that something in the way stopped; a damaged
        // entry fails again the same way and would be reported twice.
        if (result.failed() && ! stop && ! reader.foundDamagedEntry())
            result = reader.unzip (dest, &bytesOfItem[index], true, &stop);
    }

    // Any failure during a stop is reported as "stopped", but an unzip that completed despite the
    // stop stays a success.
    if (stop && result.failed())
        return juce::Result::fail ("stopped");
    if (result.failed())
        return result;

    destination.setLastModificationTime (juce::Time::getCurrentTime());
    return result;
}

// Ends at the first failure, so later items are never started and nothing needs undoing.
juce::Result Task::runInOrder()
{
    for (size_t i = 0; i < items.size(); ++i)
        if (const auto result = unzipOne (i, nullptr); result.failed())
            return fail (items[i].first, result.getErrorMessage());

    setStatus (finished);
    return juce::Result::ok();
}

juce::Result Task::runSideBySide (unsigned threadCount)
{
    const UnzipPlan plan (getItems());
    if (! plan.allowsRunningAhead())
        return runInOrder();

    enum class State
    {
        waiting,
        running,
        succeeded,
        failed
    };
    struct Slot
    {
        State state = State::waiting;
        juce::Result result = juce::Result::ok();
        Logging::HeldLines lines;
    };
    const size_t count = items.size();
    std::vector<Slot> slots (count);
    std::mutex scheduleLock; // guards slots (but the lines of a running item), and the three counts below
    std::condition_variable changed;
    size_t succeededBefore = 0; // the items before this index have all succeeded
    size_t firstFailed = count;
    size_t linesWritten = 0; // the items before this index have had their lines written (or dropped)
    size_t runningCount = 0;

    // An item starts when every item before it has succeeded, or ahead of its turn when the plan allows.
    const auto nextToStart = [&]() -> size_t {
        if (stopRequested)
            return count;
        // Items before a known failure may still start, since one of them could fail earlier in
        // the list. If item 3 fails while item 1 waits, item 1 can still run but item 4 cannot.
        for (size_t i = succeededBefore; i < firstFailed; ++i)
            if (slots[i].state == State::waiting && (i == succeededBefore || plan[i].mayRunAhead))
                return i;
        return count;
    };

    // Lines are written in list order up to the first failed item; those of later items never are.
    const auto writeLinesInTurn = [&] {
        // If item 2 ends while item 1 is running, its lines stay held until item 1 has ended. The
        // limit includes firstFailed, so the failed item's own lines are written.
        while (linesWritten < count && linesWritten <= firstFailed
               && (slots[linesWritten].state == State::succeeded || slots[linesWritten].state == State::failed))
        {
            slots[linesWritten].lines.writeOut();
            ++linesWritten;
        }
    };

    const auto work = [&] {
        std::unique_lock<std::mutex> guard (scheduleLock);
        for (;;)
        {
            const auto index = nextToStart();
            if (index == count)
            {
                // With nothing to start and nothing running, no slot can change any more, so the
                // thread leaves and wakes the others to do the same. While an item runs, its end
                // may free another, so the thread waits.
                if (runningCount == 0)
                {
                    changed.notify_all();
                    return;
                }
                changed.wait (guard);
                continue;
            }

            // Marked before the lock is released, so that no other thread picks the same item.
            slots[index].state = State::running;
            ++runningCount;
            guard.unlock();
            auto result = juce::Result::ok();
            {
                // The holding ends with this block, before the slot is marked as ended, because
                // from then on any thread may write its lines out.
                const Logging::HeldLines::Holding holding (slots[index].lines);
                // An exception leaving a thread's function would terminate the process, so it
                // becomes the item's failure.
                try
                {
                    result = unzipOne (index, &plan[index].root);
                }
                catch (const std::exception& e)
                {
                    result = juce::Result::fail (e.what());
                }
            }
            guard.lock();
            --runningCount;
            slots[index].result = result;
            slots[index].state = result.wasOk() ? State::succeeded : State::failed;
            // firstFailed only moves down. Items cancelled here fail later with a higher index and
            // so do not replace it.
            if (result.failed() && index < firstFailed)
            {
                firstFailed = index;
                for (size_t later = index + 1; later < count; ++later)
                    cancelled[later] = true; // their work is undone anyway: end it early
            }
            // Can pass several slots at once: with items 0 and 2 done, the end of item 1 moves it
            // from 1 to 3.
            while (succeededBefore < count && slots[succeededBefore].state == State::succeeded)
                ++succeededBefore;
            writeLinesInTurn();
            changed.notify_all();
        }
    };

    std::vector<std::thread> helpers;
    // Counts from 1 because the calling thread works as well.
    for (unsigned i = 1; i < threadCount; ++i)
    {
        try
        {
            helpers.emplace_back (work);
        }
        catch (const std::system_error&)
        {
            break; // fewer threads then; the caller's own is enough
        }
    }
    work();
    // The helpers use this function's locals by reference, so they must end before it returns.
    // After the joins the slots are read without the lock.
    for (auto& helper : helpers)
        helper.join();

    if (succeededBefore == count)
    {
        setStatus (finished);
        return juce::Result::ok();
    }

    // The first item that did not succeed is the one the task fails with; an item that never started
    // was held back by a stop. Whatever the items after it made goes, with their bytes.
    const auto failedIndex = succeededBefore;
    for (size_t later = failedIndex + 1; later < count; ++later)
    {
        // A waiting item never started, so it made nothing. Failed ones are undone too, as they
        // may have left part of their entries.
        if (slots[later].state == State::waiting)
            continue;
        if (! plan.undo (later))
            Logging::error ("Unable to take away what {} unzipped into {}", text (items[later].first),
                            plan[later].folder.string());
        bytesOfItem[later] = 0;
    }
    const auto& failedSlot = slots[failedIndex];
    return fail (items[failedIndex].first, failedSlot.state == State::failed ? failedSlot.result.getErrorMessage() : "stopped");
}
} // namespace VECore::Zip
