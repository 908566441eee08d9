#pragma once

#include <SvgViews/core/SVGContainer.h>
#include <SvgViews/core/SVGManager.h>

#include <memory>
#include <vector>

namespace kwtest
{
/** A control of the view tests. It draws its genre's artwork stretched over its bounds, recoloured with its
    "colour" property when it has one, with a text "value" on top (markup tags left out), and records the
    names of the property changes it is told about. It rebuilds its bindings when "listen" changes. Like a
    button, its constructor writes "value" false after initialise. */
class TestControl : public juce::Component, public Tandrel::SVGControl
{
public:
    static constexpr auto keyword = "TestControl";

    TestControl (const Tandrel::SVGManager& manager, const std::shared_ptr<juce::XmlElement>& genre,
                 const juce::XmlElement* instance);

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void paint (juce::Graphics& g) override;
    void parentHierarchyChanged() override { applyArrangement(); }
    /** Like the controls with a disabled look: alpha follows the enabled state of the hierarchy. */
    void enablementChanged() override { applyDisabledAlpha (*this); }

    /** The property changes this control was told about, in order. */
    juce::Array<juce::Identifier> notified;
    std::unique_ptr<juce::Drawable> artwork;
};

/** Stands in for the generic container in the view tests: it takes the size of its genre's view box, draws
    its artwork without the layers of its child controls, and makes a child control for every element of its
    genre that names a genre, at that element's place in the drawing (fixtures draw from the origin). It
    records the cell data it is given. */
class TestContainer : public juce::Component, public Tandrel::SVGContainer
{
public:
    static constexpr auto keyword = "Generic";

    TestContainer (const Tandrel::SVGManager& manager, const std::shared_ptr<juce::XmlElement>& genre,
                   const juce::XmlElement* instance);

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void paint (juce::Graphics& g) override;
    void parentHierarchyChanged() override { applyArrangement(); }

    void setCellData (const juce::var& data) override { cellData = data; }
    void layoutContent() override {}

    juce::var cellData;
    std::unique_ptr<juce::Drawable> artwork;
    std::vector<std::unique_ptr<juce::Component>> layers;
};

/** The test classes under their keywords: TestContainer as "Generic", TestControl as "TestControl" and as
    "DynamicIcon" (a class whose genres may be groups of a collection). */
void registerTestClasses (Tandrel::SVGManager& manager);

/** Adds every document of the linked resource index to the manager, in the index's order, as the
    application does; the number of genres registered. */
int addIndexDocuments (Tandrel::SVGManager& manager);
} // namespace kwtest
