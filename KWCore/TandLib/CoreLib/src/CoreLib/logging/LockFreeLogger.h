#pragma once

#include <CoreLib/logging/LogEntry.h>
#include <CoreLib/logging/LogList.h>
#include <CoreLib/threads/WorkThread.h>

#include <atomic>
#include <initializer_list>
#include <memory>

namespace Tandrel
{
/** A background logging thread for code that must not format or allocate: a producer fills one of
    2048 pre-allocated entries and queues it; the logger thread formats and writes it later.

    Made without a gate, the logger uses its own gate word, which starts closed: it then keeps every
    line pending until someone sets bit 30 of that word. Lines still pending at destruction are dropped. */
class LockFreeLogger : public WorkThread, public ThreadJobBase
{
public:
    static constexpr int numEntries = 2048;

    explicit LockFreeLogger (std::atomic<int>* activityGate);
    ~LockFreeLogger() override;

    /** Makes a logger and starts its thread at once. */
    static std::shared_ptr<LockFreeLogger> create (std::atomic<int>* activityGate = nullptr);

    /** Queues one line from the calling thread, stamped with its id and the current time. The format is
        kept by pointer (pass a literal); at most 16 arguments are kept. Never blocks on a full pool and
        never allocates: when every entry is pending, the line is dropped and false comes back. */
    bool log (const char* format, std::initializer_list<LogArgument> arguments = {}) noexcept;

    /** Adds the calling thread to the producer registry (reusing a free node when there is one). */
    void registerProducerThread();
    /** Frees the calling thread's node of the producer registry for reuse. */
    void unregisterProducerThread() noexcept;
    bool isProducerRegistered (uint64_t threadId) const noexcept;

    int getPendingCount() const noexcept { return pending.size(); }
    int getFreeCount() const noexcept { return freeList.size(); }
    /** The own gate word, used when the logger was made without one. */
    std::atomic<int>& getOwnGate() noexcept { return ownGate; }

    void run (int count) override;
    size_t getMemoryUsage() const override;

private:
    struct ProducerNode
    {
        std::atomic<uint64_t> threadId { 0 };
        std::atomic<int> flag { 0 };
        ProducerNode* next = nullptr;
    };

    std::atomic<int> ownGate { 0 };
    LogList all { LogList::allSlots };
    LogList freeList { LogList::freeSlots };
    LogList pending { LogList::pendingSlots };
    std::atomic<ProducerNode*> producers { nullptr };
};
} // namespace Tandrel
