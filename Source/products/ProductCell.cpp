/*
 * Mirrors a tile's property tree onto its child controls and reports clicks through the same tree.
 * Incoming values reach valueTreePropertyChanged, which passes them to the dial, the action button
 * and the tint; outgoing clicks are a short pulse of the "clicked" property from mouseUp. A press
 * from assistive technology becomes a pair of mouse events sent through the window, so it takes
 * the route of a real click. The children are looked up once at construction, and one that is
 * absent is skipped from then on.
 */
#include <products/ProductCell.h>

#include <SvgViews/button/ButtonIds.h>
#include <SvgViews/button/SVGButton.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/SVGManager.h>
#include <SvgViews/slider/RotaryDial.h>

namespace Tandrel
{
namespace BIds = ButtonIds;

namespace
{
// Keys read from the tile's propertyTree; they must match the names its data uses, since a key
// that is not there changes nothing.
const juce::Identifier tintVisible ("tintVisible");
const juce::Identifier progressVisible ("progressVisible");
const juce::Identifier progressPercent ("progressPercent");
const juce::Identifier actionButtonText ("actionButtonText");
const juce::Identifier actionButtonVisible ("actionButtonVisible");

// IDs of children and the name of a layer in the artwork. A mismatch raises no error: the lookup
// gives null and that part of the tile stays inactive.
const char* const progressDialId = "progressDial";
const char* const actionButtonId = "actionButton";
const char* const productImageId = "productImage";
const char* const productNameId = "productName";
const char* const tintLayerName = "tint";
} // namespace

ProductCell::ProductCell (const SVGManager& m, const std::shared_ptr<juce::XmlElement>& genre,
                          const juce::XmlElement* instance)
    : SVGGeneric (m, genre, instance)
{
    // The dial is hidden and on top before anything else looks at the children.
    setupProgressDial();
    setupActionButton();
    // The tint must exist before setupAccessibility, which takes it out of the accessibility tree.
    setupTint (genre);
    setupAccessibility();
}

ProductCell::~ProductCell()
{
    // The tint lives inside "productImage", which the base deletes later; it leaves its parent here.
    tint.reset();
}

void ProductCell::setupProgressDial()
{
    // The cast also gives null when the child exists but is of another type, so later code needs
    // only the null test.
    progressDial = dynamic_cast<RotaryDial*> (findChildWithID (progressDialId));
    if (progressDial == nullptr)
        return;
    progressDial->setVisible (false);
    progressDial->setAlwaysOnTop (true);
}

void ProductCell::setupActionButton()
{
    actionButton = dynamic_cast<SVGButton*> (findChildWithID (actionButtonId));
}

void ProductCell::setupTint (const std::shared_ptr<juce::XmlElement>& genre)
{
    if (genre == nullptr || SVGManager::findLayerElement (std::as_const (*genre), tintLayerName, true) == nullptr)
        return;
    std::unique_ptr<juce::Component> built;
    // The layer is built with the tile as its parent and then moved into the picture below, while
    // the tile keeps ownership through tint; a JUCE parent does not own its children.
    createLayerComponent (*this, manager, genre, tintLayerName, {}, built);
    if (built == nullptr)
        return;

    tint = std::move (built);
    if (auto* image = findChildWithID (productImageId))
    {
        image->addAndMakeVisible (tint.get());
        // The position is relative to the new parent, so this lines the tint up with the picture's
        // top left corner.
        tint->setTopLeftPosition (0, 0);
        tint->setAlwaysOnTop (true);
    }
    else if (auto* parent = tint->getParentComponent())
    {
        // Without a picture there is nothing to darken; the tint stays owned but shown nowhere.
        parent->removeChildComponent (tint.get());
    }
}

void ProductCell::setupAccessibility()
{
    setTitle ("Product Cell");
    // The picture and the name are hidden from screen readers, so the tile is presented as one
    // button instead of separate parts.
    for (const auto* id : { productImageId, productNameId })
        if (auto* child = findChildWithID (id))
            child->setAccessible (false);
    if (tint != nullptr)
        tint->setAccessible (false);
}

void ProductCell::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    SVGGeneric::valueTreePropertyChanged (tree, property);
    // A ValueTree listener also hears changes in subtrees; only the tile's own properties matter
    // here.
    if (tree != propertyTree)
        return;

