/*
 * Checks how a drawable cache stores entries under 64-bit keys, finds them again and lets them go.
 * A drawable that somebody outside the cache still holds stays; one that only the cache holds
 * leaves through an expiry pass or a purge. The expiry cases hand the clock value to the pass
 * themselves, so they need no waiting, while the timer case runs the real message loop. The last
 * case lets several threads find, add and purge at once.
 */
#include <MessagePump.h>

#include <SvgViews/core/DrawableCache.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using Tandrel::DrawableCache;
using Tandrel::ReferenceCountedDrawablePointer;

namespace
{
ReferenceCountedDrawablePointer::Ptr makeDrawable()
{
    return new ReferenceCountedDrawablePointer (std::make_unique<juce::DrawableRectangle>());
}

juce::uint64 keyOf (const char* text)
{
    return juce::String (text).hashCode64();
}

TEST (DrawableCache, FindAndAdd)
{
    DrawableCache cache;
    EXPECT_EQ (cache.find (keyOf ("normal")), nullptr);

    // A null drawable is ignored: it makes no entry and does not start the timer.
    cache.add (nullptr, keyOf ("normal"));
    EXPECT_EQ (cache.getNumEntries(), 0);
    EXPECT_FALSE (cache.isTimerRunning());

    auto older = makeDrawable();
    auto newer = makeDrawable();
    cache.add (older, keyOf ("normal"));
    EXPECT_TRUE (cache.isTimerRunning());
    // A second add under the same key keeps both entries, so the count is 2, and a find returns
    // the later one.
    cache.add (newer, keyOf ("normal"));
    EXPECT_EQ (cache.getNumEntries(), 2);
    EXPECT_EQ (cache.find (keyOf ("normal")), newer);
    EXPECT_EQ (cache.find (keyOf ("over")), nullptr);
}

TEST (DrawableCache, ExpiryKeepsHeldEntriesAndWaitsTheTimeoutForReleasedOnes)
{
    // 0xfffffe00 + 5000 wraps to 4488, so the age comes out as 5000 only by unsigned subtraction.
    for (const juce::uint32 seen : { 100000u, 0xfffffe00u }) // also where the counter wraps
    {
        DrawableCache cache;
        auto held = makeDrawable();
        auto released = makeDrawable();
        cache.add (held, 1);
        cache.add (released, 2);

        // A pass that sees both held marks them used at that moment.
        cache.runExpiryPass (seen);
        released = nullptr;

        cache.runExpiryPass (seen + 5000); // exactly the timeout: kept
        EXPECT_EQ (cache.getNumEntries(), 2);
        cache.runExpiryPass (seen - 1000); // the counter went back by up to a second: kept
        EXPECT_EQ (cache.getNumEntries(), 2);
        cache.runExpiryPass (seen + 5001);
        EXPECT_EQ (cache.getNumEntries(), 1);
        EXPECT_EQ (cache.find (2), nullptr);

        // However old, a held entry stays; the pass renews it.
        cache.runExpiryPass (seen + 1000000);
        EXPECT_EQ (cache.find (1), held);
        held = nullptr;
        // The pass before renewed the entry at seen + 1000000. A clock 1001 behind that is past
        // the tolerated second, so the entry counts as expired, and the timer stops with the last
        // one.
        cache.runExpiryPass (seen + 1000000 - 1001); // went back too far
        EXPECT_EQ (cache.getNumEntries(), 0);
        EXPECT_FALSE (cache.isTimerRunning());
    }
}

TEST (DrawableCache, PurgeUnusedAndTheTimer)
{
    DrawableCache cache;
    auto held = makeDrawable();
    cache.add (held, 1);
    cache.add (makeDrawable(), 2);
    cache.add (makeDrawable(), 3);
    cache.purgeUnused();
    EXPECT_EQ (cache.getNumEntries(), 1);
    EXPECT_EQ (cache.find (1), held);

    // The real timer: with no timeout, the first pass removes the released entry and stops.
    cache.setTimeout (0);
    held = nullptr;
    // The timer fires from the message loop, so the test has to run the loop for a pass to happen.
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return cache.getNumEntries() == 0 && ! cache.isTimerRunning(); }));

    // Adding to the emptied cache starts the stopped timer again.
    cache.add (makeDrawable(), 4);
    EXPECT_TRUE (cache.isTimerRunning());
}

TEST (DrawableCache, CallersOnOtherThreadsShareTheEntries)
{
    DrawableCache cache;
    std::atomic<int> found { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&cache, &found, t] {
            for (int i = 0; i < 500; ++i)
            {
                const auto key = static_cast<juce::uint64> (i % 20);
                // While d is in scope it holds a reference, so a purge on another thread leaves
                // this entry alone. Two threads may both miss a key and both add it, which the
                // cache allows.
                if (auto d = cache.find (key))
                    ++found;
                else
                    cache.add (makeDrawable(), key);
                if (i % 50 == t)
                    cache.purgeUnused();
            }
        });
    for (auto& thread : threads)
        thread.join();
    // The threads have ended and nobody holds a drawable any more, so one purge must empty the
    // cache.
    cache.purgeUnused();
    EXPECT_EQ (cache.getNumEntries(), 0);
    EXPECT_GT (found.load(), 0);
}
} // namespace
