#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

namespace Tandrel
{
/** When the stages of a library run were busy, for the install benchmark: it shows which stages overlap
    and where the time goes. Off unless a benchmark turns it on; while off a span costs one atomic read.

    Mark a stretch of work with a `Busy` object on the thread that does it:
        { const StageTimeline::Busy busy (StageTimeline::Stage::merge); copyTheParts(); }
    Spans of one stage on one thread that follow each other within a millisecond join into one, so work
    done in many small blocks (hashing data as it arrives) keeps a short list; a joined span keeps the sum
    of the time its pieces took apart from its extent.

    Any thread may record, enable or take; the record is guarded by one mutex, taken only while on. */
class StageTimeline
{
public:
    enum class Stage
    {
        request,  ///< a web-API request for a part's URL
        download, ///< a part transfer, from its request to its last byte
        hash,     ///< an MD5 being computed: of arriving data, of a part file, of a merge
        merge,    ///< the parts of a file joined into the file (its hash included)
        unzip     ///< one archive being unzipped
    };
    using Clock = std::chrono::steady_clock;

    struct Span
    {
        Stage stage;
        std::uint64_t thread; ///< a number per recording thread, in the order they first recorded
        Clock::time_point begin;
        Clock::time_point end;
        Clock::duration busy; ///< the time of the pieces joined into it: at most end - begin
    };

    /** Turning it on empties the record. */
    static void enable (bool on);
    static bool isEnabled() noexcept;

    /** The spans recorded so far, in the order they began on each thread; the record is emptied. */
    static std::vector<Span> take();

    static void record (Stage stage, Clock::time_point begin, Clock::time_point end);

    static const char* nameOf (Stage stage) noexcept;

    class Busy
    {
    public:
        explicit Busy (Stage stageToRecord) noexcept;
        ~Busy();

        Busy (const Busy&) = delete;
        Busy& operator= (const Busy&) = delete;

    private:
        const Stage stage;
        const bool on;
        Clock::time_point begin;
    };
};
} // namespace Tandrel
