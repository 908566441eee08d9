#pragma once

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

namespace kwtest
{
/** Every channel (alpha, red, green, blue) differs by at most tolerance. */
::testing::AssertionResult coloursNear (juce::Colour actual, juce::Colour expected, int tolerance = 8);

/** The pixel at (x, y) is near the expected colour; a point outside the image fails. */
::testing::AssertionResult pixelNear (const juce::Image& image, int x, int y, juce::Colour expected,
                                      int tolerance = 8);

/** How many pixels of the area are near the colour. */
int countPixelsNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 8);

/** How many pixels of the area are brighter than the brightness (0 to 1): text drawn light on a dark view. */
int countPixelsBrighterThan (const juce::Image& image, juce::Rectangle<int> area, float brightness = 0.5f);
} // namespace kwtest
