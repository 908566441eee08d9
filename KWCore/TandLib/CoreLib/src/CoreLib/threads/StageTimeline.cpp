/*
 * Collects timed spans of work from several threads in one shared list. A Busy object takes the
 * start time and its destructor calls record, which either stretches the calling thread's last
 * span of that stage or appends a new one. Each thread remembers where its last spans lie in the
 * list; the generation counter, raised when the list is emptied, makes that memory expire.
 */
#include <CoreLib/threads/StageTimeline.h>

#include <atomic>
#include <mutex>

namespace Tandrel
{
namespace
{
constexpr auto joinGap = std::chrono::milliseconds (1);

std::atomic<bool> enabled { false };
std::mutex recordLock; // guards spans, generation and threadCount
std::vector<StageTimeline::Span> spans;
std::uint64_t generation = 0; // counts enable(true), so that a thread's memory of its last span expires
std::uint64_t threadCount = 0;

/** The calling thread's number and its last span, so that a span right after it joins it. */
struct ThreadMemory
{
    std::uint64_t generation = ~std::uint64_t (0);
    std::uint64_t thread = 0;
    // One slot per Stage value: record indexes both arrays by the stage without a check.
    std::size_t lastIndex[5] = {};
    bool hasLast[5] = {};
};
thread_local ThreadMemory memory;
} // namespace

void StageTimeline::enable (bool on)
{
    std::lock_guard guard (recordLock);
    if (on)
    {
        spans.clear();
        ++generation;
        threadCount = 0;
    }
    enabled = on;
}

bool StageTimeline::isEnabled() noexcept { return enabled.load (std::memory_order_relaxed); }

std::vector<StageTimeline::Span> StageTimeline::take()
{
    std::lock_guard guard (recordLock);
    auto taken = std::move (spans);
    spans.clear();
    ++generation; // indices into the old list are no longer valid
    threadCount = 0;
    return taken;
}

void StageTimeline::record (Stage stage, Clock::time_point begin, Clock::time_point end)
{
    if (! isEnabled())
        return;
    const auto kind = static_cast<std::size_t> (stage);
    std::lock_guard guard (recordLock);
    if (memory.generation != generation)
    {
        memory = ThreadMemory();
        memory.generation = generation;
        memory.thread = ++threadCount;
    }
    if (memory.hasLast[kind])
    {
        auto& last = spans[memory.lastIndex[kind]];
        // A span of 0 to 10 ms followed by one of 10.5 to 12 ms becomes 0 to 12 ms with 11.5 ms
        // busy.
        if (begin <= last.end + joinGap)
        {
            if (end > last.end)
                last.end = end;
            last.busy += end - begin;
            return;
        }
    }
    spans.push_back ({ stage, memory.thread, begin, end, end - begin });
    memory.lastIndex[kind] = spans.size() - 1;
    memory.hasLast[kind] = true;
}

const char* StageTimeline::nameOf (Stage stage) noexcept
{
    switch (stage)
    {
        case Stage::request: return "request";
        case Stage::download: return "download";
        case Stage::hash: return "hash";
        case Stage::merge: return "merge";
        case Stage::unzip: return "unzip";
    }
    return "?";
}

// The on flag is fixed here, so a recording switched on midway gets no span with an empty start
// time.
StageTimeline::Busy::Busy (Stage stageToRecord) noexcept
    : stage (stageToRecord), on (isEnabled()), begin (on ? Clock::now() : Clock::time_point())
{
}

StageTimeline::Busy::~Busy()
{
    if (on)
        record (stage, begin, Clock::now());
}
} // namespace Tandrel
