/*
 * Builds auto-arranger layouts from element ids and checks their geometry, selection, note
 * constraints, editing, drawing and registered state. A full layout has a button and a curve for
 * each instrument and one switch for multi-voice; a curve has four note handles with labels and
 * two curvature controls. Property writes, drags and label texts all end in a handle's note, which
 * the tests read back. Two things depend on order: a handle's first write escapes its constraint,
 * so tests of the constraint call settle first, and a triggered click takes effect only once the
 * message loop runs.
 */
#include <MessagePump.h>
#include <PixelProbe.h>
#include <SvgViewFixture.h>
#include <SyntheticMouse.h>

#include <SvgViews/button/SVGButton.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/extras/AutoArrangerLayout.h>

#include <gtest/gtest.h>

#include <cmath>

namespace Ids = Tandrel::Ids;
using Tandrel::AutoArrangerLayout;
using Tandrel::NoteRangeCurveComponent;
using Tandrel::SVGControl;
using Curve = Tandrel::NoteRangeCurveComponent;

namespace
{
// Appended to an id to choose the button and switch genres explicitly, so these layouts do not
// depend on the default genres.
const juce::String ownGenres = "::buttonGenre:TestArrangerButton::switchGenre:TestArrangerSwitch";

struct ArrangerTest : kwtest::SvgViewFixture
{
    /** A layout of the instance id, 900 by 300 (its curves 620 by 300, their area 556 by 212 from (24, 36)). */
    AutoArrangerLayout& layout (const juce::String& id, juce::Component* parent = nullptr)
    {
        juce::XmlElement element ("g");
        element.setAttribute ("id", id);
        auto* component = manager.createFromElement (element);
        // Handed to the fixture's list before the type is checked, so a component of the wrong
        // type is not lost when the function throws.
        components.emplace_back (component);
        auto* arranger = dynamic_cast<AutoArrangerLayout*> (component);
        // A fatal gtest assertion returns nothing and cannot be used in a function that returns a
        // reference, hence the exception.
        if (arranger == nullptr)
            throw std::runtime_error ("no auto-arranger");
        // Sized only after creation; the expected bounds in the tests rest on this size. Of the
        // 900 pixels, 280 stay left of the curves and 620 are theirs.
        arranger->setSize (900, 300);
        if (parent != nullptr)
            parent->addAndMakeVisible (arranger);
        return *arranger;
    }

    // Each call makes another layout, so a loop that calls it starts every case from the default
    // notes.
    AutoArrangerLayout& threeInstruments()
    {
        return layout ("arranger::genre:AutoArrangerLayout" + ownGenres + "::instruments:Strings:Brass:Winds");
    }

    // The notes from left to right: both fade-in handles, then both fade-out handles.
    static juce::Array<float> notes (const Curve& curve)
    {
        juce::Array<float> result;
        for (auto node : { Curve::fadeInStart, Curve::fadeInEnd, Curve::fadeOutStart, Curve::fadeOutEnd })
            result.add (curve.getNode (node).getNote());
        return result;
    }

    // Goes through the property, as a page or stored state would, and not through setNote.
    static void setValue (SVGControl& control, const juce::var& value) { SVGControl::setProperty (control, Ids::value, value); }

    /** Pixels of the area that something was drawn on (the snapshots are transparent elsewhere). */
    static int countDrawn (const juce::Image& image, juce::Rectangle<int> area)
    {
        // Right and bottom are exclusive, as in juce::Rectangle. The alpha limit of 64, about a
        // quarter, ignores faint anti-aliased edges.
        int drawn = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 64)
                    ++drawn;
        return drawn;
    }

    // Looks at a square of 5 by 5 pixels around the rounded point, so a line may lie about two
    // pixels off.
    static bool drawnNear (const juce::Image& image, juce::Point<float> p)
    {
        const auto centre = p.roundToInt();
        return countDrawn (image, { centre.x - 2, centre.y - 2, 5, 5 }) > 0;
    }

    /** A handle's first write is placed without its constraint; this one leaves the note where it is. */
    static void settle (Curve& curve)
    {
        // All four are written because the exemption belongs to the single handle. Without this,
        // fadeInEnd set to 100 would stay at 100 and not stop at the fade-out start of 96.
        for (auto node : { Curve::fadeInStart, Curve::fadeInEnd, Curve::fadeOutStart, Curve::fadeOutEnd })
            curve.getNode (node).setNote (curve.getNode (node).getNote());
    }
};

