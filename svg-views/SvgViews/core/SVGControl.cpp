/*
 * Builds a control's configuration from its SVG elements and an optional JSON file, then carries
 * property values over to the JUCE component. During initialise the writes leave the control
 * untold and one applyProperty call with a null name applies the result; later changes come in by
 * name and touch the matching parts. Some properties reach further than the component itself: they
 * write to child controls, resize the view's base or announce a settings key through the control
 * tree. Helpers here also turn SVG layers into hit areas, drawables or nested controls.
 */
#include <CoreLib/globals/JsonFiles.h>
#include <CoreLib/globals/Values.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/PropertyListener.h>
#include <SvgViews/core/SVGControl.h>
#include <SvgViews/core/SVGManager.h>

namespace Tandrel
{
SVGControl::SVGControl (const SVGManager& m) : manager (m) {}

// Defined here, where the bindings are complete types.
SVGControl::~SVGControl() = default;

void SVGControl::initialise (juce::Component& component, const SVGManager& m,
                             const std::shared_ptr<juce::XmlElement>& genre, const juce::XmlElement* instance)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (genre != nullptr)
    {
        component.setComponentID (genre->getStringAttribute (Ids::id));
        SVGManager::applyIdToComponent (component, propertyTree, this);
    }

    if (instance != nullptr)
    {
        // The name is the creator's business: it sets the component ID afterwards.
        juce::ValueTree instanceProperties (Ids::svgProperties);
        // The id is parsed into a scratch tree first, so the copy passes through the reserved-name
        // filter of applyProperties. Values found here replace those the genre gave.
        SVGManager::parseId (instance->getStringAttribute (Ids::id), instanceProperties, nullptr);
        applyProperties (instanceProperties, this);
    }

    // The file is read after both ids, so either of them can name it, and its values replace
    // theirs at this stage.
    if (propertyTree.hasProperty (Ids::propertiesFile))
        loadPropertiesFile (m, propertyTree[Ids::propertiesFile].toString());

    // Overwrites any "click" so far: a genre's "click" has no effect, an instance's comes back when the
    // creator applies the instance properties again with the control told.
    bool onThisComponent = true;
    bool onChildren = true;
    component.getInterceptsMouseClicks (onThisComponent, onChildren);
    propertyTree.setPropertyExcludingListener (this, Ids::click, juce::Array<juce::var> { onThisComponent, onChildren },
                                               nullptr);

    applyProperty (component, nullptr, true);
}

void SVGControl::setProperty (SVGClass& control, const juce::Identifier& name, const juce::var& value,
                              juce::ValueTree::Listener* listenerToExclude)
{
    juce::ValueTree one (Ids::svgProperties);
    one.setProperty (name, value, nullptr);
    control.applyProperties (one, listenerToExclude);
}

