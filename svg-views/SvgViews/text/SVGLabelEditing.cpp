// The label's editing: the editor's set-up and size, the input filter, validation and commit, and MIDI
// value editing.
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/SVGManager.h>
#include <SvgViews/text/LabelIds.h>
#include <SvgViews/text/SVGLabel.h>

#include <CoreLib/gui/MidiNoteNames.h>
#include <CoreLib/logging/LogLine.h>

namespace Tandrel
{
/** Passes what is typed into the label's editor through SVGLabel::filterInput. The editor owns it. */
class SVGLabel::InputFilter : public juce::TextEditor::InputFilter
{
public:
    explicit InputFilter (SVGLabel& l) : label (l) {}

    // JUCE calls this with text about to be inserted, and what is returned goes in instead, so an
    // empty string refuses the input.
    juce::String filterNewText (juce::TextEditor& editor, const juce::String& input) override
    {
        return label.filterInput (editor, input);
    }

private:
    // The label must outlive the editor that owns this filter; juce::Label owns its editor, which
    // keeps that order.
    SVGLabel& label;
};

// True when hAlign is not left and vAlign is not top. An unset property reads as an empty string
// and so counts as fitting. When this is false, prepareEditor and textEditorTextChanged leave the
// editor's bounds alone.
bool SVGLabel::fitsAlignment() const
{
    return propertyTree[LabelIds::hAlign].toString() != "left" && propertyTree[LabelIds::vAlign].toString() != "top";
}

void SVGLabel::prepareEditor()
{
    auto* editor = getCurrentTextEditor();
    // mouseUp calls this after each click on an editable label, also when the click opened no
    // editor.
    if (editor == nullptr)
        return;
    editor->setCaretVisible (true);
    editor->setText (getText(), true);
    // The true hands the filter to the editor, which then deletes the one that editorShown gave
    // it.
    editor->setInputFilter (new InputFilter (*this), true);
    if (fitsAlignment())
        fitEditorToText (editor);
}

// Shrinks the editor around its text and places it by the label's alignment, or covers the whole
// label when autoResizeEditor is off. Null is allowed, as mouseDoubleClick passes the current
// editor unchecked.
void SVGLabel::fitEditorToText (juce::TextEditor* editor)
{
    if (editor == nullptr)
        return;
    if (! autoResizeEditor)
    {
        editor->setBounds (getLocalBounds());
        return;
    }

    const auto font = editor->getFont();
    const int textWidth = font.getStringWidth (editor->getText());
    // A text that comes within 10 pixels of the label's width leaves the editor at the bounds it
    // has.
    if (textWidth > getWidth() - 10)
        return;

    // In a label 100 wide, a text of 40 and an "i" of 3 give a width of 43; centred, x is 50 -
    // 21.5, cut to 28, and the editor becomes 45 wide. An alignment that matches no case below
    // keeps the current x or y.
    const int width = textWidth + font.getStringWidth ("i");
    const int height = static_cast<int> (font.getHeight()) + 2;
    int x = editor->getX();
    int y = editor->getY();
    const auto h = propertyTree[LabelIds::hAlign].toString();
    if (h == "centre")
        x = static_cast<int> (getWidth() * 0.5 - width * 0.5);
    else if (h == "right")
        x = getWidth() - width;
    const auto v = propertyTree[LabelIds::vAlign].toString();
    if (v == "middle")
        y = static_cast<int> (getHeight() * 0.5 - height * 0.5);
    else if (v == "bottom")
        y = getHeight() - height;
    editor->setBounds (x, y, width + 2, height);
}

// Applies the character set, then upper case, then the length limit, and returns what may still be
// inserted, possibly nothing.
juce::String SVGLabel::filterInput (juce::TextEditor& editor, juce::String input) const
{
    auto allowed = propertyTree[LabelIds::chars].toString();
    int maximum = 0;

    const auto restrict = propertyTree[LabelIds::restrict];
    if (const auto* parts = restrict.getArray())
    {
        if (allowed.isNotEmpty() && ! parts->isEmpty())
            writeLogLine ("Warning: potentially contradicting input field options in `charId` and `restrictId` settings");
        if (! parts->isEmpty())
        {
            // A known type replaces the set taken from chars, an unknown one leaves it. Only
            // single characters are judged: "5-3" passes as int here, and the number is left to
            // validateInput.
            const auto type = (*parts)[0].toString();
            if (type == "int")
                allowed = "0123456789-";
            else if (type == "float")
                allowed = "0123456789-.";
            else if (type == "alphanumeric")
                allowed = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-";
        }
        if (parts->size() >= 2)
            maximum = static_cast<int> ((*parts)[1]);
    }

    // An empty set means no restriction; without this test retainCharacters would drop all input.
    if (allowed.isNotEmpty())
        input = input.retainCharacters (allowed);
    // Comes after the character set, which is therefore compared with the letters as typed.
    if (SVGManager::varToBool (propertyTree[LabelIds::upperCase]))
        input = input.toUpperCase();

    if (maximum > 0)
    {
        const int current = editor.getTotalNumChars();
        const int selected = editor.getHighlightedRegion().getLength();
        // The insertion replaces the selection, so selected characters do not count. With a
        // maximum of 5, 4 characters of which 2 are selected, and "abcd" typed, 6 would exceed it;
        // room is 3 and "abc" goes in.
        if (input.length() + current - selected > maximum)
        {
            const int room = maximum - (current - selected);
            input = room > 0 ? input.substring (0, room) : juce::String();
        }
    }
    return input;
}

// Returns the text to commit, or an empty string when it is refused. With an editor, a number out
// of range is refused; without one, as when dragging, it is limited to the range instead.
juce::String SVGLabel::validateInput (juce::String text, juce::TextEditor* editor)
{
    if (const auto& fromText = converter.getFunctions().fromText)
        text = juce::String (fromText (ValueUnit { text, {} }));

    const auto restrict = propertyTree[LabelIds::restrict];
    // The range applies only when restrict has at least four elements, though the limits
    // themselves are read from restrictStart and restrictEnd.
    if (! restrict.isArray() || restrict.size() < 4)
        return text;

    const auto type = restrict[0].toString();
    const auto reject = [this, editor] {
        // As Escape: the editor takes the label's text back and closes.
        textEditorEscapeKeyPressed (*editor);
        return juce::String();
    };

    if (type == "int")
    {
        const int low = static_cast<int> (propertyTree[LabelIds::restrictStart]);
        const int high = static_cast<int> (propertyTree[LabelIds::restrictEnd]);
        const int value = text.getIntValue();
        // containsOnly is also true of an empty text, so clearing the editor is refused too
        // instead of being read as 0. The null test must come first, because reject dereferences
        // the editor.
        if (editor != nullptr && (text.containsOnly ("-") || value < low || value > high))
            return reject();
        return juce::String (juce::jlimit (low, high, value));
    }

    if (type == "float")
    {
        const double low = static_cast<double> (propertyTree[LabelIds::restrictStart]);
        const double high = static_cast<double> (propertyTree[LabelIds::restrictEnd]);
        const double value = text.getDoubleValue();
        if (editor != nullptr && (text.containsOnly ("-.") || value < low || value > high))
            return reject();
        const double limited = juce::jlimit (low, high, value);
        // Keeps as many decimals as were entered: "2.50" within range stays "2.50", and "7" stays
        // "7" without a decimal point.
        const int decimals = text.contains (".") ? text.fromFirstOccurrenceOf (".", false, false).length() : 0;
        return decimals > 0 ? juce::String (limited, decimals) : juce::String (static_cast<juce::int64> (limited));
    }

    return text;
}

// Shared by the Return key and by mouseDrag, which passes no editor. An empty result of the
// validation changes neither the display nor the value and sends no command.
void SVGLabel::commitText (juce::String text, juce::TextEditor* editor)
{
    text = validateInput (text, editor);
    if (text.isEmpty())
        return;

    setDisplayText (text, juce::dontSendNotification);
    setValueWithGesture (this, text);
    if (propertyTree.hasProperty (Ids::cmd))
    {
        // Looked up afresh, because showing the text may have closed the editor; then the label's
        // own text is sent.
        auto* open = getCurrentTextEditor();
        sendCommand (open != nullptr ? open->getText() : getText());
    }
}

juce::TextEditor* SVGLabel::createEditorComponent()
{
    auto* editor = juce::Label::createEditorComponent();
    if (passwordCharacter.isNotEmpty())
        editor->setPasswordCharacter (passwordCharacter[0]);

    const auto source = propertyTree[LabelIds::midiSource];
    if (auto controlTree = getControlTree(); controlTree != nullptr && source.isString() && source.toString().isNotEmpty())
    {
        const auto text = source.toString();
        midiEditMode = text == "note" ? 0 : text == "ccNumber" ? 1 : text == "ccValue" ? 2 : -1;
        // Clears the value of an earlier edit; applyMidiValue ignores negative numbers.
        propertyTree.setProperty (LabelIds::midiValue, -1, nullptr);
        if (midiEditMode != -1)
            controlTree->setMidiEditURL (propertyTree[Ids::absoluteURL].toString());
    }
    return editor;
}

// Sets the filter before the base class tells its listeners, and covers editors that were not
// opened through mouseUp.
void SVGLabel::editorShown (juce::TextEditor* editor)
{
    editor->setInputFilter (new InputFilter (*this), true);
    juce::Label::editorShown (editor);
}

void SVGLabel::editorAboutToBeHidden (juce::TextEditor* editor)
{
    if (auto controlTree = getControlTree())
        controlTree->setMidiEditURL ({});
    midiEditMode = -1;
    juce::Label::editorAboutToBeHidden (editor);
}

void SVGLabel::textEditorTextChanged (juce::TextEditor& editor)
{
    if (fitsAlignment())
        fitEditorToText (&editor);
    // Told even when the text repeats: listeners hear of every keystroke.
    propertyTree.setPropertyExcludingListener (this, LabelIds::textChange, editor.getText(), nullptr);
    propertyTree.sendPropertyChangeMessage (LabelIds::textChange);
}

void SVGLabel::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    // The commit sets properties and may send a command, and what reacts to these can delete the
    // label. Hence the test after each call, before a member is touched again.
    juce::Component::SafePointer<juce::Component> self (this);
    commitText (editor.getText(), &editor);
    if (self == nullptr)
        return;
    // Finds the editor closed when the commit showed a text; otherwise closes it and calls textWasEdited.
    juce::Label::textEditorReturnKeyPressed (editor);
    if (self == nullptr)
        return;
    propertyTree.sendPropertyChangeMessage (LabelIds::enterPressed);
}

