/*
 * Gives view tests a control and a container that draw a genre's artwork, and fills a manager with
 * classes and documents. Both constructors call initialise first and then cut the artwork out of
 * the genre: the control draws it itself, while the container leaves out the layers of its
 * children and makes a component for each. Later changes arrive in valueTreePropertyChanged, which
 * passes them to applyProperty. Register the classes before building views from the documents.
 */
#include "SvgTestClasses.h"

#include <SvgViews/button/SVGButton.h>
#include <SvgViews/button/SVGComboBox.h>
#include <SvgViews/button/SVGDynamicIcon.h>
#include <SvgViews/button/SVGFileChooserButton.h>
#include <SvgViews/button/SVGIconButton.h>
#include <SvgViews/extras/ArticulationRow.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/layout/SVGGeneric.h>
#include <SvgViews/slider/ExpressionDial.h>
#include <SvgViews/slider/PathSlider.h>
#include <SvgViews/slider/RotaryDial.h>
#include <SvgViews/slider/SVGGradientLed.h>
#include <SvgViews/slider/SVGLedSlider.h>
#include <SvgViews/slider/StandardSlider.h>

#include <EmbeddedResources.h>

namespace kwtest
{
namespace
{
const juce::Identifier colourProperty ("colour");
}

TestControl::TestControl (const Tandrel::SVGManager& m, const std::shared_ptr<juce::XmlElement>& genre,
                          const juce::XmlElement* instance)
    : Tandrel::SVGControl (m)
{
    initialise (*this, m, genre, instance);
    propertyTree.setProperty (Tandrel::Ids::value, false, nullptr);
    // Without a genre the artwork stays null, and paint draws at most the text value.
    if (genre != nullptr)
    {
        // A group genre becomes a document of its own here.
        const auto document = Tandrel::SVGManager::extractLayers (*genre, Tandrel::SVGManager::LayerMode::exclude, {},
                                                                  false, true);
        artwork = m.createDrawable (*document);
    }
    createHitArea (genre);
    // Recolouring changes the drawable itself, so it has to follow createDrawable.
    if (propertyTree.hasProperty (colourProperty))
        Tandrel::SVGManager::recolourDrawable (m.parseColour (propertyTree[colourProperty].toString()), artwork.get());
}

void TestControl::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // A ValueTree listener also hears of changes in subtrees; only this control's own properties
    // count here.
    if (tree != propertyTree)
        return;
    // Recorded before it is applied, so that a further change made while applying it comes later
    // in the list.
    notified.add (property);
    applyProperty (*this, &property, true);
    if (property == Tandrel::Ids::listen)
        setupListeners();
    if (property == Tandrel::Ids::value)
        repaint();
    if (property == colourProperty)
    {
        // The drawable is recoloured in place, which does not redraw this component; hence the
        // repaint.
        Tandrel::SVGManager::recolourDrawable (manager.parseColour (tree[property].toString()), artwork.get());
        repaint();
    }
}

void TestControl::paint (juce::Graphics& g)
{
    if (artwork != nullptr)
        artwork->drawWithin (g, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit, 1.0f);

    // A text value (an info panel's markup, for one) shows as plain text, so that screenshots show it.
    const auto value = propertyTree[Tandrel::Ids::value];
    // The false that the constructor writes to "value" is not text, so a fresh control shows only
    // its artwork.
    if (! value.isString() || value.toString().isEmpty())
        return;
    juce::String plain;
    // Set by "<" and cleared by ">", neither of which is copied: "<b>Hi</b> you" gives "Hi you".
    // Entities such as "&amp;" stay as written.
    bool inTag = false;
    for (auto c : value.toString())
    {
        if (c == '<' || c == '>')
            inTag = (c == '<');
        else if (! inTag)
            plain << juce::String::charToString (c);
    }
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font ("ProximaNova-Regular", 14.0f, juce::Font::plain));
    g.drawFittedText (plain, getLocalBounds().reduced (6), juce::Justification::topLeft, 4);
}

TestContainer::TestContainer (const Tandrel::SVGManager& m, const std::shared_ptr<juce::XmlElement>& genre,
                              const juce::XmlElement* instance)
    : Tandrel::SVGContainer (m)
{
    initialise (*this, m, genre, instance);
    // Without a genre there is no view box to take a size from, and no children to make.
    if (genre == nullptr)
        return;

    const auto children = Tandrel::SVGManager::collectGenreNames (*genre, true);
    // The children's names are excluded because each child draws its own layer; left in, those
    // layers would be painted twice.
    const auto background = Tandrel::SVGManager::extractLayers (*genre, Tandrel::SVGManager::LayerMode::exclude,
                                                                children, true, true);
    juce::Rectangle<float> viewBox;
    artwork = m.createDrawable (*background, &viewBox);
    // Component sizes are whole pixels: a view box of 100.6 by 40.2 gives 101 by 40.
    setSize (juce::roundToInt (viewBox.getWidth()), juce::roundToInt (viewBox.getHeight()));

    for (const auto& name : children)
    {
        // The empty slot comes first because createLayerComponent is handed the slot itself. The
        // layers keep the order of the collected names.
        layers.emplace_back();
        createLayerComponent (*this, m, genre, name, {}, layers.back());
    }
}

void TestContainer::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree == propertyTree)
        applyProperty (*this, &property, true);
}

void TestContainer::paint (juce::Graphics& g)
{
    // Drawn unscaled, unlike TestControl's artwork, because the constructor has already given the
    // component the size of the view box.
    if (artwork != nullptr)
        artwork->draw (g, 1.0f);
}

void registerTestClasses (Tandrel::SVGManager& manager)
{
    manager.registerClass<Tandrel::SVGGeneric>();
    manager.registerClass<TestContainer>();
    manager.registerClass<TestControl>();
    manager.registerClass<Tandrel::SVGButton>();
    manager.registerClass<Tandrel::SVGIconButton>();
    manager.registerClass<Tandrel::SVGFileChooserButton>();
    manager.registerClass<Tandrel::SVGDynamicIcon>();
    manager.registerClass<Tandrel::SVGLedSlider>();
    manager.registerClass<Tandrel::SVGGradientLed>();
    manager.registerClass<Tandrel::StandardSlider>();
    manager.registerClass<Tandrel::PathSlider>();
    manager.registerClass<Tandrel::RotaryDial>();
    manager.registerClass<Tandrel::ExpressionDial>();
    manager.registerClass<Tandrel::ArticulationRow>();
    manager.registerClass<Tandrel::SVGComboBox>();
}

int addIndexDocuments (Tandrel::SVGManager& manager)
{
    int count = 0;
    // The list ends with a null pointer. The ending is tested without a dot and in any case, so
    // both "dial.svg" and "dial_SVG" pass. A name whose stream does not open adds nothing to the
    // count.
    for (auto* const* name = EmbeddedResources::namedResourceList; *name != nullptr; ++name)
        if (juce::String (*name).endsWithIgnoreCase ("svg"))
            if (auto stream = manager.openStream (*name))
                count += manager.addDocument (stream->readEntireStreamAsString());
    return count;
}
} // namespace kwtest