// The blocks run in the order written, and a null name matches each propertyMatches test. The
// values are read from the property tree, so the caller must have stored the new value before
// calling.
void SVGControl::applyProperty (juce::Component& component, const juce::Identifier* changedName, bool applyEnable)
{
    const auto& tree = propertyTree;

    if (applyEnable && propertyMatches (Ids::enable, changedName))
        component.setEnabled (SVGManager::varToBool (tree[Ids::enable]));

    // A new alpha changes no enabled state, so JUCE would not call this hook by itself; the direct
    // call lets the component react.
    if (propertyMatches (Ids::alphaDisabled, changedName))
        component.enablementChanged();

    if (propertyMatches (Ids::visible, changedName) || propertyMatches (Ids::settingsVisibility, changedName))
    {
        // Both flags must agree to show the component: "visible" true with "settingsVisibility"
        // false hides it. Without "settingsVisibility", "visible" decides alone.
        bool visible = SVGManager::varToBool (tree[Ids::visible]);
        if (tree.hasProperty (Ids::settingsVisibility) && ! SVGManager::varToBool (tree[Ids::settingsVisibility]))
            visible = false;
        component.setVisible (visible);
    }

    if (propertyMatches (Ids::buffered, changedName))
        component.setBufferedToImage (SVGManager::varToBool (tree[Ids::buffered]));

    // A missing element reads as void and so as false: [true] lets the component take clicks but
    // not its children.
    if (propertyMatches (Ids::click, changedName))
        if (tree[Ids::click].isArray())
            component.setInterceptsMouseClicks (static_cast<bool> (getArrayElement (tree[Ids::click], 0)),
                                                static_cast<bool> (getArrayElement (tree[Ids::click], 1)));

    if (propertyMatches (Ids::targetLine, changedName))
        applyTargetLine (component);

    if (propertyMatches (Ids::baseSize, changedName) && tree[Ids::baseSize].isArray())
    {
        // The search starts at the component itself and goes up. While no base is found, as before
        // the control is placed in a view, the size is not applied.
        auto* base = &component;
        while (base != nullptr && ! SVGManager::isBaseComponent (base))
            base = base->getParentComponent();
        if (base != nullptr)
            base->setSize (static_cast<int> (getArrayElement (tree[Ids::baseSize], 0)),
                           static_cast<int> (getArrayElement (tree[Ids::baseSize], 1)));
    }

    if (propertyMatches (Ids::size, changedName) && tree[Ids::size].isArray())
        component.setSize (static_cast<int> (getArrayElement (tree[Ids::size], 0)),
                           static_cast<int> (getArrayElement (tree[Ids::size], 1)));

    // Registration writes "tree" with everyone told: a control with "settings" announces its key then.
    if (propertyMatches (Ids::tree, changedName) && tree.hasProperty (Ids::settings))
        if (auto controlTree = getControlTree())
        {
            if (auto* broadcaster = controlTree->addCommandBroadcaster (getValueFromSettingsCommand,
                                                                       tree[Ids::absoluteURL].toString()))
            {
                // The value is stored before the send because listeners read it from the
                // broadcaster while the synchronous message is being delivered.
                broadcaster->setValue (tree[Ids::settings]);
                broadcaster->sendSynchronousChangeMessage();
            }
        }

    // A null name is left out on purpose: an unset "mimicDisable" reads as false, and a full pass
    // would then reset the alpha to 1.
    if (changedName != nullptr && *changedName == Ids::mimicDisable)
        component.setAlpha (static_cast<bool> (tree[Ids::mimicDisable])
                                ? static_cast<float> (tree[Ids::alphaDisabled])
                                : 1.0f);

    if (propertyMatches (Ids::autoArrange, changedName))
        autoArrange();
}

void SVGControl::applyTargetLine (juce::Component& component)
{
    // The local copy keeps the array alive while parts points into it. Fewer than three elements
    // do nothing, and elements after the third are ignored.
    const auto line = propertyTree[Ids::targetLine];
    const auto* parts = line.getArray();
    if (parts == nullptr || parts->size() < 3)
        return;
    applyTargets (component, { makePropertyObject ((*parts)[0].toString(), (*parts)[1].toString(), (*parts)[2]) });
}

void SVGControl::applyTargets (juce::Component& component, const juce::Array<juce::var>& targets)
{
    for (const auto& entry : targets)
    {
        if (! entry.isObject())
            continue;
        const auto target = entry[Ids::target].toString();
        const auto property = entry[Ids::property].toString();
        // An Identifier must not be made from an empty string, so such an entry is skipped.
        if (property.isEmpty())
            continue;
        for (auto* child : component.getChildren())
            if (child->getComponentID() == target)
            {
                if (auto* control = dynamic_cast<SVGClass*> (child))
                    control->propertyTree.setProperty (juce::Identifier (property), entry[Ids::value], nullptr);
                // The first child with the ID ends the search, even when it is not a control.
                // Leaving at once also avoids walking on through a child list that a listener of
                // the write may have changed.
                break;
            }
    }
}

// The state comes from the hierarchy, not from this control alone: with the default 0.4, an
// enabled control below a disabled one is drawn at 0.4.
void SVGControl::applyDisabledAlpha (juce::Component& component)
{
    component.setAlpha (SVGManager::isDisabledInHierarchy (&component)
                            ? static_cast<float> (propertyTree[Ids::alphaDisabled])
                            : 1.0f);
}

void SVGControl::loadPropertiesFile (const SVGManager& m, const juce::String& resourceName)
{
    auto stream = m.openStream (resourceName);
    if (stream == nullptr)
        return;
    const auto parsed = parseJsonResource (*stream);
    // An array, a plain value or a failed parse gives no object here, so the properties stay as
    // they were.
    if (auto* object = parsed.getDynamicObject())
        applyProperties (object->getProperties(), this);
}

