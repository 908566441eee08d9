// The label's painting (placeholder, line spacing, masking) and its mouse handling (click width, hover,
// dragging a number, forwarding to a slider).
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/SVGManager.h>
#include <SvgViews/slider/SVGSliderBase.h>
#include <SvgViews/text/LabelIds.h>
#include <SvgViews/text/SVGLabel.h>

namespace Tandrel
{
// Picks one of three ways to draw the text: paintLayout when leading is set, juce::Label::paint
// for plain text, paintMasked for a password. The placeholder comes first and does not end the
// painting, so the background and outline of the later ways still apply.
void SVGLabel::paint (juce::Graphics& g)
{
    if (propertyTree.hasProperty (LabelIds::placeholder) && getText().isEmpty() && ! isBeingEdited())
        paintLayout (g, propertyTree[LabelIds::placeholder].toString(),
                     findColour (juce::Label::textColourId).withAlpha (0.4f), 0.0f);

    if (propertyTree.hasProperty (LabelIds::leading) && ! isBeingEdited())
    {
        // The mask has to be applied here as well, since this branch returns before paintMasked is
        // reached; otherwise leading would show a password in the clear.
        const auto text = passwordCharacter.isEmpty()
                              ? getText()
                              : juce::String::repeatedString (passwordCharacter.substring (0, 1), getText().length());
        paintLayout (g, text, findColour (juce::Label::textColourId),
                     static_cast<float> (propertyTree[LabelIds::leading]));
        return;
    }

    if (passwordCharacter.isEmpty())
    {
        juce::Label::paint (g);
        return;
    }
    paintMasked (g);
}

// Draws word-wrapped text in the label's font and justification, starting 3 pixels from the left.
// The placeholder uses it with a line spacing of 0.
void SVGLabel::paintLayout (juce::Graphics& g, const juce::String& text, juce::Colour colour, float lineSpacing)
{
    juce::AttributedString attributed;
    attributed.append (text, getFont(), colour);
    attributed.setJustification (getJustificationType());
    attributed.setLineSpacing (lineSpacing);
    attributed.setWordWrap (juce::AttributedString::byWord);
    juce::TextLayout layout;
    layout.createLayout (attributed, static_cast<float> (getWidth()));
    layout.draw (g, juce::Rectangle<float> (3.0f, 0.0f, static_cast<float> (getWidth()), static_cast<float> (getHeight())));
}

// Takes the place of juce::Label::paint, which would draw the real text. While the editor is open
// only the background and outline are drawn, as the editor shows its own masked text.
void SVGLabel::paintMasked (juce::Graphics& g)
{
    g.fillAll (findColour (juce::Label::backgroundColourId));
    const float alpha = isEnabled() ? 1.0f : 0.5f;
    if (! isBeingEdited())
    {
        const auto font = getFont();
        const auto area = getBorderSize().subtractedFrom (getLocalBounds());
        g.setColour (findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
        g.setFont (font);
        // As many lines as fit, but at least one: an area 40 high with a font of 14 gives 2, and
        // an area lower than the font still gives 1.
        g.drawFittedText (juce::String::repeatedString (passwordCharacter.substring (0, 1), getText().length()),
                          area, getJustificationType(),
                          juce::jmax (1, static_cast<int> (static_cast<float> (area.getHeight()) / font.getHeight())),
                          getMinimumHorizontalScale());
        g.setColour (findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    }
    else if (isEnabled())
    {
        g.setColour (findColour (juce::Label::outlineColourId));
    }
    g.drawRect (getLocalBounds());
}

// Takes reduceClickWidth off both sides: with 10 on a label 100 wide, x from 10 to 90 is hit, both
// ends included. Without the property the whole label is.
bool SVGLabel::hitTest (int x, int y)
{
    const bool inside = juce::Label::hitTest (x, y);
    const auto reduce = propertyTree[LabelIds::reduceClickWidth];
    if (reduce.isVoid())
        return inside;
    const int r = static_cast<int> (reduce);
    return inside && r <= x && x <= getWidth() - r;
}

// Looks up the holder of the control that forwardClicksToUrl names. The target is cleared first,
// so a lookup that fails leaves forwarding off instead of on the former control.
void SVGLabel::updateClickForwarding()
{
    clickForwardTarget = nullptr;
    const auto target = propertyTree[LabelIds::forwardClicksToUrl].toString();
    const auto own = propertyTree[Ids::absoluteURL].toString();
    auto controlTree = getControlTree();
    if (target.isEmpty() || own.isEmpty() || controlTree == nullptr)
        return;

    // A path starting with "/" is taken as it stands, another is resolved against the label's own
    // URL. The search covers only the direct children of the root tree, and a path not found ends
    // in a null cast.
    const auto path = target.startsWith ("/") ? target : resolveURL (own, target);
    const auto state = controlTree->getRootTree().getChildWithProperty (Ids::absoluteURL, path);
    if (auto* holder = dynamic_cast<Holder*> (state[Ids::control].getObject()))
        clickForwardTarget = holder;
}

juce::Component* SVGLabel::getSliderTarget() const
{
    // Only a slider receives the label's mouse.
    if (clickForwardTarget == nullptr)
        return nullptr;
    // Cast at each call, so the holder's present component decides, and a null one gives null.
    return dynamic_cast<SVGSliderBase*> (clickForwardTarget->component);
}

void SVGLabel::mouseEnter (const juce::MouseEvent& e)
{
    if (auto* slider = getSliderTarget())
        slider->mouseEnter (e);
    juce::Label::mouseEnter (e);
    propertyTree.setProperty (LabelIds::isOver, true, nullptr);
}

void SVGLabel::mouseExit (const juce::MouseEvent& e)
{
    if (auto* slider = getSliderTarget())
    {
        slider->mouseExit (e);
        slider->repaint();
    }
    juce::Label::mouseExit (e);
    propertyTree.setProperty (LabelIds::isOver, false, nullptr);
}

void SVGLabel::mouseDown (const juce::MouseEvent& e)
{
    if (auto* slider = getSliderTarget())
    {
        slider->mouseDown (e);
        // The slider takes the press alone; the label's own handling is skipped here and in
        // mouseDrag, but not in mouseEnter, mouseExit or mouseUp.
        return;
    }
    juce::Label::mouseDown (e);
}

void SVGLabel::mouseDrag (const juce::MouseEvent& e)
{
    if (auto* slider = getSliderTarget())
    {
        slider->mouseDrag (e);
        return;
    }

    const auto restrict = propertyTree[LabelIds::restrict];
    // Dragging changes the number only with drag switched on and a restrict of at least four
    // elements, the same size validateInput needs for a range.
    if (! SVGManager::varToBool (propertyTree[LabelIds::drag]) || ! restrict.isArray() || restrict.size() < 4)
        return;

    const int dy = e.getDistanceFromDragStartY();
    // Measured from the last step, not from the press. From an offset of 0, dy = -6 makes one step
    // up; the next up needs -12, and one back down needs 0.
    if (std::abs (dy - lastDragOffset) <= 5)
        return;
    // Dragging up increases; one step per event, however far the mouse moved.
    const int step = dy > lastDragOffset ? -1 : 1;
    lastDragOffset = dy;

    const auto unit = propertyTree[LabelIds::dragUnit];
    const auto type = restrict[0].toString();
    // Without an editor commitText limits the number to the range: 7 with a unit of 5 becomes 12,
    // which a restrictEnd of 10 turns into 10. An unset unit counts as 1.
    if (type == "int")
        commitText (juce::String (getText().getIntValue() + step * (unit.isVoid() ? 1 : static_cast<int> (unit))), nullptr);
    else if (type == "float")
        commitText (juce::String (getText().getFloatValue() + static_cast<float> (step) * (unit.isVoid() ? 1.0f : static_cast<float> (unit))),
                    nullptr);
}

void SVGLabel::mouseUp (const juce::MouseEvent& e)
{
    if (auto* slider = getSliderTarget())
    {
        slider->mouseUp (e);
        slider->repaint();
    }
    // A slider target does not end the handling here, so an editable label can still open its
    // editor.
    if (isEditable())
    {
        juce::Label::mouseUp (e);
        // Must follow the base class, which is what opens the editor on a click.
        prepareEditor();
    }
}

void SVGLabel::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (isEditableOnDoubleClick())
    {
        juce::Label::mouseDoubleClick (e);
        // Fits the editor whatever fitsAlignment says, and leaves its text and caret as the base
        // class set them.
        fitEditorToText (getCurrentTextEditor());
    }
}
} // namespace Tandrel
