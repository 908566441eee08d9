/*
 * Builds the drawables a button shows in its eight states from the layers of one genre, and
 * recolours them later. findLayers gathers an XML element per slot and fills gaps from related
 * states, resolveDrawables turns those elements into drawables through the manager's cache, and
 * applyImages hands the result to the button, so they have to run in that order. Slots can point
 * to the same drawable, and the recolouring methods change the drawables in place before applying
 * them again. The label follows the same slots, through slotFor and the properties parsed from
 * each layer's id.
 */
#include <SvgViews/button/SVGButton.h>
#include <SvgViews/core/SVGManager.h>
#include <SvgViews/text/SVGLabel.h>

namespace Tandrel
{
namespace
{
using B = DrawableButtonBase;

// The slots whose drawables recolouring changes: the disabled ones only through a shared drawable.
constexpr B::Slot recolouredSlots[] = { B::normalSlot, B::normalOnSlot, B::overSlot,
                                        B::overOnSlot, B::downSlot,     B::downOnSlot };
} // namespace

// genre must not be null, since the body reads its id at once.
SVGButton::Layers::Layers (const SVGManager& m, std::shared_ptr<juce::XmlElement> g) : manager (m), genre (std::move (g))
{
    const auto rootId = genre->getStringAttribute ("id");
    // An id such as "round::2" gives "round"; one without "::" is used whole.
    genreName = SVGManager::decodeIllustratorName (rootId.upToFirstOccurrenceOf ("::", false, false));
}

// Position i must match the numeric value of the Slot, because findLayers uses one index for both
// the name and the slot.
const char* const* SVGButton::Layers::stateNames()
{
    static const char* const names[] = { "normal", "over", "down", "disabled", "normalOn", "overOn", "downOn", "disabledOn" };
    return names;
}

void SVGButton::Layers::findLayers()
{
    for (size_t i = 0; i < slots.size(); ++i)
    {
        auto& slot = slots[i];
        slot.layerId = {};
        if (! SVGManager::loadLayer (slot.element, *genre, stateNames()[i], &slot.layerId))
            slot.layerId = {};
        slot.properties = juce::ValueTree ("svgProperties");
    }

    // Gives a missing state its own copy of another state's element. The layerId is copied too, so
    // both slots form the same cache key and share one drawable.
    auto fill = [this] (B::Slot target, B::Slot source)
    {
        auto& to = slots[static_cast<size_t> (target)];
        const auto& from = slots[static_cast<size_t> (source)];
        if (to.element != nullptr || from.element == nullptr)
            return;
        to.element = std::make_shared<juce::XmlElement> (*from.element);
        to.layerId = from.layerId;
        to.properties = juce::ValueTree ("svgProperties");
    };
    // The order matters, as a source may itself have just been filled: with only "normal" present,
    // over copies normal and down then copies over. The disabled slot is not filled here; resolve
    // gives it the normal drawable instead.
    fill (B::overSlot, B::normalSlot);
    fill (B::downSlot, B::overSlot);
    fill (B::normalOnSlot, B::normalSlot);
    fill (B::overOnSlot, B::normalOnSlot);
    fill (B::downOnSlot, B::normalOnSlot);
    fill (B::disabledOnSlot, slots[B::disabledSlot].element != nullptr ? B::disabledSlot : B::normalOnSlot);

    // Only a real state group finds an element of its own name; a filled slot keeps empty properties.
    for (size_t i = 0; i < slots.size(); ++i)
    {
        auto& slot = slots[i];
        juce::String rawId;
        if (slot.element != nullptr
            && SVGManager::findLayerElement (std::as_const (*slot.element), stateNames()[i], true, &rawId) != nullptr)
            SVGManager::parseId (rawId, slot.properties, nullptr);
    }
}

void SVGButton::Layers::resolve (Slot& slot, const ReferenceCountedDrawablePointer::Ptr& fallback)
{
    if (slot.element == nullptr)
    {
        slot.drawable = fallback;
        return;
    }
    // colourKey is part of the key, so the same layer under another colour key gets a drawable of
    // its own.
    const auto key = (genreName + ":" + slot.layerId + ":" + colourKey).hashCode64();
    auto& cache = manager.getDrawableCache();
    auto drawable = cache.find (static_cast<juce::uint64> (key));
    if (drawable == nullptr)
        if (auto built = manager.createDrawable (*slot.element))
        {
            drawable = new ReferenceCountedDrawablePointer (std::move (built));
            cache.add (drawable, static_cast<juce::uint64> (key));
        }
    if (drawable == nullptr)
    {
        slot.drawable = fallback;
        return;
    }
    // A cached drawable is shared, so a transform left on it by earlier use is cleared.
    drawable->get()->setTransform ({});
    slot.drawable = drawable;
}

void SVGButton::Layers::resolveDrawables()
{
    auto& normal = slots[B::normalSlot];
    // Normal is resolved first because it is the fallback for the other slots. The blank rectangle
    // ensures that no slot ends up without a drawable.
    resolve (normal, nullptr);
    if (normal.drawable == nullptr)
        normal.drawable = new ReferenceCountedDrawablePointer (std::make_unique<juce::DrawableRectangle>());
    for (size_t i = 1; i < slots.size(); ++i)
        resolve (slots[i], normal.drawable);
}

void SVGButton::Layers::applyImages (DrawableButtonBase& button) const
{
    auto get = [this] (B::Slot s) -> const juce::Drawable*
    {
        const auto& d = slots[static_cast<size_t> (s)].drawable;
        return d != nullptr ? d->get() : nullptr;
    };
    if (get (B::normalSlot) != nullptr)
    {
        button.setImages (get (B::normalSlot), get (B::overSlot), get (B::downSlot), get (B::disabledSlot),
                          get (B::normalOnSlot), get (B::overOnSlot), get (B::downOnSlot), get (B::disabledOnSlot));
        return;
    }
    const juce::DrawableRectangle empty;
    button.setImages (&empty);
}

// Down wins over hover. The enabled state is not looked at here, so applyStateToLabel picks the
// disabled slots itself.
const SVGButton::Layers::Slot& SVGButton::Layers::slotFor (const juce::Button& button) const
{
    const bool on = button.getToggleState();
    if (button.isDown())
        return slots[on ? B::downOnSlot : B::downSlot];
    if (button.isOver())
        return slots[on ? B::overOnSlot : B::overSlot];
    return slots[on ? B::normalOnSlot : B::normalSlot];
}

void SVGButton::applyStateToLabel (juce::Component* labelComponent, const Layers& source, const juce::Button& stateSource)
{
    auto* control = dynamic_cast<SVGLabel*> (labelComponent);
    if (control == nullptr)
        return;
    const Layers::Slot* slot = &source.slotFor (stateSource);
    float opacity = 1.0f;
    if (! stateSource.isEnabled())
    {
        slot = &source.slots[stateSource.getToggleState() ? B::disabledOnSlot : B::disabledSlot];
        // A disabled layer with properties of its own decides the label's look; without them the
        // label is only dimmed to 0.4.
        opacity = slot->properties.getNumProperties() > 0 ? 1.0f : 0.4f;
    }
    control->setAlpha (opacity);
    control->applyProperties (slot->properties, nullptr);
    // The button is the accessible element, not its caption.
    control->setAccessible (false);
}

void SVGButton::applyButtonColour()
{
    if (layers == nullptr)
        return;
    const auto colour = manager.parseColour (propertyTree[ButtonIds::buttonColour].toString());
    for (auto s : recolouredSlots)
        if (auto& d = layers->slots[static_cast<size_t> (s)].drawable)
            SVGManager::recolourDrawable (colour, d->get());
    layers->applyImages (*this);
    repaint();
}

void SVGButton::applyButtonStateColours()
{
    if (layers == nullptr)
        return;
    const auto colours = propertyTree[ButtonIds::buttonStateColours];
    const B::Slot targets[] = { B::normalSlot, B::overSlot, B::downSlot };
    for (int i = 0; i < 3; ++i)
    {
        const auto text = getArrayElement (colours, i).toString();
        // Entries 0, 1 and 2 belong to normal, over and down; an empty one leaves its drawable as
        // it is.
        if (text.isEmpty())
            continue;
        if (auto& d = layers->slots[static_cast<size_t> (targets[i])].drawable)
            SVGManager::recolourDrawable (juce::Colour::fromString (text), d->get());
    }
    layers->applyImages (*this);
    repaint();
}

void SVGButton::applyReplaceColour()
{
    if (layers == nullptr)
        return;
    const auto colours = propertyTree[ButtonIds::replaceColour];
    // Element 0 is the colour to look for, element 1 its replacement.
    const auto from = juce::Colour::fromString (getArrayElement (colours, 0).toString());
    const auto to = juce::Colour::fromString (getArrayElement (colours, 1).toString());
    for (auto s : recolouredSlots)
        if (auto& d = layers->slots[static_cast<size_t> (s)].drawable)
            SVGManager::replaceDrawableColour (from, to, d->get());
    layers->applyImages (*this);
    repaint();
}
} // namespace Tandrel
