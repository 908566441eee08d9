#pragma once

#include <MessagePump.h>
#include <SyntheticMouse.h>

#include <context/KestrowContext.h>
#include <pagebase/ControlLookup.h>
#include <pagebase/KWViewControllerBase.h>
#include <root/MainContentComponent.h>

#include <SvgViews/button/SVGButton.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/text/SVGLabel.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace kwtest
{
/** The application's context as pages meet it: no core, the real strings table, the application's classes
    and every view document of the program registered. Message thread only. */
struct PageContext
{
    PageContext() { MainContentComponent::registerSvgClasses (*context.svgManager); }

    juce::ApplicationCommandManager commands;
    KestrowContext context { commands, nullptr };
};

/** A page that hosts other pages as overlays, as the navigation does: its view is a plain area of the
    window's design size painted in the window colour. */
class PageHost final : public KWViewControllerBase
{
public:
    explicit PageHost (KestrowContext& c) : KWViewControllerBase (c) { loadView ({}); }

    void loadView (const juce::String&) override
    {
        struct Backdrop final : juce::Component
        {
            Backdrop() { setSize (1024, 760); }
            void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff101010)); }
        };
        setView (std::make_unique<Backdrop>());
    }
};

/** The host page in a real window on the X server; show() puts a page's view over it without animation. */
struct HostWindow
{
    explicit HostWindow (KestrowContext& c) : host (c)
    {
        window.setUsingNativeTitleBar (false);
        window.setTitleBarHeight (0);
        window.setContentNonOwned (host.getView(), true);
        window.setTopLeftPosition (0, 0);
        window.setVisible (true);
    }
    ~HostWindow() { window.clearContentComponent(); }

    bool show (juce::Component* view)
    {
        return host.showComponent (view, false) && runMessageLoopUntil ([&] { return window.getPeer() != nullptr && view->isShowing(); });
    }

    PageHost host;
    juce::DocumentWindow window { "Kestrow page test", juce::Colours::black, 0 };
};

/** The control of the element id below the view; throws when there is none, so a case stops at once. */
template <typename T>
T& control (juce::Component* view, const juce::String& elementId)
{
    if (auto* found = findControl<T> (view, elementId))
        return *found;
    throw std::runtime_error ("no control " + elementId.toStdString());
}

/** The text a label shows. */
inline juce::String valueOf (Tandrel::SVGLabel* label)
{
    return label != nullptr ? label->propertyTree[Tandrel::Ids::value].toString() : juce::String ("<no label>");
}

/** A press and release of the left button on the button, as the mouse gives them. */
inline void press (Tandrel::SVGButton& button)
{
    auto& c = static_cast<juce::Component&> (button);
    const auto at = c.getLocalBounds().getCentre().toFloat();
    c.mouseEnter (makeMouseEvent (c, at));
    c.mouseDown (makeMouseEvent (c, at, juce::ModifierKeys::leftButtonModifier));
    c.mouseUp (makeMouseEvent (c, at, juce::ModifierKeys::leftButtonModifier));
}
} // namespace kwtest
