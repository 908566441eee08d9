/*
 * Gives tests a plain page in a window and lays other pages' views over it. The constructor makes
 * the view, openWindow puts it on screen, and showPage and hidePage then add or remove an overlay.
 * The window only borrows the view, so the destructor detaches it first.
 */
#include <TestHostPage.h>

#include <MessagePump.h>

namespace kwtest
{
namespace
{
class HostView final : public juce::Component
{
public:
    HostView() { setSize (1024, 760); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff262626)); }
};
} // namespace

TestHostPage::TestHostPage (KestrowContext& c) : KWViewControllerBase (c) { loadView ("TestHostPage"); }

TestHostPage::~TestHostPage()
{
    if (window != nullptr)
        window->clearContentComponent();
}

void TestHostPage::loadView (const juce::String&) { setView (std::make_unique<HostView>()); }

void TestHostPage::showPage (Controller& page)
{
    if (auto* overlay = page.getView())
    {
        // Bounds are relative to the parent, so the local bounds of this page's view cover it
        // fully.
        overlay->setBounds (getView()->getLocalBounds());
        showComponent (overlay, false);
    }
}

void TestHostPage::hidePage (Controller& page)
{
    if (auto* overlay = page.getView())
        hideComponent (overlay, false);
}

bool TestHostPage::isShowingPage (const Controller& page) const
{
    const auto* overlay = page.getView();
    // Both tests matter: a view may still be a child while hidden, or be visible under another
    // parent.
    return overlay != nullptr && overlay->getParentComponent() == getView() && overlay->isVisible();
}

bool TestHostPage::openWindow()
{
    window = std::make_unique<juce::DocumentWindow> ("Kestrow page host", juce::Colours::black, 0);
    window->setUsingNativeTitleBar (false);
    window->setTitleBarHeight (0);
    window->setContentNonOwned (getView(), true);
    window->setTopLeftPosition (40, 40);
    window->setVisible (true);
    return runMessageLoopUntil ([this] { return window->isShowing() && window->getPeer() != nullptr; });
}

std::string TestHostPage::windowId() const
{
    // Needs a peer, so call it after openWindow has returned true.
    return std::to_string (reinterpret_cast<unsigned long> (window->getPeer()->getNativeHandle()));
}
} // namespace kwtest
