/*
 * Drives sliders and dials through a real window, so that events take the way through JUCE's peer
 * and message loop before they reach a control. The fixture turns screen points into peer events,
 * and tests then wait with runMessageLoopUntil for their effect, since timers and posted messages
 * do part of the work. One test follows a user's drag, wheel, hover and typing on a single view;
 * the other lays out the application's genres in a grid and checks pixels of a captured picture.
 */
#include <MessagePump.h>
#include <PixelProbe.h>
#include <SvgViewFixture.h>
#include <WindowScreenshot.h>

#include <SvgViews/button/SVGButton.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/SVGBaseComponent.h>
#include <SvgViews/slider/PathSlider.h>
#include <SvgViews/slider/RotaryDial.h>
#include <SvgViews/slider/SliderIds.h>
#include <SvgViews/text/SVGLabel.h>

#include <gtest/gtest.h>

namespace Ids = Tandrel::Ids;
namespace SIds = Tandrel::SliderIds;
using Tandrel::PathSlider;
using Tandrel::RotaryDial;
using Tandrel::SVGControl;

namespace
{
/** Views of sliders in a real window whose content is the base of the view hierarchy (popups go there);
    pointer, wheel and keys arrive through the window's peer as the X server's events do. */
struct SliderWindowTest : kwtest::SvgViewFixture
{
    SliderWindowTest()
    {
        window.setUsingNativeTitleBar (false);
        window.setTopLeftPosition (20, 20);
    }

    ~SliderWindowTest() override
    {
        window.clearContentComponent();
        for (auto* child : base.getChildren())
            if (dynamic_cast<Tandrel::SVGButton*> (child) != nullptr)
                base.removeChildComponent (child);
        // Emptied here, last built first, while base and window still exist. Left to the inherited
        // destructor, the controls would be destroyed after both members.
        while (! components.empty())
            components.pop_back();
    }

    // ASSERT_TRUE leaves only this helper when it fails; the failure is recorded, but the calling
    // test goes on.
    void show (juce::Component& content) { ASSERT_TRUE (kwtest::showInWindow (window, base, content)); }

    // Moves, presses, drags and releases all come through here. JUCE tells them apart by comparing
    // the button flags with those of the event before: a left flag that appears is a press, one
    // that stays during a move is a drag, and one that vanishes is a release.
    void pointer (juce::Point<int> screenPoint, juce::ModifierKeys mods, juce::int64 time = juce::Time::currentTimeMillis())
    {
        auto* peer = window.getPeer();
        ASSERT_NE (peer, nullptr);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, peer->globalToLocal (screenPoint.toFloat()),
                                mods, juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
    }

    void wheel (juce::Point<int> screenPoint, juce::int64 time, float deltaY)
    {
        // The braces zero the other fields, so only the vertical delta is set. The time is passed
        // in because the burst rule goes by the times of the events.
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        auto* peer = window.getPeer();
        peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, peer->globalToLocal (screenPoint.toFloat()),
                                time, details);
    }

    void type (const juce::String& text) { ASSERT_TRUE (kwtest::typeThroughPeer (window, text)); }

    // Throws instead of returning null, so tests can use the reference at once. A missing path and
    // a control of another type end in the same error.
    template <typename Control>
    Control& at (const juce::String& path)
    {
        auto* control = dynamic_cast<Control*> (componentAt (path));
        if (control == nullptr)
            throw std::runtime_error ("no control at " + path.toStdString());
        return *control;
    }

    // Declared before window, so the window, which shows it, is destroyed first.
    Tandrel::SVGBaseComponent base;
    juce::DocumentWindow window { "Kestrow slider test", juce::Colours::black, 0 };
};

