#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace Tandrel
{
/** A button that shows one of eight drawables by its state: a cut-down juce::DrawableButton.

    The drawables are, in order, normal, over, down, disabled and their toggled-on twins; each may be null.
    The current one is the button's single image child (in front of ordinary children, behind always-on-top
    ones), fitted into the image bounds as the style says. A disabled button without a disabled image shows
    the normal one at opacity 0.4. paintButton draws nothing: the children draw.

    Threading: message thread only.
    @see SVGButton */
class DrawableButtonBase : public juce::Button
{
public:
    enum ImageStyle : juce::int32
    {
        fitted = 0,
        raw = 1,
        stretched = 2
    };

    enum Slot
    {
        normalSlot = 0,
        overSlot,
        downSlot,
        disabledSlot,
        normalOnSlot,
        overOnSlot,
        downOnSlot,
        disabledOnSlot,
        slotCount
    };

    DrawableButtonBase (const juce::String& name, ImageStyle style);
    ~DrawableButtonBase() override;

    /** Keeps a copy of each (null stays null; slots given the same drawable share one copy), clears the
        current image, then re-picks it. */
    void setImages (const juce::Drawable* normal, const juce::Drawable* over = nullptr,
                    const juce::Drawable* down = nullptr, const juce::Drawable* disabled = nullptr,
                    const juce::Drawable* normalOn = nullptr, const juce::Drawable* overOn = nullptr,
                    const juce::Drawable* downOn = nullptr, const juce::Drawable* disabledOn = nullptr);
    void setButtonStyle (ImageStyle style);
    ImageStyle getStyle() const noexcept { return style; }

    juce::Drawable* getCurrentImage() const noexcept;
    juce::Drawable* getNormalImage() const noexcept;
    juce::Drawable* getOverImage() const noexcept;
    juce::Drawable* getDownImage() const noexcept;
    /** The image child shown now, or null. */
    juce::Drawable* getShownImage() const noexcept { return currentImage; }
    juce::Drawable* getImage (Slot slot) const noexcept { return images[static_cast<size_t> (slot)]; }

    /** The local bounds (stretched), else reduced by the edge indent, at most 30 % per side. */
    virtual juce::Rectangle<int> getImageBounds() const;

    void paintButton (juce::Graphics&, bool, bool) override {}
    void buttonStateChanged() override;
    void resized() override;
    void enablementChanged() override;
    void colourChanged() override { repaint(); }

protected:
    /** The transform that places source into the image bounds by the style; identity when the bounds are
        empty or there is no source. */
    juce::AffineTransform getFitTransform (const juce::Drawable* source) const;

private:
    ImageStyle style;
    juce::OwnedArray<juce::Drawable> copies;
    std::array<juce::Drawable*, slotCount> images {};
    juce::Drawable* currentImage = nullptr;
    int edgeIndent = 0;

    JUCE_DECLARE_NON_COPYABLE (DrawableButtonBase)
};
} // namespace Tandrel
