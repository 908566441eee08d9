#include <PixelProbe.h>

#include <SvgViews/lookandfeel/SVGLookAndFeel.h>

#include <EmbeddedResources.h>

#include <gtest/gtest.h>

using Tandrel::SVGLookAndFeel;

namespace
{
std::pair<const char*, size_t> resource (const char* name)
{
    int size = 0;
    const char* data = EmbeddedResources::findByName (name, size);
    return { data, static_cast<size_t> (size) };
}

void addFace (SVGLookAndFeel& lookAndFeel, const char* resourceName, const juce::String& family, int flags)
{
    const auto [data, size] = resource (resourceName);
    ASSERT_NE (data, nullptr) << resourceName;
    lookAndFeel.addTypeface (data, size, family, flags);
}

TEST (LookAndFeelTest, FindsARegisteredFaceOnlyUnderItsExactKey)
{
    SVGLookAndFeel lookAndFeel;
    addFace (lookAndFeel, "ProximaNovaRegular_otf", "ProximaNova-Regular", 0);
    const auto registered = lookAndFeel.getTypefaceForFont (juce::Font ("ProximaNova-Regular", 14.0f, juce::Font::plain));
    ASSERT_NE (registered, nullptr);
    EXPECT_EQ (registered.get(), lookAndFeel.getTypefaceForFont (juce::Font ("ProximaNova-Regular", 20.0f, 0)).get());

    struct Case
    {
        const char* name;
        int flags;
        bool found;
    };
    const Case cases[] = {
        { "underlined", juce::Font::underlined, true },
        { "bold", juce::Font::bold, false },
        { "italic", juce::Font::italic, false },
        { "bold italic", juce::Font::bold | juce::Font::italic, false },
    };
    for (const auto& c : cases)
    {
        const auto typeface = lookAndFeel.getTypefaceForFont (juce::Font ("ProximaNova-Regular", 14.0f, c.flags));
        EXPECT_EQ (typeface.get() == registered.get(), c.found) << c.name;
    }

    EXPECT_EQ (SVGLookAndFeel::typefaceKey ("ProximaNova-Regular", juce::Font::bold | juce::Font::italic | juce::Font::underlined),
               "ProximaNova-Regular{BOLD}{ITALIC}");
}

TEST (LookAndFeelTest, ASecondRegistrationOfAKeyReplacesTheFirst)
{
    SVGLookAndFeel lookAndFeel;
    addFace (lookAndFeel, "ProximaNovaRegular_otf", "ProximaNova-Regular", 0);
    addFace (lookAndFeel, "OxygenMonoRegular_ttf", "ProximaNova-Regular", 0);

    // The monospaced data now answers for the name: narrow and wide letters take the same width.
    const auto typeface = lookAndFeel.getTypefaceForFont (juce::Font ("ProximaNova-Regular", 20.0f, 0));
    ASSERT_NE (typeface, nullptr);
    EXPECT_FLOAT_EQ (typeface->getStringWidth ("iiii"), typeface->getStringWidth ("MMMM"));
}

TEST (LookAndFeelTest, TheCompiledInTablesLeaveTheColoursOfTheBase)
{
    SVGLookAndFeel lookAndFeel;
    juce::LookAndFeel_V3 base;
    for (int i = 0; i < SVGLookAndFeel::numKeyColours; ++i)
        EXPECT_EQ (lookAndFeel.getKeyColourId (i), 0u) << SVGLookAndFeel::keyColourNames[i];

    const int ids[] = { juce::Label::textColourId,           juce::Label::backgroundColourId,
                        juce::ScrollBar::thumbColourId,      juce::ScrollBar::backgroundColourId,
                        juce::TextEditor::backgroundColourId, juce::TextEditor::textColourId,
                        juce::TextButton::buttonColourId,    juce::Slider::thumbColourId,
                        juce::ResizableWindow::backgroundColourId };
    for (const auto id : ids)
        EXPECT_EQ (lookAndFeel.findColour (id), base.findColour (id)) << std::hex << id;

    // Tables that hold a key colour set the look-and-feel colour whose id is that key colour's value.
    lookAndFeel.loadKeyColours ("TestLnf");
    EXPECT_EQ (lookAndFeel.getKeyColourId (2), 0xff123456u);
    EXPECT_EQ (lookAndFeel.findColour (static_cast<int> (0xff123456)), juce::Colour (0xffabcdef));
    EXPECT_EQ (lookAndFeel.getKeyColourId (0), 0u);
}

juce::Image drawVerticalBar (SVGLookAndFeel& lookAndFeel, int thumbStart, int thumbSize)
{
    juce::ScrollBar bar (true);
    bar.setColour (juce::ScrollBar::backgroundColourId, juce::Colours::black);
    bar.setColour (juce::ScrollBar::thumbColourId, juce::Colours::white);
    juce::Image image (juce::Image::ARGB, 12, 100, true);
    juce::Graphics g (image);
    lookAndFeel.drawScrollbar (g, bar, 0, 0, 12, 100, true, thumbStart, thumbSize, false, false);
    return image;
}

TEST (LookAndFeelTest, TheOutlinedThumbIsAStrokedRoundedRectangleInsideAQuarterMargin)
{
    SVGLookAndFeel lookAndFeel;
    lookAndFeel.setOutlinedThumb (true);
    const auto image = drawVerticalBar (lookAndFeel, 20, 40);

    const auto lit = [&] (int x, int y) { return image.getPixelAt (x, y).getBrightness() > 0.1f; };
    // Row 40 crosses the two long sides: the outline is 6 wide from x = 3 (stroked on x = 3 and x = 9), and
    // neither its inside nor the margins are filled.
    for (int x : { 0, 1, 5, 6, 11 })
        EXPECT_FALSE (lit (x, 40)) << "x " << x;
    EXPECT_TRUE (lit (2, 40) || lit (3, 40));
    EXPECT_TRUE (lit (8, 40) || lit (9, 40));
    // The top side lies at thumb start + 3; the corner of radius 3 leaves the box's corner pixel dark.
    EXPECT_TRUE (lit (6, 23) || lit (6, 22));
    EXPECT_FALSE (lit (6, 20));
    // Where the straight sides would meet, the rounded corner leaves less light than on a side.
    EXPECT_LT (image.getPixelAt (3, 23).getBrightness(), image.getPixelAt (3, 40).getBrightness());
    // Not hovered: the thumb colour at alpha 0.6, half of it on each of the two pixels the line straddles.
    EXPECT_LT (juce::jmax (image.getPixelAt (2, 40).getBrightness(), image.getPixelAt (3, 40).getBrightness()), 0.65f);
}

TEST (LookAndFeelTest, AThumbOfSizeZeroDrawsOnlyTheBackground)
{
    SVGLookAndFeel lookAndFeel;
    lookAndFeel.setOutlinedThumb (true);
    const auto image = drawVerticalBar (lookAndFeel, 20, 0);
    EXPECT_EQ (kwtest::countPixelsNear (image, image.getBounds(), juce::Colours::black, 0), 12 * 100);
}
} // namespace
