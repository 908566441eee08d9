#pragma once

#include <SvgViews/core/AccessibilityWrapper.h>
#include <SvgViews/core/SVGControl.h>

#include <CoreLib/units/Units.h>

namespace Tandrel
{
/** The text control of the views, registered as "Label": captions, titles, version numbers and entry fields.

    Its model value is the property "value": a change redraws the text, and a committed edit writes "value"
    (with "gesture" around it) back. On top of juce::Label it adds justification by words ("hAlign",
    "vAlign"), the font, colour and size of its artwork's "text" layer, a placeholder, password masking,
    editing on a single or double click, input restriction ("chars", "restrict"), value-to-text conversion
    with a unit suffix, resizing to its text, dragging a number, forwarding its mouse to a slider and editing
    a value from MIDI.

    The constructor writes "editSingleClick", "editDoubleClick", "passwordChar", "resizeToFitContent",
    "autoResizeEditor" and "click" after initialise, and sets the minimum horizontal scale to 1: values of
    these (and of "hScale") take effect only from the instance id, which the creator applies afterwards.

    A masked label keeps the typed text in "value" and "textChange", where the page reads it; no code of the
    framework writes a property value to the log.

    Threading: message thread only.
    @see SVGControl, AccessibilityWrapper */
class SVGLabel : public SVGControl, public AccessibilityWrapper<juce::Label, SVGLabel>
{
public:
    static constexpr auto keyword = "Label";

    SVGLabel (const SVGManager& manager, const std::shared_ptr<juce::XmlElement>& genre,
              const juce::XmlElement* instance);
    ~SVGLabel() override;

    /** The property handler; a null name runs every row. */
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    /** With an editor open: the editor takes the label's text and a new input filter, and fits its text
        unless "hAlign" is "left" or "vAlign" is "top". */
    void prepareEditor();
    /** Sizes the editor to its text (plus one "i") at the alignment's place, or over the whole label when
        "autoResizeEditor" is false. Nothing for null. */
    void fitEditorToText (juce::TextEditor* editor);
    /** Validates the text and, when something acceptable remains, shows it and writes it as "value" with
        "gesture"; then sends "cmd" when the tree has one. A rejected edit puts the editor back. */
    void commitText (juce::String text, juce::TextEditor* editor);
    /** Shows "value" as formatForRestrict makes it, no notification. */
    void refreshText();
    /** Converts (when a conversion is set), appends the suffix unless omitted, sets the text (closing an open
        editor) and, with "resizeToFitContent", takes the text's width + 10. */
    void setDisplayText (juce::String text, juce::NotificationType notification);
    /** "gesture" true, "value", "gesture" false, the listener excluded from each (null: nobody). */
    void setValueWithGesture (juce::ValueTree::Listener* listenerToExclude, const juce::var& value);
    /** The width of the widest line of the text in the label's font. */
    int getTextWidth (const juce::String& text) const;
    /** Cuts and rounds the text as "restrict" says; upper-cases it with "upperCase". */
    juce::String formatForRestrict (juce::String text) const;
    /** The text to commit: converted back when a conversion is set, limited to the "restrict" range; empty
        when an editor is given and the text is not acceptable, in which case the editor is put back. */
    juce::String validateInput (juce::String text, juce::TextEditor* editor);
    /** What the input filter lets through of the input typed into the editor. */
    juce::String filterInput (juce::TextEditor& editor, juce::String input) const;

    /** -1 none, 0 note, 1 controller number, 2 controller value. */
    int getMidiEditMode() const noexcept { return midiEditMode; }
    float getKerning() const noexcept { return kerning; }
    const juce::String& getPasswordCharacter() const noexcept { return passwordCharacter; }

    //==================================================================================================
    // juce::Label
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;

protected:
    juce::TextEditor* createEditorComponent() override;
    void textWasEdited() override;
    void textWasChanged() override {}
    void editorShown (juce::TextEditor*) override;
    void editorAboutToBeHidden (juce::TextEditor*) override;
    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;

private:
    class InputFilter;

    void applyJustification();
    void applyEditingFlags();
    void updateRestrictRange();
    void updateClickForwarding();
    void applyMidiValue();
    void clampToRestrictBound (const juce::Identifier& bound, bool below);
    /** The slider that receives the label's mouse events, or null. */
    juce::Component* getSliderTarget() const;
    bool fitsAlignment() const;
    void paintMasked (juce::Graphics& g);
    void paintLayout (juce::Graphics& g, const juce::String& text, juce::Colour colour, float lineSpacing);
    void setFontWithKerning (juce::Font font);

    juce::String passwordCharacter;
    float kerning = 0.0f;
    int horizontalFlags = juce::Justification::left;
    int verticalFlags = juce::Justification::bottom;
    int lastDragOffset = 0;
    bool autoResizeEditor = true;
    juce::ReferenceCountedObjectPtr<Holder> clickForwardTarget;
    int midiEditMode = -1;
    Units converter;

    JUCE_DECLARE_NON_COPYABLE (SVGLabel)
};

/** Depth first over the children in order: the first that is a juce::DrawableText, else the same search in
    that child; null when there is none. */
juce::DrawableText* findFirstDrawableText (juce::Component& component);
} // namespace Tandrel
