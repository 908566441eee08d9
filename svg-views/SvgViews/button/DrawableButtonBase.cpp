/*
 * Picks one of up to eight drawables by enablement, mouse and toggle state and shows it as a
 * transformed child component. New images, a new style and a change of enablement all end in
 * buttonStateChanged, which calls resized only when the picked image differs from the shown one.
 * The slots and currentImage are plain pointers into copies, which owns the drawables, so they
 * have to be renewed whenever copies is cleared.
 */
#include <SvgViews/button/DrawableButtonBase.h>

namespace Tandrel
{
DrawableButtonBase::DrawableButtonBase (const juce::String& name, ImageStyle s) : juce::Button (name), style (s) {}

DrawableButtonBase::~DrawableButtonBase() = default;

void DrawableButtonBase::setImages (const juce::Drawable* normal, const juce::Drawable* over,
                                    const juce::Drawable* down, const juce::Drawable* disabled,
                                    const juce::Drawable* normalOn, const juce::Drawable* overOn,
                                    const juce::Drawable* downOn, const juce::Drawable* disabledOn)
{
    // The order has to match the Slot enum, because the index here becomes the index into images.
    // The sources must not be this button's own images: copies.clear() deletes those before the
    // copying starts.
    const juce::Drawable* sources[] = { normal, over, down, disabled, normalOn, overOn, downOn, disabledOn };
    // The shown child is detached and forgotten before its owner deletes it; otherwise
    // buttonStateChanged would compare with, and remove, a deleted drawable.
    if (currentImage != nullptr)
        removeChildComponent (currentImage);
    currentImage = nullptr;
    // Slots given the same drawable share one copy: a button whose states fall back to its normal drawing
    // keeps one copy of it, not eight. Every list of a grid keeps its made buttons, so this is most of what
    // a made button costs.
    copies.clear();
    for (size_t i = 0; i < images.size(); ++i)
    {
        images[i] = nullptr;
        if (sources[i] == nullptr)
            continue;
        for (size_t j = 0; j < i && images[i] == nullptr; ++j)
            if (sources[j] == sources[i])
                images[i] = images[j];
        if (images[i] == nullptr)
            images[i] = copies.add (sources[i]->createCopy().release());
    }
    buttonStateChanged();
}

void DrawableButtonBase::setButtonStyle (ImageStyle newStyle)
{
    if (newStyle == style)
        return;
    style = newStyle;
    buttonStateChanged();
}

juce::Drawable* DrawableButtonBase::getNormalImage() const noexcept
{
    if (getToggleState() && images[normalOnSlot] != nullptr)
        return images[normalOnSlot];
    return images[normalSlot];
}

juce::Drawable* DrawableButtonBase::getOverImage() const noexcept
{
    // Toggled, the search runs overOn, normalOn, over, normal, so a button without an overOn
    // drawing keeps its toggled look under the pointer.
    if (getToggleState())
    {
        if (images[overOnSlot] != nullptr)
            return images[overOnSlot];
        if (images[normalOnSlot] != nullptr)
            return images[normalOnSlot];
    }
    if (images[overSlot] != nullptr)
        return images[overSlot];
    return images[normalSlot];
}

juce::Drawable* DrawableButtonBase::getDownImage() const noexcept
{
    // A toggled button without a downOn image skips the plain down image and goes on with the
    // search in getOverImage.
    if (auto* d = images[getToggleState() ? downOnSlot : downSlot])
        return d;
    return getOverImage();
}

juce::Drawable* DrawableButtonBase::getCurrentImage() const noexcept
{
    if (isDown())
        return getDownImage();
    if (isOver())
        return getOverImage();
    return getNormalImage();
}

juce::Rectangle<int> DrawableButtonBase::getImageBounds() const
{
    auto r = getLocalBounds();
    if (style == stretched)
        return r;
    const int indentX = juce::jmin (edgeIndent, proportionOfWidth (0.3f));
    const int indentY = juce::jmin (edgeIndent, proportionOfHeight (0.3f));
    return r.reduced (indentX, indentY);
}

void DrawableButtonBase::buttonStateChanged()
{
    repaint();
    juce::Drawable* image = nullptr;
    float opacity = 1.0f;
    if (isEnabled())
    {
        image = getCurrentImage();
    }
    else
    {
        image = images[getToggleState() ? disabledOnSlot : disabledSlot];
        if (image == nullptr)
        {
            image = getNormalImage();
            opacity = 0.4f;
        }
    }

    if (image != currentImage)
    {
        if (currentImage != nullptr)
            removeChildComponent (currentImage);
        currentImage = image;
        if (currentImage != nullptr)
        {
            currentImage->setInterceptsMouseClicks (false, false);
            addAndMakeVisible (currentImage);
            resized();
        }
    }
    // Set on every call, not just on a swap: the normal image can also stand in for the disabled
    // one, so the same child has to go from 1.0 to 0.4 and back.
    if (currentImage != nullptr)
        currentImage->setAlpha (opacity);
}

juce::AffineTransform DrawableButtonBase::getFitTransform (const juce::Drawable* source) const
{
    const auto area = getImageBounds();
    if (source == nullptr || area.getWidth() <= 0 || area.getHeight() <= 0)
        return {};
    const juce::RectanglePlacement placement (style == stretched ? juce::RectanglePlacement::stretchToFit
                                                                 : juce::RectanglePlacement::centred);
    // centred keeps the proportions: a 50 x 20 drawing in a 100 x 100 area is scaled by 2 to 100 x
    // 40, with 30 left above and below.
    return placement.getTransformToFit (source->getDrawableBounds(), area.toFloat());
}

void DrawableButtonBase::resized()
{
    if (currentImage == nullptr)
        return;
    if (style == raw)
    {
        currentImage->setTransform ({});
        return;
    }
    const auto area = getImageBounds();
    if (area.getWidth() > 0 && area.getHeight() > 0)
        currentImage->setTransform (getFitTransform (currentImage));
}

void DrawableButtonBase::enablementChanged()
{
    // A button at rest stays in the normal state when it is disabled, and JUCE reports no state
    // change for that, so the image is picked again explicitly.
    juce::Button::enablementChanged();
    buttonStateChanged();
}
} // namespace Tandrel
