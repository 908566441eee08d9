/*
 * Computes the limits for resizing the window and the transform that fits the fixed-size design
 * into its holder. The limits follow from the monitor's work area and are written to a
 * constrainer, while the placement depends on its arguments alone.
 */
#include <window/WindowRules.h>

#include <algorithm>

namespace WindowRules
{
double designRatio()
{
    return static_cast<double> (static_cast<float> (designWidth) / static_cast<float> (designHeight));
}

double aspectRatioFor (juce::Rectangle<int> workArea)
{
    if (workArea.getHeight() > workArea.getWidth() || workArea.getHeight() <= 0)
        return designRatio();
    // An area of 1280 x 1024 gives 1.25, below the design's 1.347, and is used; 1920 x 1040 gives
    // 1.846, so the design's ratio stays.
    return std::min (designRatio(), static_cast<double> (workArea.getWidth()) / static_cast<double> (workArea.getHeight()));
}

bool SizeRules::update (juce::ComponentBoundsConstrainer& constrainer, juce::Rectangle<int> workArea)
{
    // The remembered area starts empty, so an empty area on the first call leaves the constrainer
    // untouched.
    if (workArea == lastMonitorArea)
        return false;
    lastMonitorArea = workArea;
    constrainer.setMinimumSize (minimumWidth, minimumHeight);
    constrainer.setMaximumSize (workArea.getWidth(), workArea.getHeight());
    constrainer.setMinimumOnscreenAmounts (0xffff, 0xffff, 0xffff, 0xffff);
    constrainer.setFixedAspectRatio (aspectRatioFor (workArea));
    return true;
}

RootPlacement placeRoot (int holderWidth, int holderHeight, juce::Rectangle<int> workArea, bool full)
{
    const double sx = holderWidth / static_cast<double> (designWidth);
    const double sy = holderHeight / static_cast<double> (designHeight);
    const bool smallerThanArea = workArea.getWidth() > workArea.getHeight() ? holderHeight < workArea.getHeight()
                                                                            : holderWidth < workArea.getWidth();
    const juce::Rectangle<int> design (0, 0, designWidth, designHeight);
    if (smallerThanArea && ! full)
        return { design, juce::AffineTransform::scale (static_cast<float> (sx), static_cast<float> (sy)) };

    // For a full holder of 1920 x 1080 the factors are 1.875 and about 1.421; the smaller one
    // makes the root about 1455 wide, with a left offset of about 232.
    const auto scale = static_cast<float> (std::min (sx, sy));
    const float left = (static_cast<float> (holderWidth) - designWidth * scale) / 2.0f;
    const float top = (static_cast<float> (holderHeight) - designHeight * scale) / 2.0f;
    return { design, juce::AffineTransform::scale (scale).translated (left, top) };
}
} // namespace WindowRules