TEST_F (ArrangerTest, three_instruments_stack_their_buttons_upwards_and_select_the_first)
{
    auto& arranger = threeInstruments();
    ASSERT_EQ (arranger.getNumButtons(), 3);
    ASSERT_EQ (arranger.getNumCurves(), 3);
    ASSERT_NE (arranger.getSwitch(), nullptr);
    EXPECT_EQ (arranger.getSwitch()->getComponentID(), "polyphonicSwitch");
    EXPECT_EQ (arranger.getNoteRanges()->getComponentID(), "NoteRanges");
    // The component IDs "0", "1" and "2" become parts of the state paths, such as "NoteRanges/2",
    // so they have to follow the instrument order.
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (arranger.getCurve (i).getComponentID(), juce::String (i));
        EXPECT_EQ (arranger.getCurve (i).getParentComponent(), arranger.getNoteRanges());
    }
    // The instrument was given as "Brass"; the button shows it in capitals.
    EXPECT_EQ (arranger.getButton (1).getButtonText(), "BRASS");

    // Buttons 30 high, the block of 90 centred in 300: its bottom at 195, the first instrument lowest.
    EXPECT_EQ (arranger.getButton (0).getBounds(), juce::Rectangle<int> (0, 165, 160, 30));
    // Each further instrument lies 30 higher, at 165 - 30 * i: 165, 135, 105.
    EXPECT_EQ (arranger.getButton (1).getBounds(), juce::Rectangle<int> (0, 135, 160, 30));
    EXPECT_EQ (arranger.getButton (2).getBounds(), juce::Rectangle<int> (0, 105, 160, 30));
    // The switch row 15 below the block, within the column of 180.
    EXPECT_EQ (arranger.getPolyphonicLabel()->getBounds(), juce::Rectangle<int> (0, 210, 100, 18));
    // The row fills the column of 180: label 0 to 100, a gap of 4, status 104 to 144, switch 144
    // to 180.
    EXPECT_EQ (arranger.getSwitch()->getBounds(), juce::Rectangle<int> (144, 210, 36, 18));
    EXPECT_EQ (arranger.getPolyphonicStatusLabel()->getBounds(), juce::Rectangle<int> (104, 210, 40, 18));
    EXPECT_EQ (arranger.getPolyphonicLabel()->getText(), "MULTI-VOICE");
    EXPECT_EQ (arranger.getPolyphonicStatusLabel()->getText(), "") << "no status before \"isPoly\" is written";
    EXPECT_EQ (arranger.getNoteRanges()->getBounds(), juce::Rectangle<int> (280, 0, 620, 300));
    // Every curve fills the whole container, so the curves overlap and their order decides which
    // one lies on top.
    EXPECT_EQ (arranger.getCurve (2).getBounds(), juce::Rectangle<int> (0, 0, 620, 300));

    EXPECT_EQ (arranger.getActiveIndex(), 0);
    EXPECT_TRUE (arranger.getCurve (0).isActive());
    EXPECT_FALSE (arranger.getCurve (1).isActive());
    // JUCE paints children in list order, so the last child is the front one.
    EXPECT_EQ (arranger.getNoteRanges()->getChildren().getLast(), &arranger.getCurve (0)) << "the selected curve in front";
    EXPECT_TRUE (arranger.getButton (0).getToggleState());
    EXPECT_FALSE (arranger.getButton (2).getToggleState());
    EXPECT_EQ (arranger.getCurve (0).getCurveColour(), juce::Colour (0xffc91f36));
    EXPECT_EQ (arranger.getCurve (1).getCurveColour(), juce::Colour (0xffaea486));
    EXPECT_EQ (arranger.getCurve (0).getLabel (Curve::fadeInStart).getOutlineColour(), juce::Colour (0xffc91f36));

    // Only the selected curve shows its handles and labels.
    EXPECT_TRUE (arranger.getCurve (0).getNode (Curve::fadeInEnd).isVisible());
    EXPECT_TRUE (arranger.getCurve (0).getLabel (Curve::fadeOutEnd).isVisible());
    EXPECT_FALSE (arranger.getCurve (1).getNode (Curve::fadeInStart).isVisible());
    // The curvature controls only hold a value and stay hidden even on the selected curve.
    EXPECT_FALSE (arranger.getCurve (0).getFadeInCurve().isVisible());
}

TEST_F (ArrangerTest, a_button_click_selects_its_instrument_and_colours_follow_their_properties)
{
    auto& arranger = threeInstruments();
    arranger.getButton (2).triggerClick();
    // triggerClick posts a message and returns at once, so the selection changes only while the
    // loop runs.
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return arranger.getActiveIndex() == 2; }));
    EXPECT_TRUE (arranger.getCurve (2).isActive());
    EXPECT_FALSE (arranger.getCurve (0).isActive());
    EXPECT_TRUE (arranger.getButton (2).getToggleState());
    EXPECT_FALSE (arranger.getButton (0).getToggleState());
    EXPECT_EQ (arranger.getNoteRanges()->getChildren().getLast(), &arranger.getCurve (2));

    // Both colours are changed with instrument 2 selected: the idle curve takes lineColour, the
    // selected one activeColour, together with its label outlines.
    SVGControl::setProperty (arranger, "lineColour", "argb#ff0000ff");
    SVGControl::setProperty (arranger, "activeColour", "argb#ff00ff00");
    EXPECT_EQ (arranger.getCurve (0).getCurveColour(), juce::Colours::blue);
    EXPECT_EQ (arranger.getCurve (2).getCurveColour(), juce::Colour (0xff00ff00));
    EXPECT_EQ (arranger.getCurve (2).getLabel (Curve::fadeOutEnd).getOutlineColour(), juce::Colour (0xff00ff00));
    // The new colours have to survive a selection made later, when the curves swap their roles.
    arranger.selectInstrument (1);
    EXPECT_EQ (arranger.getCurve (2).getCurveColour(), juce::Colours::blue);
    EXPECT_EQ (arranger.getCurve (1).getCurveColour(), juce::Colour (0xff00ff00));
    arranger.selectInstrument (7);
    EXPECT_EQ (arranger.getActiveIndex(), 1) << "no such instrument";
}

