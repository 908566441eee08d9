/*
 * Links entries through the slot each list was given, so no node is allocated. Public changes take
 * the spin lock; unlinkLocked expects it to be held already.
 */
#include <CoreLib/logging/LogEntry.h>
#include <CoreLib/logging/LogList.h>

#include <thread>

namespace Tandrel
{
void LogList::lock() noexcept
{
    while (locked.exchange (true, std::memory_order_acquire))
        std::this_thread::yield();
}

void LogList::pushBack (LogEntry* entry) noexcept
{
    lock();
    auto& link = entry->links[slot];
    // The owner marks membership; remove relies on it.
    link.owner = this;
    link.previous = tail;
    link.next = nullptr;
    if (tail != nullptr)
        tail->links[slot].next = entry;
    else
        head = entry;
    tail = entry;
    ++count;
    unlock();
}

void LogList::unlinkLocked (LogEntry* entry) noexcept
{
    auto& link = entry->links[slot];
    if (link.previous != nullptr)
        link.previous->links[slot].next = link.next;
    else
        head = link.next;
    if (link.next != nullptr)
        link.next->links[slot].previous = link.previous;
    else
        tail = link.previous;
    // Clearing the owner makes a later remove of this entry do nothing.
    link = {};
    --count;
}

LogEntry* LogList::popFront() noexcept
{
    lock();
    LogEntry* entry = head;
    if (entry != nullptr)
        unlinkLocked (entry);
    unlock();
    return entry;
}

void LogList::remove (LogEntry* entry) noexcept
{
    lock();
    // Tested under the lock, as another thread may have popped the entry meanwhile.
    if (entry->links[slot].owner == this)
        unlinkLocked (entry);
    unlock();
}
} // namespace Tandrel
