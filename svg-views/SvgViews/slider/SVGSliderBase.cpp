/*
 * Keeps a juce::Slider and the control's property tree in step, in both directions. Changes in the
 * tree arrive in valueTreePropertyChanged, which sets value, range, skew, style and opacity;
 * changes by the user arrive in the slider listener and mouse handlers, which write them to the
 * tree. Drags and wheel moves swap in the step interval just for the duration of the event. The
 * value popup is driven by tickValuePopup, which has to be called regularly: it opens the popup
 * after a steady hover, takes over edited text and hides the popup again.
 */
#include <SvgViews/slider/SVGSliderBase.h>

#include <SvgViews/button/SVGButton.h>
#include <SvgViews/core/FiniteNumber.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/SVGManager.h>
#include <SvgViews/slider/SliderIds.h>
#include <SvgViews/text/SVGLabel.h>

#include <CoreLib/globals/Values.h>
#include <CoreLib/units/Units.h>

#include <charconv>
#include <cmath>

namespace Tandrel
{
namespace
{
// The model value of a new slider: the smallest step above 0, so that a first write of 0 is a change.
constexpr double initialValue = 2.220446049250313e-16;
constexpr int rightButtonFlag = juce::ModifierKeys::rightButtonModifier;
constexpr juce::int64 quietWheelMs = 300;
constexpr int wheelEventsForParent = 5;
// Half a second of the derived classes' 100 ms timer.
constexpr int ticksBeforePopup = 5;

bool isTrue (const juce::ValueTree& tree, const juce::Identifier& name)
{
    return SVGManager::varToBool (tree[name]);
}
} // namespace

double SVGSliderBase::finiteOr (const juce::var& value, double fallback)
{
    return readFiniteNumber (value).value_or (fallback);
}

float SVGSliderBase::proportionOf (double value)
{
    // Checked before and after the conversion, so callers get a finite proportion even when the
    // value or the range gives none.
    if (! std::isfinite (value))
        return 0.0f;
    const auto p = valueToProportionOfLength (value);
    return std::isfinite (p) ? static_cast<float> (p) : 0.0f;
}

float SVGSliderBase::finiteClamped (const juce::var& value, float lower, float upper, float fallback)
{
    // The fallback is limited too: with limits 0 and 10, a fallback of 20 comes out as 10.
    return juce::jlimit (lower, upper, static_cast<float> (finiteOr (value, fallback)));
}

int SVGSliderBase::finiteInt (const juce::var& value, int fallback)
{
    const auto d = finiteOr (value, fallback);
    // Limited before the cast, because converting a double outside the int range is undefined. The
    // cast drops the fraction: 2.9 gives 2, -2.9 gives -2, and 3e9 gives 2147483647.
    return static_cast<int> (juce::jlimit (-2147483648.0, 2147483647.0, d));
}

SVGSliderBase::SVGSliderBase (const SVGManager& m, const std::shared_ptr<juce::XmlElement>& genre,
                              const juce::XmlElement* instance)
    : SVGControl (m)
{
    setDoubleClickReturnValue (false, 0.0, juce::ModifierKeys::ctrlModifier);
    // The three velocity numbers are passed back unchanged; the call is only there to make shift
    // or ctrl the keys that swap the drag mode.
    setVelocityModeParameters (getVelocitySensitivity(), getVelocityThreshold(), getVelocityOffset(), true,
                               static_cast<juce::ModifierKeys::Flags> (juce::ModifierKeys::shiftModifier
                                                                       | juce::ModifierKeys::ctrlModifier));
    // Set before initialise, so that what is read there can still replace it, unlike the six
    // properties below.
    propertyTree.setPropertyExcludingListener (this, Ids::midi, true, nullptr);

    initialise (*this, m, genre, instance);

    // After initialise: a genre id or a properties file cannot set these six; an instance id can, because the
    // creator applies the instance's properties again.
    propertyTree.setPropertyExcludingListener (this, Ids::value, initialValue, nullptr);
    propertyTree.setPropertyExcludingListener (this, SliderIds::min, 0.0, nullptr);
    propertyTree.setPropertyExcludingListener (this, SliderIds::max, 1.0, nullptr);
    propertyTree.setPropertyExcludingListener (this, SliderIds::skew, 1.0, nullptr);
    propertyTree.setPropertyExcludingListener (this, SliderIds::symmetricSkew, false, nullptr);
    propertyTree.setPropertyExcludingListener (this, SliderIds::scrollable, true, nullptr);

    setScrollWheelEnabled (true);
    // Remembered before any step is applied: applyRange and restoreInterval return to this
    // interval.
    initialInterval = getInterval();

    if (genre != nullptr && ! isTrue (propertyTree, SliderIds::hidePopups))
    {
        const auto layerName = propertyTree[SliderIds::popupPos].toString() == "left" ? "valuePopupLeft" : "valuePopup";
        if (SVGManager::loadLayer (popupLayer, *genre, layerName))
        {
            // The popup's artwork is shared through the drawable cache under its genre's name: each popup
            // layer gets a name of its own, or the two layers of one genre would show the same drawing.
            const auto rootId = popupLayer->getStringAttribute (Ids::id);
            // The suffix goes in front of any "::" part, so "dial::x" becomes
            // "dial_x2E_valuePopup::x"; an id without "::" simply gets it at the end.
            popupLayer->setAttribute (Ids::id, rootId.upToFirstOccurrenceOf ("::", false, false) + "_x2E_" + layerName
                                                   + rootId.fromFirstOccurrenceOf ("::", true, false));
            valuePopup = std::make_unique<SVGButton> (m, popupLayer, nullptr);
        }
    }

    // This class's handler only: the derived class's part does not exist yet.
    SVGSliderBase::valueTreePropertyChanged (propertyTree, juce::Identifier());
    createHitArea (genre);
    addListener (this);
}

SVGSliderBase::~SVGSliderBase()
{
    // Taken off first, so that nothing the slider still reports reaches this half-destroyed
    // object.
    removeListener (this);
    // A slider deleted in the middle of a drag still ends its gesture, so whoever follows it is not left
    // waiting for the end.
    if (propertyTree.isValid())
        propertyTree.setProperty (SliderIds::gesture, false, nullptr);
    // The popup goes before the layer it was built from.
    valuePopup.reset();
    popupLayer.reset();
}

bool SVGSliderBase::isInverted() const
{
    return propertyTree.hasProperty (SliderIds::inverted) && isTrue (propertyTree, SliderIds::inverted);
}

void SVGSliderBase::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // A ValueTree listener also hears about changes in child trees; those are not this slider's
    // properties.
    if (tree != propertyTree)
        return;
    // A null identifier means a full pass: the blocks below then fall through to the next one,
    // whereas a named property returns from most of them once handled.
    const auto* name = property.isNull() ? nullptr : &property;

