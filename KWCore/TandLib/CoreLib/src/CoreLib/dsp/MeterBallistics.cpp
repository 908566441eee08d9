/*
 * Turns a stream of amplitudes into the moving level, peak and clip state of a meter. Pushing a
 * sample can only raise the state and start its holds; passing time runs the holds down and then
 * lets level and peak fall and the clip flag clear. Amplitudes go through a table that is shared
 * by all meters and maps them to display positions. Fields are read and written one by one with
 * relaxed ordering, so read-then-write steps need a single writer.
 */
#include <CoreLib/dsp/MeterBallistics.h>

#include <algorithm>
#include <array>

namespace Tandrel
{
namespace
{
// Amplitudes of the display positions p / 99.
constexpr std::array<float, 100> scaleAmplitudes {
    0.0f,      3.2e-05f,  0.0001f,   0.000178f, 0.000316f, 0.000464f, 0.000681f, 0.001f,    0.001431f, 0.002047f,
    0.002929f, 0.00419f,  0.005995f, 0.008577f, 0.012271f, 0.017557f, 0.025119f, 0.027648f, 0.030432f, 0.033497f,
    0.036869f, 0.040582f, 0.044668f, 0.049166f, 0.054117f, 0.059566f, 0.065564f, 0.072166f, 0.079433f, 0.083768f,
    0.088339f, 0.09316f,  0.098244f, 0.103606f, 0.10926f,  0.115223f, 0.121511f, 0.128142f, 0.135135f, 0.14251f,
    0.150288f, 0.158489f, 0.165062f, 0.171907f, 0.179036f, 0.186461f, 0.194194f, 0.202247f, 0.210634f, 0.21937f,
    0.228467f, 0.237942f, 0.247809f, 0.258086f, 0.268789f, 0.279936f, 0.291545f, 0.303636f, 0.316228f, 0.325462f,
    0.334965f, 0.344747f, 0.354813f, 0.365174f, 0.375837f, 0.386812f, 0.398107f, 0.409732f, 0.421697f, 0.43401f,
    0.446684f, 0.459727f, 0.473151f, 0.486968f, 0.501187f, 0.514681f, 0.528539f, 0.542769f, 0.557383f, 0.57239f,
    0.587802f, 0.603628f, 0.61988f,  0.63657f,  0.653709f, 0.67131f,  0.689385f, 0.707946f, 0.728618f, 0.749894f,
    0.771792f, 0.794328f, 0.817523f, 0.841395f, 0.865964f, 0.891251f, 0.917276f, 0.944061f, 0.971628f, 1.0f,
};

// Inverts scaleAmplitudes: entry i holds the first position whose amplitude reaches i / 999. Both
// sequences rise, so p only moves forward. Entry 1 (0.001001) passes 0.001 at position 7 and gets
// 8 / 99.
const std::array<float, 1000>& scaleTable()
{
    // A function-local static: built once, on first use, and safely when threads race to it.
    static const auto table = [] {
        std::array<float, 1000> t {};
        size_t p = 0;
        for (size_t i = 0; i < t.size(); ++i)
        {
            const float fraction = static_cast<float> (i) / 999.0f;
            while (p + 1 < scaleAmplitudes.size() && fraction > scaleAmplitudes[p])
                ++p;
            t[i] = static_cast<float> (p) / 99.0f;
        }
        return t;
    }();
    return table;
}

// Runs a hold down by dt, or, once it has run out, lets the value decay.
void holdThenDecay (std::atomic<float>& value, std::atomic<float>& holdRemaining, float rate, float dt) noexcept
{
    const float hold = MeterBallistics::get (holdRemaining);
    // Time left over when a hold ends is dropped: with 0.2 of hold and dt 0.5 the hold becomes 0
    // and the value stays, so decay starts with the next call.
    if (hold > 0.0f)
        MeterBallistics::set (holdRemaining, hold - std::min (hold, dt));
    else
        MeterBallistics::set (value, std::max (0.0f, MeterBallistics::get (value) - dt * rate));
}

void setHoldTime (std::atomic<float>& holdTime, std::atomic<float>& remaining, float t) noexcept
{
    // Written as a negation so that NaN is refused along with negative times.
    if (! (t >= 0.0f))
        return;
    MeterBallistics::set (holdTime, t);
    if (MeterBallistics::get (remaining) > t)
        MeterBallistics::set (remaining, t);
}
} // namespace

float MeterBallistics::meterPosition (float x) noexcept
{
    const auto& t = scaleTable();
    const float s = 999.0f * x;
    // The negated test also catches NaN, which must not reach the conversion to an index below.
    if (! (s > 0.0f))
        return t[0];
    if (s >= 999.0f)
        return t[999];
    // k is at most 998 here, so k + 1 stays inside the table. An amplitude of 0.5 gives s = 499.5
    // and lies between two entries of 74 / 99.
    const auto k = static_cast<size_t> (s);
    return t[k] + (s - static_cast<float> (k)) * (t[k + 1] - t[k]);
}

void MeterBallistics::pushSample (float x) noexcept
{
    const float older = get (olderInput);
    const float newer = get (newerInput);
    // The window of three inputs lets a short spike still count in the two pushes after it.
    const float candidate = meterPosition (std::max ({ x, older, newer }));
    set (olderInput, newer);
    set (newerInput, x);

    // Exactly 1.0 doesn't clip. Each input above it restarts the full clip hold.
    if (x > 1.0f)
    {
        clipped.store (true, std::memory_order_relaxed);
        set (clipHoldRemaining, get (clipHoldTime));
    }
    // An equal candidate doesn't restart the hold; a steady signal starts it again only after the
    // level has decayed below it.
    if (candidate > get (level))
    {
        set (level, candidate);
        set (levelHoldRemaining, get (levelHoldTime));
    }
    // Runs after the level was raised, so the peak is never below the level when a push ends.
    if (get (level) > get (peak))
    {
        set (peak, get (level));
        set (peakHoldRemaining, get (peakHoldTime));
    }
}

void MeterBallistics::update (float dt) noexcept
{
    if (get (level) > 0.0f || get (peak) > 0.0f)
    {
        holdThenDecay (level, levelHoldRemaining, get (levelDecayRate), dt);
        holdThenDecay (peak, peakHoldRemaining, get (peakDecayRate), dt);
    }
    // A negative hold time skips this block, so the flag stays set. Otherwise the flag clears in
    // the update after the one that brings the hold to 0, or in the next update when the hold time
    // is 0.
    if (clipped.load (std::memory_order_relaxed) && get (clipHoldTime) >= 0.0f)
    {
        const float hold = get (clipHoldRemaining);
        if (hold > 0.0f)
            set (clipHoldRemaining, hold - std::min (hold, dt));
        else
            clipped.store (false, std::memory_order_relaxed);
    }
}

void MeterBallistics::clearClip() noexcept
{
    clipped.store (false, std::memory_order_relaxed);
    set (clipHoldRemaining, 0.0f);
}

void MeterBallistics::reset() noexcept
{
    // Fields of the running state belong in this list; one left out would keep its old value
    // through a reset.
    for (auto* field : { &olderInput, &newerInput, &level, &levelHoldRemaining, &peak, &peakHoldRemaining, &clipHoldRemaining })
        set (*field, 0.0f);
    clipped.store (false, std::memory_order_relaxed);
}

void MeterBallistics::setLevelDecayRate (float rate) noexcept
{
    // Rates start at 0, which means no decay, and this test refuses 0, negative rates and NaN, so
    // a rate once set can be replaced but not switched off here.
    if (rate > 0.0f)
        set (levelDecayRate, rate);
}

void MeterBallistics::setPeakDecayRate (float rate) noexcept
{
    if (rate > 0.0f)
        set (peakDecayRate, rate);
}

void MeterBallistics::setLevelHoldTime (float time) noexcept { setHoldTime (levelHoldTime, levelHoldRemaining, time); }
void MeterBallistics::setPeakHoldTime (float time) noexcept { setHoldTime (peakHoldTime, peakHoldRemaining, time); }
void MeterBallistics::setClipHoldTime (float time) noexcept { setHoldTime (clipHoldTime, clipHoldRemaining, time); }

void MeterBallistics::copyFrom (const MeterBallistics& other) noexcept
{
    // Atomics can't be copied as a whole, so each float is named here; a new field must be added
    // or copies will miss it. The fields are loaded one after another, so copying a meter that is
    // being updated can mix two states.
    std::atomic<float> MeterBallistics::*const floats[] = {
        &MeterBallistics::olderInput,    &MeterBallistics::newerInput,      &MeterBallistics::level,
        &MeterBallistics::levelDecayRate, &MeterBallistics::levelHoldTime,  &MeterBallistics::levelHoldRemaining,
        &MeterBallistics::peak,          &MeterBallistics::peakDecayRate,   &MeterBallistics::peakHoldTime,
        &MeterBallistics::peakHoldRemaining, &MeterBallistics::clipHoldTime, &MeterBallistics::clipHoldRemaining,
    };
    for (auto member : floats)
        set (this->*member, get (other.*member));
    clipped.store (other.clipped.load (std::memory_order_relaxed), std::memory_order_relaxed);
}
} // namespace Tandrel
