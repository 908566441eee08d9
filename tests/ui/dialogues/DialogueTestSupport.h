#pragma once

#include <EmptyHome.h>
#include <MessagePump.h>
#include <SvgTestClasses.h>
#include <SyntheticMouse.h>
#include <WindowScreenshot.h>

#include <context/ApplicationClasses.h>
#include <context/KestrowContext.h>

#include <SvgViews/core/PropertyIds.h>

#include <gtest/gtest.h>

namespace dialoguetest
{
/** The application context with the application's classes and the documents of the tests' index, which hold
    the application's own dialogue documents. */
struct DialogueTest : ::testing::Test
{
    DialogueTest()
    {
        registerApplicationClasses (*context.svgManager);
        kwtest::addIndexDocuments (*context.svgManager);
    }

    kwtest::EmptyHome home; // the context makes the settings and image-cache folders
    juce::ApplicationCommandManager commands;
    KestrowContext context { commands, nullptr };
};

/** A context whose manager holds only the one document given, for dialogues over a damaged document. */
struct OneDocumentContext
{
    explicit OneDocumentContext (const juce::String& document)
    {
        registerApplicationClasses (*context.svgManager);
        context.svgManager->addDocument (document);
    }

    kwtest::EmptyHome home;
    juce::ApplicationCommandManager commands;
    KestrowContext context { commands, nullptr };
};

/** The property of a control as text. */
inline juce::String propertyOf (juce::Component* control, const juce::Identifier& name)
{
    if (auto* svg = dynamic_cast<Tandrel::SVGClass*> (control))
        return svg->propertyTree[name].toString();
    return "<no control>";
}

/** A dialogue's view in a window on the X server, as the user meets it. */
class ShownView
{
public:
    explicit ShownView (juce::Component& view) : window ("Kestrow dialogue test", juce::Colours::black, 0)
    {
        window.setUsingNativeTitleBar (false);
        window.setTopLeftPosition (20, 20);
        window.setContentNonOwned (&view, true);
        window.setVisible (true);
    }

    ~ShownView() { window.clearContentComponent(); }

    bool waitUntilShowing()
    {
        return kwtest::runMessageLoopUntil ([this] { return window.isShowing() && window.getPeer() != nullptr; });
    }

    /** The component's bounds in the window's picture. */
    juce::Rectangle<int> areaOf (juce::Component& component) const
    {
        return component.getScreenBounds() - window.getScreenPosition();
    }

    /** A screenshot into the test output folder, taken again until accept holds. */
    juce::Image capture (const juce::String& fileName, const std::function<bool (const juce::Image&)>& accept)
    {
        const auto folder = juce::File (KW_TEST_OUTPUT_DIR);
        folder.createDirectory();
        juce::String error;
        auto image = kwtest::captureWindow (window, folder.getChildFile (fileName), accept, error);
        EXPECT_TRUE (image.isValid()) << error;
        return image;
    }

    juce::DocumentWindow window;
};

} // namespace dialoguetest