TEST_F (ArrangerTest, instruments_that_are_no_names_leave_the_children_as_they_are)
{
    // Without an instruments entry nothing is built at all, not even the container for the curves.
    auto& bare = layout ("bare::genre:AutoArrangerLayout" + ownGenres);
    EXPECT_EQ (bare.getNoteRanges(), nullptr);
    EXPECT_EQ (bare.getNumChildComponents(), 0);

    auto& arranger = threeInstruments();
    auto* first = &arranger.getCurve (0);
    auto* container = arranger.getNoteRanges();
    // An empty array, a plain string and a void value: none of them is a list of names, so no
    // rebuild may start.
    for (const auto& value : { juce::var (juce::Array<juce::var>()), juce::var ("Piano"), juce::var() })
    {
        SVGControl::setProperty (arranger, "instruments", value);
        ASSERT_EQ (arranger.getNumCurves(), 3);
        // The addresses are compared, since a rebuild with equal names would pass a test of the
        // counts alone.
        EXPECT_EQ (&arranger.getCurve (0), first);
        EXPECT_EQ (arranger.getNoteRanges(), container);
    }
    // A real list replaces the old set, so pointers to curves or buttons taken before this write
    // must not be used after it.
    SVGControl::setProperty (arranger, "instruments", juce::Array<juce::var> { "Choir", "Organ" });
    EXPECT_EQ (arranger.getNumCurves(), 2);
    EXPECT_EQ (arranger.getNumButtons(), 2);
    EXPECT_EQ (arranger.getButton (0).getButtonText(), "CHOIR");
    EXPECT_EQ (arranger.getNumChildComponents(), 6) << "container, two buttons, the switch and its two labels";
}

TEST_F (ArrangerTest, controls_that_are_no_buttons_are_not_kept)
{
    // A label is no button: made, then deleted at once (the leak check of the sanitizer build sees the rest).
    auto& arranger = layout ("arranger::genre:AutoArrangerLayout::buttonGenre:Label::switchGenre:Label::instruments:A:B");
    // Curves do not depend on buttons, so the two counts can differ; code that walks both must not
    // assume one button for each curve.
    EXPECT_EQ (arranger.getNumCurves(), 2);
    EXPECT_EQ (arranger.getNumButtons(), 0);
    EXPECT_EQ (arranger.getSwitch(), nullptr);
    EXPECT_EQ (arranger.getPolyphonicLabel(), nullptr);
    EXPECT_EQ (arranger.getNumChildComponents(), 1) << "only the curves' container";

    // Without a switch "isPoly" changes nothing.
    SVGControl::setProperty (arranger, "isPoly", false);
    EXPECT_FALSE (arranger.getCurve (0).isSplitMode());

    // A switch genre that is no button keeps the switch there is.
    auto& own = threeInstruments();
    auto* existing = own.getSwitch();
    // The genre is written before the new list, so the rebuild started by the list already sees
    // "Label".
    SVGControl::setProperty (own, "switchGenre", "Label");
    SVGControl::setProperty (own, "instruments", juce::Array<juce::var> { "X", "Y" });
    EXPECT_EQ (own.getSwitch(), existing);
    EXPECT_EQ (own.getNumCurves(), 2);
}

TEST_F (ArrangerTest, the_default_genres_make_the_buttons_and_the_switch)
{
    // A manager of its own, so that the genres available to the layout are the two added below and
    // not those of the fixture.
    Tandrel::SVGManager fresh { {} };
    kwtest::registerTestClasses (fresh);
    // The second half of a document: it continues the start tag left open by the strings below, so
    // it begins with attributes and ends with the closing tag.
    const juce::String art = R"(width="40" height="20" viewBox="0 0 40 20"><g id="normal"><rect width="40" height="20" fill="#808080"/></g></svg>)";
    ASSERT_EQ (fresh.addDocument (R"(<svg id="MorvaRandomiseButton::class:Button::toggle:true" )" + art), 1);
    ASSERT_EQ (fresh.addDocument (R"(<svg id="MixerChannelToggle::class:Button::toggle:true" )" + art), 1);
    juce::XmlElement element ("g");
    element.setAttribute ("id", "arranger::genre:AutoArrangerLayout::instruments:One:Two");
    // Owned here and declared after the manager, so it is destroyed before the manager.
    std::unique_ptr<juce::Component> component (fresh.createFromElement (element));
    auto* arranger = dynamic_cast<AutoArrangerLayout*> (component.get());
    ASSERT_NE (arranger, nullptr);
    EXPECT_EQ (arranger->getNumButtons(), 2);
    ASSERT_NE (arranger->getSwitch(), nullptr);
    // The id names no genres, so a working switch of class Button shows that the default was found
    // among the two documents.
    EXPECT_EQ (arranger->getSwitch()->propertyTree[Ids::className].toString(), "Button");
}

