#include <SvgViews/core/SVGManager.h>

#include <gtest/gtest.h>

using Tandrel::SVGManager;

namespace
{
struct ColourCase
{
    const char* text;
    juce::uint32 expected;
};

void expectColours (const SVGManager& manager, std::initializer_list<ColourCase> cases)
{
    for (const auto& c : cases)
        EXPECT_EQ (manager.parseColour (c.text).getARGB(), c.expected)
            << '"' << c.text << "\" gave " << manager.parseColour (c.text).toDisplayString (true);
}

TEST (ParseColour, EveryFormWithoutReplacements)
{
    const SVGManager manager ({});
    expectColours (manager, {
                                { "", 0x00000000 },
                                { "red", 0xffff0000 },
                                { " Red ", 0xffff0000 },
                                { "argb#7F7F7F7F", 0x7f7f7f7f },
                                { "rgba#11223344", 0x44112233 },
                                { "rgb#112233", 0xff112233 },
                                { "#112233", 0xff112233 },
                                { "112233", 0xff112233 },
                                { "80112233", 0x80112233 },
                                { "12345", 0xff012345 },
                                { "fff", 0x00000000 },
                                { "#abc", 0x00000000 },
                                { "rgba#1122", 0xff001122 },
                                { "argb#1122334455", 0x22334455 },
                                { "rgba(1,2,3)", 0xff000000 },
                                { "rgb(10, 20, 30)", 0xff000000 },
                                { "rgba#1122334455667788", 0x44112233 },
                            });
}

TEST (ColourReplacements, TheApplicationsEmptyPrefixFindsNoTable)
{
    const SVGManager manager ({});
    EXPECT_TRUE (manager.getColourReplacements().empty());
    EXPECT_EQ (manager.parseColour ("argb#ff1d1e1f").getARGB(), 0xff1d1e1fu);
}

TEST (ColourReplacements, TheFrameworkTablesGiveSixPairs)
{
    const SVGManager manager ("UISVGLib");
    const auto pairs = manager.getColourReplacements();
    ASSERT_EQ (pairs.size(), 6u);
    const std::pair<juce::uint32, juce::uint32> expected[] = {
        { 0xff1d1e1f, 0xff1c2527 }, { 0xfffdfeff, 0xffffffff }, { 0xff272829, 0xff2a3437 },
        { 0xff7d7e7f, 0xff7f7f7f }, { 0xffaaabac, 0xffaaaaaa }, { 0xff010203, 0xff161b1d },
    };
    for (const auto& [key, replacement] : expected)
        EXPECT_EQ (manager.parseColour ("argb#" + juce::String::toHexString (static_cast<juce::int64> (key))).getARGB(),
                   replacement)
            << juce::String::toHexString (static_cast<juce::int64> (key));
    expectColours (manager, { { "ff1d1e1f", 0xff1c2527 } });
}

TEST (ColourReplacements, ExactAndOpaqueMatchesAndChainedNamedColours)
{
    // The fixture tables: red -> lime, lime -> blue, a transparent key (six digits) -> 112233, and
    // 445566 -> a half-transparent colour. Entries are tried in the table's order (red's slot before lime's).
    const SVGManager manager ("Test");
    EXPECT_EQ (manager.getColourReplacements().size(), 4u);
    expectColours (manager, {
                                { "argb#ffff0000", 0xff00ff00 }, // parsed: the first match decides, no chain
                                { "argb#80ff0000", 0x8000ff00 }, // opaque match, opaque replacement: parsed alpha
                                { "argb#ff00ff00", 0xff0000ff },
                                { "red", 0xff0000ff },           // named: every match in turn, red -> lime -> blue
                                { "argb#001d1e1f", 0xff112233 }, // exact match of the transparent key
                                { "argb#ff1d1e1f", 0xff112233 }, // the same at full opacity
                                { "argb#ff445566", 0x80aabbcc },
                                { "argb#40445566", 0x80aabbcc }, // a replacement that is not opaque keeps its alpha
                                { "argb#ff010101", 0xff010101 }, // a key of no colour-key name is not loaded
                            });
}
} // namespace