    if (propertyMatches (Ids::value, name))
    {
        const auto raw = propertyTree[Ids::value];
        const auto v = raw.isVoid() ? 0.0 : static_cast<double> (raw);
        if (! std::isfinite (v))
        {
            // Written back as the minimum: the handler then sets the slider from a number.
            propertyTree.setProperty (Ids::value, getMinimum(), nullptr);
        }
        else
        {
            // Inversion mirrors within 0 to 1: 0.3 in the tree is 0.7 in the slider, and
            // sliderValueChanged mirrors it back. The notification is asynchronous, so listeners
            // hear of the change after this handler has returned.
            setValue (isInverted() ? 1.0 - v : v, juce::sendNotificationAsync);
        }
        if (name != nullptr)
            return;
    }
    if (propertyMatches (SliderIds::skew, name) || propertyMatches (SliderIds::symmetricSkew, name))
    {
        const auto skewFactor = finiteOr (propertyTree[SliderIds::skew], 0.0);
        // A skew factor must be above 0. A missing or unreadable one reads as 0 here and leaves
        // the current skew as it is.
        if (skewFactor > 0.0)
            setSkewFactor (skewFactor, isTrue (propertyTree, SliderIds::symmetricSkew));
        if (name != nullptr)
            return;
    }
    if (propertyMatches (Ids::listen, name))
    {
        setupListeners();
        if (name != nullptr)
            return;
    }
    if (propertyMatches (SliderIds::transparent, name))
    {
        setAlpha (isTrue (propertyTree, SliderIds::transparent) ? 0.4f : 1.0f);
        // A disabled parent has the last word: the slider stays dimmed even when transparent is
        // switched off.
        if (auto* parent = getParentComponent(); parent != nullptr && ! parent->isEnabled())
            setAlpha (0.4f);
        if (name != nullptr)
            return;
    }
    if (propertyMatches (Ids::enable, name))
    {
        // This dims the slider but leaves it usable; deepEnable below is the property that also
        // calls setEnabled.
        setAlpha (isTrue (propertyTree, Ids::enable) ? 1.0f : 0.4f);
        if (name != nullptr)
            return;
    }
    // Handled as a pair because the return value depends on both: a new defaultValue has to be
    // passed on while reset is already on.
    if (name == nullptr || *name == SliderIds::reset || *name == SliderIds::defaultValue)
    {
        if (isTrue (propertyTree, SliderIds::reset))
            setDoubleClickReturnValue (true, finiteOr (propertyTree[SliderIds::defaultValue], getMinimum()),
                                       juce::ModifierKeys::ctrlModifier);
        else
            setDoubleClickReturnValue (false, 0.0, juce::ModifierKeys::ctrlModifier);
        if (name != nullptr)
            return;
    }
    if (propertyMatches (SliderIds::scrollable, name))
    {
        setScrollWheelEnabled (isTrue (propertyTree, SliderIds::scrollable));
        if (name != nullptr)
            return;
    }
    // From here on there is no early return, so a named property also reaches applyStyle and
    // applyProperty at the end.
    if (propertyMatches (SliderIds::min, name) || propertyMatches (SliderIds::max, name))
        applyRange();
    if (propertyMatches (SliderIds::convert, name) && valuePopup != nullptr)
    {
        const auto conversion = propertyTree[SliderIds::convert];
        SVGControl::setProperty (*valuePopup, Ids::targets,
                                 juce::Array<juce::var> { makePropertyObject ("label", SliderIds::convert, conversion),
                                                          makePropertyObject ("label", juce::Identifier ("omitSuffix"), conversion) });
    }
    if (propertyMatches (SliderIds::forceUpdate, name) && valuePopup != nullptr)
    {
        SVGControl::setProperty (*valuePopup, Ids::targets,
                                 juce::Array<juce::var> { makePropertyObject ("label", SliderIds::forceUpdate, true),
                                                          makePropertyObject ("secondaryLabel", SliderIds::forceUpdate, true) });
        // Set back so that the next write of true counts as a change and is reported. Excluding
        // this listener keeps the reset from entering the handler again.
        propertyTree.setPropertyExcludingListener (this, SliderIds::forceUpdate, false, nullptr);
    }
    // Left out of the full pass, so construction does not enable or disable the slider on account
    // of this property.
    if (name != nullptr && *name == SliderIds::deepEnable)
    {
        const bool on = isTrue (propertyTree, SliderIds::deepEnable);
        setEnabled (on);
        setAlpha (on ? 1.0f : 0.4f);
    }
    applyStyle();
    applyProperty (*this, name, false);
}

