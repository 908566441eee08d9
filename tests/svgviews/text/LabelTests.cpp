/*
 * Tests a label built from an SVG instance element, from its construction to editing, dragging and
 * MIDI input. Options come from the element's id or are written to the label's property tree.
 * Writing a property makes the label update itself at once, so the tests set a property and then
 * read the text, bounds or justification. Two tests place labels in a view and attach it to a
 * control tree, because paths and MIDI editing depend on the label's place there.
 */
#include <SvgViewFixture.h>
#include <SyntheticMouse.h>

#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/text/LabelIds.h>
#include <SvgViews/text/SVGLabel.h>

#include <CoreLib/gui/MidiNoteNames.h>

#include <gtest/gtest.h>

namespace Ids = Tandrel::Ids;
namespace LabelIds = Tandrel::LabelIds;
using Tandrel::SVGLabel;

namespace
{
/** The "text" layer of a label instance: a 120 by 24 box with an orange 16 px text in it. */
const char* const textLayer = R"(<g id="text"><rect x="10" y="20" width="120" height="24" fill="none"/>)"
                              R"(<text x="14" y="38" font-family="ProximaNova-Regular" font-size="16" fill="#ff8000">Text</text></g>)";

// A restriction is such an array: a type word, a maximum length, then the start and end of the
// range. The click and listen properties are compared in the same form.
juce::Array<juce::var> array (std::initializer_list<juce::var> values)
{
    return juce::Array<juce::var> (values);
}

struct LabelTest : kwtest::SvgViewFixture
{
    /** The label of an instance element with the id, holding the text layer, as a container builds it. */
    SVGLabel& make (const juce::String& instanceId, const juce::String& layer = textLayer)
    {
        return instance<SVGLabel> ("<g id=\"" + instanceId + "\">" + layer + "</g>", "a label");
    }

    static void set (SVGLabel& label, const juce::Identifier& name, const juce::var& value)
    {
        label.propertyTree.setProperty (name, value, nullptr);
    }
};

TEST_F (LabelTest, TakesFontColourAndSizeFromItsTextLayer)
{
    auto& label = make ("caption::genre:Label");
    EXPECT_EQ (label.getComponentID(), "caption");
    // The size is that of the unfilled rectangle in the text layer, not of the text, which is why
    // later tests can count on a box of 120 by 24.
    EXPECT_EQ (label.getWidth(), 120);
    EXPECT_EQ (label.getHeight(), 24);
    EXPECT_EQ (label.getFont().getTypefaceName(), "ProximaNova-Regular");
    // Measured in points, this matches the SVG size of 16. The plain font height is a larger
    // number.
    EXPECT_NEAR (label.getFont().getHeightInPoints(), 16.0f, 0.01f);
    EXPECT_EQ (label.findColour (juce::Label::textColourId), juce::Colour (0xffff8000));
    EXPECT_FLOAT_EQ (label.getMinimumHorizontalScale(), 1.0f);

    // Without an instance element the text is white.
    auto* plain = manager.create ("Label");
    components.emplace_back (plain);
    ASSERT_NE (dynamic_cast<SVGLabel*> (plain), nullptr);
    EXPECT_EQ (plain->findColour (juce::Label::textColourId), juce::Colours::white);
}

TEST_F (LabelTest, PropertiesTheConstructorRewritesCountOnlyFromTheInstance)
{
    // This genre carries both options itself, so the first case can show that they do not reach a
    // label whose own id does not repeat them.
    ASSERT_EQ (manager.addDocument (R"(<svg id="Layer_1" xmlns="http://www.w3.org/2000/svg">)"
                                    R"(<g id="TestEditableLabel::class:Label::editSingleClick:true::hScale:0.5">)"
                                    R"(<rect width="10" height="10" fill="none"/></g></svg>)"),
               1);
    struct Case
    {
        const char* name;
        const char* id;
        bool editable;
        float scale;
    };
    // The first two cases share a genre and differ only in the instance id. There the label falls
    // back to not editable and a scale of 1, unless the id states otherwise.
    const Case cases[] = {
        { "only in the genre", "a::genre:TestEditableLabel", false, 1.0f },
        { "in the instance", "b::genre:TestEditableLabel::editSingleClick:true::hScale:0.5", true, 0.5f },
        { "the version number's id",
          "versionNumber::genre:Label::editSingleClick:true::vAlign:middle::autoResizeEditor:false", true, 1.0f },
    };
    for (const auto& c : cases)
    {
        auto& label = make (c.id);
        EXPECT_EQ (label.isEditableOnSingleClick(), c.editable) << c.name;
        EXPECT_FLOAT_EQ (label.getMinimumHorizontalScale(), c.scale) << c.name;
        // The click property is a pair: whether the label takes clicks itself and whether its
        // children do. Clicks pass through a label that cannot be edited.
        EXPECT_EQ (label.propertyTree[Ids::click], juce::var (array ({ c.editable, false }))) << c.name;
        bool self = true, children = true;
        label.getInterceptsMouseClicks (self, children);
        EXPECT_EQ (self, c.editable) << c.name;
    }
}

TEST_F (LabelTest, AlignmentWordsGiveTheJustification)
{
    struct Case
    {
        const char* hAlign;
        const char* vAlign;
        int flags;
    };
    // The words are matched exactly, including case. "Top" and an empty word fall back to bottom,
    // and "Right" falls back to left. The word "centre" with "top" centres the text in both
    // directions, so the top flag is absent.
    const Case cases[] = {
        { "centre", "top", juce::Justification::centred },
        { "left", "Top", juce::Justification::left | juce::Justification::bottom },
        { "left", "top", juce::Justification::left | juce::Justification::top },
        { "right", "middle", juce::Justification::right | juce::Justification::verticallyCentred },
        { "Right", "", juce::Justification::left | juce::Justification::bottom },
    };
    // One label goes through all the cases, so a flag left over from the case before would show up
    // as a failure.
    auto& label = make ("aligned::genre:Label");
    for (const auto& c : cases)
    {
        set (label, LabelIds::hAlign, c.hAlign);
        set (label, LabelIds::vAlign, c.vAlign);
        EXPECT_EQ (label.getJustificationType().getFlags(), c.flags) << c.hAlign << " " << c.vAlign;
    }

    // Centred with "top": the text is drawn vertically centred in the box.
    set (label, LabelIds::hAlign, "centre");
    set (label, LabelIds::vAlign, "top");
    set (label, Ids::value, "Hg");
    label.setSize (120, 60);
    juce::Image image (juce::Image::ARGB, 120, 60, true);
    {
        juce::Graphics g (image);
        label.paintEntireComponent (g, false);
    }
    // Finds the first and last row with visible ink, ignoring faint edge pixels with an alpha of
    // 60 or less. Ink from row 22 to 40 would have its middle at 31, which is within 4 of the
    // box's middle at 30. The tolerance allows for the letter shapes, as the g reaches below the
    // baseline.
    int top = -1, bottom = -1;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 120; ++x)
            if (image.getPixelAt (x, y).getAlpha() > 60)
            {
                top = top < 0 ? y : top;
                bottom = y;
            }
    ASSERT_GE (top, 0);
    EXPECT_NEAR ((top + bottom) / 2.0, 30.0, 4.0);
}

