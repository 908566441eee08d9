/*
 * Runs a login-like page end to end in a real window: a mouse click and typed text go in through
 * the window, and a screenshot shows what is drawn. The page's labels are found by id, filled
 * partly by typing and partly through their property trees, and then checked by counting light
 * pixels in their boxes. The window only borrows the page's view, so it lets go of it at the end.
 */
#include <EmptyHome.h>
#include <MessagePump.h>
#include <PixelProbe.h>
#include <SvgTestClasses.h>
#include <WindowScreenshot.h>

#include <context/ApplicationClasses.h>
#include <context/KestrowContext.h>
#include <pagebase/KWViewControllerBase.h>

#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/text/SVGLabel.h>

#include <gtest/gtest.h>

namespace
{
/** A login-like page as the application's pages are made: it loads its view, shows the version and reacts to
    the e-mail field's "value" by path. */
class TestLoginPage : public KWViewControllerBase
{
public:
    explicit TestLoginPage (KestrowContext& c) : KWViewControllerBase (c)
    {
        // The view comes first, since the version label is one of its children.
        loadView ("TestLoginView");
        setupVersionLabel();
        handlePropertyChange ("/TestLoginView/emailInput", false, Tandrel::Ids::value,
                              [this] (const juce::String& id, const juce::var& value, juce::ValueTree&) {
                                  entered.add (id + " " + value.toString());
                              });
    }

    // One "path value" string for each change reported, so a double notification would show up as
    // an extra entry.
    juce::StringArray entered;
};

TEST (PageWindow, ALoginLikePageTakesInputAndShowsItsTexts)
{
    kwtest::EmptyHome home; // the context makes the settings and image-cache folders
    juce::ApplicationCommandManager commands;
    KestrowContext context { commands, nullptr };
    registerApplicationClasses (*context.svgManager);
    kwtest::addIndexDocuments (*context.svgManager);
    // Made only after the classes and documents are registered, because its constructor builds the
    // view from them.
    TestLoginPage page (context);
    auto* view = page.getView();
    ASSERT_NE (view, nullptr);
    EXPECT_EQ (view->getBounds(), juce::Rectangle<int> (0, 0, 360, 300));

    juce::DocumentWindow window ("Kestrow page test", juce::Colours::black, 0);
    window.setUsingNativeTitleBar (false);
    window.setTopLeftPosition (40, 40);
    // The window does not own the view, which stays the page's. The second argument makes the
    // window fit the size of its content.
    window.setContentNonOwned (view, true);
    window.setVisible (true);
    // The clicks below need the peer, and the window system may take a while to show the window.
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; }));
    const auto pump = [] { ASSERT_TRUE (kwtest::runPostedMessages()); };

    // A click on the e-mail field through the window's peer opens its editor.
    auto* email = dynamic_cast<Tandrel::SVGLabel*> (view->findChildWithID ("emailInput"));
    auto* password = dynamic_cast<Tandrel::SVGLabel*> (view->findChildWithID ("passwordInput"));
    auto* version = dynamic_cast<Tandrel::SVGLabel*> (view->findChildWithID ("versionLabel"));
    auto* error = dynamic_cast<Tandrel::SVGLabel*> (view->findChildWithID ("errorText"));
    ASSERT_TRUE (email != nullptr && password != nullptr && version != nullptr && error != nullptr);
    auto* peer = window.getPeer();
    // The peer expects positions relative to itself, so the field's centre is converted from
    // screen coordinates.
    const auto click = peer->globalToLocal (email->getScreenBounds().getCentre().toFloat());
    const auto mouse = [&] (juce::ModifierKeys mods) {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, click, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
    };
    // Held button first, then no modifiers at all: a press followed by a release at the same spot.
    mouse (juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    mouse ({});
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return email->getCurrentTextEditor() != nullptr; }));

    email->getCurrentTextEditor()->insertTextAtCaret ("anna@example.org");
    pump();
    // The return key commits the text. The list checked below must hold exactly one entry, so
    // inserting and committing together report the value once.
    email->getCurrentTextEditor()->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pump();
    EXPECT_EQ (page.entered, (juce::StringArray { "/TestLoginView/emailInput anna@example.org" }));

    // Set directly instead of typed, so that all four labels have text to draw before the capture.
    password->propertyTree.setProperty (Tandrel::Ids::value, "abc", nullptr);
    error->propertyTree.setProperty (Tandrel::Ids::value, "Wrong password", nullptr);
    EXPECT_EQ (version->getText(), "Version : 3.4.18");

    // The window as the X server shows it: text pixels (light on the dark background) in every label's box.
    const auto offset = view->getScreenPosition() - window.getScreenPosition();
    // The labels are direct children of the view, so their bounds are relative to it, and one
    // offset from window to view turns them into pixel positions of the image.
    const auto lightPixels = [&] (const juce::Image& image, juce::Component& label) {
        const auto area = label.getBounds() + offset;
        int light = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getBrightness() > 0.45f)
                    ++light;
        return light;
    };
    const auto png = juce::File (KW_TEST_OUTPUT_DIR).getChildFile ("TestLoginPage.png");
    juce::String screenshotError;
    // A shot is accepted only when each of the four labels has at least 20 light pixels, so a
    // picture taken before everything is painted does not pass.
    const auto image = kwtest::captureWindow (window, png, [&] (const juce::Image& shot) {
        for (auto* label : { email, password, version, error })
            if (lightPixels (shot, *label) < 20)
                return false;
        return true;
    }, screenshotError);
    ASSERT_TRUE (image.isValid()) << screenshotError;
    // The same limit again on the final image, this time naming the label that falls short.
    for (auto* label : { email, password, version, error })
        EXPECT_GE (lightPixels (image, *label), 20) << label->getComponentID();
    // Three asterisks: far fewer light pixels than the e-mail address.
    EXPECT_LT (lightPixels (image, *password), lightPixels (image, *email));

    // Detaches the view while window and page both still exist; the page goes on owning it.
    window.clearContentComponent();
}
} // namespace
