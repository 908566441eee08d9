#pragma once

#include <SvgViews/core/DrawableCache.h>

#include <memory>

namespace Tandrel
{
/** A drawable that controls draw (never show as a child) and share through the drawable cache until one of
    them changes it: the first change gives that control a copy of its own. A list that keeps thousands of
    made cells then keeps one drawing of each such layer, not one per cell.

    The shared drawable may be drawn and measured (draw, getDrawableBounds, getOutlineAsPath); anything
    that changes it goes through getForChange.

    Threading: message thread only, like the controls that hold it.
    @see SVGManager::getSharedLayerDrawable, DrawableCache */
class SharedDrawable
{
public:
    SharedDrawable() = default;
    explicit SharedDrawable (ReferenceCountedDrawablePointer::Ptr drawable) : shared (std::move (drawable)) {}

    /** The copy of this holder when it has one, else the shared drawable; null when empty. */
    juce::Drawable* get() const noexcept { return own != nullptr ? own.get() : (shared != nullptr ? shared->get() : nullptr); }
    juce::Drawable* operator->() const noexcept { return get(); }
    bool operator== (std::nullptr_t) const noexcept { return get() == nullptr; }
    bool operator!= (std::nullptr_t) const noexcept { return get() != nullptr; }

    /** The drawable to change: on the first call a copy of the shared one, which this holder keeps from
        then on; null when empty. */
    juce::Drawable* getForChange();

    /** True while this holder draws the shared drawable (it has made no copy). */
    bool isShared() const noexcept { return own == nullptr && shared != nullptr; }

private:
    ReferenceCountedDrawablePointer::Ptr shared;
    std::unique_ptr<juce::Drawable> own;
};
} // namespace Tandrel
