#pragma once

#include <SvgViews/lookandfeel/SVGLookAndFeel.h>

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace kwtest
{
/** The framework's look-and-feel with the embedded faces registered, as the application sets it up. Every
    family that is not registered (the default sans-serif included) gets "ProximaNova-Regular" and the default
    monospaced one "OxygenMono-Regular", so no text of a test depends on the fonts of the machine. */
class EmbeddedFacesLookAndFeel : public Tandrel::SVGLookAndFeel
{
public:
    EmbeddedFacesLookAndFeel();

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;
};

/** JUCE's GUI set-up for a whole test program (the main thread is the message thread), with
    EmbeddedFacesLookAndFeel as the default look-and-feel and JUCE's typeface cache cleared after it, so that
    every font resolves through it. A UI test program registers it once:
        static auto* const environment = ::testing::AddGlobalTestEnvironment (new kwtest::UiTestEnvironment());
    Test discovery does not set environments up, so listing the tests needs no display. */
class UiTestEnvironment : public ::testing::Environment
{
public:
    /** Registers the faces of the look-and-feel, as a program's start-up does. */
    using FaceRegistration = std::function<void (Tandrel::SVGLookAndFeel&)>;

    /** Without a registration the look-and-feel is EmbeddedFacesLookAndFeel; with one, the framework's own,
        with the faces it registers and nothing else. */
    explicit UiTestEnvironment (FaceRegistration registerFaces = {}) : faceRegistration (std::move (registerFaces)) {}

    void SetUp() override;
    void TearDown() override;

private:
    FaceRegistration faceRegistration;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceGui;
    std::unique_ptr<Tandrel::SVGLookAndFeel> lookAndFeel;
};
} // namespace kwtest
