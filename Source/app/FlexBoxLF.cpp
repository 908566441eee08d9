/*
 * Draws a scroll bar as its thumb alone: the rectangle is worked out for the bar's orientation
 * first, then one colour serves the fill and, contrasted, the outline.
 */
#include <app/FlexBoxLF.h>

void FlexBoxLF::drawScrollbar (juce::Graphics& g, juce::ScrollBar& scrollbar, int x, int y, int width, int height,
                               bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver,
                               bool isMouseDown)
{
    if (thumbSize <= 0)
        return;

    // A vertical bar 12 wide gives an inset of 3: a thumb of 40 is drawn 6 wide and 34 long, with
    // a corner radius of 3.
    const float inset = static_cast<float> (isScrollbarVertical ? width : height) / 4.0f;
    juce::Rectangle<float> thumb;
    if (isScrollbarVertical)
        thumb = { static_cast<float> (x) + inset, static_cast<float> (thumbStartPosition) + inset,
                  static_cast<float> (width) - 2.0f * inset, static_cast<float> (thumbSize) - 2.0f * inset };
    else
        thumb = { static_cast<float> (thumbStartPosition) + inset, static_cast<float> (y) + inset,
                  static_cast<float> (thumbSize) - 2.0f * inset, static_cast<float> (height) - 2.0f * inset };
    const float corner = (isScrollbarVertical ? thumb.getWidth() : thumb.getHeight()) / 2.0f;

    const bool active = isMouseOver || isMouseDown;
    auto colour = scrollbar.findColour (juce::ScrollBar::thumbColourId, true);
    // Alpha stops at fully opaque, so on an opaque thumb only the outline's stronger contrast
    // shows the state.
    if (active)
        colour = colour.withMultipliedAlpha (2.0f);

    g.setColour (colour);
    g.fillRoundedRectangle (thumb, corner);
    g.setColour (colour.contrasting (active ? 0.7f : 0.5f));
    g.drawRoundedRectangle (thumb, corner, 1.0f);
}
