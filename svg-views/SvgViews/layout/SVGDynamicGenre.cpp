/*
 * Keeps one child control visible at a time and swaps it when the source property changes. A
 * property change reaches setSource, which parks the old control in the cache, takes the new one
 * from there or has the manager create it, and ends in resized, where a transform fits it into the
 * area. Each control has one owner at a time, either currentControl or a cache entry, while JUCE's
 * child list holds hidden and shown ones alike.
 */
#include <SvgViews/button/ButtonIds.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/ScalingWords.h>
#include <SvgViews/core/SVGManager.h>
#include <SvgViews/layout/SVGDynamicGenre.h>

namespace Tandrel
{
namespace
{
const juce::Identifier source ("source");
const juce::Identifier forward ("forward");
const juce::Identifier bounds ("bounds");
const char* const emptySource = "<empty>";
} // namespace

SVGDynamicGenre::SVGDynamicGenre (const SVGManager& m, const std::shared_ptr<juce::XmlElement>& genre,
                                  const juce::XmlElement* instance)
    : SVGControl (m), ResizeToFitContent<SVGDynamicGenre> (*this, *this)
{
    initialise (*this, m, genre, instance);
    // The null name runs every row, so source and scaling take effect here. It copies nothing to
    // the children, because forwarding needs a name.
    valueTreePropertyChanged (propertyTree, juce::Identifier());
    createHitArea (genre);
    forwardEnabled = SVGManager::varToBool (propertyTree[forward]);
}

SVGDynamicGenre::~SVGDynamicGenre()
{
    currentControl.reset();
    controlCache.clear();
}

void SVGDynamicGenre::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree != propertyTree)
        return;
    const auto* name = property.isNull() ? nullptr : &property;

    if (propertyMatches (ButtonIds::scaling, name))
        setScaling (propertyTree[ButtonIds::scaling].toString());
    if (propertyMatches (source, name))
        setSource (propertyTree[source].toString());
    if (propertyMatches (Ids::listen, name))
        setupListeners();
    if (propertyMatches (fitProperty(), name) || propertyMatches (paddingProperty(), name))
    {
        setResizePadding (propertyTree.createCopy());
        componentChildrenChanged (*this);
        componentMovedOrResized (*this, true, true);
    }
    if (propertyMatches (forward, name))
        forwardEnabled = SVGManager::varToBool (propertyTree[forward]);

    applyProperty (*this, name, true);

    // The row above has already updated the flag: setting "forward" to true is itself copied to
    // the children, setting it to false is not. "bounds" stays out because each child would take
    // on the area's own rectangle.
    if (forwardEnabled && name != nullptr && *name != bounds)
    {
        const auto value = tree[*name];
        // Hidden controls from the cache are children too, so they keep up with changes while out
        // of sight.
        for (auto* child : getChildren())
            if (auto* control = dynamic_cast<SVGClass*> (child))
                control->propertyTree.setProperty (*name, value, nullptr);
    }
}

void SVGDynamicGenre::setScaling (const juce::String& text)
{
    placement = placementForScaling (text, placement);
    resized();
}

void SVGDynamicGenre::setSource (const juce::String& text)
{
    if (text.isEmpty() || text == emptySource)
    {
        currentControl.reset();
        return;
    }

    if (currentControl != nullptr)
    {
        currentControl->setVisible (false);
        // Stored by component ID but looked up by source text, so a control is found again only
        // when the two are equal. Going from "A" to "B" stores A; going back stores B and empties
        // A's entry, which is filled again at the next change.
        const auto key = currentControl->getComponentID();
        auto entry = std::find_if (controlCache.begin(), controlCache.end(), [&] (const auto& e) { return e.key == key; });
        if (entry != controlCache.end())
            entry->control = std::move (currentControl);
        else
            controlCache.push_back ({ key, std::move (currentControl) });
    }

    // An entry whose control is gone (deleted by "<empty>" while shown) counts as none: the source must not
    // leave the area blank for good.
    auto cached = std::find_if (controlCache.begin(), controlCache.end(), [&] (const auto& e) { return e.key == text; });
    if (cached != controlCache.end() && cached->control != nullptr)
        currentControl = std::move (cached->control);
    else
        currentControl.reset (manager.create (text));
    if (currentControl == nullptr)
        return;

    // A control from the cache is still a child and only becomes visible again.
    addAndMakeVisible (currentControl.get());
    if (auto controlTree = getControlTree())
        controlTree->registerComponentTree (*currentControl);
    // A new source does not change the area's size, so JUCE would not call this by itself.
    resized();
}

juce::StringArray SVGDynamicGenre::getCachedKeys() const
{
    juce::StringArray keys;
    for (const auto& entry : controlCache)
        keys.add (entry.key);
    return keys;
}

juce::Component* SVGDynamicGenre::getCachedControl (const juce::String& key) const
{
    for (const auto& entry : controlCache)
        if (entry.key == key)
            return entry.control.get();
    return nullptr;
}

void SVGDynamicGenre::resized()
{
    if (currentControl == nullptr || getWidth() <= 0 || getHeight() <= 0)
        return;
    // Local bounds leave out the transform, so repeated calls do not add up. With centred
    // placement a 100 x 50 control in a 200 x 200 area is doubled to 200 x 100 and starts at y =
    // 50.
    currentControl->setTransform (placement.getTransformToFit (currentControl->getLocalBounds().toFloat(),
                                                               getLocalBounds().toFloat()));
}
} // namespace Tandrel