TEST_F (SliderWindowTest, drag_wheel_hover_and_typing_reach_the_sliders_through_the_window)
{
    auto& view = build ("TestSliderView");
    show (view);
    tree->attach (view);
    auto& bar = at<PathSlider> ("/TestSliderView/bar");
    auto& dial = at<RotaryDial> ("/TestSliderView/dial");

    // A drag writes "enable" true: the user took the slider.
    SVGControl::setProperty (bar, Ids::enable, false);
    // Read after show, because the screen position depends on where the window has placed its
    // content.
    const auto barOrigin = bar.getScreenPosition();
    // Four events make up the drag: a move without buttons, the press at the same point, the move
    // to 600 with the button held and, further down, the release. The release is what ends the
    // gesture.
    pointer (barOrigin + juce::Point<int> (300, 15), {});
    pointer (barOrigin + juce::Point<int> (300, 15), juce::ModifierKeys::leftButtonModifier);
    pointer (barOrigin + juce::Point<int> (600, 15), juce::ModifierKeys::leftButtonModifier);
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return static_cast<bool> (bar.propertyTree[Ids::enable]); }));
    EXPECT_GT (bar.getValue(), 0.5);
    pointer (barOrigin + juce::Point<int> (600, 15), {});
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return ! static_cast<bool> (bar.propertyTree[SIds::gesture]); }));

    // The sixth wheel event of a burst still scrolls the view around; the seventh turns the dial.
    dial.setValue (0.5);
    const auto dialCentre = dial.getScreenBounds().getCentre();
    pointer (dialCentre, {});
    // Starts at the real time and then moves on by 20 ms per event, which keeps the seven events
    // in one burst whatever the machine's speed.
    auto time = juce::Time::currentTimeMillis();
    for (int i = 0; i < 6; ++i)
        wheel (dialCentre, time += 20, 0.2f);
    EXPECT_EQ (dial.getValue(), 0.5);
    wheel (dialCentre, time += 20, 0.2f);
    EXPECT_GT (dial.getValue(), 0.5);

    // Hovering the bar shows its popup after half a second (the real timer).
    pointer (barOrigin + juce::Point<int> (100, 15), {});
    auto* popup = bar.getValuePopup();
    ASSERT_NE (popup, nullptr);
    // isShowing is true only if the popup and its parents are visible in a window, so it covers
    // more than isVisible would. The parent is base and not the view that holds the bar.
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return popup->isShowing(); }));
    EXPECT_EQ (popup->getParentComponent(), &base);

    // Shift-double-click edits the value in the popup; the typed value is taken once the editor closed.
    // The peer takes the keys' modifiers from the keyboard state, as the X server's key events set it.
    const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);
    const auto press = shift.withFlags (juce::ModifierKeys::leftButtonModifier);
    const auto where = barOrigin + juce::Point<int> (100, 15);
    // Set for the double-click only and cleared before any text is typed, so that shift does not
    // apply to the keys.
    juce::ModifierKeys::currentModifiers = shift;
    // Press and release twice at one point, with 30 ms from first to last, which is well within
    // JUCE's time for a double-click.
    time = juce::Time::currentTimeMillis();
    pointer (where, press, time);
    pointer (where, shift, time + 10);
    pointer (where, press, time + 20);
    pointer (where, shift, time + 30);
    juce::ModifierKeys::currentModifiers = {};
    auto* label = popup->getLabel();
    ASSERT_NE (label, nullptr);
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return label->isBeingEdited(); }));
    auto* editor = label->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    // Selects the text already there, so the typed 0.25 replaces it instead of being added to it.
    // The return key then closes the editor, and only after that does the bar take the value.
    editor->selectAll();
    type ("0.25");
    window.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return std::abs (bar.getValue() - 0.25) < 1e-9; }));
    pointer (where + juce::Point<int> (0, 200), {});
}

/** The application's slider and dial genres at 0, 0.5 and 1, one row each. */
TEST_F (SliderWindowTest, the_application_sliders_and_dials_draw_their_values)
{
    // The order sets the rows of the sheet, and the probes below address them by number: row 0 is
    // DownloadProgressBar and row 2 is ProductProgressDial.
    const juce::StringArray genres { "DownloadProgressBar", "UpdateProgressBar", "ProductProgressDial",
                                     "ProductProgressDialSmall", "LoadingDial" };
    juce::Component sheet;
    sheet.setSize (3 * 420, 5 * 180);
    // These controls belong to the test and not to the fixture's list. Declared after sheet, they
    // are destroyed before it.
    std::vector<std::unique_ptr<juce::Component>> controls;
    for (int row = 0; row < genres.size(); ++row)
        for (int column = 0; column < 3; ++column)
        {
            auto* control = manager.create (genres[row]);
            ASSERT_NE (control, nullptr) << genres[row];
            controls.emplace_back (control);
            control->setTopLeftPosition (column * 420 + 10, row * 180 + 10);
            sheet.addAndMakeVisible (control);
            // The columns 0, 1 and 2 give the values 0, 0.5 and 1.
            dynamic_cast<juce::Slider*> (control)->setValue (column * 0.5);
        }
    show (sheet);

    const juce::Colour fill (0xff2f8fd8), empty (0xff2a3439);
    // The picture starts at the window's corner and includes its title bar and border, so the
    // sheet's place inside the window is added to each probe.
    auto offset = sheet.getScreenPosition() - window.getScreenPosition();
    auto probe = [&] (const juce::Image& image, int row, int column, juce::Point<int> p, juce::Colour c) {
        // Controls were stored row by row, three to a row, so row 2 and column 1 is index 7.
        const auto at = controls[static_cast<size_t> (row * 3 + column)]->getPosition() + offset + p;
        return kwtest::pixelNear (image, at.x, at.y, c, 12);
    };
    // Each fill probe has a counterpart at the same point with another value: x 300 of the bar is
    // empty at half and filled at 1, and x 125 of the dial is empty at 0 and filled at half. A
    // picture of one flat colour therefore cannot pass.
    auto probes = [&] (const juce::Image& image) {
        return probe (image, 0, 1, { 100, 4 }, fill) && probe (image, 0, 1, { 300, 4 }, empty)  // bar half full
               && probe (image, 0, 2, { 300, 4 }, fill)                                         // bar full
               && probe (image, 2, 1, { 125, 65 }, fill) && probe (image, 2, 1, { 5, 65 }, empty) // the right half
               && probe (image, 2, 0, { 125, 65 }, empty) && probe (image, 2, 2, { 5, 65 }, fill);
    };
    const auto png = juce::File (KW_TEST_OUTPUT_DIR).getChildFile ("ApplicationSliders.png");
    juce::String error;
    const auto picture = kwtest::captureWindow (window, png, probes, error);
    ASSERT_TRUE (picture.isValid()) << error.toStdString();
    EXPECT_TRUE (probes (picture)) << "see " << png.getFullPathName();
    // The sheet is a local of this test while base belongs to the fixture, so the content, the
    // controls and the sheet itself are detached before the test returns.
    window.clearContentComponent();
    for (auto& c : controls)
        sheet.removeChildComponent (c.get());
    base.removeChildComponent (&sheet);
}
} // namespace
