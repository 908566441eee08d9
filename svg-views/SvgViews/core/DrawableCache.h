#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace Tandrel
{
/** One drawable shared by counted reference between the drawable cache and the controls that show it. */
class ReferenceCountedDrawablePointer : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ReferenceCountedDrawablePointer>;

    explicit ReferenceCountedDrawablePointer (std::unique_ptr<juce::Drawable> d) : drawable (std::move (d)) {}

    juce::Drawable* get() const noexcept { return drawable.get(); }

private:
    std::unique_ptr<juce::Drawable> drawable;

    JUCE_DECLARE_NON_COPYABLE (ReferenceCountedDrawablePointer)
};

/** Drawables shared by key, so that controls showing the same layer build it once.

    Callers compute the key as juce::String::hashCode64 of a key text, look it up with find and, on a miss,
    build the drawable and add it. An entry stays while a caller still holds its drawable; once only the
    cache holds it, it is removed by the first expiry pass (a timer, every 2000 ms while the cache is not
    empty) that runs more than the timeout (5000 ms) after its add or after a pass last saw it held.

    Threading: find, add, purgeUnused and the expiry pass hold the cache's lock, so they may be called
    from any thread; the timer runs on the message thread. Destroying the cache releases every entry.
    @see SVGManager::getDrawableCache */
class DrawableCache
{
public:
    DrawableCache();
    ~DrawableCache();

    /** The newest entry's drawable with this key, or null. */
    ReferenceCountedDrawablePointer::Ptr find (juce::uint64 key) const;

    /** Appends an entry (an earlier one with the same key stays, find returns the newest). A null drawable
        is ignored. Starts the expiry timer when it is not running. */
    void add (ReferenceCountedDrawablePointer::Ptr drawable, juce::uint64 key);

    /** Removes every entry whose drawable only the cache holds, at once. */
    void purgeUnused();

    /** Milliseconds an entry that no caller holds may stay; 5000 until set. */
    void setTimeout (int milliseconds);

    /** The expiry pass as if the approximate millisecond counter read now. An entry held by a caller is
        marked used at now; an unheld one stays while now lies in [last used - 1000, last used + timeout]
        (unsigned, so a counter that went back by up to 1000 ms expires nothing) and is removed otherwise.
        The timer stops when no entry is left. The timer calls it with the real counter. */
    void runExpiryPass (juce::uint32 now);

    int getNumEntries() const;
    bool isTimerRunning() const;

    static constexpr int timerIntervalMs = 2000;
    static constexpr int defaultTimeoutMs = 5000;

    class Pimpl;

private:
    std::unique_ptr<Pimpl> pimpl;

    JUCE_DECLARE_NON_COPYABLE (DrawableCache)
};
} // namespace Tandrel
