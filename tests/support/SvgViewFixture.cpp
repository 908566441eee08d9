/*
 * Builds the components a test case works on and tears them down in a fixed order. The constructor
 * fills the manager before it makes the tree from it. What the case adds or builds goes into one
 * owning vector of pointers, so the references handed out stay valid until destroy() or the end of
 * the case. Lookups go from a path to its property tree, and from there through the holder under
 * "control".
 */
#include "SvgViewFixture.h"

#include <MessagePump.h>

#include <SvgViews/core/PropertyIds.h>

namespace kwtest
{
SvgViewFixture::SvgViewFixture()
{
    registerTestClasses (manager);
    addIndexDocuments (manager);
    tree = new Tandrel::SVGControlTree (manager);
}

SvgViewFixture::~SvgViewFixture()
{
    // A delayed function still waiting at the end of a case would outlive the program (and be reported as a
    // leak): let each run while its controls are still here.
    EXPECT_TRUE (runMessageLoopUntil ([] { return Tandrel::SVGManager::DelayedLambda::numberWaiting() == 0; }))
        << Tandrel::SVGManager::DelayedLambda::numberWaiting() << " delayed functions never ran";
    // Removed one by one from the back, because the standard does not fix the order in which a
    // vector destroys its elements.
    while (! components.empty())
        components.pop_back();
    tree = nullptr;
}

juce::Component& SvgViewFixture::addComponent (juce::Component* parent, const juce::String& id)
{
    auto& component = *components.emplace_back (std::make_unique<juce::Component>());
    component.setComponentID (id);
    component.setSize (10, 10);
    if (parent != nullptr)
        parent->addAndMakeVisible (component);
    return component;
}

TestControl& SvgViewFixture::addControl (juce::Component* parent, const juce::String& id, const Properties& properties)
{
    auto* control = new TestControl (manager, nullptr, nullptr);
    components.emplace_back (control);
    control->setComponentID (id);
    control->setSize (10, 10);
    // Written after construction, so a given "value" replaces the constructor's false, and before
    // the control gets its parent, so it joins the hierarchy with its properties set.
    for (const auto& [name, value] : properties)
        control->propertyTree.setProperty (name, value, nullptr);
    // addAndMakeVisible does not take ownership; the vector alone deletes the control.
    if (parent != nullptr)
        parent->addAndMakeVisible (control);
    return *control;
}

juce::Component& SvgViewFixture::build (const juce::String& genre)
{
    auto* view = manager.create (genre);
    if (view == nullptr)
        throw std::runtime_error ("the genre " + genre.toStdString() + " builds nothing");
    components.emplace_back (view);
    return *view;
}

void SvgViewFixture::destroy (juce::Component& component)
{
    // Compares addresses; a component that is not in the vector is left alone.
    for (auto it = components.begin(); it != components.end(); ++it)
        if (it->get() == &component)
        {
            components.erase (it);
            return;
        }
}

juce::Component* SvgViewFixture::componentAt (const juce::String& path) const
{
    // An unknown path, a missing "control" and an object of another type all end as a null holder,
    // so none of them needs its own check.
    auto* holder = dynamic_cast<Tandrel::SVGControl::Holder*> (stateAt (path)[Tandrel::Ids::control].getObject());
    return holder != nullptr ? holder->component : nullptr;
}

Tandrel::SVGControl* SvgViewFixture::controlAt (const juce::String& path) const
{
    auto* holder = dynamic_cast<Tandrel::SVGControl::Holder*> (stateAt (path)[Tandrel::Ids::control].getObject());
    return holder != nullptr ? holder->control : nullptr;
}

TestControl& SvgViewFixture::testControlAt (const juce::String& path) const
{
    auto* control = dynamic_cast<TestControl*> (controlAt (path));
    if (control == nullptr)
        throw std::runtime_error ("no test control is registered under " + path.toStdString());
    return *control;
}
} // namespace kwtest
