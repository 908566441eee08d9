/*
 * Opens the real main window on an X server and checks its size, its saved bounds and its
 * maximised look. The tests first store window bounds through the real core, then call open(),
 * which signs in, shows the window and answers its hello request. From there they act as the user
 * or the window manager would, through the close button, xdotool or an X property. Results are
 * read from the window's bounds, from kw.conf and from pixels of a screenshot.
 */
#include "ShellTestSupport.h"

#include <MessagePump.h>
#include <PixelProbe.h>
#include <Processes.h>
#include <WindowScreenshot.h>

#include <context/AppVersion.h>
#include <context/KestrowContext.h>
#include <facade/KestrowCore.h>
#include <root/MainContentComponent.h>
#include <window/MainWindow.h>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cmath>

using namespace kwtest;

namespace
{
const juce::Colour band (38, 38, 38);
const juce::Colour navigationColour (0xff1b1f23);

// The user area leaves out space reserved by panels. A primary display must exist, since the
// pointer is dereferenced unchecked.
juce::Rectangle<int> screenArea() { return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea; }

double ratioOf (juce::Rectangle<int> r) { return r.getWidth() / static_cast<double> (r.getHeight()); }

std::string windowId (juce::Component& window)
{
    // On X11 the native handle is the window's numeric id carried in a pointer, so it is cast back
    // and written in decimal for xdotool.
    return std::to_string (reinterpret_cast<unsigned long> (window.getPeer()->getNativeHandle()));
}

/** As a window manager maximising the window: both maximised atoms in its _NET_WM_STATE. */
void setMaximisedState (juce::Component& window)
{
    Display* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    Atom atoms[] = { XInternAtom (display, "_NET_WM_STATE_MAXIMIZED_VERT", False),
                     XInternAtom (display, "_NET_WM_STATE_MAXIMIZED_HORZ", False) };
    // Format 32 makes Xlib read an array of longs, which is what Atom is, and the count is in
    // items, not bytes. PropModeReplace drops any state set before.
    XChangeProperty (display, reinterpret_cast<Window> (window.getPeer()->getNativeHandle()), XInternAtom (display, "_NET_WM_STATE", False),
                     XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*> (atoms), 2);
    // Waits until the server has processed the change, so that the move and resize sent later by
    // xdotool find the window already marked as maximised.
    XSync (display, False);
    XCloseDisplay (display);
}

/** The window over a scripted core that keeps its settings in a real core's kw.conf, signed in, so that the
    navigation's colour fills the root. */
struct WindowTest : ::testing::Test
{
    // The order of these members matters: each is built from earlier ones, and the window,
    // declared last, is destroyed before the context and cores it uses.
    std::shared_ptr<KestrowCore> realCore = std::make_shared<KestrowCore> (appVersion);
    std::shared_ptr<ScriptedCore> core = std::make_shared<ScriptedCore> (realCore);
    juce::ApplicationCommandManager commands;
    KestrowContext context { commands, core };
    RecordingQuit quit;
    std::unique_ptr<MainWindow> window;

    // Saved bounds must be set before this call, because the window is created here.
    void open()
    {
        core->loggedIn = true;
        window = std::make_unique<MainWindow> (context, "Vestrane Audio", quit, std::make_unique<FakeDialogues> (std::make_shared<FakeDialogues::Record>()));
        ASSERT_TRUE (runMessageLoopUntil ([&] { return window->getPeer() != nullptr && window->isShowing(); }));
        ASSERT_TRUE (core->helloReply != nullptr);
        // The reply is given by hand, then the posted messages run so that its effects are in
        // place when the test goes on.
        core->helloReply ({ "", true, std::nullopt });
        ASSERT_TRUE (runPostedMessages());
    }

    void TearDown() override
    {
        // The window goes first, and messages it leaves behind run while the context and cores
        // still exist.
        window.reset();
        ASSERT_TRUE (runPostedMessages());
    }
};
} // namespace

TEST_F (WindowTest, AFirstStartOpensCentredAtTheDesignSizeOrTheScreensRatio)
{
    realCore->setWindowBounds ({});
    open();
    const auto area = screenArea();
    const auto bounds = window->getScreenBounds();
    // The height depends on the screen: 760 from a width of 1920 up, otherwise about 819, as 1024
    // / 1.25 = 819.2. Whole pixels make the ratio inexact, hence the tolerance.
    if (area.getWidth() >= 1920)
    {
        EXPECT_EQ (bounds.getWidth(), 1024);
        EXPECT_EQ (bounds.getHeight(), 760);
    }
    else
    {
        EXPECT_EQ (bounds.getWidth(), 1024);
        EXPECT_NEAR (ratioOf (bounds), 1.25, 0.002) << bounds.toString();
    }
    // Halving an odd remainder can shift the centre by a pixel.
    EXPECT_LE (std::abs (bounds.getCentreX() - area.getCentreX()), 1) << bounds.toString();
    EXPECT_LE (std::abs (bounds.getCentreY() - area.getCentreY()), 1) << bounds.toString();

    // Closing saves the bounds in kw.conf and asks for the quit check.
    window->closeButtonPressed();
    EXPECT_EQ (quit.checkedQuits, 1);
    const auto conf = realCore->getSettingsFolder().getChildFile ("kw.conf").loadFileAsString();
    EXPECT_TRUE (conf.contains (bounds.toString())) << conf;
}