void SVGSliderBase::applyRange()
{
    const auto newMin = finiteOr (propertyTree[SliderIds::min], getMinimum());
    const auto newMax = finiteOr (propertyTree[SliderIds::max], getMaximum());
    // Reads both ends each time, so they may be written one after the other. Going from 0..1 to
    // 5..10, min = 5 alone would give 5..1 and is ignored; once max = 10 follows, both ends are
    // applied together.
    if ((newMin != getMinimum() || newMax != getMaximum()) && newMax > newMin)
        setRange (newMin, newMax, initialInterval);
}

void SVGSliderBase::applyStyle()
{
    static const std::pair<const char*, juce::Slider::SliderStyle> styles[] = {
        { "hlin", LinearHorizontal }, { "vlin", LinearVertical }, { "hbar", LinearBar },
        { "vbar", LinearBarVertical }, { "dial", Rotary }, { "vdial", RotaryVerticalDrag },
        { "hdial", RotaryHorizontalDrag },
    };
    const auto text = propertyTree[SliderIds::style].toString();
    // A word that is not in the table leaves the current style unchanged.
    for (const auto& [word, sliderStyle] : styles)
        if (text == word)
            setSliderStyle (sliderStyle);
}

//======================================================================================================
void SVGSliderBase::sliderValueChanged (juce::Slider*)
{
    const auto v = getValue();
    // The write comes back through valueTreePropertyChanged, but setting the slider to the value
    // it already holds sends no notification, which ends the loop.
    propertyTree.setProperty (Ids::value, isInverted() ? 1.0 - v : v, nullptr);
    if (isMouseButtonDown())
        propertyTree.setProperty (Ids::enable, true, nullptr);
    if (isTrue (propertyTree, SliderIds::isOver))
    {
        // Keeps the next tickValuePopup from hiding the popup that is shown here.
        valueChangedWhileOver = true;
        showValuePopup();
    }
}

