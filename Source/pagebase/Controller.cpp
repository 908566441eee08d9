/*
 * Turns property changes of the view's controls into handler calls, and fades overlay components
 * in and out on the view. Changes arrive at valueTreePropertyChanged, which looks in two separate
 * maps: property handlers by path or pattern, then radio handlers by exact path. Fades go through
 * animateComponent, which stores a callback per component; the animator's change message later
 * leads to animationFinished, which runs and drops the callbacks that are due. The constructor
 * listens to the animator but not to the control tree, so a derived class must add that listener
 * once it has attached a view.
 */
#include <pagebase/Controller.h>

#include <SvgViews/core/PropertyIds.h>

#include <spdlog/spdlog.h>

namespace
{
const juce::Identifier clicked ("clicked");
constexpr int fadeMs = 250;
} // namespace

Controller::Controller (Tandrel::SVGManager& manager) : controlTree (new Tandrel::SVGControlTree (manager))
{
    // The animator's messages are the one trigger for completions; without this listener a
    // faded-out overlay would stay in the view.
    animator.addChangeListener (this);
}

Controller::~Controller()
{
    // Both sources of calls are cut off before anything is released, so that neither a property
    // change nor an animator message can reach a half-destroyed controller. False in the cancel
    // leaves components where they are.
    controlTree->getRootTree().removeListener (this);
    animator.removeAllChangeListeners();
    animator.cancelAllAnimations (false);
    animationCallbacks.clear();
    radioSelectionHandlers.clear();
    propertyHandlers.clear();
    controlTree = nullptr;
    view.reset();
}

std::unique_ptr<juce::Component> Controller::releaseView()
{
    // Moving out leaves the pointer null, so getView then returns null and showComponent refuses
    // until another view is set.
    return std::move (view);
}

void Controller::setView (std::unique_ptr<juce::Component> newView)
{
    // The assignment deletes the earlier view, so raw pointers obtained from getView before this
    // call must not be used after it.
    view = std::move (newView);
}

void Controller::setParentController (Controller* parent)
{
    // The parent's view is read once, at this moment, so the parent should have loaded its view
    // first. A null parent leaves the parent component as it was.
    parentController = parent;
    if (parent != nullptr)
        parentComponent = parent->getView();
}

bool Controller::handlePropertyChange (const juce::String& key, bool isPattern, const juce::Identifier& property,
                                       Handler handler)
{
    // Calling an empty std::function throws, so one is never stored and the dispatcher can call
    // without checking.
    if (! handler)
        return false;

    PropertyHandler entry { std::move (handler), property, isPattern, nullptr };
    if (isPattern)
    {
        // Compiled here, once: dispatch runs inside property-change callbacks and must never throw.
        try
        {
            entry.pattern = std::make_shared<const std::regex> (key.toStdString(), std::regex::ECMAScript);
        }
        catch (const std::regex_error& e)
        {
            spdlog::error ("Controller: the handler pattern \"{}\" is not a valid regular expression ({}); it is not "
                           "registered",
                           key.toStdString(), e.what());
            // The map has not been touched yet, so an earlier entry under this key stays in force.
            return false;
        }
    }
    // A key holds one handler for one property: registering "value" for a path that already has a
    // "clicked" handler replaces the click handler.
    propertyHandlers[key] = std::move (entry);
    return true;
}

bool Controller::handleButtonClick (const juce::String& key, bool isPattern, Handler handler)
{
    if (! handler)
        return false;
    // The wrapper drops the change back to false, so a control that goes false, true, false yields
    // one call and not two.
    return handlePropertyChange (key, isPattern, clicked,
                                 [handler = std::move (handler)] (const juce::String& id, const juce::var& value,
                                                                  juce::ValueTree& state) {
                                     if (static_cast<bool> (value))
                                         handler (id, value, state);
                                 });
}

bool Controller::handleButtonClick (const juce::String& key, bool isPattern, std::function<void()> handler)
{
    if (! handler)
        return false;
    return handlePropertyChange (key, isPattern, clicked,
                                 [handler = std::move (handler)] (const juce::String&, const juce::var& value,
                                                                  juce::ValueTree&) {
                                     if (static_cast<bool> (value))
                                         handler();
                                 });
}

// Group paths are compared exactly, never as patterns. An empty handler leaves an earlier one in
// place, so it cannot be used to unregister.
void Controller::handleRadioSelection (const juce::String& groupURL, RadioHandler handler)
{
    if (handler)
        radioSelectionHandlers[groupURL] = std::move (handler);
}

bool Controller::removeHandler (const juce::String& key)
{
    // A pattern's entry is found by the pattern's own text, not by a path it matches.
    return propertyHandlers.erase (key) > 0;
}

