/*
 * Takes the interface from its loading view to the first usable screen. The constructor puts up
 * the loading view, builds the navigation without attaching it and sends the greeting. The reply
 * is posted to onHelloReceived, which picks a screen or starts a token login that ends in
 * onHelloFinished. Hiding the loading view attaches and refreshes the navigation and retries a
 * pending link, so the branches pass through it. Views from the dialogues object are held as raw
 * pointers and leave the component tree before their owner is destroyed.
 */
#include <app/QuitTarget.h>
#include <context/ApplicationClasses.h>
#include <context/KestrowContext.h>
#include <context/KestrowMenu.h>
#include <facade/KestrowInterface.h>
#include <root/AutoUpdateDialogue.h>
#include <root/MainContentComponent.h>
#include <root/NavigationViewController.h>
#include <window/WindowRules.h>

#include <kwcore/staff/AmazonS3Core.h>

#include <EmbeddedResources.h>

#include <spdlog/spdlog.h>

#include <stdexcept>

namespace
{
// Shown untranslated, with the retry button, when the user is logged in but the libraries have not
// arrived.
constexpr const char* librariesTimeoutText = "Unable to obtain your libraries - Timeout Error";

using SafeRoot = juce::Component::SafePointer<MainContentComponent>;

/** Runs fn on the message thread while the root lives. Called from the core's threads: the pointer is only
    read on the message thread. */
template <typename Fn>
void postToRoot (SafeRoot root, Fn fn)
{
    // The root can be destroyed while the message is still queued, so the pointer is resolved when
    // the message runs, and a null result drops fn.
    juce::MessageManager::callAsync ([root = std::move (root), fn = std::move (fn)]() mutable
                                     {
                                         if (auto* r = root.getComponent())
                                             fn (*r);
                                     });
}
} // namespace

void MainContentComponent::registerSvgClasses (Tandrel::SVGManager& manager)
{
    registerApplicationClasses (manager);
    // The loop has no count: it stops at a null entry, which the list must end with.
    for (auto* const* name = EmbeddedResources::namedResourceList; *name != nullptr; ++name)
        if (juce::String (*name).endsWith ("svg"))
            if (auto stream = manager.openStream (*name))
                manager.addDocument (stream->readEntireStreamAsString());
}

MainContentComponent::MainContentComponent (KestrowContext& c, QuitTarget& quit, std::unique_ptr<RootDialogues> d)
    : context (c), quitTarget (quit), dialogues (std::move (d))
{
    setAccessible (false);
    setSize (WindowRules::designWidth, WindowRules::designHeight);
    registerSvgClasses (*context.svgManager);

    juce::Component::SafePointer<MainContentComponent> safe (this);
    // The destructor does not take these three callbacks back from the context, so each must cope
    // with a root that is gone.
    context.showQuitWarning = [safe]
    {
        if (auto* root = safe.getComponent())
            root->setupErrorDialogue (root->context.activeProcessMessage);
    };
    context.showLoading = [safe] (bool animate)
    {
        if (auto* root = safe.getComponent())
            root->showLoadingDialogue (animate);
    };
    context.hideLoading = [safe]
    {
        if (auto* root = safe.getComponent())
            root->hideLoadingDialogue();
    };

    // No navigation exists yet, so this only puts up the loading view. The navigation made next
    // stays detached until hideLoadingDialogue shows it.
    showLoadingDialogue (true);
    createNavigation();
    listenForShortcuts();

    // Sent last, so the reply finds the navigation and the loading view in place. The response is
    // moved into the posted message because the callback's own copy ends with the callback.
    context.core->hello ([safe] (kwcore::HelloResponse response)
                         {
                             postToRoot (safe, [response = std::move (response)] (MainContentComponent& root)
                                         { root.onHelloReceived (response); });
                         });
}

MainContentComponent::~MainContentComponent()
{
    AmazonS3Core::shutdownSdk();
    if (auto* listening = shortcutListener.getComponent(); listening != nullptr && context.menu != nullptr)
        listening->removeKeyListener (context.menu->getCommandManager().getKeyMappings());
    // Detaches the views without deleting them; their owners are then destroyed one by one below,
    // with no view still in this tree.
    removeAllChildren();
    autoUpdateDialogue.reset();
    navigation.reset();
    dialogues.reset();
}

void MainContentComponent::parentHierarchyChanged() { listenForShortcuts(); }