void SVGSliderBase::sliderDragStarted (juce::Slider*)
{
    propertyTree.setProperty (SliderIds::gesture, true, nullptr);
}

void SVGSliderBase::sliderDragEnded (juce::Slider*)
{
    // The default is written before the gesture ends, so the snap still belongs to the same
    // gesture for whoever follows it.
    if (isTrue (propertyTree, SliderIds::snapToDefault))
        propertyTree.setProperty (Ids::value, finiteOr (propertyTree[SliderIds::defaultValue], getMinimum()), nullptr);
    propertyTree.setProperty (SliderIds::gesture, false, nullptr);
}

//======================================================================================================
void SVGSliderBase::mouseEnter (const juce::MouseEvent& e)
{
    juce::Slider::mouseEnter (e);
    propertyTree.setProperty (SliderIds::isOver, true, nullptr);
}

void SVGSliderBase::mouseExit (const juce::MouseEvent& e)
{
    juce::Slider::mouseExit (e);
    propertyTree.setProperty (SliderIds::isOver, false, nullptr);
}

void SVGSliderBase::mouseDown (const juce::MouseEvent& e)
{
    propertyTree.setProperty (SliderIds::modifiers, e.mods.getRawFlags(), nullptr);
    // A right press is recorded in modifiers but not passed on, so it starts no drag and moves no
    // value.
    if ((e.mods.getRawFlags() & rightButtonFlag) == 0)
        juce::Slider::mouseDown (e);
}

void SVGSliderBase::mouseDrag (const juce::MouseEvent& e)
{
    // Shift gives a free drag. Otherwise the step is in force only while juce::Slider works out
    // the new value: with step 0.25 from 0, a drag to 0.6 lands on 0.5, while a 0.6 written to the
    // tree later is not rounded to the step.
    const bool snap = ! e.mods.isShiftDown();
    if (snap)
        applyStepInterval();
    propertyTree.setProperty (SliderIds::modifiers, e.mods.getRawFlags(), nullptr);
    juce::Slider::mouseDrag (e);
    if (snap)
        restoreInterval();
}

void SVGSliderBase::mouseUp (const juce::MouseEvent& e)
{
    propertyTree.setProperty (SliderIds::modifiers, e.mods.getRawFlags(), nullptr);
    juce::Slider::mouseUp (e);
    // Cleared only after the slider's own mouseUp, which ends the drag, so sliderDragEnded still
    // runs with the keys recorded.
    propertyTree.setProperty (SliderIds::modifiers, 0, nullptr);
}

