/*
 * Gives a holder its own copy on first change and then drops the shared drawable.
 */
#include <SvgViews/core/SharedDrawable.h>

namespace Tandrel
{
juce::Drawable* SharedDrawable::getForChange()
{
    if (own == nullptr && shared != nullptr && shared->get() != nullptr)
    {
        own = shared->get()->createCopy();
        shared = nullptr;
    }
    return own.get();
}
} // namespace Tandrel
