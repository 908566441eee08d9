/*
 * Turns the properties of a label's tree into what a juce::Label shows, and pulls the value back
 * when it falls outside its permitted range. The constructor fills the tree with defaults, takes
 * font, colour and size from the artwork, then calls the handler with a null name, so that one
 * pass applies the whole tree. Later changes go through the same handler one name at a time. Text
 * runs from the value through formatForRestrict, then setDisplayText, which adds conversion,
 * suffix and width. Several steps write to the tree themselves, so who is excluded from a write
 * decides whether the handler is entered again.
 */
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/SVGManager.h>
#include <SvgViews/text/LabelIds.h>
#include <SvgViews/text/SVGLabel.h>

namespace Tandrel
{
namespace
{
// The converter reads scripts through the manager's engines and streams, which do not change the manager.
SVGManager& engineSource (const SVGManager& m)
{
    return const_cast<SVGManager&> (m);
}

// The size is tested before element 0 is read, so an absent or empty restriction matches no type.
bool isRestrictType (const juce::var& restrict, const char* type)
{
    return restrict.isArray() && restrict.size() > 0 && restrict[0].toString() == type;
}
} // namespace

SVGLabel::SVGLabel (const SVGManager& m, const std::shared_ptr<juce::XmlElement>& genre,
                    const juce::XmlElement* instance)
    : SVGControl (m), converter (engineSource (m), engineSource (m))
{
    initialise (*this, m, genre, instance);

    // These writes exclude this view because the full pass further down applies them all together.
    // Both editing flags have to be in the tree by then: the handler calls applyEditingFlags only
    // when it finds the two of them.
    propertyTree.setPropertyExcludingListener (this, LabelIds::editSingleClick, false, nullptr);
    propertyTree.setPropertyExcludingListener (this, LabelIds::editDoubleClick, false, nullptr);
    propertyTree.setPropertyExcludingListener (this, LabelIds::passwordChar, juce::String(), nullptr);
    propertyTree.setPropertyExcludingListener (this, LabelIds::resizeToFitContent, false, nullptr);
    propertyTree.setPropertyExcludingListener (this, LabelIds::autoResizeEditor, true, nullptr);
    propertyTree.setPropertyExcludingListener (this, Ids::click, juce::Array<juce::var> { false, false }, nullptr);
    // Written too, so that an instance's "hScale" differs from the tree when the creator applies it again and
    // so reaches the handler; a value equal to the tree's would never be announced.
    propertyTree.setPropertyExcludingListener (this, LabelIds::hScale, 1.0, nullptr);

    // Has to come before the full pass: that pass calls setupListeners ahead of its own
    // restriction row, so bindings for bounds given as paths must already be in the listen array.
    updateRestrictRange();

    if (instance != nullptr)
    {
        if (auto drawable = m.createLayerDrawable (*instance, "text"))
        {
            if (auto* text = findFirstDrawableText (*drawable))
            {
                setFontWithKerning (text->getFont());
                setColour (juce::Label::textColourId, text->getColour());
            }
            // The size comes from the layer even when it holds no text; an instance without the
            // layer leaves size and colour alone.
            setSize (drawable->getWidth(), drawable->getHeight());
        }
    }
    else
    {
        setColour (juce::Label::textColourId, juce::Colours::white);
    }

    // Runs after the artwork has been read, so a text colour or kerning in the tree wins over the
    // layer's.
    valueTreePropertyChanged (propertyTree, juce::Identifier());
    setMinimumHorizontalScale (1.0f);
    createHitArea (genre);
}

SVGLabel::~SVGLabel() = default;

void SVGLabel::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // A tree listener also hears about changes in subtrees; those are not this label's properties.
    if (tree != propertyTree)
        return;
    // A null name does not equal this one, so the full pass does not apply a MIDI value; it takes
    // a change of the property itself.
    if (property == LabelIds::midiValue)
    {
        applyMidiValue();
        return;
    }