void SVGSliderBase::mouseDoubleClick (const juce::MouseEvent& e)
{
    // With shift, the double click opens the text editor and the return to the default is skipped.
    if (e.mods.isShiftDown())
    {
        editValueInPopup();
        return;
    }
    juce::Slider::mouseDoubleClick (e);
    // The slider has handled the double click by now, so with alt the partner receives the value
    // after any reset. The partner is looked up among the direct children of the root tree.
    if (! e.mods.isAltDown() || ! propertyTree.hasProperty (SliderIds::partner))
        return;
    auto controlTree = getControlTree();
    if (controlTree == nullptr)
        return;
    auto partnerState = controlTree->getRootTree().getChildWithProperty (Ids::absoluteURL,
                                                                         propertyTree[SliderIds::partner].toString());
    if (! partnerState.isValid())
        return;
    // Wrapped in a gesture of its own, so that followers of the partner see a complete start and
    // end around the change.
    partnerState.setProperty (SliderIds::gesture, true, nullptr);
    partnerState.setProperty (Ids::value, getValue(), nullptr);
    partnerState.setProperty (SliderIds::gesture, false, nullptr);
}

void SVGSliderBase::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto eventTime = e.eventTime.toMilliseconds();
    const auto dt = eventTime - lastWheelTime;

    // A vertical slider at its minimum leaves a wheel movement that cannot lower it to the view around it,
    // without taking part in the burst rule.
    if (propertyTree[SliderIds::style].toString() == "vlin" && getValue() == getMinimum())
    {
        // True when exactly one of the two is reversed; a reversed slider and a reversed wheel
        // cancel each other out.
        const bool flip = isTrue (propertyTree, SliderIds::reversed) != wheel.isReversed;
        if ((wheel.deltaY > 0 && ! flip) || (wheel.deltaY < 0 && flip) || wheel.deltaY == 0)
            return;
    }

    lastWheelTime = eventTime;
    auto details = wheel;
    // Turned on a copy, so that for an inverted slider the value in the tree, not the mirrored one
    // inside the slider, follows the wheel.
    if (isInverted())
        details.deltaY = -details.deltaY;

    const bool snap = ! e.mods.isShiftDown();
    if (snap)
        applyStepInterval();

    // The first wheel events of a burst scroll the view the slider sits in; only a longer burst is meant for
    // the slider.
    if (! isTrue (propertyTree, Ids::enable) && dt >= quietWheelMs)
    {
        wheelCount = 0;
        juce::Component::mouseWheelMove (e, details);
    }
    else if (wheelCount > wheelEventsForParent)
    {
        propertyTree.setProperty (Ids::enable, true, nullptr);
        juce::Slider::mouseWheelMove (e, details);
    }
    else
    {
        ++wheelCount;
        juce::Component::mouseWheelMove (e, details);
    }

    // None of the three branches returns early, so the step set above is always undone here.
    if (snap)
        restoreInterval();
}

void SVGSliderBase::enablementChanged()
{
    juce::Slider::enablementChanged();
    applyDisabledAlpha (*this);
}

//======================================================================================================
void SVGSliderBase::applyStepInterval()
{
    if (! propertyTree.hasProperty (SliderIds::step))
        return;
    const auto step = finiteOr (propertyTree[SliderIds::step], -1.0);
    // A step of 0 means no snapping. A negative or unreadable step leaves the interval as it was.
    if (step >= 0.0)
        setRange (getMinimum(), getMaximum(), step);
}

void SVGSliderBase::restoreInterval()
{
    // Same condition as in applyStepInterval: without a step property nothing was swapped, so
    // there is nothing to put back.
    if (propertyTree.hasProperty (SliderIds::step))
        setRange (getMinimum(), getMaximum(), initialInterval);
}