void Controller::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    const auto id = tree[Tandrel::Ids::absoluteURL].toString();
    const auto path = id.toStdString();

    // The loop has no early exit, so a later match overrides an earlier one. With the patterns
    // "/V/.*" and "/V/list/[0-9]+", the path "/V/list/3" matches both; "." sorts before "l", so
    // the second becomes the key.
    auto candidate = id;
    for (const auto& [key, entry] : propertyHandlers)
        if (entry.isPattern && entry.pattern != nullptr && std::regex_match (path, *entry.pattern))
            candidate = key;

    if (const auto found = propertyHandlers.find (candidate);
        found != propertyHandlers.end() && found->second.property == property)
    {
        // A copy: the handler may replace or remove its own entry.
        const auto handler = found->second.handler;
        handler (id, tree[property], tree);
    }

    // Checked apart from the handlers above, so one change of "selectedURL" can run both a
    // property handler and a radio handler.
    if (property == Tandrel::Ids::selectedURL)
        if (const auto found = radioSelectionHandlers.find (id); found != radioSelectionHandlers.end())
        {
            const auto handler = found->second;
            handler (tree[Tandrel::Ids::selectedURL].toString());
        }
}

bool Controller::showComponent (juce::Component* component, bool animated, std::function<void()> completion)
{
    if (component == nullptr || view == nullptr)
        return false;

    // A safe pointer, which turns null by itself if the owner deletes the overlay while it is
    // shown.
    presentedComponent = component;
    // Made transparent before it is added, so that it does not flash at full opacity ahead of the
    // fade.
    component->setAlpha (0.0f);
    component->setPaintingIsUnclipped (false);
    const auto viewBounds = view->getBounds();
    component->setCentrePosition (viewBounds.getX() + viewBounds.getWidth() / 2,
                                  viewBounds.getY() + viewBounds.getHeight() / 2);
    view->addAndMakeVisible (component);

    if (animated)
    {
        // The component's present bounds are passed as the final ones, so only the opacity
        // changes.
        animateComponent (component, component->getBounds(), 1.0f, fadeMs, true, 0.2, 1.0,
                          [completion = std::move (completion)] (juce::Component*) {
                              if (completion)
                                  completion();
                          });
    }
    else
    {
        component->setAlpha (1.0f);
        if (completion)
            completion();
    }
    return true;
}

bool Controller::hideComponent (juce::Component* component, bool animated)
{
    // The remembered component may have been deleted meanwhile; its safe pointer is then null and
    // the call returns false.
    if (component == nullptr)
        component = presentedComponent.getComponent();
    if (component == nullptr)
        return false;

    // The owner may delete the component during the fade, so the removal checks a safe pointer.
    // Capturing this is sound because the callback is stored in this controller and dropped with
    // it.
    juce::Component::SafePointer<juce::Component> target (component);
    const auto remove = [this, target] {
        if (target == nullptr)
            return;
        // The view can have been released while the fade ran.
        if (view != nullptr)
            view->removeChildComponent (target.getComponent());
        presentedComponent = nullptr;
    };

    if (animated)
        animateComponent (component, component->getBounds(), 0.0f, fadeMs, true, 0.2, 1.0,
                          [remove] (juce::Component*) { remove(); });
    else
        remove();
    return true;
}

void Controller::animateComponent (juce::Component* component, juce::Rectangle<int> finalBounds, float finalAlpha,
                                   int durationMs, bool useProxy, double startSpeed, double endSpeed,
                                   AnimationCallback callback)
{
    // Stored before the animation starts, so the entry is there whenever the animator reports. An
    // empty callback is stored too and counts as pending until the component is done.
    animationCallbacks[component] = std::move (callback);
    animator.animateComponent (component, finalBounds, finalAlpha, durationMs, useProxy, startSpeed, endSpeed);
}

void Controller::cancelAnimations (bool moveComponentsToFinalPositions)
{
    animator.cancelAllAnimations (moveComponentsToFinalPositions);
    // A change message still on its way then finds no callbacks and does nothing.
    animationCallbacks.clear();
}

void Controller::changeListenerCallback (juce::ChangeBroadcaster*)
{
    animationFinished();
}

void Controller::animationFinished()
{
    // Collected first and erased after the loop, because erasing the current entry would
    // invalidate the loop's iterator.
    std::vector<juce::Component*> finished;
    for (const auto& [component, callback] : animationCallbacks)
    {
        // The animator also reports when an animation starts, and one component can finish while
        // others still move; those keep their callbacks for a later message.
        if (animator.isAnimating (component))
            continue;
        const auto copy = callback;
        if (copy)
            copy (component);
        finished.push_back (component);
    }
    for (auto* component : finished)
        animationCallbacks.erase (component);
}