// Called by juce::Label when an edit has changed its text. It converts the text and stores it
// without the range check of validateInput.
void SVGLabel::textWasEdited()
{
    auto text = getText();
    if (const auto& fromText = converter.getFunctions().fromText)
        text = juce::String (fromText (ValueUnit { text, {} }));
    setValueWithGesture (nullptr, text);
    refreshText();
    propertyTree.setPropertyExcludingListener (this, LabelIds::textChange, text, nullptr);
    propertyTree.sendPropertyChangeMessage (LabelIds::textChange);
}

void SVGLabel::applyMidiValue()
{
    const int value = static_cast<int> (propertyTree[LabelIds::midiValue]);
    auto controlTree = getControlTree();
    // Covers the -1 that createEditorComponent writes when an edit begins.
    if (value < 0 || controlTree == nullptr)
        return;

    // Controller numbers and values are stored as plain numbers, a note as its name. In mode -1
    // nothing is stored, but the editor still closes.
    if (midiEditMode == 1 || midiEditMode == 2)
        propertyTree.setProperty (Ids::value, value, nullptr);
    else if (midiEditMode == 0)
        propertyTree.setProperty (Ids::value, midiNoteToName (value, controlTree->getOctaveFlag()), nullptr);

    controlTree->setMidiEditURL ({});
    if (isBeingEdited())
        hideEditor (false);
}
} // namespace Tandrel