TEST_F (ArrangerTest, a_new_curve_places_its_handles_on_the_note_axis)
{
    auto& curve = threeInstruments().getCurve (0);
    // The default range. Many expected values below start from these four notes.
    EXPECT_EQ (notes (curve), (juce::Array<float> { 20.0f, 24.0f, 96.0f, 108.0f }));
    EXPECT_EQ (curve.getCurveArea(), juce::Rectangle<int> (24, 36, 556, 212));
    // The axis runs from note 20 to 110 over 556 pixels, starting at 24, and handle centres lie 8
    // further. Note 24 gives 24 + 4 / 90 * 556 + 8, about 56.7. The heights follow the same way:
    // level 0 at 36 + 212 + 8 = 256, level 1 at 36 + 8 = 44.
    const auto x = [] (float note) { return 24.0f + (note - 20.0f) / 90.0f * 556.0f + 8.0f; };
    EXPECT_EQ (curve.getNodeCentre (Curve::fadeInStart), juce::Point<float> (x (20.0f), 256.0f));
    EXPECT_FLOAT_EQ (curve.getNodeCentre (Curve::fadeInEnd).x, x (24.0f));
    EXPECT_FLOAT_EQ (curve.getNodeCentre (Curve::fadeInEnd).y, 44.0f);
    EXPECT_FLOAT_EQ (curve.getNodeCentre (Curve::fadeOutEnd).x, x (108.0f));
    EXPECT_EQ (curve.getNode (Curve::fadeOutStart).getBounds().getCentre(),
               curve.getNodeCentre (Curve::fadeOutStart).roundToInt());
    // Placing the defaults must not count as a write, or the first stored value would already be
    // constrained.
    EXPECT_EQ (curve.getNode (Curve::fadeInStart).propertyTree[Ids::value], juce::var()) << "nothing written yet";

    // Labels of the active curve, 36 by 28, beside their handles, showing note names (middle C is C3).
    const auto c0 = curve.getNodeCentre (Curve::fadeInStart).roundToInt();
    // The label of the low handle hangs to its lower left: 36 wide plus a gap of 2 gives -38, and
    // it starts 12 below the centre. The one of the high handle sits to the upper right: 28 high
    // plus 12 gives -40.
    EXPECT_EQ (curve.getLabel (Curve::fadeInStart).getBounds(), juce::Rectangle<int> (c0.x - 38, c0.y + 12, 36, 28));
    const auto c2 = curve.getNodeCentre (Curve::fadeOutStart).roundToInt();
    EXPECT_EQ (curve.getLabel (Curve::fadeOutStart).getBounds(), juce::Rectangle<int> (c2.x + 2, c2.y - 40, 36, 28));
    // The octave is note / 12 - 2. Note 20 is 8 above 12, so G# in octave -1; 108 / 12 - 2 gives
    // C7.
    EXPECT_EQ (curve.getLabel (Curve::fadeInStart).getLabel().getText(), "G#-1");
    EXPECT_EQ (curve.getLabel (Curve::fadeOutEnd).getLabel().getText(), "C7");
}

TEST_F (ArrangerTest, handles_keep_their_order_limits_and_whole_notes)
{
    struct Case
    {
        Curve::Node node;
        double value;
        float expected;
    };
    // Starting from 20, 24, 96 and 108, a handle stops at its neighbours and, on the outer sides,
    // at its note limits of 20 and 110. The result is rounded to a whole note.
    const Case cases[] = {
        { Curve::fadeInEnd, 100.0, 96.0f },   // not past the fade-out start
        { Curve::fadeInEnd, 10.0, 20.0f },    // nor before the fade-in start
        { Curve::fadeOutStart, 30.0, 30.0f },
        { Curve::fadeOutStart, 200.0, 108.0f },
        { Curve::fadeInStart, 50.0, 24.0f },
        { Curve::fadeInStart, -5.0, 20.0f },  // the note limits start at the axis
        { Curve::fadeOutEnd, 127.0, 110.0f }, // and end there
        { Curve::fadeOutEnd, 60.0, 96.0f },
        { Curve::fadeInEnd, 40.4, 40.0f },
        { Curve::fadeInEnd, 40.6, 41.0f },
    };
    for (const auto& c : cases)
    {
        auto& curve = threeInstruments().getCurve (0);
        settle (curve);
        auto& node = curve.getNode (c.node);
        setValue (node, c.value);
        EXPECT_EQ (node.getNote(), c.expected) << node.getNodeName() << " set to " << c.value;
        // The property must show the corrected note too, or listeners to the state would keep the
        // value that was refused.
        EXPECT_EQ (static_cast<float> (node.propertyTree[Ids::value]), c.expected) << "written back";
    }

    // A handle's first write is placed as it comes, to load a stored range whatever the order of its writes.
    auto& fresh = threeInstruments().getCurve (0);
    setValue (fresh.getNode (Curve::fadeInEnd), 100.0);
    EXPECT_EQ (fresh.getNode (Curve::fadeInEnd).getNote(), 100.0f);
    // Only the first write is exempt: 100 passed the fade-out start at 96, while 101 is pulled
    // back to it.
    setValue (fresh.getNode (Curve::fadeInEnd), 101.0);
    EXPECT_EQ (fresh.getNode (Curve::fadeInEnd).getNote(), 96.0f);

    // "min" and "max" move the note limits; the other limit follows when they would cross.
    auto& limited = threeInstruments().getCurve (0);
    auto& start = limited.getNode (Curve::fadeInStart);
    // The note stood at 20 and is raised with the new lower limit.
    SVGControl::setProperty (start, "min", 22);
    EXPECT_EQ (start.getNote(), 22.0f);
    // A maximum of 10 lies below the minimum of 22, so the minimum comes down too; the range is
    // then a single point and the note has to follow.
    SVGControl::setProperty (start, "max", 10);
    EXPECT_EQ (start.getNoteLimits(), juce::Range<float> (10.0f, 10.0f));
    EXPECT_EQ (start.getNote(), 10.0f);
    setValue (start, std::nan (""));
    EXPECT_EQ (start.getNote(), 10.0f) << "a value that is no number is ignored";
    EXPECT_EQ (static_cast<float> (start.propertyTree[Ids::value]), 10.0f) << "and the note written back over it";
}