TEST_F (WindowTest, ASavedSizeLargerThanTheScreenOpensWithinItAtTheRatio)
{
    realCore->setWindowBounds ({ 0, 0, 3000, 2000 });
    open();
    const auto area = screenArea();
    const auto bounds = window->getScreenBounds();
    EXPECT_TRUE (area.contains (bounds)) << bounds.toString() << " on " << area.toString();
    EXPECT_NEAR (ratioOf (bounds), WindowRules::aspectRatioFor (area), 0.005) << bounds.toString();
}

TEST_F (WindowTest, AResizeByTheWindowManagerEndsAtTheRatio)
{
    realCore->setWindowBounds ({});
    open();
    const auto id = windowId (*window);
    // 900 by 500 is a ratio of 1.8, far wider than the 1.25 or 1.35 of a first start.
    ASSERT_EQ (runCommand ({ "xdotool", "windowsize", id, "900", "500" }).exitCode, 0);
    const auto ratio = WindowRules::aspectRatioFor (screenArea());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return window->getWidth() == 900 || std::abs (ratioOf (window->getBounds()) - ratio) < 0.005; }));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return std::abs (ratioOf (window->getBounds()) - ratio) < 0.005; }))
        << window->getBounds().toString();
}

TEST_F (WindowTest, AMaximisedWindowShowsTheRootUniformlyScaledBetweenBands)
{
    realCore->setWindowBounds ({});
    open();
    const auto area = screenArea();
    // Must come before the resize: a window not marked as maximised is expected to return to its
    // ratio, as in the test above.
    setMaximisedState (*window);
    ASSERT_EQ (runCommand ({ "xdotool", "windowmove", windowId (*window), "0", "0" }).exitCode, 0);
    ASSERT_EQ (runCommand ({ "xdotool", "windowsize", windowId (*window), std::to_string (area.getWidth()), std::to_string (area.getHeight()) }).exitCode, 0);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return window->getScreenBounds() == area; })) << window->getScreenBounds().toString();
    EXPECT_TRUE (window->isFull());

    auto& root = window->getMainContent();
    const auto t = root.getTransform();
    // Equal horizontal and vertical factors mean the root is not stretched.
    EXPECT_FLOAT_EQ (t.mat00, t.mat11);
    // Tells which axis has room to spare. At 1920 by 1080, 1.875 exceeds 1.421, so the height
    // limits the scale and the bands lie left and right.
    const bool wide = area.getWidth() / 1024.0 > area.getHeight() / 760.0;

    const auto folder = juce::File (KW_TEST_OUTPUT_DIR);
    folder.createDirectory();
    const auto name = "MainWindowMaximised" + juce::String (area.getWidth()) + "x" + juce::String (area.getHeight()) + ".png";
    // Both points lie four pixels in from opposite edges: at a width of 1920, x is 4 and 1915, the
    // last column being 1919.
    const juce::Point<int> bandA = wide ? juce::Point<int> (4, area.getHeight() / 2) : juce::Point<int> (area.getWidth() / 2, 4);
    const juce::Point<int> bandB = wide ? juce::Point<int> (area.getWidth() - 5, area.getHeight() / 2)
                                        : juce::Point<int> (area.getWidth() / 2, area.getHeight() - 5);
    const auto centre = area.getCentre();
    juce::String error;
    const auto image = captureWindow (*window, folder.getChildFile (name), [&] (const juce::Image& i)
                                      { return pixelNear (i, centre.x, centre.y, navigationColour) && pixelNear (i, bandA.x, bandA.y, band); },
                                      error);
    ASSERT_TRUE (image.isValid()) << error;
    EXPECT_TRUE (pixelNear (image, bandA.x, bandA.y, band));
    EXPECT_TRUE (pixelNear (image, bandB.x, bandB.y, band));
    EXPECT_TRUE (pixelNear (image, centre.x, centre.y, navigationColour));
    // The bands on the other axis are absent: the root reaches those edges.
    const juce::Point<int> edge = wide ? juce::Point<int> (centre.x, 2) : juce::Point<int> (2, centre.y);
    EXPECT_TRUE (pixelNear (image, edge.x, edge.y, navigationColour));
}
