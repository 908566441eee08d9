#pragma once

#include <SvgViews/lookandfeel/SVGLookAndFeel.h>

/** The application's look-and-feel: the view framework's, with a slim scroll-bar thumb. The thumb is inset by
    a quarter of the bar's thickness, fully rounded, in the bar's thumb colour (its alpha doubled while the
    mouse is over or down) and outlined in a contrasting colour.

    Threading: message thread, as every look-and-feel. */
class FlexBoxLF : public Tandrel::SVGLookAndFeel
{
public:
    void drawScrollbar (juce::Graphics& g, juce::ScrollBar& scrollbar, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver,
                        bool isMouseDown) override;
};