    const auto* name = property.isNull() ? nullptr : &property;
    const auto matches = [name] (const juce::Identifier& id) { return propertyMatches (id, name); };

    if (matches (LabelIds::hAlign) || matches (LabelIds::vAlign))
        applyJustification();

    if (matches (LabelIds::convert))
    {
        // The converter must have its new type before the text is refreshed, since setDisplayText
        // asks it for the conversion function. The value row is an else branch because this one
        // has already refreshed the text, which saves a second refresh in the full pass.
        converter.setConversionType (tree[LabelIds::convert].toString());
        refreshText();
    }
    else if (matches (Ids::value) || matches (LabelIds::suffix) || matches (LabelIds::omitSuffix)
             || matches (LabelIds::resizeToFitContent))
    {
        refreshText();
    }

    if (matches (LabelIds::textColour))
    {
        // An empty colour text keeps the present colour, such as the one taken from the artwork.
        const auto text = tree[LabelIds::textColour].toString();
        if (text.isNotEmpty())
            setColour (juce::Label::textColourId, manager.parseColour (text));
    }

    if (matches (LabelIds::kerning))
    {
        kerning = static_cast<float> (tree[LabelIds::kerning]);
        setFontWithKerning (getFont());
    }

    if (matches (LabelIds::autoResizeEditor))
        autoResizeEditor = SVGManager::varToBool (tree[LabelIds::autoResizeEditor]);

    if (matches (LabelIds::passwordChar))
    {
        const auto value = tree[LabelIds::passwordChar];
        if (value.isString() && value.toString() != passwordCharacter)
        {
            passwordCharacter = value.toString();
            // The label's text is unchanged by a new mask, so nothing else here would trigger a
            // redraw.
            repaint();
        }
    }

    if (matches (LabelIds::hScale))
        setMinimumHorizontalScale (static_cast<float> (tree[LabelIds::hScale]));

    if ((name == nullptr || *name == LabelIds::editSingleClick || *name == LabelIds::editDoubleClick)
        && tree.hasProperty (LabelIds::editSingleClick) && tree.hasProperty (LabelIds::editDoubleClick))
        applyEditingFlags();

    if (matches (Ids::listen))
        setupListeners();

    if (matches (LabelIds::restrict))
        updateRestrictRange();

    if (matches (LabelIds::forwardClicksToUrl) || matches (Ids::tree))
        updateClickForwarding();

    if (matches (LabelIds::restrictStart))
        clampToRestrictBound (LabelIds::restrictStart, true);
    if (matches (LabelIds::restrictEnd))
        clampToRestrictBound (LabelIds::restrictEnd, false);

    if ((name != nullptr && *name == LabelIds::forceUpdate)
        || (name == nullptr && tree.hasProperty (LabelIds::forceUpdate)))
    {
        // Reset so that the next true differs from the tree and is announced again; this view is
        // excluded so that the reset does not re-enter this row.
        tree.setPropertyExcludingListener (this, LabelIds::forceUpdate, false, nullptr);
        refreshText();
    }

    applyProperty (*this, name, true);
}

void SVGLabel::applyJustification()
{
    const auto h = propertyTree[LabelIds::hAlign].toString();
    horizontalFlags = h.contains ("centre") ? juce::Justification::centred
                      : h.contains ("right") ? juce::Justification::right
                                             : juce::Justification::left;
    const auto v = propertyTree[LabelIds::vAlign].toString();
    verticalFlags = v.contains ("middle") ? juce::Justification::verticallyCentred
                    : v.contains ("top")  ? juce::Justification::top
                                          : juce::Justification::bottom;
    // JUCE lays text out at the top or bottom whenever such a flag is set, even beside verticallyCentred:
    // "centre" centres vertically only when the vertical flags stay out.
    const bool centred = (horizontalFlags & juce::Justification::verticallyCentred) != 0;
    // juce::Justification::centred already contains the vertical centring flag. With "centre" and
    // "top" the horizontal flags are 36, the test for 32 succeeds and the result stays 36, so the
    // top flag (8) is dropped. With "right" and "top" the result is 2 | 8 = 10.
    const juce::Justification justification (horizontalFlags | (centred ? 0 : verticalFlags));
    if (justification != getJustificationType())
    {
        setJustificationType (justification);
        repaint();
    }
}

