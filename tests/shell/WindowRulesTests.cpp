/*
 * Checks the window's size limits and the placement of its root view against tables of work areas
 * and window sizes. The first test feeds an area to a fresh rules object, reads back what it wrote
 * to a JUCE constrainer, then repeats the call. The second compares the scale and offset of the
 * returned transform.
 */
#include <window/WindowRules.h>

#include <gtest/gtest.h>

TEST (WindowRules, TheRatioFollowsTheWorkAreaAndAnUnchangedAreaChangesNothing)
{
    struct Case
    {
        juce::Rectangle<int> area;
        double ratio;
    };
    // The expected ratio is the area's own, capped at 1024/760: 1280/1024 gives 1.25. The portrait
    // 1080x1920 gets the design ratio, not 0.5625.
    const Case cases[] = {
        { { 0, 0, 1920, 1040 }, 1.3473685 },
        { { 0, 0, 1920, 1080 }, 1.3473685 },
        { { 0, 0, 1280, 1024 }, 1.25 },
        { { 0, 0, 1000, 1000 }, 1.0 },
        { { 0, 0, 1080, 1920 }, 1.3473685 },
        { { 1920, 0, 1280, 1024 }, 1.25 },
    };
    for (const auto& c : cases)
    {
        // Both are new for each case because the rules remember the last area.
        juce::ComponentBoundsConstrainer constrainer;
        WindowRules::SizeRules rules;
        ASSERT_TRUE (rules.update (constrainer, c.area));
        EXPECT_NEAR (constrainer.getFixedAspectRatio(), c.ratio, 1e-7) << c.area.toString();
        EXPECT_EQ (constrainer.getMinimumWidth(), 512);
        EXPECT_EQ (constrainer.getMinimumHeight(), 380);
        EXPECT_EQ (constrainer.getMaximumWidth(), c.area.getWidth());
        EXPECT_EQ (constrainer.getMaximumHeight(), c.area.getHeight());
        // A value above the window's height keeps its top edge from leaving the area.
        EXPECT_EQ (constrainer.getMinimumWhenOffTheTop(), 0xffff);

        // The same area again leaves what was changed since alone.
        constrainer.setFixedAspectRatio (0.0);
        EXPECT_FALSE (rules.update (constrainer, c.area));
        // No case expects 0.0, so a rewrite by the second call would show here.
        EXPECT_EQ (constrainer.getFixedAspectRatio(), 0.0);
    }
    EXPECT_FLOAT_EQ (static_cast<float> (WindowRules::designRatio()), 1024.0f / 760.0f);
}

TEST (WindowRules, TheRootStretchesInASmallerWindowAndIsScaledUniformlyWithBandsOtherwise)
{
    const juce::Rectangle<int> wide (0, 0, 1920, 1080), tall (0, 0, 1080, 1920);
    struct Case
    {
        int width, height;
        juce::Rectangle<int> area;
        bool full;
        float sx, sy, left, top;
    };
    // With bands, the smaller scale wins and the rest is halved: 1080/760 makes the root 1455.16
    // wide, leaving (1920 - 1455.16) / 2 = 232.42 at the left.
    const Case cases[] = {
        { 1024, 760, wide, false, 1.0f, 1.0f, 0.0f, 0.0f },
        { 1200, 760, wide, false, 1200.0f / 1024, 1.0f, 0.0f, 0.0f },               // stretched
        { 1920, 1080, wide, false, 1080.0f / 760, 1080.0f / 760, 232.4211f, 0.0f }, // as high as the area
        { 1200, 760, wide, true, 1.0f, 1.0f, 88.0f, 0.0f },                         // full: uniform, bands
        { 1000, 1000, tall, false, 1000.0f / 1024, 1000.0f / 760, 0.0f, 0.0f },     // narrower than a tall area
        { 1080, 1920, tall, false, 1080.0f / 1024, 1080.0f / 1024, 0.0f, 559.21875f },
    };
    for (const auto& c : cases)
    {
        const auto placement = WindowRules::placeRoot (c.width, c.height, c.area, c.full);
        // The root keeps its design size; only the transform carries the window's size.
        EXPECT_EQ (placement.bounds, juce::Rectangle<int> (0, 0, 1024, 760));
        const auto& t = placement.transform;
        EXPECT_NEAR (t.mat00, c.sx, 1e-4) << c.width << "x" << c.height;
        EXPECT_NEAR (t.mat11, c.sy, 1e-4) << c.width << "x" << c.height;
        EXPECT_NEAR (t.mat02, c.left, 1e-3) << c.width << "x" << c.height;
        EXPECT_NEAR (t.mat12, c.top, 1e-3) << c.width << "x" << c.height;
    }
}
