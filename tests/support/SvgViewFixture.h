#pragma once

#include "SvgTestClasses.h"

#include <SvgViews/core/SVGControlTree.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kwtest
{
/** A test case with views: a manager with the test classes and every document of the tests' index, a
    control tree for it, and the components a case builds, which are destroyed (last made first) before the
    tree is released. Message thread only. */
class SvgViewFixture : public ::testing::Test
{
public:
    using Properties = std::vector<std::pair<juce::Identifier, juce::var>>;

    SvgViewFixture();
    ~SvgViewFixture() override;

    /** A plain component (not a control) with the component ID, a child of the parent (none: top level). */
    juce::Component& addComponent (juce::Component* parent, const juce::String& id);
    /** A test control without artwork, sized 10 by 10, with the component ID and the properties (written
        with everyone told), a child of the parent. */
    TestControl& addControl (juce::Component* parent, const juce::String& id, const Properties& properties = {});
    /** The control of a genre (a view), as the manager builds it. */
    juce::Component& build (const juce::String& genre);
    /** The control that an instance element (its XML text) builds, as a container builds it, kept by the
        fixture; throws when the manager builds something else. */
    template <typename Control>
    Control& instance (const juce::String& element, const char* what)
    {
        const auto xml = juce::parseXML (element);
        auto* component = manager.createFromElement (*xml);
        components.emplace_back (component);
        auto* control = dynamic_cast<Control*> (component);
        if (control == nullptr)
            throw std::runtime_error (std::string ("not ") + what + ": " + element.toStdString());
        return *control;
    }
    /** Deletes a component made by this fixture before the case ends. */
    void destroy (juce::Component& component);

    /** The component and control registered under the path (through its "control"), or null. */
    juce::Component* componentAt (const juce::String& path) const;
    Tandrel::SVGControl* controlAt (const juce::String& path) const;
    TestControl& testControlAt (const juce::String& path) const;
    /** The property tree registered under the path (invalid when there is none). */
    juce::ValueTree stateAt (const juce::String& path) const { return tree->findState (path); }

    Tandrel::SVGManager manager { {} };
    Tandrel::SVGControlTree::Ptr tree;
    std::vector<std::unique_ptr<juce::Component>> components;
};
} // namespace kwtest