TEST_F (LabelTest, ShowsTheValueAsTheRestrictionSuffixAndCaseSay)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<juce::Identifier, juce::var>> properties;
        juce::var value;
        const char* shown;
    };
    // The second element of a restriction is a number of characters. With 4, 3.14159 is shown as
    // "3.14", the point included. With 3, 12345 is cut to "123" although it lies inside the range.
    // An array with nothing but the type shows no text at all.
    const Case cases[] = {
        { "a suffix", { { LabelIds::suffix, " dB" } }, 5, "5 dB" },
        { "an omitted suffix", { { LabelIds::suffix, " dB" }, { LabelIds::omitSuffix, true } }, 5, "5" },
        { "a float restriction", { { LabelIds::restrict, array ({ "float", 4, 0, 10 }) } }, 3.14159, "3.14" },
        { "a restriction of one element", { { LabelIds::restrict, array ({ "int" }) } }, "123", "" },
        { "an int restriction's length", { { LabelIds::restrict, array ({ "int", 3, 0, 100000 }) } }, "12345", "123" },
        { "upper case", { { LabelIds::upperCase, true } }, "abc", "ABC" },
    };
    for (const auto& c : cases)
    {
        auto& label = make ("shown::genre:Label");
        for (const auto& [name, value] : c.properties)
            set (label, name, value);
        // The value is set last, so the text is formed with all the options already in place.
        set (label, Ids::value, c.value);
        EXPECT_EQ (label.getText(), c.shown) << c.name;
    }
}

