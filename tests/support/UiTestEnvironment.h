#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>

namespace kwtest
{
/** The look-and-feel of UI tests until the framework brings its own: text in the embedded faces, by family
    name. Every other family (the default sans-serif included) gets "ProximaNova-Regular" and the default
    monospaced one "OxygenMono-Regular", so no text depends on the fonts of the machine. */
class EmbeddedFacesLookAndFeel : public juce::LookAndFeel_V4
{
public:
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

private:
    std::map<juce::String, juce::Typeface::Ptr> typefaces;
};

/** JUCE's GUI set-up for a whole test program (the main thread is the message thread), with
    EmbeddedFacesLookAndFeel as the default look-and-feel. A UI test program registers it once:
        static auto* const environment = ::testing::AddGlobalTestEnvironment (new kwtest::UiTestEnvironment());
    Test discovery does not set environments up, so listing the tests needs no display. */
class UiTestEnvironment : public ::testing::Environment
{
public:
    void SetUp() override;
    void TearDown() override;

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceGui;
    std::unique_ptr<EmbeddedFacesLookAndFeel> lookAndFeel;
};
} // namespace kwtest
