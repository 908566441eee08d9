/*
 * Keeps built drawables in a list, each with its key and the time it was last seen in use, and
 * lets go of the idle ones. Adding an entry starts a timer, whose pass renews the entries somebody
 * still holds and drops those idle for too long. Use is read from the drawable's reference count
 * alone, so a caller gives a drawable back just by dropping its pointer.
 */
#include <SvgViews/core/DrawableCache.h>

namespace Tandrel
{
class DrawableCache::Pimpl : public juce::Timer
{
public:
    struct Entry
    {
        ReferenceCountedDrawablePointer::Ptr drawable;
        juce::uint64 key = 0;
        juce::uint32 lastUsed = 0;
    };

    // Only the cache's own reference is left.
    static bool onlyTheCacheHolds (const Entry& e) { return e.drawable->getReferenceCount() <= 1; }

    ~Pimpl() override { stopTimer(); }

    void timerCallback() override { runExpiryPass (juce::Time::getApproximateMillisecondCounter()); }

    void runExpiryPass (juce::uint32 now)
    {
        {
            const juce::ScopedLock sl (lock);
            // Runs backwards so that removing an entry shifts only those already visited.
            for (int i = entries.size(); --i >= 0;)
            {
                auto* e = entries.getUnchecked (i);
                if (! onlyTheCacheHolds (*e))
                {
                    e->lastUsed = now;
                    continue;
                }
                // Unsigned window [lastUsed - 1000, lastUsed + timeout]: a counter that went back a little
                // (it is approximate) keeps the entry, like one that has not yet reached the timeout.
                const juce::uint32 sinceWindowStart = now - (e->lastUsed - 1000u);
                // With lastUsed 10000 and a timeout of 5000 the window starts at 9000: at 15000
                // the difference is 6000 and the entry stays, at 15001 it goes. A counter gone
                // back to 9500 gives 500 and keeps it.
                if (sinceWindowStart > static_cast<juce::uint32> (timeout) + 1000u)
                    entries.remove (i);
            }
        }
        const juce::ScopedLock sl (lock);
        if (entries.isEmpty())
            stopTimer();
    }

    int timeout = DrawableCache::defaultTimeoutMs;
    juce::OwnedArray<Entry> entries; // oldest first
    juce::CriticalSection lock;      // guards entries
};

DrawableCache::DrawableCache() : pimpl (std::make_unique<Pimpl>()) {}

DrawableCache::~DrawableCache() = default;

// The returned pointer is made while the lock is held, so the count has risen before a purge or
// pass can judge the entry idle. A lookup does not renew lastUsed; a pass does that, if the
// drawable is still held then.
ReferenceCountedDrawablePointer::Ptr DrawableCache::find (juce::uint64 key) const
{
    const juce::ScopedLock sl (pimpl->lock);
    for (int i = pimpl->entries.size(); --i >= 0;)
        if (pimpl->entries.getUnchecked (i)->key == key)
            return pimpl->entries.getUnchecked (i)->drawable;
    return nullptr;
}

void DrawableCache::add (ReferenceCountedDrawablePointer::Ptr drawable, juce::uint64 key)
{
    if (drawable == nullptr)
        return;
    if (! pimpl->isTimerRunning())
        pimpl->startTimer (timerIntervalMs);
    const juce::ScopedLock sl (pimpl->lock);
    pimpl->entries.add (new Pimpl::Entry { std::move (drawable), key, juce::Time::getApproximateMillisecondCounter() });
}

void DrawableCache::purgeUnused()
{
    // The timer is left running even when this empties the list; its next pass stops it.
    const juce::ScopedLock sl (pimpl->lock);
    for (int i = pimpl->entries.size(); --i >= 0;)
        if (Pimpl::onlyTheCacheHolds (*pimpl->entries.getUnchecked (i)))
            pimpl->entries.remove (i);
}

void DrawableCache::setTimeout (int milliseconds)
{
    const juce::ScopedLock sl (pimpl->lock);
    pimpl->timeout = milliseconds;
}

void DrawableCache::runExpiryPass (juce::uint32 now)
{
    pimpl->runExpiryPass (now);
}

int DrawableCache::getNumEntries() const
{
    const juce::ScopedLock sl (pimpl->lock);
    return pimpl->entries.size();
}

bool DrawableCache::isTimerRunning() const
{
    return pimpl->isTimerRunning();
}
} // namespace Tandrel
