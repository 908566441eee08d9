/*
 * Splits an SVG drawing into a stack of drawables and live controls once, in the constructor, and
 * afterwards only passes events and property values on to that stack. The property tree is filled
 * first, since buildLayers reads its options from it, and the first full property pass comes last,
 * when the layers exist. The layers array owns the stack and its order is the z-order; the
 * highlight is owned separately and lies on top. Property changes, mouse events and resizing then
 * work on these finished components.
 */
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/SVGManager.h>
#include <SvgViews/core/TraceSink.h>
#include <SvgViews/layout/SVGGeneric.h>
#include <SvgViews/slider/SVGSliderBase.h>

namespace Tandrel
{
namespace
{
const juce::Identifier forward ("forward");
const juce::Identifier front ("front");
const juce::Identifier ignore ("ignore");
const juce::Identifier listenToChildren ("listenToChildren");
const juce::Identifier highlight ("highlight");
const juce::Identifier forwardScrollToSliders ("forwardScrollToSliders");
// Message thread only, like every control.
bool forwardingWheelToSliders = false;
const juce::Identifier bounds ("bounds");
const char* const highlightLayerName = "highlight";
const char* const popupLayerName = "mainPopup";
} // namespace

SVGGeneric::SVGGeneric (const SVGManager& m, const std::shared_ptr<juce::XmlElement>& genre,
                        const juce::XmlElement* instance)
    : SVGControl (m), ResizeToFitContent<SVGGeneric> (*this, *this)
{
    // Without a genre the constructor stops before initialise, and the container has no layers.
    if (genre == nullptr)
    {
        svgTraceSink::error ("Error: svgClassElement is required and must not be nullptr in this case");
        return;
    }

    initialise (*this, m, genre, instance);
    if (genre->hasTagName ("svg") || genre->hasTagName ("g"))
        buildLayers (genre);
    valueTreePropertyChanged (propertyTree, juce::Identifier());
}

SVGGeneric::~SVGGeneric()
{
    highlightLayer.reset();
    // Each layer leaves the array before it is deleted, so the array never holds a pointer to a
    // deleted component while a destructor runs.
    while (! layers.isEmpty())
        layers.removeLast();
}

void SVGGeneric::buildLayers (const std::shared_ptr<juce::XmlElement>& genre)
{
    auto children = SVGManager::collectGenreNames (*genre, true);
    const auto frontNames = readNameList (front);
    const auto ignoredNames = readNameList (ignore);
    for (const auto& name : ignoredNames)
        children.removeString (name);

    // Everything that gets a layer of its own, or none, must be missing from the background or it
    // would be drawn twice. With child "knob", front "glass" and ignore "notes", the background
    // lacks these three and "highlight". Ignored names were taken out of the children but are
    // listed here, so they appear nowhere. "mainPopup" is not listed and stays in the background
    // unless it is one of the names.
    juce::StringArray excluded (frontNames);
    excluded.addArray (children);
    excluded.addArray (ignoredNames);
    excluded.add (highlightLayerName);

    const auto background = SVGManager::extractLayers (*genre, SVGManager::LayerMode::exclude, excluded, true, true);
    juce::Rectangle<float> viewBox;
    if (auto drawable = manager.createDrawable (*background, &viewBox))
    {
        drawable->setVisible (true);
        layers.add (drawable.release());
    }
    // A view box without area leaves the bounds as they are. Edges and sizes are rounded
    // separately: x = 10.4 and width = 99.6 give 10 and 100.
    if (viewBox.getWidth() > 0.0f && viewBox.getHeight() > 0.0f)
        setBounds (juce::roundToInt (viewBox.getX()), juce::roundToInt (viewBox.getY()),
                   juce::roundToInt (viewBox.getWidth()), juce::roundToInt (viewBox.getHeight()));

    for (const auto& name : children)
    {
        const auto extracted = SVGManager::extractLayers (*genre, SVGManager::LayerMode::include, { name }, true, true);
        // The drawing is made even when a control will replace it: it supplies the bounds and is
        // the fallback. A name that yields no drawing gets no layer at all.
        auto drawable = manager.createDrawable (*extracted);
        if (drawable == nullptr)
            continue;
        // Rounded to the nearest pixel: the reader's coordinates sit a hair off whole numbers.
        const auto drawingBounds = drawable->getDrawableBounds().toNearestInt();
        std::unique_ptr<juce::Component> control;
        if (const auto* element = SVGManager::findLayerElement (std::as_const (*extracted), name, true))
            control.reset (manager.createFromElement (*element));
        if (control != nullptr)
        {
            if (name.isNotEmpty())
                control->setComponentID (name);
            control->setBounds (drawingBounds);
            layers.add (control.release());
        }
        else
        {
            layers.add (drawable.release());
        }
    }

    const auto frontLayers = SVGManager::extractLayers (*genre, SVGManager::LayerMode::include, frontNames, true, true);
    // All front names share one drawable, added after the children so that it covers them.
    if (! frontNames.isEmpty())
        if (auto drawable = manager.createDrawable (*frontLayers))
        {
            drawable->setVisible (true);
            layers.add (drawable.release());
        }

    const bool listen = SVGManager::varToBool (propertyTree[listenToChildren]);
    for (auto* layer : layers)
    {
        // Adding in array order puts later layers in front. addChildComponent does not change
        // visibility, so the background and front drawables had to be made visible beforehand.
        addChildComponent (layer);
        // With false, only events on the layer itself are heard, not those on components nested
        // inside it.
        if (listen)
            layer->addMouseListener (this, false);
    }

    createHitArea (genre);
    forwardEnabled = static_cast<bool> (propertyTree[forward]);

    // Only the bounds of the popup drawing are kept; the drawable is dropped at the end of this
    // block.
    if (propertyTree[Ids::fwdClickAway].toString() == "full")
        if (auto popup = manager.createLayerDrawable (*genre, popupLayerName))
            popupArea = popup->getBounds();

    if (propertyTree.hasProperty (highlight) && SVGManager::varToBool (propertyTree[highlight]))
        if (auto drawable = manager.createLayerDrawable (*genre, highlightLayerName))
        {
            // Kept out of the layers array, so neither the listener loop above nor forwarding
            // reaches it. Being added last, it lies over the front layers.
            highlightLayer = std::move (drawable);
            addChildComponent (highlightLayer.get());
            highlightLayer->setVisible (false);
        }
}

juce::StringArray SVGGeneric::readNameList (const juce::var& value)
{
    juce::StringArray names;
    if (const auto* array = value.getArray())
    {
        for (const auto& element : *array)
            names.add (element.toString());
    }
    else if (value.toString().isNotEmpty())
    {
        names.add (value.toString());
    }
    return names;
}

void SVGGeneric::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    const auto* name = property.isNull() ? nullptr : &property;
    // Only this row asks which tree changed. The rows below go by the name alone and read the
    // container's own tree again.
    if (tree == propertyTree)
        applyProperty (*this, name, true);

