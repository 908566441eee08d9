#pragma once

#include <pagebase/KWViewControllerBase.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>

namespace kwtest
{
/** A page of its own (a plain dark view of the design size, 1024 x 760) in a real window on the X server,
    on which a test shows other pages as overlays, as the navigation shows its login and onboarding pages.

    Threading: message thread only. */
class TestHostPage : public KWViewControllerBase
{
public:
    explicit TestHostPage (KestrowContext& context);
    ~TestHostPage() override;

    void loadView (const juce::String& viewId) override;

    /** Puts the page's view over this page's view (covering it), without animation. */
    void showPage (Controller& page);
    /** Takes the page's view off again. */
    void hidePage (Controller& page);
    /** Whether the page's view is shown over this page. */
    bool isShowingPage (const Controller& page) const;

    /** Opens the window at (40, 40) and waits until the X server shows it; false when it never does. */
    bool openWindow();
    juce::DocumentWindow& getWindow() { return *window; }
    /** The window's X id, as xdotool takes it. */
    std::string windowId() const;

private:
    std::unique_ptr<juce::DocumentWindow> window;
};
} // namespace kwtest
