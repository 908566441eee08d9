#pragma once

#include <CoreLib/gui/NoteNameInput.h>
#include <SvgViews/core/SVGControl.h>

namespace Tandrel
{
class NoteRangeCurveComponent;
class NoteRangeCurveNodeComponent;

/** The note-name label of one handle of a note-range curve. Dragging it drags the handle; a double click
    opens its editor empty, accepting only note-name characters, and a committed note name (two characters
    or more, such as "C3" or "F#-1") becomes the handle's note. A text that is no note name, or a shorter one,
    keeps the note.

    Threading: message thread only. @see NoteRangeCurveComponent */
class NoteRangeCurveLabelComponent : public juce::Component, public SVGControl, public juce::TextEditor::Listener
{
public:
    NoteRangeCurveLabelComponent (const SVGManager& manager, NoteRangeCurveComponent& curve,
                                  NoteRangeCurveNodeComponent& node);
    ~NoteRangeCurveLabelComponent() override;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    /** Shows the text unless the editor is open. */
    void showText (const juce::String& text);
    void setOutlineColour (juce::Colour colour);
    juce::Colour getOutlineColour() const noexcept { return outlineColour; }

    /** Opens the editor empty, as a double click does. */
    void openEditor();
    /** Reads a committed text as the handle's note; see the class comment. */
    void commitText (const juce::String& text);

    juce::Label& getLabel() noexcept { return label; }

    void resized() override;
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void textEditorTextChanged (juce::TextEditor&) override;

private:
    juce::Component::SafePointer<NoteRangeCurveComponent> curve;
    NoteRangeCurveNodeComponent& node;
    NoteNameInputFilter nodeLabelInputFilter;
    juce::Label label;
    juce::Colour outlineColour { 0xffaea486 };
    float dragStartNote = -1.0f;

    JUCE_DECLARE_NON_COPYABLE (NoteRangeCurveLabelComponent)
};
} // namespace Tandrel
