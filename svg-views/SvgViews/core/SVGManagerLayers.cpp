// Layers of genre artwork, drawables and the component-hierarchy helpers of SVGManager.
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/SVGBaseComponent.h>
#include <SvgViews/core/SVGClass.h>
#include <SvgViews/core/SVGManager.h>

namespace Tandrel
{
namespace
{
// Cuts named layers out of SVG elements, makes drawables of them and answers questions about the
// component tree. extractLayers builds a new document through LayerFilter and leaves its source
// unchanged. It returns a document even when no name matched, so the methods that load or draw a
// layer look it up in the result with findLayerElement before using it. createDrawable lets JUCE
// read the document and then applies the manager's colour replacements. The other helpers recolour
// drawables, search ids or walk from a component up to its base component.
bool isSvgRoot (const juce::XmlElement& e)
{
    return e.getTagNameWithoutNamespace().equalsIgnoreCase ("svg");
}

bool isStyleElement (const juce::XmlElement& e)
{
    return e.getTagName().equalsIgnoreCase ("style");
}

// With decodeNames, Knob_x20_A::size:12 counts as Knob A. The cut comes before the decoding, so an
// escaped colon stays in the name.
juce::String layerNameOf (const juce::XmlElement& e, bool decodeNames)
{
    const auto id = e.getStringAttribute (Ids::id);
    return decodeNames ? SVGManager::decodeIllustratorName (id.upToFirstOccurrenceOf (":", false, false)) : id;
}

// Takes the attributes but no children, so a transform or style set on a group still applies to
// the children put back into it.
std::unique_ptr<juce::XmlElement> shellOf (const juce::XmlElement& e, const juce::String& tag)
{
    auto shell = std::make_unique<juce::XmlElement> (tag);
    for (int i = 0; i < e.getNumAttributes(); ++i)
        shell->setAttribute (e.getAttributeName (i), e.getAttributeValue (i));
    return shell;
}

struct LayerFilter
{
    SVGManager::LayerMode mode;
    // Held by reference, so the list has to outlive the filter.
    const juce::StringArray& names;
    bool decodeNames;

    bool isListed (const juce::XmlElement& e) const { return names.contains (layerNameOf (e, decodeNames)); }

    // In include mode a listed element is copied with everything below it, and an unlisted one
    // survives as a shell only if something inside it is kept. In exclude mode a listed element is
    // dropped and an unlisted one copied. A style element passes in either mode, since kept
    // artwork can depend on its rules. The result is nullptr when nothing remains.
    std::unique_ptr<juce::XmlElement> filter (const juce::XmlElement& e) const
    {
        const bool include = mode == SVGManager::LayerMode::include;
        if (isStyleElement (e) || (include ? isListed (e) : ! isListed (e)))
        {
            auto copy = std::make_unique<juce::XmlElement> (e);
            if (! include)
                // Only the direct children: named elements further down stay.
                for (auto* child = copy->getFirstChildElement(); child != nullptr;)
                {
                    // Fetched before the removal, which deletes child.
                    auto* next = child->getNextElement();
                    if (! isStyleElement (*child) && isListed (*child))
                        copy->removeChildElement (child, true);
                    child = next;
                }
            return copy;
        }
        if (! include)
            return nullptr;

        std::unique_ptr<juce::XmlElement> shell;
        for (auto* child : e.getChildIterator())
            if (auto kept = filter (*child))
            {
                if (shell == nullptr)
                    shell = shellOf (e, e.getTagName());
                shell->addChildElement (kept.release());
            }
        return shell;
    }

