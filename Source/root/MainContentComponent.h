#pragma once

#include <root/RootDialogues.h>

#include <SvgViews/core/SVGBaseComponent.h>

#include <kwcore/app/Responses.h>

#include <memory>

class AutoUpdateDialogue;
class KestrowContext;
class NavigationViewController;
class QuitTarget;

/** The root of the interface, laid out at 1024 x 760 and scaled by the window's holder. It registers the view
    classes and documents, installs the context's quit-warning and loading callbacks, greets the web service
    and decides what the user sees: the login page, the self-update screen, the error view or the product
    pages. Links that the navigation cannot handle yet stay pending and are retried whenever the navigation is
    shown. The command manager's key mappings (the account shortcuts) listen on the root's top-level
    component, so they act whatever in the window has the keyboard focus, the window itself included.

    Every callback it hands out (to the context, to the core, posted messages) holds a SafePointer to it and
    does nothing once it is gone.

    Threading: message thread only; the core's replies are posted to it. */
class MainContentComponent : public Tandrel::SVGBaseComponent
{
public:
    MainContentComponent (KestrowContext& context, QuitTarget& quitTarget, std::unique_ptr<RootDialogues> dialogues);
    ~MainContentComponent() override;

    /** Takes a link (or several joined by the caller): handled at once when the navigation can, else kept. */
    void handleUrlArguments (const juce::String& arguments);

    void showLoadingDialogue (bool animate);
    void hideLoadingDialogue();
    void showLoginView();
    void showNavigation();
    void showAutoUpdate (const kwcore::AppUpdate& update);
    void onHelloReceived (const kwcore::HelloResponse& response);
    void onHelloFinished();
    void showSomethingWentWrongView (const juce::String& message, bool quit);
    void setupErrorDialogue (const juce::String& activeProcess);

    void resized() override;
    void parentHierarchyChanged() override;

    NavigationViewController* getNavigation() const noexcept { return navigation.get(); }
    AutoUpdateDialogue* getAutoUpdateDialogue() const noexcept { return autoUpdateDialogue.get(); }
    const juce::String& getPendingUrlArguments() const noexcept { return pendingUrlArguments; }
    juce::Component* getLoadingView() const noexcept { return loadingView; }
    juce::Component* getAlertView() const noexcept { return alertView; }
    juce::Component* getQuitWarningView() const noexcept { return quitWarningView; }

    /** The application's control classes and every compiled-in view document (names ending in "svg", in the
        index's order; one that does not open is skipped). */
    static void registerSvgClasses (Tandrel::SVGManager& manager);

private:
    void createNavigation();
    void listenForShortcuts();
    void removeView (juce::Component*& view);

    KestrowContext& context;
    QuitTarget& quitTarget;
    std::unique_ptr<RootDialogues> dialogues;
    std::shared_ptr<NavigationViewController> navigation;
    std::unique_ptr<AutoUpdateDialogue> autoUpdateDialogue;
    juce::Component* alertView = nullptr;
    juce::Component* loadingView = nullptr;
    juce::Component* quitWarningView = nullptr;
    juce::String pendingUrlArguments;
    /** Where the command manager's key mappings listen: the root's top-level component. */
    juce::Component::SafePointer<juce::Component> shortcutListener;

    JUCE_DECLARE_NON_COPYABLE (MainContentComponent)
};