void SVGControl::createHitArea (const std::shared_ptr<juce::XmlElement>& genre)
{
    const auto layer = propertyTree[Ids::hit];
    if (genre != nullptr && layer.isString() && layer.toString().isNotEmpty())
        hitArea = manager.createLayerDrawable (*genre, layer.toString());
}

// The result has three values so that a caller can tell "no hit layer" (-1) from "outside it" (0).
// The transform replaces the drawable's previous one, so repeated tests do not add up.
int SVGControl::hitTestHitArea (int x, int y, const juce::AffineTransform& transform)
{
    if (hitArea == nullptr)
        return -1;
    // The outline already carries the drawable's transform: applying it to the path again would answer
    // for the wrong area whenever the transform moves or scales.
    hitArea->setTransform (transform);
    const auto outline = hitArea->getOutlineAsPath();
    return outline.contains (static_cast<float> (x), static_cast<float> (y), 1.0f) ? 1 : 0;
}

// The holder owns the result in both cases, while the parent merely refers to a control added to
// it. A plain drawable is neither added to the parent nor placed; that is left to the caller. An
// empty layer name or null genre leaves the holder untouched.
void SVGControl::createLayerComponent (juce::Component& parent, const SVGManager& m,
                                       const std::shared_ptr<juce::XmlElement>& genre, const juce::String& layerName,
                                       juce::Point<int> offset, std::unique_ptr<juce::Component>& holder)
{
    if (layerName.isEmpty() || genre == nullptr)
        return;

    const auto copy = SVGManager::extractLayers (*genre, SVGManager::LayerMode::include, { layerName }, true, true);
    std::unique_ptr<juce::Drawable> drawable = m.createDrawable (*copy);
    // Rounded to the nearest pixel: fitting the view box leaves the reader's coordinates a hair off whole
    // numbers, and the enclosing rectangle would then grow by a pixel.
    const auto drawingBounds = drawable != nullptr ? drawable->getDrawableBounds().toNearestInt()
                                                   : juce::Rectangle<int>();
    // From here the holder has the drawing, so each early return below leaves a plain drawable
    // layer in place.
    holder = std::move (drawable);

    const auto* element = SVGManager::findLayerElement (std::as_const (*copy), layerName, true);
    if (element == nullptr)
        return;
    juce::ValueTree elementProperties (Ids::svgProperties);
    SVGManager::parseId (element->getStringAttribute (Ids::id), elementProperties, nullptr);
    if (! elementProperties.hasProperty (Ids::genre))
        return;

    // This deletes the drawable, which is why its bounds were taken earlier. If no control can be
    // made, the holder ends up empty.
    holder.reset (m.createFromElement (*element));
    if (holder == nullptr)
        return;
    // Converts from drawing to parent coordinates: bounds at (30, 40) with an offset of (10, 10)
    // put the control at (20, 30), its size unchanged.
    holder->setBounds (drawingBounds - offset);
    parent.addChildComponent (holder.get());
}

// A missing "tree" gives a null object, which the cast passes on as null. The returned pointer
// holds a reference, so the tree stays alive while the caller uses it.
SVGControlTree::Ptr SVGControl::getControlTree() const
{
    return dynamic_cast<SVGControlTree*> (propertyTree[Ids::tree].getObject());
}

// ValueTree reports real changes only, so a "value" that is already true notifies nobody; it must
// be reset before it can fire again.
void SVGControl::setValueTrue (juce::ValueTree& tree)
{
    tree.setProperty (Ids::value, true, nullptr);
}

juce::var getArrayElement (const juce::Array<juce::var>& array, int index)
{
    return juce::isPositiveAndBelow (index, array.size()) ? array.getReference (index) : juce::var();
}

// Lets callers read optional elements without checking first: index 1 of [5], or of a value that
// is no array, gives void, which converts to 0 or false.
juce::var getArrayElement (const juce::var& array, int index)
{
    if (const auto* values = array.getArray())
        return getArrayElement (*values, index);
    return {};
}
} // namespace Tandrel