float SVGSliderBase::getDisplayedValue (bool invertedValue) const
{
    if (! std::isfinite (getValue()))
        return static_cast<float> (getMinimum());
    if (! invertedValue)
        return static_cast<float> (getValue());
    // juce::Slider's conversions are not const, though they change nothing.
    auto& slider = const_cast<SVGSliderBase&> (*this);
    // Mirrors the proportion of the length and not the value, so it holds for any range and skew:
    // in an unskewed range of 0 to 10, 2 has proportion 0.2, which turns into 0.8 and gives 8.
    return static_cast<float> (slider.proportionOfLengthToValue (1.0 - slider.valueToProportionOfLength (getValue())));
}

juce::String SVGSliderBase::getValueText (bool invertedValue) const
{
    const auto t = getDisplayedValue (invertedValue);
    const auto conversion = propertyTree[SliderIds::convert];
    if (conversion.isString() && conversion.toString().isNotEmpty())
    {
        // Without the locale: the label's conversion reads it back as a plain number.
        char text[32];
        // Six significant digits with sign and exponent fit easily into 32 characters. to_chars
        // adds no terminating zero, hence the explicit length in the next line.
        const auto result = std::to_chars (text, text + sizeof (text), t, std::chars_format::general, 6);
        return juce::String (text, static_cast<size_t> (result.ptr - text));
    }
    const auto percent = Units::percentToText (t, 0);
    return percent.value + percent.unit;
}

void SVGSliderBase::editValueInPopup()
{
    if (SVGManager::isDisabledInHierarchy (this))
        return;
    showValuePopup();
    // Stays set while the editor is open; the first tick after it closes fetches the typed value
    // through takeEditedValue.
    editPending = true;
    if (valuePopup == nullptr)
        return;
    if (auto* label = valuePopup->getLabel())
    {
        label->showEditor();
        label->prepareEditor();
    }
}

void SVGSliderBase::hideValuePopup()
{
    if (valuePopup != nullptr)
        valuePopup->setVisible (false);
}

void SVGSliderBase::attachOrShowPopup()
{
    if (valuePopup == nullptr)
        return;
    // The popup is hung into the nearest base component above, since as a child of the slider it
    // would be clipped to the slider's bounds.
    juce::Component* host = getParentComponent();
    while (host != nullptr && ! SVGManager::isBaseComponent (host))
        host = host->getParentComponent();
    // Added once only; later calls just make it visible again. Without a host popupAdded stays
    // false, so a later call can still attach it.
    if (! popupAdded && host != nullptr)
    {
        host->addAndMakeVisible (valuePopup.get());
        popupAdded = true;
    }
    else if (! valuePopup->isVisible())
    {
        valuePopup->setVisible (true);
    }
}

std::unique_ptr<juce::XmlElement> SVGSliderBase::loadTrack (const juce::XmlElement& genre,
                                                            std::unique_ptr<juce::Drawable>& background)
{
    auto trackGroup = SVGManager::extractLayers (genre, SVGManager::LayerMode::include, { "track" }, false, true);
    // The background is taken from the "track" layers alone and also determines the slider's size.
    // The group is returned so that the caller can read further layers from it.
    background = manager.createLayerDrawable (*trackGroup, "background");
    placeBackground (background.get());
    return trackGroup;
}

void SVGSliderBase::loadTrack (const juce::XmlElement& genre, SharedDrawable& background)
{
    const auto trackGroup = SVGManager::extractLayers (genre, SVGManager::LayerMode::include, { "track" }, false, true);
    background = SharedDrawable (manager.getSharedLayerDrawable (*trackGroup, "background"));
    // The same place for every slider of the genre, so the shared drawing may be placed by each.
    placeBackground (background.get());
}

void SVGSliderBase::placeBackground (juce::Drawable* background)
{
    if (background == nullptr)
        return;
    // The slider takes the drawing's size rounded to whole pixels, and the drawing moves to the
    // slider's top left corner.
    const auto size = background->getDrawableBounds().toNearestInt();
    setBounds (0, 0, size.getWidth(), size.getHeight());
    background->setTopLeftPosition (0, 0);
}