// In the constructor the root has no parent and is its own top-level component. Once it joins a
// window, parentHierarchyChanged calls this again and the mappings move to that window.
void MainContentComponent::listenForShortcuts()
{
    if (context.menu == nullptr)
        return;
    // A key goes to the focused component and then up through its parents. A window that has just been given
    // the focus is itself the focused component, so keys never pass through the root then: the shortcuts
    // listen on the root's top-level component, which every key of the window reaches.
    auto* top = getTopLevelComponent();
    if (shortcutListener.getComponent() == top)
        return;
    auto* mappings = context.menu->getCommandManager().getKeyMappings();
    // Null when the former top-level component has been destroyed; there is then nothing to
    // unregister from.
    if (auto* old = shortcutListener.getComponent())
        old->removeKeyListener (mappings);
    shortcutListener = top;
    top->addKeyListener (mappings);
}

void MainContentComponent::createNavigation()
{
    navigation = std::make_shared<NavigationViewController> (context);
    navigation->setParentComponent (this);
}

// Detaches the view but neither deletes it nor clears the pointer. A second call is harmless,
// because a component that is not a child is ignored; code that destroys the view must null the
// pointer itself.
void MainContentComponent::removeView (juce::Component*& view)
{
    if (view != nullptr)
        removeChildComponent (view);
}

void MainContentComponent::handleUrlArguments (const juce::String& arguments)
{
    spdlog::info ("Received url arguments {}", arguments.toStdString());
    // Stored before the attempt, so a link that is refused or comes too early is still there for
    // showNavigation. A newer link replaces an older pending one.
    pendingUrlArguments = arguments;
    if (navigation != nullptr && navigation->handleUrlArguments (arguments))
    {
        pendingUrlArguments.clear();
        spdlog::info ("Successfully handled url agruments {}", arguments.toStdString());
    }
}

void MainContentComponent::showLoadingDialogue (bool animate)
{
    if (navigation != nullptr && navigation->getView() != nullptr)
        removeChildComponent (navigation->getView());
    removeView (loadingView);
    loadingView = dialogues->makeLoading();
    if (loadingView != nullptr)
    {
        addAndMakeVisible (loadingView);
        // Keeps the loading view above siblings added while it is up, such as the alert after a
        // failed greeting.
        loadingView->setAlwaysOnTop (true);
    }
    if (animate)
        dialogues->startLoadingAnimation (60, 4.5);
}

// Ends in showNavigation, so each call also repopulates the pages and retries a pending link. The
// navigation calls this through the context too.
void MainContentComponent::hideLoadingDialogue()
{
    dialogues->stopLoadingAnimation();
    removeView (loadingView);
    showNavigation();
}

void MainContentComponent::showNavigation()
{
    if (navigation == nullptr)
        return;
    navigation->repopulate();
    if (pendingUrlArguments.isNotEmpty())
    {
        spdlog::info ("Attempting to pass last url arguments {}", pendingUrlArguments.toStdString());
        if (navigation->handleUrlArguments (pendingUrlArguments))
        {
            pendingUrlArguments.clear();
            spdlog::info ("Successfully handled url arguments");
        }
        else
        {
            spdlog::error ("Failed to handle url arguments");
        }
    }
    if (auto* view = navigation->getView())
    {
        // The view is detached after showLoadingDialogue and before the first showing; otherwise
        // it keeps its place, so an alert lying over it stays on top.
        if (view->getParentComponent() != this)
            addAndMakeVisible (view);
        resized();
    }
}

void MainContentComponent::showLoginView()
{
    if (navigation != nullptr)
        navigation->showLoginView (false);
    showNavigation();
}

void MainContentComponent::showAutoUpdate (const kwcore::AppUpdate& update)
{
    // A new screen per call, because beginSelfUpdateProcess works once only. An earlier screen is
    // destroyed here, which waits for its worker.
    autoUpdateDialogue = std::make_unique<AutoUpdateDialogue> (context, update, quitTarget);
    addAndMakeVisible (autoUpdateDialogue->getView());
    autoUpdateDialogue->beginSelfUpdateProcess();
}

// The order of the tests is the priority: a failed greeting ends in an alert that quits, and a
// required update comes before any login, even for a user who is already logged in.
void MainContentComponent::onHelloReceived (const kwcore::HelloResponse& response)
{
    if (! response.success)
    {
        // The login page goes up first so that the alert is added above it. The loading view is
        // hidden at the end of showSomethingWentWrongView.
        showLoginView();
        showSomethingWentWrongView (juce::String::fromUTF8 (response.message.c_str()), true);
        return;
    }
    if (response.update.has_value())
    {
        hideLoadingDialogue();
        showAutoUpdate (*response.update);
        return;
    }
    auto& core = *context.core;
    if (core.isLoggedIn())
    {
        hideLoadingDialogue();
        showNavigation();
        navigation->showOnboardingController();
        return;
    }
    if (core.hasLoginToken() && core.isRememberMeEnabled())
    {
        juce::Component::SafePointer<MainContentComponent> safe (this);
        try
        {
            // The reply is ignored, since onHelloFinished asks the core whether the login worked.
            // The loading view stays up until then.
            core.loginFromToken ([safe] (kwcore::SimpleResponse)
                                 { postToRoot (safe, [] (MainContentComponent& root) { root.onHelloFinished(); }); },
                                 true);
        }
        catch (const std::logic_error&)
        {
            // A refusal by exception counts as a login that did not happen, so the user gets the
            // login page instead of an endless loading view.
            onHelloFinished();
        }
        return;
    }
    hideLoadingDialogue();
    showLoginView();
}

