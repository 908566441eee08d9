/*
 * Drives an SVGCodeEditor built from a small SVG group and checks its text, scrolling, visibility
 * and font. The group's id carries the initial settings as name and value pairs; after that the
 * tests change the view through propertyTree, through its own methods, or both. Text is read back
 * from the document, while scroll position, bounds and font come from the inner editor component.
 */
#include <SvgViewFixture.h>

#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/media/SVGCodeEditor.h>

#include <gtest/gtest.h>

namespace Ids = Tandrel::Ids;
using Tandrel::SVGCodeEditor;

namespace
{
struct CodeEditorTest : kwtest::SvgViewFixture
{
    SVGCodeEditor& make (const juce::String& id = "output::genre:CodeEditor")
    {
        auto& editor = instance<SVGCodeEditor> ("<g id=\"" + id + "\"><rect width=\"300\" height=\"120\"/></g>", "a code editor");
        editor.setSize (300, 120);
        return editor;
    }

    static juce::String lines (int count, bool finalBreak)
    {
        juce::StringArray all;
        for (int i = 0; i < count; ++i)
            all.add ("line " + juce::String (i));
        return all.joinIntoString ("\n") + (finalBreak ? "\n" : "");
    }
};

TEST_F (CodeEditorTest, ScrollingToTheEndShowsTheLastLinesAtTheTop)
{
    struct Case
    {
        const char* name;
        juce::String text;
        int firstLine;
    };
    // The expected first line is the line count less three, but not below zero: 100 lines give 97
    // and 101 give 98, while two lines or an empty text stay at 0.
    const Case cases[] = {
        { "two lines", lines (2, false), 0 },
        { "100 lines without a final line break", lines (100, false), 97 },
        { "100 lines with a final line break (an empty 101st)", lines (100, true), 98 },
        { "nothing", "", 0 },
    };
    for (const auto& c : cases)
    {
        auto& editor = make();
        editor.setText (c.text);
        editor.scrollToEnd();
        EXPECT_EQ (editor.getEditor().getFirstLineOnScreen(), c.firstLine) << c.name;
    }
}

TEST_F (CodeEditorTest, TextIsReplacedAndAppended)
{
    auto& editor = make ("output::genre:CodeEditor::value:first");
    EXPECT_EQ (editor.getDocument().getAllContent(), "first");
    // No break precedes the appended text, so it continues line one; a break has to be part of the
    // text itself, as in the next append.
    editor.appendText (" continued");
    EXPECT_EQ (editor.getDocument().getNumLines(), 1);
    editor.appendText ("\nsecond");
    EXPECT_EQ (editor.getDocument().getAllContent(), "first continued\nsecond");
    // Writing the property replaces the whole text, including what appendText added.
    editor.propertyTree.setProperty (Ids::value, "replaced", nullptr);
    EXPECT_EQ (editor.getDocument().getAllContent(), "replaced");
    editor.setText ({});
    EXPECT_EQ (editor.getDocument().getNumCharacters(), 0);
}

TEST_F (CodeEditorTest, VisibilityIsTheConstructionsAndThenThePages)
{
    auto& editor = make ("output::genre:CodeEditor::visible:false");
    EXPECT_FALSE (editor.isVisible());
    // The id's visible:false took effect while the view was built, but later changes of the
    // property must not, in either direction; setVisible is what moves the state.
    editor.propertyTree.setProperty (Ids::visible, true, nullptr);
    EXPECT_FALSE (editor.isVisible());
    editor.setVisible (true);
    editor.propertyTree.setProperty (Ids::visible, false, nullptr);
    EXPECT_TRUE (editor.isVisible());
    // The editor is a visible child filling the view.
    EXPECT_TRUE (editor.getEditor().isVisible());
    EXPECT_EQ (editor.getEditor().getBounds(), editor.getLocalBounds());
}

TEST_F (CodeEditorTest, DrawsInTheEmbeddedMonospacedFace)
{
    auto& editor = make();
    const auto font = editor.getEditor().getFont();
    // Not the default monospaced name, which the machine's fonts would resolve.
    EXPECT_EQ (font.getTypefaceName(), "Oxygen Mono");
    EXPECT_FLOAT_EQ (font.getHeight(), 12.0f);
    // Monospaced: every character takes the same width.
    EXPECT_FLOAT_EQ (font.getStringWidthFloat ("iiii"), font.getStringWidthFloat ("MMMM"));
}
} // namespace