TEST_F (ArrangerTest, dragging_the_fade_in_end_past_the_fade_out_start_stops_there)
{
    auto& curve = threeInstruments().getCurve (0);
    auto& node = curve.getNode (Curve::fadeInEnd);
    const juce::Point<float> press { 8.0f, 8.0f };
    node.mouseDown (kwtest::makeMouseEvent (node, press));
    // 556 pixels span 90 notes: 62 pixels are 10 notes.
    node.mouseDrag (kwtest::makeDragEvent (node, press, press + juce::Point<float> (62.0f, 0.0f)));
    // 62 / 556 * 90 is about 10.04, so 24 becomes 34 after rounding.
    EXPECT_EQ (node.getNote(), 34.0f);
    // 500 pixels are about 81 notes and would lead to 105. The 3 pixels downwards have no effect,
    // as a handle moves along the note axis only.
    node.mouseDrag (kwtest::makeDragEvent (node, press, press + juce::Point<float> (500.0f, 3.0f)));
    EXPECT_EQ (node.getNote(), 96.0f);
    EXPECT_EQ (curve.getNode (Curve::fadeOutStart).getNote(), 96.0f) << "the other handle stays";
    // Both handles lie on level 1, so equal notes mean equal bounds.
    EXPECT_EQ (node.getBounds(), curve.getNode (Curve::fadeOutStart).getBounds());

    // Its label drags it the same way.
    auto& label = curve.getLabel (Curve::fadeInEnd);
    label.mouseDown (kwtest::makeMouseEvent (label, press));
    // The label's drag starts from the present note of 96; 124 pixels to the left are about 20
    // notes, which gives 76.
    label.mouseDrag (kwtest::makeDragEvent (label, press, press - juce::Point<float> (124.0f, 0.0f)));
    EXPECT_EQ (node.getNote(), 76.0f);
    EXPECT_EQ (label.getLabel().getText(), "E4");
}

TEST_F (ArrangerTest, a_committed_label_text_sets_the_note_only_when_it_names_one)
{
    struct Case
    {
        const char* text;
        float expected;
    };
    // A name is read with C-1 as 0, and then 12 is added to match the shown names: "d#2" is 3 * 12
    // + 3 + 12 = 51, and "C9" is 10 * 12 + 12 = 132.
    const Case cases[] = {
        { "C4", 72.0f },   // note 60 on the lowest-octave -1 scale, plus 12: shown as "C4" again
        { "d#2", 51.0f },
        { "C", 24.0f },    // one character keeps the note
        { "", 24.0f },
        { "H4", 24.0f },   // no note name keeps it too
        { "C9", 96.0f },   // 132, then 127, then the fade-out start
        { "C-1", 20.0f },  // 12, raised to the fade-in start
    };
    for (const auto& c : cases)
    {
        auto& curve = threeInstruments().getCurve (0);
        settle (curve);
        auto& label = curve.getLabel (Curve::fadeInEnd);
        label.commitText (c.text);
        EXPECT_EQ (curve.getNode (Curve::fadeInEnd).getNote(), c.expected) << c.text;
        // The label always ends up showing the handle's own note: after "C9" it reads C6 for 96,
        // and refused text is replaced by the old name.
        EXPECT_EQ (label.getLabel().getText(), curve.getNode (Curve::fadeInEnd).getText());
    }
}

TEST_F (ArrangerTest, a_double_click_opens_an_empty_editor_that_takes_note_names_only)
{
    auto& curve = threeInstruments().getCurve (0);
    settle (curve);
    auto& label = curve.getLabel (Curve::fadeOutStart);
    // The double click is sent to the label component; the editor then belongs to the inner
    // juce::Label.
    label.mouseDoubleClick (kwtest::makeMouseEvent (label, { 10.0f, 10.0f }));
    auto* editor = label.getLabel().getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getText(), "");
    EXPECT_EQ (editor->findColour (juce::TextEditor::focusedOutlineColourId), juce::Colours::transparentBlack);
    // Inserted one character at a time, as typing would, so the editor's filter judges each alone:
    // x and z are dropped.
    for (const auto* key : { "x", "F", "z", "#", "5" })
        editor->insertTextAtCaret (key);
    EXPECT_EQ (editor->getText(), "F#5");
    // Committed as Return does (the window test presses it; without a window the editor has no focus).
    label.getLabel().hideEditor (false);
    ASSERT_TRUE (kwtest::runPostedMessages());
    EXPECT_FALSE (label.getLabel().isBeingEdited());
    // F#5 is (5 + 2) * 12 + 6 = 90, between the neighbours 24 and 108, so nothing is clamped.
    EXPECT_EQ (curve.getNode (Curve::fadeOutStart).getNote(), 90.0f);
    EXPECT_EQ (label.getLabel().getText(), "F#5");
}

