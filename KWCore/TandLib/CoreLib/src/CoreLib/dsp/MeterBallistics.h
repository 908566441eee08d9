#pragma once

#include <atomic>

namespace Tandrel
{
/** The state behind a level meter: level, peak and clip indicator with their hold times and decay rates.
    Level and peak are display positions 0..1 on the meter scale (meterPosition); decay rates are in
    position units per time unit of update, and hold times in that time unit. A negative clip hold time
    keeps the clip indicator until clearClip or reset.

    Threads: pushSample, update and the setters come from one thread (the audio side) or are serialised
    by the owner; any thread may read the fields while that happens (a view painting the meter). Every
    field is a relaxed atomic, so such reads are no data race; a reader may see a level from one update
    and a peak from the next. Copies load each field. */
class MeterBallistics
{
public:
    MeterBallistics() = default;
    MeterBallistics (const MeterBallistics& other) noexcept { copyFrom (other); }
    MeterBallistics& operator= (const MeterBallistics& other) noexcept
    {
        if (this != &other)
            copyFrom (other);
        return *this;
    }

    /** Takes one input amplitude: the level follows the largest of it and the two inputs before it, the
        peak follows the level, and an input above 1.0 sets the clip indicator. */
    void pushSample (float amplitude) noexcept;

    /** Lets `elapsed` time pass: holds run down first, then level and peak decay; the clip indicator
        clears when its hold has run out (unless its hold time is negative). */
    void update (float elapsed) noexcept;

    bool isPeakHeld() const noexcept { return get (peakHoldRemaining) > 0.0f; }
    void clearClip() noexcept;
    /** Zeroes inputs, level, peak, clip state and the running holds; rates and hold times stay. */
    void reset() noexcept;

    /** Take r only when r > 0. */
    void setLevelDecayRate (float rate) noexcept;
    void setPeakDecayRate (float rate) noexcept;
    /** Take t only when t >= 0, and lower a running hold to t when it is longer. */
    void setLevelHoldTime (float time) noexcept;
    void setPeakHoldTime (float time) noexcept;
    /** Takes t only when t >= 0: the meter's owner decides on a holding clip indicator when it builds the
        record, by writing a negative clipHoldTime. */
    void setClipHoldTime (float time) noexcept;

    /** Amplitude -> display position 0..1 on the meter scale (silence at 0, -60 dB at 16/99, -6 dB at
        74/99, 0 dB at 1). NaN gives 0. Built once, on first use, thread-safe. */
    static float meterPosition (float amplitude) noexcept;

    static float get (const std::atomic<float>& field) noexcept { return field.load (std::memory_order_relaxed); }
    static void set (std::atomic<float>& field, float value) noexcept { field.store (value, std::memory_order_relaxed); }

    std::atomic<float> olderInput { 0.0f };
    std::atomic<float> newerInput { 0.0f };
    std::atomic<float> level { 0.0f };
    std::atomic<float> levelDecayRate { 0.0f };
    std::atomic<float> levelHoldTime { 0.0f };
    std::atomic<float> levelHoldRemaining { 0.0f };
    std::atomic<float> peak { 0.0f };
    std::atomic<float> peakDecayRate { 0.0f };
    std::atomic<float> peakHoldTime { 0.0f };
    std::atomic<float> peakHoldRemaining { 0.0f };
    std::atomic<bool> clipped { false };
    std::atomic<float> clipHoldTime { 0.0f };
    std::atomic<float> clipHoldRemaining { 0.0f };

    static_assert (std::atomic<float>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

private:
    void copyFrom (const MeterBallistics& other) noexcept;
};
} // namespace Tandrel