void SVGLabel::applyEditingFlags()
{
    const bool single = SVGManager::varToBool (propertyTree[LabelIds::editSingleClick]);
    const bool twice = SVGManager::varToBool (propertyTree[LabelIds::editDoubleClick]);
    // The last argument keeps what was typed when the editor loses the focus, instead of
    // discarding it.
    setEditable (single, twice, false);

    const auto editorColour = propertyTree.hasProperty (LabelIds::editorTextColour)
                                  ? manager.parseColour (propertyTree[LabelIds::editorTextColour].toString())
                                  : juce::Colours::white;
    setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    // Selected text is black on white because the editor's text is white by default and would
    // vanish in a white selection.
    setColour (juce::TextEditor::highlightColourId, juce::Colours::white);
    setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (0xff000000));
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0x00000000));
    setColour (juce::TextEditor::textColourId, editorColour);
    setColour (juce::CaretComponent::caretColourId, editorColour);

    // A label that cannot be edited lets clicks through to what lies beneath it.
    propertyTree.setProperty (Ids::click, juce::Array<juce::var> { single || twice, false }, nullptr);
}

void SVGLabel::refreshText()
{
    // The length limit and rounding apply to the stored value, before conversion and suffix, so
    // the text shown can be longer than the limit.
    setDisplayText (formatForRestrict (propertyTree[Ids::value].toString()), juce::dontSendNotification);
}

void SVGLabel::setDisplayText (juce::String text, juce::NotificationType notification)
{
    if (const auto& toText = converter.getFunctions().toText)
    {
        const auto converted = toText (text.getFloatValue(), converter.getDecimalPlaces());
        text = converted.value;
        // A changed unit is announced to this view too, which leads through refreshText back to
        // here. The nested call ends the recursion, as writing a unit equal to the tree's
        // announces nothing. The suffix is read only after this write, so the text gets the new
        // unit.
        propertyTree.setProperty (LabelIds::suffix, converted.unit, nullptr);
    }

    const auto shown = SVGManager::varToBool (propertyTree[LabelIds::omitSuffix])
                           ? text
                           : text + propertyTree[LabelIds::suffix].toString();
    setText (shown, notification);

    if (SVGManager::varToBool (propertyTree[LabelIds::resizeToFitContent]))
    {
        // Measured with the suffix included. A text 42 wide gives 52, and an integer minimum of 80
        // raises that to 80; a minimum of another type, such as a string or a double, is ignored.
        // The height stays as it is.
        auto width = getTextWidth (shown) + 10;
        const auto minimum = propertyTree[LabelIds::resizeMinimumWidth];
        if (minimum.isInt() || minimum.isInt64())
            width = juce::jmax (width, static_cast<int> (minimum));
        setSize (juce::jmax (0, width), getHeight());
    }
}

void SVGLabel::setValueWithGesture (juce::ValueTree::Listener* listenerToExclude, const juce::var& value)
{
    // Listeners see the gesture flag as true while the value change reaches them, so the order of
    // the three writes matters. With a null listener this view's own handler runs as well and
    // redraws the text.
    propertyTree.setPropertyExcludingListener (listenerToExclude, LabelIds::gesture, true, nullptr);
    propertyTree.setPropertyExcludingListener (listenerToExclude, Ids::value, value, nullptr);
    propertyTree.setPropertyExcludingListener (listenerToExclude, LabelIds::gesture, false, nullptr);
}