TEST_F (ArrangerTest, multi_voice_off_then_on_restores_the_fade_widths)
{
    struct Case
    {
        const char* what;
        float fadeInStart, fadeOutEnd;  // where the outer handles are moved while split
        float fadeInEnd, fadeOutStart;  // the inner handles afterwards
    };
    // Turning multi-voice on puts the inner handles at the remembered widths from the outer ones:
    // 30 + 4 = 34 and 100 - 12 = 88. In the last row 16 notes of width meet a span of 8, so the
    // widths shrink to 2 and 6 and both handles meet at 22.
    const Case cases[] = {
        { "outer handles kept", 20.0f, 108.0f, 24.0f, 96.0f },
        { "moved, room enough", 30.0f, 100.0f, 34.0f, 88.0f },
        { "closer than the widths (4 + 12 in 8)", 20.0f, 28.0f, 22.0f, 22.0f },
    };
    for (const auto& c : cases)
    {
        auto& arranger = threeInstruments();
        auto& curve = arranger.getCurve (0);
        SVGControl::setProperty (arranger, "isPoly", false);
        EXPECT_EQ (arranger.getPolyphonicStatusLabel()->getText(), "OFF");
        ASSERT_TRUE (curve.isSplitMode());
        // The mode applies to all curves, not just to the selected one.
        EXPECT_TRUE (arranger.getCurve (2).isSplitMode());
        // The inner handles have no meaning for a block, so they and their labels are hidden even
        // on the selected curve.
        EXPECT_FALSE (curve.getNode (Curve::fadeInEnd).isVisible());
        EXPECT_FALSE (curve.getLabel (Curve::fadeOutStart).isVisible());
        EXPECT_TRUE (curve.getNode (Curve::fadeOutEnd).isVisible());
        // The widths are stored on entering split mode, before the outer handles move: 24 - 20 = 4
        // and 108 - 96 = 12.
        EXPECT_EQ (curve.getRememberedFadeInWidth(), 4.0f);
        EXPECT_EQ (curve.getRememberedFadeOutWidth(), 12.0f);

        settle (curve);
        setValue (curve.getNode (Curve::fadeOutEnd), c.fadeOutEnd);
        setValue (curve.getNode (Curve::fadeInStart), c.fadeInStart);
        SVGControl::setProperty (arranger, "isPoly", true);
        EXPECT_EQ (arranger.getPolyphonicStatusLabel()->getText(), "ON");
        EXPECT_FALSE (curve.isSplitMode());
        EXPECT_TRUE (curve.getNode (Curve::fadeInEnd).isVisible());
        EXPECT_EQ (notes (curve), (juce::Array<float> { c.fadeInStart, c.fadeInEnd, c.fadeOutStart, c.fadeOutEnd }))
            << c.what;
    }

    // In split mode the outer handles are ordered between themselves only.
    auto& arranger = threeInstruments();
    auto& curve = arranger.getCurve (0);
    SVGControl::setProperty (arranger, "isPoly", false);
    settle (curve);
    // 22 lies below both hidden inner handles, at 24 and 96, and is accepted all the same; only
    // the fade-in start at 20 could stop it.
    setValue (curve.getNode (Curve::fadeOutEnd), 22.0);
    EXPECT_EQ (curve.getNode (Curve::fadeOutEnd).getNote(), 22.0f);
    // The other direction: 30 would pass the fade-out end, now at 22, and stops there.
    setValue (curve.getNode (Curve::fadeInStart), 30.0);
    EXPECT_EQ (curve.getNode (Curve::fadeInStart).getNote(), 22.0f);

    // Internal setup remembers 6 and 6 and moves nothing when the mode changes.
    auto& internal = threeInstruments();
    SVGControl::setProperty (internal, "internalSetup", true);
    EXPECT_EQ (internal.getCurve (1).getRememberedFadeInWidth(), 6.0f);
    EXPECT_TRUE (internal.getCurve (1).getNode (Curve::fadeOutEnd).isBypassingConstraint());
    SVGControl::setProperty (internal, "isPoly", false);
    // Had the widths of 6 been applied, the inner handles would now stand at 26 and 102.
    SVGControl::setProperty (internal, "isPoly", true);
    EXPECT_EQ (notes (internal.getCurve (0)), (juce::Array<float> { 20.0f, 24.0f, 96.0f, 108.0f }));
}

TEST_F (ArrangerTest, a_rebuild_gives_the_new_curves_the_current_mode)
{
    auto& arranger = threeInstruments();
    SVGControl::setProperty (arranger, "isPoly", false);
    // The mode was written before these curves existed, so the rebuild itself has to pass it on;
    // no further write of "isPoly" follows.
    SVGControl::setProperty (arranger, "instruments", juce::Array<juce::var> { "Choir", "Organ" });
    EXPECT_TRUE (arranger.getCurve (0).isSplitMode());
    EXPECT_FALSE (arranger.getCurve (0).getNode (Curve::fadeInEnd).isVisible());
    EXPECT_EQ (arranger.getPolyphonicStatusLabel()->getText(), "OFF");
}

