/*
 * Turns typed note names and horizontal drags on a label into notes for one handle. Both routes go
 * through the node's setNote, which may round or limit the note and has the curve laid out again;
 * that layout can come back through showText with the name of the note reached. While the editor
 * is open showText does nothing, so typing survives the layouts that its own keystrokes set off.
 */
#include <SvgViews/extras/NoteRangeCurveLabelComponent.h>

#include <CoreLib/globals/NoteNames.h>
#include <SvgViews/extras/NoteRangeCurveComponent.h>

namespace Tandrel
{
NoteRangeCurveLabelComponent::NoteRangeCurveLabelComponent (const SVGManager& m, NoteRangeCurveComponent& c,
                                                            NoteRangeCurveNodeComponent& n)
    : SVGControl (m), curve (&c), node (n)
{
    initialise (*this, m, nullptr, nullptr);
    label.setJustificationType (juce::Justification::centred);
    label.setBorderSize ({});
    label.setFont (juce::Font (11.0f));
    label.setColour (juce::Label::textColourId, outlineColour);
    // Editable on a single click, but the label never sees the click: only this component's double click
    // opens the editor.
    label.setEditable (true, true, false);
    label.setInterceptsMouseClicks (false, false);
    label.onTextChange = [this] { commitText (label.getText()); };
    addAndMakeVisible (label);
}

NoteRangeCurveLabelComponent::~NoteRangeCurveLabelComponent()
{
    // The callback goes first, so closing the editor cannot commit a text to the handle during
    // destruction.
    label.onTextChange = nullptr;
    label.hideEditor (true);
}

void NoteRangeCurveLabelComponent::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree != propertyTree)
        return;
    applyProperty (*this, property.isNull() ? nullptr : &property, true);
}

void NoteRangeCurveLabelComponent::showText (const juce::String& text)
{
    if (! label.isBeingEdited())
        label.setText (text, juce::dontSendNotification);
}

void NoteRangeCurveLabelComponent::setOutlineColour (juce::Colour colour)
{
    outlineColour = colour;
    label.setColour (juce::Label::textColourId, colour);
    repaint();
}

void NoteRangeCurveLabelComponent::openEditor()
{
    label.showEditor();
    auto* editor = label.getCurrentTextEditor();
    if (editor == nullptr)
        return;
    editor->setText ({}, false);
    editor->addListener (this);
    // The editor does not own the filter. The filter is declared before the label, so it outlives
    // the label and its editor.
    editor->setInputFilter (&nodeLabelInputFilter, false);
    editor->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
}

void NoteRangeCurveLabelComponent::commitText (const juce::String& text)
{
    // A text of one character (or none) keeps the note, and so does one that is no note name.
    if (text.length() > 1)
    {
        const auto tree = getControlTree();
        const bool lowestOctaveIsMinusOne = tree == nullptr || tree->getOctaveFlag();
        const auto parsed = noteNameToMidiNote (text, lowestOctaveIsMinusOne);
        // The parsed number is raised by 12 and limited: 120 becomes 132, then 127. The handle
        // still applies its own constraint and limits to that.
        if (parsed >= 0)
            node.setNote (static_cast<float> (juce::jlimit (0, 127, parsed + 12)));
    }
    // Shows the note the handle settled on, also after a refused text, so a label whose editor was
    // left empty gets its name back. A notification here could call this method again through
    // onTextChange.
    label.setText (node.getText(), juce::dontSendNotification);
    if (curve != nullptr)
        curve->layOutNodes();
}

void NoteRangeCurveLabelComponent::resized()
{
    label.setBounds (getLocalBounds());
}

void NoteRangeCurveLabelComponent::paint (juce::Graphics& g)
{
    g.setColour (outlineColour);
    g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (1.0f), 4.0f, 1.5f);
}

void NoteRangeCurveLabelComponent::mouseDown (const juce::MouseEvent&)
{
    // The drag adds its whole distance to this note, so rounding in earlier steps does not build
    // up.
    dragStartNote = node.getNote();
}

void NoteRangeCurveLabelComponent::mouseDrag (const juce::MouseEvent& e)
{
    node.setNote (node.noteForDrag (dragStartNote, e.getDistanceFromDragStartX()));
}

void NoteRangeCurveLabelComponent::mouseDoubleClick (const juce::MouseEvent&)
{
    openEditor();
}

void NoteRangeCurveLabelComponent::textEditorTextChanged (juce::TextEditor&)
{
    if (curve != nullptr)
        curve->layOutNodes();
}
} // namespace Tandrel
