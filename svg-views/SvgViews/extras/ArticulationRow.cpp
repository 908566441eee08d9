/*
 * Builds a list row from a genre's layers and keeps it in step with its property tree. The
 * constructor stacks still artwork, highlight, the three named controls and then the remaining
 * layers, all shifted by the one offset that LedGroup::fitToGenre returns. Afterwards changes
 * arrive through valueTreePropertyChanged, which hands texts, icon and highlight state to those
 * children. A press only writes to the tree.
 */
#include <SvgViews/extras/ArticulationRow.h>

#include <SvgViews/button/SVGDynamicIcon.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/SVGManager.h>
#include <SvgViews/slider/LedGroup.h>

namespace Tandrel
{
namespace
{
const juce::Identifier genreIconId ("genreIcon");
const juce::Identifier instrumentText ("instrumentText");
const juce::Identifier articulationText ("articulationText");

// Does nothing when the layer gave no label or the property is unset or no string, so the label
// keeps the text it has.
void setLabelText (juce::Component* component, const juce::var& text)
{
    if (auto* label = dynamic_cast<juce::Label*> (component); label != nullptr && text.isString())
        label->setText (text.toString(), juce::dontSendNotification);
}
} // namespace

ArticulationRow::ArticulationRow (const SVGManager& m, const std::shared_ptr<juce::XmlElement>& genre,
                                  const juce::XmlElement* instance)
    : SVGControl (m)
{
    if (genre == nullptr)
        return;
    initialise (*this, m, genre, instance);
    // With another root element the row has its properties but no children, which is why later
    // code checks each child for null.
    if (! genre->hasTagNameIgnoringNamespace ("svg") && ! genre->hasTagNameIgnoringNamespace ("g"))
        return;

    const auto offset = LedGroup::fitToGenre (*this, m, *genre, propertyTree, keyword);

    auto names = SVGManager::collectGenreNames (*genre, true);
    // The still artwork must leave out each layer that gets a component of its own below, or it
    // would be drawn twice.
    auto excluded = names;
    excluded.add ("highlight");
    const auto still = SVGManager::extractLayers (*genre, SVGManager::LayerMode::exclude, excluded, false, true);
    artwork = m.createDrawable (*still);
    if (artwork != nullptr)
    {
        artwork->setTopLeftPosition (artwork->getPosition() - offset);
        addAndMakeVisible (artwork.get());
    }
    highlight = m.createLayerDrawable (*genre, "highlight");
    if (highlight != nullptr)
    {
        highlight->setTopLeftPosition (highlight->getPosition() - offset);
        addAndMakeVisible (highlight.get());
    }

    // These three have members of their own, so the loop over the remaining names must not create
    // them again.
    for (const auto* name : { "genreIcon", "instrument", "articulation" })
        names.removeString (name);
    createLayerComponent (*this, m, genre, "genreIcon", offset, genreIcon);
    createLayerComponent (*this, m, genre, "instrument", offset, instrument);
    createLayerComponent (*this, m, genre, "articulation", offset, articulation);

    for (const auto& name : names)
    {
        auto drawable = m.createLayerDrawable (*genre, name);
        if (drawable == nullptr)
            continue;
        const auto* element = SVGManager::findLayerElement (*genre, name, true);
        // The drawable above serves to measure the layer; when a control can be made from the
        // element, it takes those bounds and the drawable is discarded.
        std::unique_ptr<juce::Component> control (element != nullptr ? m.createFromElement (*element) : nullptr);
        if (control != nullptr)
        {
            control->setBounds (drawable->getBounds() - offset);
            others.push_back (std::move (control));
        }
        else
        {
            // addChildComponent below leaves visibility as it is and a JUCE component starts
            // hidden, so a plain drawable has to be shown here.
            drawable->setVisible (true);
            others.push_back (std::move (drawable));
        }
    }
    for (auto& other : others)
        addChildComponent (other.get());
    createHitArea (genre);
}

ArticulationRow::~ArticulationRow() = default;

void ArticulationRow::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree != propertyTree)
        return;
    // A null identifier names no single property and is passed on as a null pointer.
    const auto* name = property.isNull() ? nullptr : &property;

    if (propertyMatches (genreIconId, name))
    {
        const auto icon = propertyTree[genreIconId];
        if (auto* dynamicIcon = dynamic_cast<SVGDynamicIcon*> (genreIcon.get()); dynamicIcon != nullptr && icon.isString())
            SVGControl::setProperty (*dynamicIcon, Ids::icon, icon);
    }
    if (propertyMatches (instrumentText, name))
        setLabelText (instrument.get(), propertyTree[instrumentText]);
    if (propertyMatches (articulationText, name))
        setLabelText (articulation.get(), propertyTree[articulationText]);
    if (propertyMatches (Ids::value, name) && highlight != nullptr)
        highlight->setVisible (SVGManager::varToBool (propertyTree[Ids::value]));
    applyProperty (*this, name, true);
}

void ArticulationRow::mouseDown (const juce::MouseEvent&)
{
    // The highlight is not touched here: it follows when the change of "value" reaches
    // valueTreePropertyChanged.
    setValueTrue (propertyTree);
}
} // namespace Tandrel
