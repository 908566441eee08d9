#pragma once

#include <SvgViews/core/SVGControl.h>

#include <memory>
#include <vector>

namespace Tandrel
{
class ScriptEngine;

/** One group of a "listen" property as it reads: the target path (empty when the reading stopped for want
    of one), the source and destination property names, and the script resource (may be empty). */
struct ListenGroup
{
    juce::String target;
    juce::String source;
    juce::String destination;
    juce::String script;

    bool hasTarget() const noexcept { return target.isNotEmpty(); }
    /** Both names are identifiers of the binding grammar (see isBindingIdentifier). */
    bool hasValidNames() const;
};

/** A binding ("listen"): whenever the source property of the target control (the root-tree child whose
    "absoluteURL" is the target URL) changes, its value is written as the destination property of the
    owner, optionally through the function property(value, context) of a script resource. It applies once
    when it is made (a target not registered yet is picked up at its first change), then on every change.

    Owned by its control, which rebuilds its bindings with setupListeners. It listens to the control tree's
    root tree and holds the tree weakly: once the tree has gone it hears nothing more.

    Writes exclude the binding itself, and juce::ValueTree tells nobody about a write of an equal value of
    the same type, so two controls that copy each other's property settle after one round.

    Threading: message thread only. @see SVGControl::setupListeners */
class SVGControl::PropertyListener : public juce::ValueTree::Listener
{
public:
    /** Loads the script (when a name is given), applies the target once if it is registered, then listens
        to the tree's root. A null tree makes a binding that never hears anything. */
    PropertyListener (SVGControl& owner, SVGControlTree* tree, const juce::String& targetURL,
                      const juce::Identifier& source, const juce::Identifier& destination,
                      const juce::String& scriptName);
    ~PropertyListener() override;

    /** Reads the script resource through the tree's manager and runs it in a new engine, which then
        replaces the binding's engine. A missing, empty or failing script leaves the binding without one
        (it copies values unchanged). */
    void loadScript (const juce::String& scriptName);

    /** Writes the target's source value (through the script when there is one) as the owner's destination
        property; listenerToExclude is not told. */
    void apply (const juce::ValueTree& target, juce::ValueTree::Listener* listenerToExclude);

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    const juce::String& getTargetURL() const noexcept { return targetURL; }
    const juce::Identifier& getSource() const noexcept { return source; }
    const juce::Identifier& getDestination() const noexcept { return destination; }
    bool hasScript() const noexcept { return engine != nullptr; }

    //==================================================================================================
    // The "listen" grammar and binding scripts, shared with the document lint

    /** The groups of a "listen" value read against the control's path: groups of three (target, source,
        destination) or four when the fourth ends in ".js" (any case), while at least three elements remain.
        A target "!" repeats the previous one and a destination "!" is the source's name. When a target is
        empty (a first "!", or a text that resolves to nothing) the reading stops, and the last group
        returned is that one without a target. A value that is not an array gives no group. */
    static std::vector<ListenGroup> readListenGroups (const juce::String& ownerPath, const juce::var& listen);

    /** Not empty and made only of ASCII letters, digits and @ _ - : # $ %. */
    static bool isBindingIdentifier (const juce::String& name);

    /** An engine that has run the script text; null for empty text or a script that fails to run. */
    static std::unique_ptr<ScriptEngine> compileScript (const SVGManager& manager, const juce::String& text);

    /** property(value, context) of the engine's script when the call succeeds, else the value unchanged. */
    static juce::var transformValue (ScriptEngine* engine, const juce::var& value, const juce::String& context);

private:
    SVGControl& owner;
    juce::WeakReference<SVGControlTree> controlTree;
    juce::String targetURL;
    juce::Identifier source;
    juce::Identifier destination;
    std::unique_ptr<ScriptEngine> engine;

    JUCE_DECLARE_NON_COPYABLE (PropertyListener)
};
} // namespace Tandrel