TEST_F (LabelTest, TheInputFilterKeepsAllowedCharactersUpToTheMaximumLength)
{
    auto& label = make ("number::genre:Label");
    set (label, LabelIds::restrict, array ({ "int", 3, 0, 100 }));
    juce::TextEditor editor;
    // The letter is dropped but the minus sign stays, even though the range starts at 0. The
    // filter looks at characters, not at the resulting number.
    EXPECT_EQ (label.filterInput (editor, "a1-2"), "1-2");
    editor.setText ("12", false);
    editor.moveCaretToEnd();
    // Two of the three permitted characters are already in the editor, so one of the new ones
    // fits.
    EXPECT_EQ (label.filterInput (editor, "345"), "3");
    // A selection is replaced, so its characters make room.
    editor.setHighlightedRegion ({ 0, 2 });
    EXPECT_EQ (label.filterInput (editor, "345"), "345");

    auto& letters = make ("letters::genre:Label");
    set (letters, LabelIds::chars, "abc");
    set (letters, LabelIds::upperCase, true);
    // The allowed characters are lower case and the result is upper case, so the typed letters are
    // judged before they are converted. With no restriction there is no length limit either, and
    // four letters pass.
    EXPECT_EQ (letters.filterInput (editor, "abcdxa"), "ABCA");
}

TEST_F (LabelTest, CharsTogetherWithARestrictionLogsTheWarning)
{
    // Installs itself as the global logger and removes itself when it goes out of scope. JUCE
    // keeps only a plain pointer to the logger, so leaving it set would leave that pointer
    // dangling.
    struct Capture : juce::Logger
    {
        Capture() { juce::Logger::setCurrentLogger (this); }
        ~Capture() override { juce::Logger::setCurrentLogger (nullptr); }
        void logMessage (const juce::String& message) override { lines.add (message); }
        juce::StringArray lines;
    } log;

    auto& label = make ("field::genre:Label");
    set (label, LabelIds::chars, "xyz");
    set (label, LabelIds::restrict, array ({ "int", 4, 0, 10 }));
    juce::TextEditor editor;
    // The restriction overrides the allowed characters: x is in the set but is dropped, while 7 is
    // not in it and is kept.
    EXPECT_EQ (label.filterInput (editor, "x7"), "7");
    ASSERT_EQ (log.lines.size(), 1);
    EXPECT_TRUE (log.lines[0].endsWith (
        "Warning: potentially contradicting input field options in `charId` and `restrictId` settings"));
}

TEST_F (LabelTest, ResizesToItsTextWidthWithAndWithoutAMinimum)
{
    auto& label = make ("fit::genre:Label::resizeToFitContent:true");
    label.setTopLeftPosition (7, 9);
    set (label, Ids::value, "A longer caption");
    // The fitted width is the text's width in the label's font plus 10 pixels. The position and
    // the height of 24 must not change.
    const int expected = label.getFont().getStringWidth ("A longer caption") + 10;
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (7, 9, expected, 24));

    set (label, LabelIds::resizeMinimumWidth, 400);
    // A new value triggers the fitting again. The minimum wins here because a single letter is far
    // narrower than 400.
    set (label, Ids::value, "A");
    EXPECT_EQ (label.getWidth(), 400);
    // A double is no minimum.
    set (label, LabelIds::resizeMinimumWidth, 400.5);
    set (label, Ids::value, "B");
    EXPECT_EQ (label.getWidth(), label.getFont().getStringWidth ("B") + 10);
}

TEST_F (LabelTest, ReduceClickWidthNarrowsTheHitArea)
{
    // The 20 pixels are taken off both sides of the 120 wide label, which leaves x from 20 to 100,
    // with both ends included.
    auto& label = make ("narrow::genre:Label::editSingleClick:true::reduceClickWidth:20");
    EXPECT_FALSE (label.hitTest (19, 10));
    EXPECT_TRUE (label.hitTest (20, 10));
    EXPECT_TRUE (label.hitTest (100, 10));
    EXPECT_FALSE (label.hitTest (101, 10));
}

