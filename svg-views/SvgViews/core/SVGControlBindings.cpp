// Bindings, forwarding and commands of SVGControl.
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/PropertyListener.h>
#include <SvgViews/core/SVGControl.h>

namespace Tandrel
{
// Each run takes a new generation number and compares it after every binding it builds. A nested
// run raises the counter, so the outer run can tell that its groups are stale.
void SVGControl::setupListeners()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto generation = ++bindingGeneration;
    // The old bindings go before the tree is checked, so a control without a tree ends up with
    // none.
    listeners.clear();
    auto tree = getControlTree();
    if (tree == nullptr)
        return;

    const auto groups = PropertyListener::readListenGroups (propertyTree[Ids::absoluteURL].toString(),
                                                            propertyTree[Ids::listen]);
    for (const auto& group : groups)
    {
        if (! group.hasTarget() || ! group.hasValidNames())
            continue;
        // A local owner holds the binding until the generation is compared. On the early return it
        // is destroyed instead of joining the list that the nested run filled.
        std::unique_ptr<PropertyListener> binding (new PropertyListener (*this, tree.get(), group.target,
                                                                         juce::Identifier (group.source),
                                                                         juce::Identifier (group.destination),
                                                                         group.script));
        // Applying it changed "listen", and the rebuild that followed made the bindings of the new value.
        if (bindingGeneration != generation)
            return;
        listeners.add (binding.release());
    }
}

// Follows "fwd", which must be an array of exactly three parts: target, property name and value.
// With "tree", "page" and "!", the root tree's "page" receives this control's own "value".
void SVGControl::forwardValue()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto fwd = propertyTree[Ids::fwd];
    const auto* parts = fwd.getArray();
    auto tree = getControlTree();
    if (parts == nullptr || parts->size() != 3 || tree == nullptr)
        return;

    const auto targetText = (*parts)[0].toString();
    juce::ValueTree target;
    if (targetText == "tree")
        target = tree->getRootTree();
    else
        target = tree->findState (resolveURL (propertyTree[Ids::absoluteURL].toString(), targetText));
    const auto property = (*parts)[1].toString();
    if (! target.isValid() || property.isEmpty())
        return;

    // Text is used only for the test, so a number such as 5 is forwarded with its own type.
    auto value = (*parts)[2];
    if (value.toString().startsWithChar ('!'))
        value = propertyTree[Ids::value];
    target.setProperty (juce::Identifier (property), value, nullptr);
}

void SVGControl::sendCommand (const juce::var& value)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto tree = getControlTree();
    if (! propertyTree.hasProperty (Ids::cmd) || tree == nullptr)
        return;

    const auto name = propertyTree[Ids::cmd].toString();
    auto* broadcaster = tree->findCommandBroadcaster (name);
    if (broadcaster == nullptr)
        broadcaster = tree->addCommandBroadcaster (name, {});
    if (broadcaster == nullptr)
        return;
    // URL and value are stored before the message goes out, because its listeners run inside that
    // call.
    broadcaster->setURL (resolveURL (propertyTree[Ids::absoluteURL].toString(), propertyTree[Ids::cmdURL].toString()));
    broadcaster->setValue (value);
    broadcaster->sendSynchronousChangeMessage();
}
} // namespace Tandrel