// Reached after a token login and after each retry of the libraries, so it must judge by the
// core's present state alone. Another failed retry brings the same alert back.
void MainContentComponent::onHelloFinished()
{
    auto& core = *context.core;
    if (! core.isLoggedIn())
    {
        hideLoadingDialogue();
        showLoginView();
        return;
    }
    if (core.haveLibrariesBeenReceived())
    {
        hideLoadingDialogue();
        showNavigation();
        navigation->hideLoginView (false);
        navigation->showOnboardingController();
        return;
    }
    hideLoadingDialogue();
    showSomethingWentWrongView (librariesTimeoutText, false);
}

void MainContentComponent::showSomethingWentWrongView (const juce::String& message, bool quit)
{
    RootDialogues::Alert alert;
    alert.title = context.strings.translate ("SOMETHING_WENT_WRONG_ALERT_TITLE");
    alert.message = message;
    alert.buttonText = context.strings.translate (quit ? "SOMETHING_WENT_WRONG_BUTTON_TITLE" : "SOMETHING_WENT_WRONG_BUTTON_TITLE_AGAIN");
    juce::Component::SafePointer<MainContentComponent> safe (this);
    if (quit)
    {
        alert.action = [safe]
        {
            if (auto* root = safe.getComponent())
                root->quitTarget.systemRequestedQuit();
        };
    }
    else
    {
        alert.action = [safe]
        {
            // Posted because it deletes the alert, whose own action is still running at this
            // point.
            postToRoot (safe, [] (MainContentComponent& root)
                        {
                            root.removeView (root.alertView);
                            // Cleared before deleteAlert so that the member never points to a
                            // deleted view.
                            root.alertView = nullptr;
                            root.dialogues->deleteAlert();
                            root.showLoadingDialogue (true);
                            juce::Component::SafePointer<MainContentComponent> inner (&root);
                            root.context.core->refreshLibraries ([inner]
                                                                 { postToRoot (inner, [] (MainContentComponent& r) { r.onHelloFinished(); }); });
                        });
        };
    }
    removeView (alertView);
    alertView = dialogues->makeAlert (alert);
    if (alertView != nullptr)
        addAndMakeVisible (alertView);
    // Both callers have attached the navigation by now, so this does not add it above the alert.
    hideLoadingDialogue();
}

void MainContentComponent::setupErrorDialogue (const juce::String& activeProcess)
{
    RootDialogues::QuitWarning warning;
    auto& strings = context.strings;
    warning.title = strings.translateWithArguments ("QUIT_ERROR_TITLE", { activeProcess });
    warning.message = strings.translateWithArguments ("QUIT_ERROR_SUBTITLE", { activeProcess });
    warning.action1Text = strings.translate ("QUIT_MINIMISE_TITLE_BUTTON");
    warning.action2Text = strings.translate ("QUIT_QUIT_ANYWAY_TITLE");
    juce::Component::SafePointer<MainContentComponent> safe (this);
    warning.action1 = [safe]
    {
        if (auto* root = safe.getComponent())
        {
            // Only detached, because this action is called from within the warning. It goes before
            // minimising, so the restored window does not show it again.
            root->removeView (root->quitWarningView);
            if (root->context.minimiseMainWindow)
                root->context.minimiseMainWindow();
        }
    };
    warning.action2 = [safe]
    {
        if (auto* root = safe.getComponent())
            root->quitTarget.quitWithoutCheck();
    };
    warning.cancel = [safe]
    {
        if (auto* root = safe.getComponent())
            root->removeView (root->quitWarningView);
    };
    removeView (quitWarningView);
    quitWarningView = dialogues->makeQuitWarning (warning);
    if (quitWarningView != nullptr)
        addAndMakeVisible (quitWarningView);
}

// Stretches the navigation to the root, each axis on its own: a root of 1024 x 760 over a view of
// 512 x 760 gives factors 2 and 1. A view without a size is skipped to avoid dividing by zero.
void MainContentComponent::resized()
{
    if (navigation == nullptr)
        return;
    if (auto* view = navigation->getView(); view != nullptr && view->getWidth() > 0 && view->getHeight() > 0)
        view->setTransform (juce::AffineTransform::scale (getWidth() / static_cast<float> (view->getWidth()),
                                                          getHeight() / static_cast<float> (view->getHeight())));
}
