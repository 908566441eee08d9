#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Tandrel
{
/** The property tree and arrangement list of every control of the view framework.

    A control keeps all of its configuration in its property tree (type "svgProperties"); writing a property
    is the one way to change it, and the control's valueTreePropertyChanged reacts. SVGClass writes the
    class defaults ("alphaDisabled" 0.4, "enable" true, "buffered" false, "visible" true, "click" [false,
    false]) before it listens to its tree. Its own listener callbacks do nothing.

    On destruction the tree leaves its parent tree (the control tree's root, which also drops the control
    from its radio group), then loses "control" and "tree".

    Threading: message thread only.
    @see SVGControl, SVGManager */
class SVGClass : public juce::ValueTree::Listener
{
public:
    /** What an arrangement entry reads from its source and sets on its destination. */
    enum Attribute : juce::int32
    {
        width = 0,
        centreX = 1,
        height = 2
    };

    /** One "autoArrange" pair: the destination's attribute follows the source's. A null source is the
        destination's parent, taken when the arrangement is applied. Both are safe pointers: a source child
        deleted meanwhile reads as null instead of being touched. */
    struct Arrangement
    {
        juce::Component::SafePointer<juce::Component> source;
        juce::Component::SafePointer<juce::Component> destination;
        Attribute sourceAttribute = width;
        Attribute destinationAttribute = width;
    };

    SVGClass();
    ~SVGClass() override;

    /** Copies every property of the source onto the property tree in the source's order, except
        "absoluteURL", "tree" and "control"; listenerToExclude is not told (null: everyone is). */
    void applyProperties (const juce::ValueTree& source, juce::ValueTree::Listener* listenerToExclude);
    void applyProperties (const juce::NamedValueSet& source, juce::ValueTree::Listener* listenerToExclude);

    /** True when changed is null (everything changed) or names the property. */
    static bool propertyMatches (const juce::Identifier& property, const juce::Identifier* changed);

    /** Appends an entry for each pair of "autoArrange" (destination attribute, "source.attribute"); the
        source "parent" is the control's parent, any other the control's direct child of that component ID.
        Nothing unless the value is an array of an even, non-zero number of elements; a pair naming an
        attribute other than "width", "centreX" and "height" is skipped. The list only grows. */
    void autoArrange();

    /** Applies the arrangement list in order; stops at the first entry without a source or destination.
        The flex boxes and the generic control call it when their parent hierarchy changes. */
    void applyArrangement();

    const juce::Array<Arrangement>& getArrangements() const noexcept { return arrangements; }

    /** The control's configuration; see the class comment. */
    juce::ValueTree propertyTree;

protected:
    /** The concrete control's component (every control is one), or null for a class that is not. */
    juce::Component* asComponent() noexcept;

private:
    juce::Array<Arrangement> arrangements;

    JUCE_DECLARE_NON_COPYABLE (SVGClass)
};
} // namespace Tandrel
