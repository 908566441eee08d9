#pragma once

#include <SvgViews/core/SVGControlTree.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <regex>

namespace Tandrel
{
class SVGManager;
}

/** The base of every page and dialogue: it owns one view built from a view document and a control tree of
    its own to which the view is attached, and turns property changes of the view's controls into calls of
    handlers registered by control path ("/HomeView/contentView/downloadsList/3/pauseResume") or by a
    pattern over paths. It also shows and hides overlay components on its view with a fade.

    Dispatch: for a change of a control's property, the key is the control's path, unless a pattern
    matches the whole path; then the last matching pattern in key order is the key. The key's handler runs
    only when it was registered for the changed property. A pattern is an ECMAScript regular expression (with
    POSIX classes such as [[:digit:]]), compiled once when it is registered; an invalid one is refused there.

    Destruction: it stops listening to the control tree, stops the animator (no completion runs), drops the
    callbacks and handlers, releases the control tree, and deletes the view last.

    Threading: message thread only; work from other threads reaches a page through posted callbacks.
    @see KWViewControllerBase */
class Controller : public juce::ChangeListener, public juce::ValueTree::Listener
{
public:
    /** Receives the control's path, the property's new value and the control's property tree. */
    using Handler = std::function<void (const juce::String& id, const juce::var& value, juce::ValueTree& state)>;
    using RadioHandler = std::function<void (const juce::String& selectedURL)>;
    using AnimationCallback = std::function<void (juce::Component*)>;

    struct PropertyHandler
    {
        Handler handler;
        juce::Identifier property;
        bool isPattern = false;
        std::shared_ptr<const std::regex> pattern;
    };

    explicit Controller (Tandrel::SVGManager& manager);
    ~Controller() override;

    /** Builds the view of the id and attaches it. */
    virtual void loadView (const juce::String& viewId) = 0;
    /** Called by the navigation after it has put the page's view in its content area and shown it. */
    virtual void viewDidAppear() {}
    /** Called when the page must reload its data. */
    virtual void repopulate() {}
    /** Receives the text of the navigation's search field. */
    virtual void searchTextChanged (const juce::String&) {}

    juce::Component* getView() const noexcept { return view.get(); }
    /** The view, now owned by the caller; the controller is left without one. */
    std::unique_ptr<juce::Component> releaseView();

    /** Also takes the parent's view as the parent component (when the parent is not null). */
    void setParentController (Controller* parent);
    Controller* getParentController() const noexcept { return parentController; }
    void setParentComponent (juce::Component* component) { parentComponent = component; }
    juce::Component* getParentComponent() const noexcept { return parentComponent; }

    /** Enters the handler for the property under the key, replacing whatever the key had. Nothing for an
        empty handler; false (and an error line) for a pattern that is not a valid regular expression. */
    bool handlePropertyChange (const juce::String& key, bool isPattern, const juce::Identifier& property,
                               Handler handler);
    /** A handler of "clicked" that runs only when it becomes true. An empty handler changes nothing. */
    bool handleButtonClick (const juce::String& key, bool isPattern, Handler handler);
    bool handleButtonClick (const juce::String& key, bool isPattern, std::function<void()> handler);
    /** Runs the handler with the new "selectedURL" of the radio group at the URL, replacing an earlier one. */
    void handleRadioSelection (const juce::String& groupURL, RadioHandler handler);
    /** The same operation under the name the pages use. */
    void handleTextChange (const juce::String& groupURL, RadioHandler handler)
    {
        handleRadioSelection (groupURL, std::move (handler));
    }
    /** Erases the entry of exactly that key; false when there was none. */
    bool removeHandler (const juce::String& key);

    /** Centres the component on the view, adds it in front of the view's children and fades it in over
        250 ms (at once without animation); the completion runs when it is fully shown. False for null. */
    bool showComponent (juce::Component* component, bool animated, std::function<void()> completion = {});
    /** Fades the component (null: the one shown last) out and then removes it from the view, or removes it
        at once. It is never deleted here. False when there is nothing to hide. */
    bool hideComponent (juce::Component* component, bool animated);

    /** Starts the animation on the controller's animator; the callback (replacing, without running, one
        stored for the component) runs once the component has left the animator. */
    void animateComponent (juce::Component* component, juce::Rectangle<int> finalBounds, float finalAlpha,
                           int durationMs, bool useProxy, double startSpeed, double endSpeed,
                           AnimationCallback callback);
    /** Cancels every animation and forgets every stored callback without running it. */
    void cancelAnimations (bool moveComponentsToFinalPositions);

    /** The dispatcher of the class comment. */
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    /** Runs the completion callbacks of the components that have left the animator. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void animationFinished();

    /** Whether a component animation is running, and how many completions wait for their component. */
    bool isAnimating() const noexcept { return animator.isAnimating(); }
    size_t getNumPendingCompletions() const noexcept { return animationCallbacks.size(); }

    Tandrel::SVGControlTree& getControlTree() noexcept { return *controlTree; }
    const std::map<juce::String, PropertyHandler>& getPropertyHandlers() const noexcept { return propertyHandlers; }

protected:
    /** Makes the component the view, deleting the previous one. */
    void setView (std::unique_ptr<juce::Component> newView);

private:
    std::unique_ptr<juce::Component> view;
    Tandrel::SVGControlTree::Ptr controlTree;
    juce::Component* parentComponent = nullptr;
    Controller* parentController = nullptr;
    std::map<juce::String, PropertyHandler> propertyHandlers;
    std::map<juce::String, RadioHandler> radioSelectionHandlers;
    juce::Component::SafePointer<juce::Component> presentedComponent;
    std::map<juce::Component*, AnimationCallback> animationCallbacks;
    juce::ComponentAnimator animator;

    JUCE_DECLARE_NON_COPYABLE (Controller)
};
