/*
 * Moves log lines from producers to the logger thread through a fixed pool of entries: log pops
 * one from freeList, fills it and pushes it to pending; run pops it there, writes it and returns
 * it to freeList. While it is being filled or written, an entry is on neither list and belongs to
 * whoever popped it. Each entry also stays on the all list until the destructor deletes it. The
 * producer registry is a separate linked list whose nodes are reused and are freed only at
 * destruction.
 */
#include <CoreLib/logging/LockFreeLogger.h>
#include <CoreLib/logging/LogLine.h>

namespace Tandrel
{
LockFreeLogger::LockFreeLogger (std::atomic<int>* activityGate)
    : WorkThread ("LockFreeLogger", activityGate != nullptr ? activityGate : &ownGate)
{
    registerProducerThread();
    addJob (this);
    for (int i = 0; i < numEntries; ++i)
    {
        auto* entry = new LogEntry();
        all.pushBack (entry);
        freeList.pushBack (entry);
    }
    storePriority (-1);
}

LockFreeLogger::~LockFreeLogger()
{
    // The thread has to end before the entries go, since run could otherwise be writing one of
    // them.
    stopThread();

    while (auto* entry = all.popFront())
        delete entry; // unlinks it from the free and pending lists and releases its arguments

    auto* node = producers.exchange (nullptr);
    while (node != nullptr)
    {
        auto* next = node->next;
        delete node;
        node = next;
    }
}

std::shared_ptr<LockFreeLogger> LockFreeLogger::create (std::atomic<int>* activityGate)
{
    auto logger = std::make_shared<LockFreeLogger> (activityGate);
    logger->startThread();
    return logger;
}

bool LockFreeLogger::log (const char* format, std::initializer_list<LogArgument> arguments) noexcept
{
    LogEntry* entry = freeList.popFront();
    if (entry == nullptr)
        return false;

    entry->threadId = currentThreadId();
    entry->time = juce::Time::currentTimeMillis();
    entry->format = format != nullptr ? format : "";
    int n = 0;
    for (const auto& argument : arguments)
    {
        if (n == LogEntry::maxArguments)
            break;
        entry->arguments[n++] = argument;
    }
    entry->setArgumentCount (n);
    // The entry must be complete before this push, because the logger thread may take it at once.
    // The signal follows the push so that a woken thread finds the line.
    pending.pushBack (entry);
    signal();
    return true;
}

void LockFreeLogger::registerProducerThread()
{
    const uint64_t id = currentThreadId();
    if (isProducerRegistered (id))
        return;

    for (auto* node = producers.load(); node != nullptr; node = node->next)
    {
        // An id of 0 marks a free node. The compare-exchange lets just one of several competing
        // threads claim it.
        uint64_t expected = 0;
        if (node->threadId.compare_exchange_strong (expected, id))
        {
            node->flag = 0;
            return;
        }
    }

    auto* node = new ProducerNode();
    node->threadId = id;
    node->next = producers.load();
    // A failed exchange stores the current head in node->next, so the empty body simply retries
    // with the right link.
    while (! producers.compare_exchange_weak (node->next, node))
    {
    }
}

void LockFreeLogger::unregisterProducerThread() noexcept
{
    const uint64_t id = currentThreadId();
    for (auto* node = producers.load(); node != nullptr; node = node->next)
    {
        uint64_t expected = id;
        if (node->threadId.compare_exchange_strong (expected, 0))
            return;
    }
}

bool LockFreeLogger::isProducerRegistered (uint64_t threadId) const noexcept
{
    for (auto* node = producers.load(); node != nullptr; node = node->next)
        if (node->threadId.load() == threadId)
            return true;
    return false;
}

void LockFreeLogger::run (int)
{
    if (pending.size() != 0)
    {
        // One call writes at most one entry. The arguments are released before the entry becomes
        // available to producers again.
        if (auto* entry = pending.popFront())
        {
            entry->writeEntry();
            entry->releaseArguments();
            freeList.pushBack (entry);
        }
        juce::Thread::sleep (0);
    }
    else
    {
        wait (10000000);
    }
}

size_t LockFreeLogger::getMemoryUsage() const
{
    return static_cast<size_t> (all.size()) * sizeof (LogEntry) + sizeof (*this);
}
} // namespace Tandrel
