/*
 * Carries a property's value from one control to another, through a script function if there is
 * one, and reads the "listen" array that describes such bindings. A binding copies the present
 * value once when it is made, then listens to the root tree and picks out the one target and
 * property it serves. Both ways end in apply, which writes to the owner's property tree. Reading
 * the array does not check the property names; hasValidNames does that for each group.
 */
#include <CoreLib/script/ScriptEngine.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/PropertyListener.h>
#include <SvgViews/core/SVGManager.h>

namespace Tandrel
{
// A source of "!" fails here, because "!" has a meaning only as target or destination and is not
// among the allowed characters.
bool ListenGroup::hasValidNames() const
{
    return SVGControl::PropertyListener::isBindingIdentifier (source)
        && SVGControl::PropertyListener::isBindingIdentifier (destination);
}

SVGControl::PropertyListener::PropertyListener (SVGControl& o, SVGControlTree* tree, const juce::String& url,
                                                const juce::Identifier& sourceName,
                                                const juce::Identifier& destinationName,
                                                const juce::String& scriptName)
    : owner (o), controlTree (tree), targetURL (url), source (sourceName), destination (destinationName)
{
    // The script is loaded ahead of the first apply, so that even the first value passes through
    // it.
    JUCE_ASSERT_MESSAGE_THREAD
    if (scriptName.isNotEmpty())
        loadScript (scriptName);
    if (tree == nullptr)
        return;

    // Nobody needs excluding here, since the binding starts to listen only after this first write.
    if (auto target = tree->findState (targetURL); target.isValid())
        apply (target, nullptr);
    // Applying may have run handlers that released the tree's last holder.
    if (auto* stillThere = controlTree.get())
        stillThere->getRootTree().addListener (this);
}

SVGControl::PropertyListener::~PropertyListener()
{
    if (auto* tree = controlTree.get())
        tree->getRootTree().removeListener (this);
}

void SVGControl::PropertyListener::loadScript (const juce::String& scriptName)
{
    auto* tree = controlTree.get();
    if (tree == nullptr || tree->getManager() == nullptr)
        return;
    const auto& manager = *tree->getManager();
    auto stream = manager.openStream (scriptName);
    if (stream == nullptr)
        return;
    // The engine is replaced only by one whose script has run; every failure before this leaves
    // the current engine as it was.
    if (auto compiled = compileScript (manager, stream->readEntireStreamAsString()))
        engine = std::move (compiled);
}

void SVGControl::PropertyListener::apply (const juce::ValueTree& target, juce::ValueTree::Listener* listenerToExclude)
{
    auto value = target[source];
    if (engine != nullptr)
    {
        const auto* tree = controlTree.get();
        value = transformValue (engine.get(), value, tree != nullptr ? tree->getScriptContext() : juce::String());
    }
    // The write may reach the owner's handler, which may rebuild (delete) this binding: nothing of it is
    // used from here on.
    const auto name = destination;
    // A ValueTree is a shared handle, so this local copy keeps the property data alive even if a
    // handler deletes the binding during the write.
    auto ownerTree = owner.propertyTree;
    ownerTree.setPropertyExcludingListener (listenerToExclude, name, value, nullptr);
}

void SVGControl::PropertyListener::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // The root tree reports changes of all its children, hence both tests. The target is matched
    // by URL and not by tree identity, so a control registered later under that URL is heard too.
    if (property == source && tree[Ids::absoluteURL].toString() == targetURL)
        apply (tree, this);
}

std::vector<ListenGroup> SVGControl::PropertyListener::readListenGroups (const juce::String& ownerPath,
                                                                         const juce::var& listen)
{
    std::vector<ListenGroup> groups;
    const auto* elements = listen.getArray();
    if (elements == nullptr)
        return groups;

    juce::String target;
    // For example, a, value, !, !, x, y, s.js gives two groups: a with value to value, then a
    // again with x to y through s.js. One or two elements left over at the end are ignored.
    for (int i = 0; i + 3 <= elements->size();)
    {
        ListenGroup group;
        const auto targetText = (*elements)[i].toString();
        if (targetText != "!")
            target = resolveURL (ownerPath, targetText);
        group.target = target;
        if (target.isEmpty())
        {
            // Added before the names are read, so this last group has an empty source and
            // destination as well.
            groups.push_back (group);
            break;
        }

        group.source = (*elements)[i + 1].toString();
        group.destination = (*elements)[i + 2].toString();
        if (group.destination == "!")
            group.destination = group.source;
        i += 3;
        // The fourth element is judged by its ending alone, so a target path ending in ".js" would
        // be taken as the script of the group before it.
        if (i < elements->size() && (*elements)[i].toString().endsWithIgnoreCase (".js"))
            group.script = (*elements)[i++].toString();
        groups.push_back (group);
    }
    return groups;
}

bool SVGControl::PropertyListener::isBindingIdentifier (const juce::String& name)
{
    if (name.isEmpty())
        return false;
    // isLetterOrDigit also accepts letters outside ASCII; the limit of 128 turns those away.
    for (auto c : name)
        if (! (juce::CharacterFunctions::isLetterOrDigit (c) && c < 128) && ! juce::String ("@_-:#$%").containsChar (c))
            return false;
    return true;
}

std::unique_ptr<ScriptEngine> SVGControl::PropertyListener::compileScript (const SVGManager& manager,
                                                                            const juce::String& text)
{
    if (text.isEmpty())
        return nullptr;
    std::unique_ptr<ScriptEngine> compiled (manager.createEngine());
    if (compiled == nullptr || compiled->execute (text).failed())
        return nullptr;
    return compiled;
}

juce::var SVGControl::PropertyListener::transformValue (ScriptEngine* scriptEngine, const juce::var& value,
                                                        const juce::String& context)
{
    if (scriptEngine == nullptr)
        return value;
    const juce::var arguments[] = { value, context };
    auto result = juce::Result::ok();
    const auto transformed = scriptEngine->callFunction ("property", arguments, 2, &result);
    return result.wasOk() ? transformed : value;
}
} // namespace Tandrel