int SVGLabel::getTextWidth (const juce::String& text) const
{
    int widest = 0;
    // Lines are measured one by one because the text may contain line breaks. Empty text gives 0.
    for (const auto& line : juce::StringArray::fromLines (text))
        widest = juce::jmax (widest, getFont().getStringWidth (line));
    return widest;
}

juce::String SVGLabel::formatForRestrict (juce::String text) const
{
    const auto restrict = propertyTree[LabelIds::restrict];
    if (restrict.isArray())
    {
        const int length = static_cast<int> (getArrayElement (restrict, 1));
        const int dot = text.indexOfChar ('.');
        if (isRestrictType (restrict, "float") && text.length() > length && dot < length)
            text = juce::String (text.getDoubleValue(), length - dot - 1);
        text = text.substring (0, length);
    }
    if (SVGManager::varToBool (propertyTree[LabelIds::upperCase]))
        text = text.toUpperCase();
    return text;
}

void SVGLabel::updateRestrictRange()
{
    const auto restrict = propertyTree[LabelIds::restrict];
    // A range needs four elements: type, length, lower and upper bound. Other restriction types
    // have no numeric range.
    if (! restrict.isArray() || restrict.size() < 4
        || ! (isRestrictType (restrict, "int") || isRestrictType (restrict, "float")))
        return;

    const std::pair<int, juce::Identifier> bounds[] = { { 2, LabelIds::restrictStart }, { 3, LabelIds::restrictEnd } };
    for (const auto& [index, target] : bounds)
    {
        const auto element = restrict[index];
        if (element.toString().contains ("/"))
        {
            // A bound given as a path follows that control's "value" through a binding.
            juce::Array<juce::var> listen;
            // Works on a copy, since changing the tree's own array in place would leave nothing
            // different to announce. Each binding takes three consecutive elements: path, source
            // property and target property.
            if (const auto* existing = propertyTree[Ids::listen].getArray())
                listen = *existing;
            listen.add (element.toString(), Ids::value.toString(), target.toString());
            propertyTree.setPropertyExcludingListener (this, Ids::listen, listen, nullptr);
        }
        else
        {
            propertyTree.setPropertyExcludingListener (this, target, element, nullptr);
        }
    }
}

// Moves the value onto the bound when it lies beyond it: an upper bound of 100 turns 120 into 100,
// while 100 itself causes no write. A missing value converts to 0, so a lower bound above 0 fills
// it in. Nobody is excluded from the write, so the label's text follows.
void SVGLabel::clampToRestrictBound (const juce::Identifier& bound, bool below)
{
    const auto restrict = propertyTree[LabelIds::restrict];
    if (! propertyTree.hasProperty (bound))
        return;
    const auto value = propertyTree[Ids::value];
    const auto limit = propertyTree[bound];
    bool outside = false;
    if (isRestrictType (restrict, "int"))
        outside = below ? static_cast<int> (value) < static_cast<int> (limit)
                        : static_cast<int> (value) > static_cast<int> (limit);
    else if (isRestrictType (restrict, "float"))
        outside = below ? static_cast<double> (value) < static_cast<double> (limit)
                        : static_cast<double> (value) > static_cast<double> (limit);
    if (outside)
        setValueWithGesture (nullptr, limit);
}

void SVGLabel::setFontWithKerning (juce::Font font)
{
    // The factor replaces the one in the font rather than adding to it, so passing the current
    // font through here repeatedly does not widen the text.
    setFont (font.withExtraKerningFactor (kerning));
}

juce::DrawableText* findFirstDrawableText (juce::Component& component)
{
    for (auto* child : component.getChildren())
    {
        if (auto* text = dynamic_cast<juce::DrawableText*> (child))
            return text;
        // A child's whole subtree is searched before its next sibling, so a nested text can come
        // ahead of a direct child later in the order.
        if (auto* found = findFirstDrawableText (*child))
            return found;
    }
    return nullptr;
}
} // namespace Tandrel