TEST_F (LabelTest, HoverAndDraggingWriteTheirProperties)
{
    auto& label = make ("drag::genre:Label::drag:true");
    set (label, LabelIds::restrict, array ({ "int", 3, 0, 100 }));
    set (label, Ids::value, 50);
    juce::Array<juce::Identifier> changes;
    // Records the order of the property changes. It is added after the restriction and the value
    // are set, so those do not appear in the list.
    struct Recorder : juce::ValueTree::Listener
    {
        explicit Recorder (juce::Array<juce::Identifier>& c) : changes (c) {}
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& p) override { changes.add (p); }
        juce::Array<juce::Identifier>& changes;
    } recorder (changes);
    label.propertyTree.addListener (&recorder);

    label.mouseEnter (kwtest::makeMouseEvent (label, { 5.0f, 5.0f }));
    EXPECT_EQ (label.propertyTree[LabelIds::isOver], juce::var (true));
    label.mouseExit (kwtest::makeMouseEvent (label, { 5.0f, 5.0f }));
    EXPECT_EQ (label.propertyTree[LabelIds::isOver], juce::var (false));

    // 30 px up in one event is one step.
    changes.clear();
    // The mouse moves up from y 40 to y 10, which raises 50 to 51. The distance does not multiply
    // the step.
    label.mouseDrag (kwtest::makeDragEvent (label, { 5.0f, 40.0f }, { 5.0f, 10.0f }));
    EXPECT_EQ (label.propertyTree[Ids::value].toString(), "51");
    EXPECT_EQ (label.getText(), "51");
    // The gesture property changes before and after the value, so a listener can tell where the
    // edit begins and ends.
    EXPECT_EQ (changes, (juce::Array<juce::Identifier> { LabelIds::gesture, Ids::value, LabelIds::gesture }));
    // Back down past the last offset by more than 5: one step down; beyond the range it is limited.
    label.mouseDrag (kwtest::makeDragEvent (label, { 5.0f, 40.0f }, { 5.0f, 40.0f }));
    EXPECT_EQ (label.propertyTree[Ids::value].toString(), "50");
    set (label, Ids::value, 100);
    // The previous event ended at an offset of 0, so moving up 40 pixels asks for one step more.
    // From 100 that would be 101, and the range holds it at 100.
    label.mouseDrag (kwtest::makeDragEvent (label, { 5.0f, 40.0f }, { 5.0f, 0.0f }));
    EXPECT_EQ (label.propertyTree[Ids::value].toString(), "100");
    // The tree keeps a plain pointer to its listener, so the recorder has to be removed before it
    // goes out of scope.
    label.propertyTree.removeListener (&recorder);
}

TEST_F (LabelTest, ABoundGivenAsAPathFollowsThatControl)
{
    auto& view = addComponent (nullptr, "view");
    auto& limit = addControl (&view, "limit", { { Ids::value, 20 } });
    auto& label = make ("field::genre:Label");
    // The start of the range is a path, relative to the label, to a sibling control. It can be
    // followed once both have the same parent and the view is attached to the tree.
    set (label, LabelIds::restrict, array ({ "int", 3, "../limit", 100 }));
    view.addAndMakeVisible (label);
    tree->attach (view);

    EXPECT_EQ (label.propertyTree[LabelIds::restrictEnd], juce::var (100));
    // The label turns the path into a listen entry: the control to watch, its property, and the
    // label's own property that receives the value.
    EXPECT_EQ (label.propertyTree[Ids::listen], juce::var (array ({ "../limit", "value", "restrictStart" })));
    limit.propertyTree.setProperty (Ids::value, 30, nullptr);
    EXPECT_EQ (label.propertyTree[LabelIds::restrictStart], juce::var (30));
    // A value below the new start is raised to it.
    set (label, Ids::value, 10);
    limit.propertyTree.setProperty (Ids::value, 40, nullptr);
    EXPECT_EQ (label.propertyTree[Ids::value], juce::var (40));
}

TEST_F (LabelTest, AMidiEditTakesTheIncomingNumber)
{
    auto& view = addComponent (nullptr, "view");
    auto& label = make ("cc::genre:Label::editSingleClick:true::midiSource:ccNumber");
    auto& note = make ("note::genre:Label::editSingleClick:true::midiSource:note");
    view.addAndMakeVisible (label);
    view.addAndMakeVisible (note);
    tree->attach (view);

    // Opening the editor is what makes the label ready for MIDI. The tree then holds its address,
    // so an incoming number can find the label being edited.
    label.showEditor();
    ASSERT_NE (label.getCurrentTextEditor(), nullptr);
    EXPECT_EQ (label.getMidiEditMode(), 1);
    EXPECT_EQ (tree->getMidiEditURL(), "/view/cc");
    // Writing the incoming number acts as a finished edit: it becomes the value, the editor
    // closes, and the tree's address and the edit mode go back to their idle states.
    set (label, LabelIds::midiValue, 42);
    EXPECT_EQ (label.propertyTree[Ids::value], juce::var (42));
    EXPECT_EQ (label.getText(), "42");
    EXPECT_EQ (label.getCurrentTextEditor(), nullptr);
    EXPECT_EQ (tree->getMidiEditURL(), "");
    EXPECT_EQ (label.getMidiEditMode(), -1);

    note.showEditor();
    set (note, LabelIds::midiValue, 60);
    // With note as the source, the number is stored as a note name instead of a number.
    EXPECT_EQ (note.propertyTree[Ids::value].toString(), Tandrel::midiNoteToName (60, true));
    // The argument tells JUCE to discard what the editor contains, so closing cannot change a
    // value at the end of the test.
    label.hideEditor (true);
    note.hideEditor (true);
}
} // namespace