    // A null identifier stands for "apply everything" and becomes a null name, which
    // propertyMatches accepts for each property.
    const auto* name = property.isNull() ? nullptr : &property;
    // On the call that applies everything, only the properties the tile holds act: a tile whose data carries
    // no overlay state keeps its tint shown and its dial hidden.
    const auto changed = [&] (const juce::Identifier& id) { return propertyMatches (id, name) && propertyTree.hasProperty (id); };

    if (changed (tintVisible) && tint != nullptr)
        tint->setVisible (SVGManager::varToBool (propertyTree[tintVisible]));

    if (changed (progressVisible) && progressDial != nullptr)
    {
        const auto value = propertyTree[progressVisible];
        // Visibility goes both to the dial's property and to the component itself, which
        // setupProgressDial hid directly.
        setProperty (*progressDial, Ids::visible, value);
        progressDial->setVisible (SVGManager::varToBool (value));
    }

    // Percent becomes a fraction for the dial: 45 gives 0.45. Nothing is clamped, so 120 would
    // give 1.2.
    if (changed (progressPercent) && progressDial != nullptr)
        setProperty (*progressDial, Ids::value, static_cast<double> (propertyTree[progressPercent]) * 0.01);

    if (changed (actionButtonText) && actionButton != nullptr)
        setProperty (*actionButton, BIds::label, propertyTree[actionButtonText]);

    if (changed (actionButtonVisible) && actionButton != nullptr)
        setProperty (*actionButton, Ids::visible, propertyTree[actionButtonVisible]);
}

void ProductCell::mouseUp (const juce::MouseEvent&)
{
    // A "clicked" handler may rebuild the grid and delete this tile.
    const juce::Component::SafePointer<ProductCell> self (this);
    // ValueTree notifies only when a value differs, so the property has to return to false or the
    // next click would go unheard. The return is a change too, so listeners should act on true
    // alone.
    propertyTree.setProperty (BIds::clicked, true, nullptr);
    if (self == nullptr)
        return;
    propertyTree.setProperty (BIds::clicked, false, nullptr);
}

void ProductCell::simulateClick()
{
    auto* peer = getPeer();
    if (peer == nullptr)
        return;

    const juce::Component::SafePointer<ProductCell> self (this);
    // The centre goes from tile to screen to window coordinates. Unscaled, a 200 by 100 tile at
    // screen (500, 300) has its centre at (600, 350); in a window at (400, 200) that is (200,
    // 150).
    const auto centre = peer->globalToLocal (localPointToGlobal (getLocalBounds().getCentre().toFloat()));
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, centre,
                            juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f,
                            juce::Time::currentTimeMillis());
    // Lets the clock move on, so that the release carries a later time than the press; the message
    // thread is blocked meanwhile.
    juce::Thread::sleep (1);
    // The press may have closed the window (and its peer) or deleted the tile.
    if (self == nullptr || getPeer() != peer)
        return;
    // No modifiers means that the left button is no longer held, which the window takes as the
    // release that leads to mouseUp.
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, centre, juce::ModifierKeys(), 0.0f,
                            0.0f, juce::Time::currentTimeMillis());
}

std::unique_ptr<juce::AccessibilityHandler> ProductCell::createAccessibilityHandler()
{
    juce::AccessibilityActions actions;
    // The SafePointer turns null when the tile is deleted, so an action invoked after that does
    // nothing.
    actions.addAction (juce::AccessibilityActionType::press,
                       [self = juce::Component::SafePointer<ProductCell> (this)] {
                           if (self != nullptr)
                               self->simulateClick();
                       });
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::button, std::move (actions));
}
} // namespace Tandrel