    if (propertyMatches (forward, name))
        forwardEnabled = static_cast<bool> (propertyTree[forward]);

    if (propertyMatches (Ids::targets, name))
        if (const auto* targets = propertyTree[Ids::targets].getArray())
            applyTargets (*this, *targets);

    if (propertyMatches (fitProperty(), name) || propertyMatches (paddingProperty(), name))
    {
        setResizePadding (propertyTree.createCopy());
        componentChildrenChanged (*this);
        componentMovedOrResized (*this, true, true);
    }

    if (forwardEnabled && name != nullptr && *name != bounds)
    {
        // Read from the tree that changed, which need not be the container's own. Plain drawables
        // fail the cast below and are passed over.
        const auto value = tree[*name];
        for (auto* layer : layers)
            if (auto* child = dynamic_cast<SVGClass*> (layer))
                child->propertyTree.setProperty (*name, value, nullptr);
    }
}

void SVGGeneric::showHighlight (bool shouldShow)
{
    // The property is read on each call, but the layer exists only if it was on during
    // construction; switching it on later shows nothing.
    if (propertyTree.hasProperty (highlight) && SVGManager::varToBool (propertyTree[highlight])
        && highlightLayer != nullptr)
        highlightLayer->setVisible (shouldShow);
}

void SVGGeneric::mouseEnter (const juce::MouseEvent&)
{
    showHighlight (true);
}

void SVGGeneric::mouseExit (const juce::MouseEvent&)
{
    showHighlight (false);
}

void SVGGeneric::mouseUp (const juce::MouseEvent& e)
{
    if (propertyTree[Ids::fwdClickAway].toString() != "full" || ! SVGManager::varToBool (propertyTree[Ids::visible]))
        return;
    // An empty rectangle contains no point, so when no popup area was found every click counts as
    // outside.
    if (! popupArea.contains (e.getPosition()))
        forwardValue();
}

void SVGGeneric::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // A disabled container stops the wheel here: without the base call the event does not travel
    // on to the parent.
    if (! SVGManager::varToBool (propertyTree[Ids::enable]))
        return;
    juce::Component::mouseWheelMove (e, wheel);
    // The flag is shared by all containers, so one further up that receives the event during
    // forwarding does not start a round of its own. As it is no member, it can still be reset
    // after this container has been deleted.
    if (! SVGManager::varToBool (propertyTree[forwardScrollToSliders]) || forwardingWheelToSliders)
        return;
    // A slider passes the wheel events it does not take to this container: the slider the event came from is
    // not told again, and while the sliders are told nothing is forwarded a second time (each would pass the
    // event back up for ever). A slider may delete this container through its bindings, so the list is taken
    // first and each child is checked before it is told.
    const juce::ScopedValueSetter<bool> forwarding (forwardingWheelToSliders, true);
    juce::Array<juce::Component::SafePointer<juce::Component>> sliders;
    for (auto* child : getChildren())
        if (dynamic_cast<SVGSliderBase*> (child) != nullptr && child != e.originalComponent)
            sliders.add (child);
    // Positions are converted to each slider's own coordinates. Nothing after this loop touches
    // the container, which may be gone by then.
    for (auto& slider : sliders)
        if (slider != nullptr)
            slider->mouseWheelMove (e.getEventRelativeTo (slider.getComponent()), wheel);
}

void SVGGeneric::parentHierarchyChanged()
{
    applyArrangement();
}

void SVGGeneric::resized()
{
    // Only drawables are stretched, each to the whole container and by its own factor per axis: a
    // 100 x 20 drawing in a 200 x 200 container grows by 2 and 10. Live controls keep their
    // bounds.
    if (! SVGManager::varToBool (propertyTree[fitProperty()]))
        return;
    for (auto* child : getChildren())
        if (auto* drawable = dynamic_cast<juce::Drawable*> (child))
            drawable->setTransformToFit (getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}
} // namespace Tandrel
