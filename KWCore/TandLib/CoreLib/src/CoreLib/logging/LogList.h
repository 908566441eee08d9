#pragma once

#include <atomic>
#include <cstdint>

namespace Tandrel
{
class LogEntry;

/** An intrusive doubly linked list of log entries, guarded by a spin lock. An entry can be on
    several lists at once: each list uses its own link slot of the entry. */
class LogList
{
public:
    enum Slot
    {
        allSlots = 0,
        freeSlots = 1,
        pendingSlots = 2,
        numSlots = 3
    };

    explicit LogList (Slot slot) noexcept : slot (slot) {}
    LogList (const LogList&) = delete;
    LogList& operator= (const LogList&) = delete;

    void pushBack (LogEntry* entry) noexcept;
    /** Unlinks and returns the first entry, or null when the list is empty. */
    LogEntry* popFront() noexcept;
    /** Unlinks the entry when it is on this list; does nothing otherwise. */
    void remove (LogEntry* entry) noexcept;

    int size() const noexcept { return count.load(); }
    LogEntry* front() const noexcept { return head; }

private:
    void lock() noexcept;
    void unlock() noexcept { locked.store (false, std::memory_order_release); }
    void unlinkLocked (LogEntry* entry) noexcept;

    const Slot slot;
    LogEntry* head = nullptr;
    LogEntry* tail = nullptr;
    std::atomic<int> count { 0 };
    std::atomic<bool> locked { false };
};
} // namespace Tandrel