void SVGSliderBase::loadFillLayers (const juce::XmlElement& genre, std::unique_ptr<juce::Drawable>& maskedTrack,
                                    std::unique_ptr<juce::Drawable>& activeTrack)
{
    maskedTrack = manager.createLayerDrawable (genre, "maskedTrack");
    loadActiveTrack (genre, activeTrack);
}

void SVGSliderBase::loadFillLayers (const juce::XmlElement& genre, SharedDrawable& maskedTrack,
                                    std::unique_ptr<juce::Drawable>& activeTrack)
{
    maskedTrack = SharedDrawable (manager.getSharedLayerDrawable (genre, "maskedTrack"));
    loadActiveTrack (genre, activeTrack);
}

void SVGSliderBase::loadActiveTrack (const juce::XmlElement& genre, std::unique_ptr<juce::Drawable>& activeTrack)
{
    // A child of this slider: never shared.
    activeTrack = manager.createLayerDrawable (genre, "activeTrack");
    // Added without being made visible, because drawFill draws it explicitly, and only in the
    // hovered state.
    if (activeTrack != nullptr)
        addChildComponent (activeTrack.get());
}

void SVGSliderBase::drawFill (juce::Graphics& g, juce::Drawable* maskedTrack, juce::Drawable* activeTrack) const
{
    // The active drawing replaces the masked one only while the slider is both hovered and
    // enabled; a genre without an active track keeps the masked one throughout.
    const bool active = activeTrack != nullptr && isTrue (propertyTree, SliderIds::isOver) && isEnabled();
    if (active)
        activeTrack->draw (g, 1.0f);
    else if (maskedTrack != nullptr)
        maskedTrack->draw (g, 1.0f);
}

bool SVGSliderBase::isPopupBeingEdited() const
{
    if (valuePopup == nullptr)
        return false;
    auto* label = valuePopup->getLabel();
    return label != nullptr && label->isBeingEdited();
}

void SVGSliderBase::tickValuePopup (bool labelFromValue, bool hoverIncludesIsOver)
{
    const bool mouseOver = isMouseOver (false);
    const bool hovered = mouseOver || isTrue (propertyTree, SliderIds::isOver);
    if (hovered)
    {
        // Compared for equality, so the popup opens once per hover, on the fifth tick. Leaving the
        // slider sets the count back to 0.
        if (++hoverTicks == ticksBeforePopup)
            showValuePopup();
    }
    else
    {
        hoverTicks = 0;
    }

    // Nothing here runs while the label is being edited, so the popup cannot be hidden under an
    // open editor.
    if (valuePopup != nullptr && ! isPopupBeingEdited())
    {
        if (takeEditedValue())
        {
            if (labelFromValue)
                SVGControl::setProperty (*valuePopup, SliderIds::label, propertyTree[Ids::value]);
            showValuePopup();
        }
        // A recent change, a pressed button or hovering keeps the popup open. The flag decides
        // whether the isOver property counts as hovering or just the real mouse position.
        if (! valueChangedWhileOver && ! isMouseButtonDown() && ! (hoverIncludesIsOver ? hovered : mouseOver))
            hideValuePopup();
    }
    // Cleared on every tick, so a change protects the popup for one tick at most.
    valueChangedWhileOver = false;
}

bool SVGSliderBase::takeEditedValue()
{
    if (! editPending || valuePopup == nullptr)
        return false;
    // Cleared before the value is written, so each edit is taken over once.
    editPending = false;
    if (auto* label = valuePopup->getLabel())
    {
        const auto typed = label->propertyTree[Ids::value];
        // An empty property leaves the slider's value alone, but the method still returns true and
        // the caller shows the popup again.
        if (! typed.isVoid())
            propertyTree.setProperty (Ids::value, typed, nullptr);
    }
    return true;
}
} // namespace Tandrel
