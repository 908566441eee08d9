#pragma once

#include <SvgViews/core/SVGControl.h>

#include <juce_gui_extra/juce_gui_extra.h>

namespace Tandrel
{
/** The code editor, registered as "CodeEditor": a multi-line text view of program output (the staff
    tools' command output and logs), built on juce::CodeEditorComponent without a tokeniser, so without
    syntax colours. It draws in the embedded "OxygenMono-Regular" at 12 px, so its columns line up the same
    on every machine.

    "value" replaces the whole text. The generic properties apply at construction only: a later "visible"
    leaves the view as it is, as pages show and hide it with setVisible.

    Threading: message thread only.
    @see SVGControl */
class SVGCodeEditor : public juce::Component, public SVGControl
{
public:
    static constexpr auto keyword = "CodeEditor";
    static constexpr float fontHeight = 12.0f;

    SVGCodeEditor (const SVGManager& manager, const std::shared_ptr<juce::XmlElement>& genre,
                   const juce::XmlElement* instance);
    ~SVGCodeEditor() override;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    /** Replaces the whole text. */
    void setText (const juce::String& text);
    /** Adds the text at the end: without a line break before it, it continues the last line. */
    void appendText (const juce::String& text);
    /** Scrolls so that the line (number of lines - 3) is the first shown, clamped to the first and the last
        line: the end of the output shows at the top of the view. */
    void scrollToEnd();

    juce::CodeDocument& getDocument() noexcept { return document; }
    juce::CodeEditorComponent& getEditor() noexcept { return *editor; }

    void resized() override;

private:
    juce::CodeDocument document;
    std::unique_ptr<juce::CodeEditorComponent> editor;

    JUCE_DECLARE_NON_COPYABLE (SVGCodeEditor)
};
} // namespace Tandrel