TEST_F (ArrangerTest, curve_values_stay_within_their_limits)
{
    auto& curve = threeInstruments().getCurve (0);
    auto& fadeIn = curve.getFadeInCurve();
    // The two defaults are mirror images, which makes the ramps symmetrical.
    EXPECT_FLOAT_EQ (fadeIn.getValue(), -1.76f);
    EXPECT_FLOAT_EQ (curve.getFadeOutCurve().getValue(), 1.76f);
    EXPECT_EQ (fadeIn.getComponentID(), "fadeInCurve");

    struct Case
    {
        const char* property;
        juce::var value;
        float expected;
    };
    // The rows run in order on one control, each starting from the last result. NaN leaves -10 in
    // place, "defaultValue" also sets the value, a maximum of 2 pulls 2.5 down, and a minimum of 5
    // lifts both the maximum and the value.
    const Case cases[] = {
        { "value", 1000, 10.0f },
        { "value", -1000.0, -10.0f },
        { "value", std::nan (""), -10.0f },
        { "defaultValue", 2.5, 2.5f },
        { "max", 2, 2.0f },
        { "min", 5, 5.0f },  // the maximum follows to 5
        { "value", 4, 5.0f },
    };
    for (const auto& c : cases)
    {
        SVGControl::setProperty (fadeIn, c.property, c.value);
        EXPECT_FLOAT_EQ (fadeIn.getValue(), c.expected) << c.property << " " << c.value.toString();
        EXPECT_FLOAT_EQ (static_cast<float> (fadeIn.propertyTree[Ids::value]), c.expected) << "written back";
    }
    EXPECT_FALSE (fadeIn.isVisible());

    // The steepest ramp still gives numbers, so the curve is drawn.
    juce::Path ramp;
    // addRamp continues a path, so the path is first started at the ramp's start point.
    ramp.startNewSubPath (0.0f, 100.0f);
    Curve::addRamp (ramp, { 0.0f, 100.0f }, { 100.0f, 0.0f }, 10.0f);
    const auto box = ramp.getBounds();
    EXPECT_TRUE (std::isfinite (box.getWidth()) && std::isfinite (box.getHeight()));
    // The box is exactly that of the two end points, so the ramp does not overshoot them.
    EXPECT_EQ (box, juce::Rectangle<float> (0.0f, 0.0f, 100.0f, 100.0f));
}