    void filterChildrenInto (const juce::XmlElement& from, juce::XmlElement& into) const
    {
        for (auto* child : from.getChildIterator())
            if (auto kept = filter (*child))
                into.addChildElement (kept.release());
    }
};

// Tests the element itself, then its children in document order, so the first of several layers
// with one name wins. rawId is written only on a match and gets the undecoded id with its
// properties.
template <typename Element>
Element* findLayer (Element& e, const juce::String& target, bool decodeNames, juce::String* rawId)
{
    if (layerNameOf (e, decodeNames) == target)
    {
        if (rawId != nullptr)
            *rawId = e.getStringAttribute (Ids::id);
        return &e;
    }
    for (auto* child : e.getChildIterator())
        if (auto* found = findLayer<Element> (*child, target, decodeNames, rawId))
            return found;
    return nullptr;
}

// The component itself isn't visited, so a DrawablePath passed in directly keeps its colours.
template <typename Visit>
void forEachDrawablePathBelow (juce::Component& component, Visit&& visit)
{
    for (auto* child : component.getChildren())
    {
        if (auto* path = dynamic_cast<juce::DrawablePath*> (child))
            visit (*path);
        forEachDrawablePathBelow (*child, visit);
    }
}

// With firstOnly, ids has to be empty at the start, because a filled list is the sign to stop.
void collectIdsStartingWithUnderscore (const juce::XmlElement& e, juce::StringArray& ids, bool firstOnly)
{
    const auto id = e.getStringAttribute (Ids::id);
    if (id.startsWithChar ('_'))
    {
        ids.add (id);
        if (firstOnly)
            return;
    }
    for (auto* child : e.getChildIterator())
    {
        collectIdsStartingWithUnderscore (*child, ids, firstOnly);
        if (firstOnly && ! ids.isEmpty())
            return;
    }
}

void replaceTextBelow (juce::XmlElement& e, const juce::String& text, const juce::String& replacement)
{
    if (e.isTextElement())
        e.setText (e.getText().replace (text, replacement));
    for (auto* child : e.getChildIterator())
        replaceTextBelow (*child, text, replacement);
}
} // namespace

// The names are compared only with elements below the given one. For a root svg keepWholeGroup has
// no effect; for another element it means a full copy without filtering.
std::unique_ptr<juce::XmlElement> SVGManager::extractLayers (const juce::XmlElement& element, LayerMode mode,
                                                             const juce::StringArray& names, bool keepWholeGroup,
                                                             bool decodeNames)
{
    const LayerFilter filter { mode, names, decodeNames };
    if (isSvgRoot (element))
    {
        auto root = shellOf (element, element.getTagName());
        filter.filterChildrenInto (element, *root);
        return root;
    }
    if (keepWholeGroup)
        return std::make_unique<juce::XmlElement> (element);

    // The new root has no attributes, so no viewBox. The group inside keeps its id even if none of
    // its children pass, so a search for the group's own name still succeeds.
    auto root = std::make_unique<juce::XmlElement> ("svg");
    auto* inner = root->createNewChildElement (element.getTagName());
    for (int i = 0; i < element.getNumAttributes(); ++i)
        inner->setAttribute (element.getAttributeName (i), element.getAttributeValue (i));
    filter.filterChildrenInto (element, *inner);
    return root;
}

// With decodeNames, layerName has to be given in decoded form: Knob A finds Knob_x20_A, but the
// encoded text doesn't, because only the element ids are decoded here.
const juce::XmlElement* SVGManager::findLayerElement (const juce::XmlElement& element, const juce::String& layerName,
                                                      bool decodeNames, juce::String* rawId)
{
    const auto target = decodeNames ? layerName.upToFirstOccurrenceOf (":", false, false) : layerName;
    // An element without an id has the empty name; no layer is called that.
    if (target.isEmpty())
        return nullptr;
    return findLayer<const juce::XmlElement> (element, target, decodeNames, rawId);
}

// Dropping const is allowed because the result is the caller's non-const element or one below it.
juce::XmlElement* SVGManager::findLayerElement (juce::XmlElement& element, const juce::String& layerName,
                                                bool decodeNames, juce::String* rawId)
{
    return const_cast<juce::XmlElement*> (
        findLayerElement (std::as_const (element), layerName, decodeNames, rawId));
}

std::unique_ptr<juce::Drawable> SVGManager::createLayerDrawable (const juce::XmlElement& genre,
                                                                 const juce::String& layerName) const
{
    // A group genre is always filtered into a document of its own.
    const auto copy = extractLayers (genre, LayerMode::include, { layerName }, isSvgRoot (genre), true);
    if (findLayerElement (*copy, layerName, true) == nullptr)
        return nullptr;
    return createDrawable (*copy);
}

// The caller shares the cached drawing, so recolouring it shows wherever else it is used. The key
// needs the filtered and serialised copy, so a hit saves only the building of the drawable.
ReferenceCountedDrawablePointer::Ptr SVGManager::getSharedLayerDrawable (const juce::XmlElement& genre,
                                                                         const juce::String& layerName) const
{
    const auto copy = extractLayers (genre, LayerMode::include, { layerName }, isSvgRoot (genre), true);
    if (findLayerElement (std::as_const (*copy), layerName, true) == nullptr)
        return nullptr;
    // Keyed by what is drawn, not by the genre's name: a genre registered again with other artwork must not
    // find the drawing of the earlier one.
    const auto text = copy->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    const auto key = static_cast<juce::uint64> (("layer:" + layerName + ":" + text).hashCode64());
    auto& cache = getDrawableCache();
    if (auto found = cache.find (key))
        return found;
    auto built = createDrawable (*copy);
    if (built == nullptr)
        return nullptr;
    ReferenceCountedDrawablePointer::Ptr drawable (new ReferenceCountedDrawablePointer (std::move (built)));
    cache.add (drawable, key);
    return drawable;
}

bool SVGManager::loadLayer (std::shared_ptr<juce::XmlElement>& holder, const juce::XmlElement& document,
                            const juce::String& layerName, juce::String* rawId)
{
    std::unique_ptr<juce::XmlElement> layer;
    const bool found = loadLayer (layer, document, layerName, rawId);
    holder = std::move (layer);
    return found;
}

// The earlier content of holder is lost even on failure, which leaves it empty and rawId
// untouched. A document that isn't a root svg is copied whole, so holder can then contain more
// than the layer.
bool SVGManager::loadLayer (std::unique_ptr<juce::XmlElement>& holder, const juce::XmlElement& document,
                            const juce::String& layerName, juce::String* rawId)
{
    holder = extractLayers (document, LayerMode::include, { layerName }, true, true);
    if (findLayerElement (std::as_const (*holder), layerName, true, rawId) != nullptr)
        return true;
    holder.reset();
    return false;
}

// The colon in the prefix lets Knob match Knob:1 and Knob::size:12, but neither Knob2:1 nor a bare
// Knob. Only direct children are tested, and the child keeps its id.
void SVGManager::takeChildId (juce::XmlElement& element, const juce::String& name)
{
    const auto prefix = name + ":";
    for (auto* child : element.getChildIterator())
    {
        const auto id = child->getStringAttribute (Ids::id);
        if (id.startsWith (prefix))
        {
            element.setAttribute (Ids::id, id);
            return;
        }
    }
}

std::unique_ptr<juce::Drawable> SVGManager::createDrawable (const juce::XmlElement& element,
                                                            juce::Rectangle<float>* viewBox) const
{
    auto drawable = juce::Drawable::createFromSVG (element);
    if (drawable == nullptr)
        return nullptr;
    // Without a composite the caller's rectangle keeps its value.
    if (viewBox != nullptr)
        if (auto* composite = dynamic_cast<juce::DrawableComposite*> (drawable.get()))
            // The reader's own reading of viewBox, or of width and height (with their units) without one.
            *viewBox = composite->getContentArea();
    // The pairs run one after another in the order of the hash map, so a colour set by one pair
    // can be replaced again by a later one.
    for (const auto& [key, replacement] : getColourReplacements())
        drawable->replaceColour (key, replacement);
    return drawable;
}

void SVGManager::recolourDrawable (juce::Colour colour, juce::Component* component)
{
    if (component == nullptr)
        return;
    // An opaque colour takes over the old alpha: ffaabbcc over 80112233 gives 80aabbcc. A
    // translucent one is used as it is. Gradients become plain colours too.
    const auto recoloured = [colour] (const juce::FillType& old) {
        return juce::FillType (colour.isOpaque() ? colour.withAlpha (old.colour.getAlpha()) : colour);
    };
    forEachDrawablePathBelow (*component, [&] (juce::DrawablePath& path) {
        // Without this test, a shape that has only a stroke would gain a fill, and the other way
        // round.
        if (! path.getFill().isInvisible())
            path.setFill (recoloured (path.getFill()));
        if (! path.getStrokeFill().isInvisible())
            path.setStrokeFill (recoloured (path.getStrokeFill()));
    });
}

void SVGManager::replaceDrawableColour (juce::Colour colourToReplace, juce::Colour replacement,
                                        juce::Component* component)
{
    // Unpainted fills and strokes can hold transparent black, so replacing it could make them
    // visible.
    if (component == nullptr || colourToReplace.getARGB() == 0)
        return;
    forEachDrawablePathBelow (*component, [&] (juce::DrawablePath& path) {
        path.replaceColour (colourToReplace, replacement);
    });
}

bool SVGManager::isBaseComponent (const juce::Component* component)
{
    return dynamic_cast<const SVGBaseComponent*> (component) != nullptr;
}

// A component at 5, 5 in a parent at 10, 20 in the base gives 15, 25. The base itself and nullptr
// give 0, 0. Without a base, the position of the topmost component is added as well.
juce::Point<int> SVGManager::getPositionInBase (const juce::Component* component)
{
    juce::Point<int> position;
    for (auto* c = component; c != nullptr && ! isBaseComponent (c); c = c->getParentComponent())
        position += c->getPosition();
    return position;
}

// One disabled SVGClass is enough, the component itself included. The walk ends before the base,
// whose own state doesn't count. A void value counts as disabled, because varToBool gives false
// for it.
bool SVGManager::isDisabledInHierarchy (const juce::Component* component)
{
    for (auto* c = component; c != nullptr && ! isBaseComponent (c); c = c->getParentComponent())
        if (auto* svgClass = dynamic_cast<const SVGClass*> (c))
            if (! varToBool (svgClass->propertyTree[Ids::enable]))
                return true;
    return false;
}

void SVGManager::replaceTextInTree (juce::XmlElement& element, const juce::String& text,
                                    const juce::String& replacement)
{
    replaceTextBelow (element, text, replacement);
}

// Returns the first match in document order as written, or an empty string if there is none.
juce::String SVGManager::findUnderscoreId (const juce::XmlElement& element)
{
    juce::StringArray ids;
    collectIdsStartingWithUnderscore (element, ids, true);
    return ids.isEmpty() ? juce::String() : ids[0];
}

juce::StringArray SVGManager::collectUnderscoreIds (const juce::XmlElement& element)
{
    juce::StringArray ids;
    collectIdsStartingWithUnderscore (element, ids, false);
    return ids;
}
} // namespace Tandrel
