#pragma once

#include <SvgViews/core/SVGClass.h>
#include <SvgViews/core/SVGControlTree.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace Tandrel
{
class SVGManager;

/** The command with which a control that has "settings" announces its settings key (its value) and its
    path (its URL) when it is registered. */
inline constexpr const char* getValueFromSettingsCommand = "getValueFromSettings";

/** The base of every live control: a juce::Component that also derives from SVGControl.

    A control is built by its class factory (SVGManager::createFromGenre) and, in its constructor, after its
    own members exist, calls initialise, which fills the property tree in a fixed order without telling the
    control: the genre root's id, the instance element's id, the "propertiesFile" resource, the component's
    own click flags; then every generic property is applied once. The creator then applies the instance's
    properties again, this time with the control notified, so an instance's own properties always win.

    Every concrete control overrides valueTreePropertyChanged and, for a change of its own property tree,
    calls applyProperty with the changed name before handling its own properties.

    Threading: message thread only.
    @see SVGClass, SVGContainer, SVGManager */
class SVGControl : public SVGClass
{
public:
    /** Leads from a property tree back to its live control: the control tree stores one, wrapped in a
        juce::var, as the property "control" of every registered control. */
    class Holder : public juce::ReferenceCountedObject
    {
    public:
        Holder (SVGControl* c, juce::Component* comp) : control (c), component (comp) {}

        SVGControl* control = nullptr;
        juce::Component* component = nullptr;
    };

    /** A binding of "listen" (PropertyListener.h); the control owns its bindings and deletes them last to
        first. */
    class PropertyListener;

    explicit SVGControl (const SVGManager& manager);
    ~SVGControl() override;

    /** Fills the property tree in the fixed order of the class comment; see there. */
    void initialise (juce::Component& component, const SVGManager& manager,
                     const std::shared_ptr<juce::XmlElement>& genre, const juce::XmlElement* instance);

    /** Writes one property through applyProperties (so "absoluteURL", "tree" and "control" are never
        written); listenerToExclude is not told, and null tells everyone, the control included. */
    static void setProperty (SVGClass& control, const juce::Identifier& name, const juce::var& value,
                             juce::ValueTree::Listener* listenerToExclude = nullptr);

    /** Applies the generic properties that match the changed name, in a fixed order; null applies them
        all (except "mimicDisable", which acts on a named change only). "enable" only with applyEnable. */
    void applyProperty (juce::Component& component, const juce::Identifier* changedName, bool applyEnable);

    /** "targetLine" (target, property, value) as one entry of applyTargets. */
    void applyTargetLine (juce::Component& component);
    /** For each object {target, property, value}: sets the property on the direct child whose component
        ID is target, when that child is a control, notifying every listener. */
    static void applyTargets (juce::Component& component, const juce::Array<juce::var>& targets);

    /** Alpha becomes "alphaDisabled" while the control or a control above it (below the view's base) has
        "enable" false, else 1. */
    void applyDisabledAlpha (juce::Component& component);

    /** Applies the properties of the JSON object in the named resource, the control not told. A missing or
        unreadable resource changes nothing. */
    void loadPropertiesFile (const SVGManager& manager, const juce::String& resourceName);

    /** The hit area becomes the drawable of the layer named by "hit" (none when there is no such layer). */
    void createHitArea (const std::shared_ptr<juce::XmlElement>& genre);
    /** -1 without a hit area; else 1 when the point lies inside the hit layer as drawn with the transform,
        0 outside. */
    int hitTestHitArea (int x, int y, const juce::AffineTransform& transform);

    /** Puts the drawable of the named layer into the holder or, when the layer is an instance element
        (its id has a "genre"), the control it describes, placed at the drawing's bounds less the offset and
        added to the parent as its last child (its visibility unchanged). */
    static void createLayerComponent (juce::Component& parent, const SVGManager& manager,
                                      const std::shared_ptr<juce::XmlElement>& genre, const juce::String& layerName,
                                      juce::Point<int> offset, std::unique_ptr<juce::Component>& holder);

    /** The control tree held in "tree", or null before the control is registered. */
    SVGControlTree::Ptr getControlTree() const;

    /** Sets "value" to true, notifying every listener. */
    static void setValueTrue (juce::ValueTree& tree);

    //==================================================================================================
    // Bindings, forwarding and commands (they need the control registered in a control tree)

    /** Deletes the control's bindings and builds them again from "listen"; none without a control tree.
        The control tree runs it at registration, and a control's property handler whenever "listen"
        changes. */
    void setupListeners();
    const juce::OwnedArray<PropertyListener>& getPropertyListeners() const noexcept { return listeners; }

    /** Applies "fwd" (target, property, value): sets the property, every listener told, on the root tree
        (target "tree") or on the first registered control at the target resolved against this control's
        path. A value starting with "!" is this control's own "value". Nothing unless "fwd" has exactly three
        elements and the control has a control tree, or when the target is not registered. */
    void forwardValue();

    /** Sends the command named by "cmd" with the value and this control's "cmdURL" resolved against its
        path (the path itself without one) through the control tree's broadcaster of that name, made when
        there is none. Nothing without "cmd" or a control tree. */
    void sendCommand (const juce::var& value);

    //==================================================================================================
    // Paths: the component IDs from the top of the view down to the control, joined by "/"

    /** "/" + the non-empty IDs from the top down to the component; empty when the component's own ID is. */
    static juce::String getComponentURL (const juce::Component& component);
    static juce::String joinURL (const juce::String& base, const juce::String& part);
    /** Removes each ".." with the segment before it (not a leading one), then trailing "/". */
    static juce::String resolveEllipsesInURL (const juce::String& url);
    /** A target starting with "/" as it is, else the target joined to the base and resolved. */
    static juce::String resolveURL (const juce::String& base, const juce::String& target);
    /** The component's URL joined with the part, then resolved. */
    static juce::String resolveComponentURL (const juce::Component& component, const juce::String& part);

    const SVGManager& getManager() const noexcept { return manager; }
    juce::Drawable* getHitArea() const noexcept { return hitArea.get(); }

protected:
    const SVGManager& manager;
    juce::OwnedArray<PropertyListener> listeners;
    std::unique_ptr<juce::Drawable> hitArea;

private:
    // Counts setupListeners calls: a binding that writes "listen" when it is made rebuilds the bindings from
    // within the rebuild that is making it, and the outer rebuild must then stop.
    int bindingGeneration = 0;
};

/** A copy of the element at index, or a void var when the index is out of range (or the value is no
    array). */
juce::var getArrayElement (const juce::Array<juce::var>& array, int index);
juce::var getArrayElement (const juce::var& array, int index);
} // namespace Tandrel