TEST_F (ArrangerTest, an_alt_drag_bends_the_ramp_on_its_side)
{
    auto& curve = threeInstruments().getCurve (0);
    // The border between the two sides lies midway between the inner handles, so it moves with
    // them.
    const auto mid = (curve.getNodeCentre (Curve::fadeInEnd).x + curve.getNodeCentre (Curve::fadeOutStart).x) / 2.0f;
    const juce::ModifierKeys altDrag (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);
    // Presses once and then drags through the given heights with x fixed, all within one gesture;
    // the heights are absolute, not steps.
    const auto drag = [&] (juce::Point<float> press, std::initializer_list<float> ys, juce::ModifierKeys mods) {
        curve.mouseDown (kwtest::makeMouseEvent (curve, press, press, mods));
        for (auto y : ys)
            curve.mouseDrag (kwtest::makeMouseEvent (curve, press, { press.x, y }, mods));
    };

    // Left of the midpoint: the fade-in curvature grows 0.1 a pixel downwards, from the press on.
    drag ({ mid - 50.0f, 150.0f }, { 160.0f, 170.0f }, altDrag);
    // From 150 to 170 are 20 pixels, so the curvature rises by 2.0 to 0.24.
    EXPECT_NEAR (curve.getFadeInCurve().getValue(), -1.76f + 2.0f, 1e-4);
    EXPECT_FLOAT_EQ (curve.getFadeOutCurve().getValue(), 1.76f);
    // Right of it: the fade-out curvature grows upwards; back at the press height counts from there.
    drag ({ mid + 50.0f, 150.0f }, { 140.0f, 150.0f, 145.0f }, altDrag);
    // 140 adds 1.0; at 150 the distance is zero and the value reached, 2.76, becomes the new base;
    // 145 then adds 0.5.
    EXPECT_NEAR (curve.getFadeOutCurve().getValue(), 1.76f + 1.0f + 0.5f, 1e-4);
    // Far: clamped. Without Alt: nothing.
    drag ({ mid + 50.0f, 150.0f }, { 0.0f - 300.0f }, altDrag);
    // 450 pixels upwards would add 45, far beyond the maximum of 10.
    EXPECT_FLOAT_EQ (curve.getFadeOutCurve().getValue(), 10.0f);
    drag ({ mid - 50.0f, 150.0f }, { 190.0f }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    // Still the result of the first drag, as the last one had no Alt.
    EXPECT_NEAR (curve.getFadeInCurve().getValue(), 0.24f, 1e-4);
}

TEST_F (ArrangerTest, the_curve_is_drawn_as_ramps_or_as_a_block_in_split_mode)
{
    auto& arranger = threeInstruments();
    auto& curve = arranger.getCurve (0);
    const auto p0 = curve.getNodeCentre (Curve::fadeInStart);
    const auto p1 = curve.getNodeCentre (Curve::fadeInEnd);
    const auto p3 = curve.getNodeCentre (Curve::fadeOutEnd);
    // The ramp's documented shape: y moves by (1 - (1 + s t / 256)^256) / (1 - (1 + s / 256)^256) of the rise.
    const auto rampPoint = [&] (double s, double t) {
        // At s = -1.76 and t = 0.5 this is about 0.71 of the rise, clearly above the straight
        // line's half. At s = 0 it would be 0 / 0, so the straight ramp is checked against lineMid
        // instead.
        const auto shape = (1.0 - std::pow (1.0 + s * t / 256.0, 256.0)) / (1.0 - std::pow (1.0 + s / 256.0, 256.0));
        return juce::Point<float> (static_cast<float> (p0.x + (p1.x - p0.x) * t), static_cast<float> (p0.y + (p1.y - p0.y) * shape));
    };
    const auto lineMid = (p0 + p1) / 2.0f;
    const auto snapshot = [&] { return curve.createComponentSnapshot (curve.getLocalBounds()); };

    auto image = snapshot();
    EXPECT_TRUE (drawnNear (image, rampPoint (-1.76, 0.5)));
    EXPECT_FALSE (drawnNear (image, lineMid)) << "a curvature of -1.76 bends the ramp off the straight line";
    EXPECT_TRUE (drawnNear (image, (p1 + curve.getNodeCentre (Curve::fadeOutStart)) / 2.0f)) << "the level-1 stretch";
    // A point 30 pixels right of the handle, on the level stretch; the wide tolerance allows for a
    // line blended over the transparent background.
    EXPECT_TRUE (kwtest::pixelNear (image, juce::roundToInt (p1.x + 30.0f), juce::roundToInt (p1.y), juce::Colour (0xffc91f36), 120));

    // Written as a property so that the snapshot shows the drawing follows the value without any
    // further call.
    SVGControl::setProperty (curve.getFadeInCurve(), "value", 0.1);
    EXPECT_TRUE (drawnNear (snapshot(), lineMid)) << "below 0.2 the ramp is straight";
    SVGControl::setProperty (curve.getFadeInCurve(), "value", 1000);
    image = snapshot();
    // With curvature 10 the ramp stays low for long and has only about half its height at 0.93 of
    // the way, so that is where a point on the steep part can be found.
    EXPECT_TRUE (drawnNear (image, rampPoint (10.0, 0.93))) << "the steepest ramp is drawn";
    EXPECT_FALSE (drawnNear (image, lineMid));

    SVGControl::setProperty (arranger, "isPoly", false);
    image = snapshot();
    // In split mode the sides stand above the outer handles, so the check uses p0.x and p3.x at
    // half height.
    EXPECT_TRUE (drawnNear (image, { p0.x, lineMid.y })) << "straight up";
    EXPECT_TRUE (drawnNear (image, { p3.x, lineMid.y })) << "straight down";
    EXPECT_TRUE (drawnNear (image, { (p0.x + p3.x) / 2.0f, p1.y })) << "across";

    // The layout's own lines: the dashed level-0 line under the curves (at 256) and the rule 10 above the
    // switch row (at 200).
    const auto layoutImage = arranger.createComponentSnapshot (arranger.getLocalBounds());
    // The strip holds 400 pixels, from x = 400 to 600. The sides of the block stand at about 312
    // and 856 in the layout, so they do not add to the count.
    const auto dashed = countDrawn (layoutImage, { 400, 255, 200, 2 });
    EXPECT_GT (dashed, 120);
    EXPECT_LT (dashed, 300) << "a solid line would fill both rows";
    // One full row across the column gives 180, and the limit of 170 leaves room for soft ends.
    EXPECT_GT (countDrawn (layoutImage, { 0, 199, 180, 2 }), 170);
    EXPECT_EQ (countDrawn (layoutImage, { 181, 199, 90, 2 }), 0) << "it ends at the switch";
}

TEST_F (ArrangerTest, a_registered_layout_registers_a_rebuild_so_the_switch_drives_multi_voice)
{
    auto& view = addComponent (nullptr, "view");
    auto& arranger = threeInstruments();
    view.addAndMakeVisible (arranger);
    arranger.setComponentID ("arranger");
    // Attached after the layout has its parent and ID, since the paths are made from the component
    // IDs.
    tree->attach (view);
    EXPECT_TRUE (stateAt ("/view/arranger/polyphonicSwitch").isValid());
    EXPECT_TRUE (stateAt ("/view/arranger/NoteRanges/2/fadeOutEndNode").isValid());
    EXPECT_TRUE (stateAt ("/view/arranger/NoteRanges/0/fadeInCurve").isValid());
    // ValueTree equality means the same underlying node, not equal content, so this shows that the
    // path leads to the button's own state.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (stateAt ("/view/arranger/instrumentButton" + juce::String (i)), arranger.getButton (i).propertyTree)
            << "each button has a path of its own";
    // Unlike an unregistered layout, whose status stays empty, this one has taken the switch's
    // state into "isPoly".
    EXPECT_EQ (arranger.getPolyphonicStatusLabel()->getText(), "OFF") << "the switch is off";

    SVGControl::setProperty (arranger, "instruments", juce::Array<juce::var> { "Choir", "Organ" });
    // Fetched after the rebuild, so the click goes to the switch the layout holds now.
    auto* newSwitch = arranger.getSwitch();
    EXPECT_TRUE (stateAt ("/view/arranger/NoteRanges/1/fadeInStartNode").isValid());
    EXPECT_FALSE (stateAt ("/view/arranger/NoteRanges/2/fadeInStartNode").isValid()) << "the old curves left";
    newSwitch->triggerClick();
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return arranger.getPolyphonicStatusLabel()->getText() == "ON"; }));
    // The switch reaches the curves through the layout's "isPoly" property, so that has to have
    // changed as well.
    EXPECT_TRUE (static_cast<bool> (arranger.propertyTree["isPoly"]));
    EXPECT_FALSE (arranger.getCurve (1).isSplitMode());

    // Pages drive a handle by its path.
    auto handle = stateAt ("/view/arranger/NoteRanges/1/fadeOutEndNode");
    // Written straight to the state node, without SVGControl::setProperty, so the handle has to
    // react to the change of its tree. 100 lies between the fade-out start at 96 and the limit of
    // 110.
    handle.setProperty (Ids::value, 100, nullptr);
    EXPECT_EQ (arranger.getCurve (1).getNode (Curve::fadeOutEnd).getNote(), 100.0f);
}
} // namespace
