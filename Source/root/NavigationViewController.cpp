/*
 * Runs the home view: a tab menu over a content area that holds one page at a time, with login,
 * onboarding and consent pages laid over it. Choosing a tab, by code or by click, ends in
 * presentController, which swaps the page and carries the search text and sort order across.
 * repopulate is the central refresh: it updates the current page and the e-mail label, starts the
 * admin check and picks a default tab. Work on other threads returns through posted messages that
 * test the alive flag before touching the controller. A link is kept here so that the overlays can
 * replay it when they close.
 */
#include <root/NavigationViewController.h>

#include <context/KestrowContext.h>
#include <context/KestrowMenu.h>
#include <facade/KestrowInterface.h>
#include <facade/ProductStateController.h>
#include <pagebase/CustomLabelAccessibilityHandler.h>
#include <pages/PlaceholderPage.h>
#include <pages/consent/SentryConsentController.h>
#include <pages/login/LoginController.h>
#include <pages/onboarding/OB_LocationSelector.h>
#include <pages/onboarding/OnboardingController.h>
#include <root/OnboardingFolders.h>
#include <pages/ProductsIndexViewController.h>

#include <SvgViews/button/SVGComboBox.h>
#include <SvgViews/core/RadioGroupController.h>
#include <SvgViews/flex/SVGFlexBox.h>
#include <SvgViews/layout/SVGGeneric.h>
#include <SvgViews/text/SVGLabel.h>

#include <spdlog/spdlog.h>

#include <future>

namespace
{
// selectTab appends the tab's index in tabs, so index 1 gives "/HomeView/tabMenu/1"; the change
// handler turns the path back into an index.
const juce::String tabPathPrefix ("/HomeView/tabMenu/");

ProductsIndexViewController* asGrid (const std::shared_ptr<Controller>& page)
{
    return dynamic_cast<ProductsIndexViewController*> (page.get());
}
} // namespace

// loadView must come first, since the setup methods look their controls up by ID in the view, and
// the tabs must exist before selectTab. Clearing calls at the end makes the record start with what
// happens after construction.
NavigationViewController::NavigationViewController (KestrowContext& c) : KWViewControllerBase (c)
{
    if (context.menu != nullptr)
        context.menu->getCommandManager().addListener (this);
    loadView ("HomeView");
    setupContentView();
    setupTabMenu();
    setupSearchField();
    setupSettingsMenu();
    setupKWStatusListener();
    selectTab ("my_products");
    repopulate();
    getView()->setAccessible (false);
    calls.clear();
}

NavigationViewController::~NavigationViewController()
{
    if (context.menu != nullptr)
        context.menu->getCommandManager().removeListener (this);
}

//==============================================================================================================
// Tabs and pages

void NavigationViewController::setupContentView()
{
    contentView = getView()->findChildWithID ("contentView");
}

void NavigationViewController::setupTabMenu()
{
    tabMenu = dynamic_cast<Tandrel::SVGFlexBox*> (getView()->findChildWithID ("tabMenu"));
    if (tabMenu != nullptr)
        tabMenu->setAccessibleTitle ("Tab menu");

    // Both helpers return a factory rather than a page. The view ID is captured as a bare pointer,
    // so it must be a string literal or something else that outlives the factory.
    const auto grid = [this] (const char* viewId)
    { return [this, viewId] { return std::make_shared<ProductsIndexViewController> (context, viewId); }; };
    const auto placeholder = [this] (const juce::String& title)
    { return [this, title] { return std::make_shared<PlaceholderPage> (context, title); }; };

    addTab (getText ("NAVIGATION_MY_PRODUCTS_TITLE"), "my_products", grid ("MyProducts"), false);
    addTab (getText ("NAVIGATION_MY_TOVIK_TITLE"), "tovik", grid ("Tovik"), false);
    addTab (getText ("NAVIGATION_DOWNLOADS_TITLE"), "downloads", placeholder (getText ("NAVIGATION_DOWNLOADS_TITLE")), false);
    addTab (getText ("NAVIGATION_PREFERENCES_TITLE"), "preference", placeholder (getText ("NAVIGATION_PREFERENCES_TITLE")), false);
    // Hidden until the admin check confirms an administrator: everybody else never sees it, not even briefly.
    addTab (getText ("NAVIGATION_ADMIN_TITLE"), "admin", placeholder (getText ("NAVIGATION_ADMIN_TITLE")), true);

    adminHighlight = getView()->findChildWithID ("adminHighlight");
    if (adminHighlight != nullptr)
        adminHighlight->setVisible (false);

    rebuildTabMenu();
    // A click on a tab button changes the group's selectedURL, and the page follows from that
    // change; the buttons have no click handlers of their own.
    handleTextChange (tabRadioGroupURL, [this] (const juce::String& selectedURL) { presentTabAt (getIndexFromPath (selectedURL)); });
}

// The factory runs at once, so all the pages exist from the start and keep their state while
// another tab is shown. Positions matter: paths carry the index in tabs, while the menu has cells
// for visible tabs only. The two agree as long as a hidden tab comes after the visible ones, as
// admin does.
void NavigationViewController::addTab (const juce::String& title, const juce::String& id, const PageFactory& factory, bool hidden)
{
    tabs.push_back ({ title, id, factory(), hidden });
}

// Makes the buttons anew from the tabs that are not hidden. The current tab is found by its page
// before the buttons go, then selected again, because new buttons carry no selection. On the first
// call no page is current and nothing is selected.
void NavigationViewController::rebuildTabMenu()
{
    const NavigationTab* remembered = nullptr;
    if (currentPage != nullptr)
        for (const auto& tab : tabs)
            if (tab.page == currentPage)
            {
                remembered = &tab;
                break;
            }

    juce::Array<juce::var> cells;
    std::vector<const NavigationTab*> visible;
    for (const auto& tab : tabs)
    {
        if (tab.hidden)
            continue;
        auto* cell = new juce::DynamicObject();
        cell->setProperty ("genre", "KWTabButton");
        cell->setProperty ("label", tab.title);
        cell->setProperty ("toggle", true);
        cell->setProperty ("radio", "../tabMenuButton");
        cells.add (juce::var (cell));
        visible.push_back (&tab);
    }
    // Nothing is selected without a menu, even if a page was current.
    if (tabMenu == nullptr)
        return;

    // Old buttons leave the group before they go, so it never holds a deleted button.
    for (int i = 0; i < tabMenu->getNumCells(); ++i)
        if (auto* button = dynamic_cast<juce::Button*> (tabMenu->getCell (i)))
            button->setRadioGroupId (0, juce::sendNotification);

    tabMenu->setCellData (cells);

    // Cell i belongs to visible[i], not to tabs[i]. The second bound covers a menu that made fewer
    // cells than it was given.
    for (int i = 0; i < static_cast<int> (visible.size()) && i < tabMenu->getNumCells(); ++i)
        if (auto* button = dynamic_cast<juce::Button*> (tabMenu->getCell (i)))
        {
            button->setTitle (visible[(size_t) i]->title);
            button->setDescription ("Open " + visible[(size_t) i]->title + " Page");
            button->setRadioGroupId (tabRadioGroupId, juce::sendNotification);
        }

    if (remembered != nullptr)
    {
        // A tab that has just been hidden cannot stay presented.
        if (remembered->hidden || ! selectTab (remembered->id))
            selectTab ("my_products");
    }
}

// Ignores case in the ID, and refuses a hidden or unknown tab with false, leaving the current page
// as it was.
bool NavigationViewController::selectTab (const juce::String& id)
{
    const auto wanted = id.toLowerCase();
    for (size_t i = 0; i < tabs.size(); ++i)
    {
        if (tabs[i].id.toLowerCase() != wanted)
            continue;
        if (tabs[i].hidden)
            return false;
        // Marks the button through the shared group. Setting a property to the value it already
        // has notifies nobody, so the page is also presented directly below; otherwise selecting
        // the same tab again would not bring its page back.
        if (auto group = getControlTree().getOrCreateRadioGroup (tabRadioGroupURL))
            group->getGroupTree().setProperty ("selectedURL", tabPathPrefix + juce::String ((int) i), nullptr);
        presentController (tabs[i].page);
        return true;
    }
    return false;
}

bool NavigationViewController::presentTabAt (int index)
{
    if (index < 0 || index >= static_cast<int> (tabs.size()))
        return false;
    return presentController (tabs[(size_t) index].page);
}

// Takes the page by value, which keeps it alive through the swap. Presenting the current page
// again is allowed and repeats its viewDidAppear, sort order and search.
bool NavigationViewController::presentController (std::shared_ptr<Controller> page)
{
    if (page == nullptr)
        return false;

    // The sort order passes only from one grid directly to the next. After a placeholder page it
    // is empty, and the grid keeps the order it had.
    juce::String rememberedSort;
    if (currentPage != nullptr)
    {
        if (auto* grid = asGrid (currentPage))
            rememberedSort = grid->getSortText();
        if (contentView != nullptr)
            contentView->removeAllChildren();
    }

    currentPage = std::move (page);
    presentPage (*currentPage);

    if (auto* base = dynamic_cast<KWViewControllerBase*> (currentPage.get()))
    {
        if (auto* area = getSearchArea())
            area->setVisible (base->wantsSearchField());
        if (auto* grid = asGrid (currentPage))
        {
            if (rememberedSort.isNotEmpty())
                grid->setSortOrder (rememberedSort);
            // The search field is shared by the tabs, so a grid coming into view must be given the
            // text typed while another page was shown.
            grid->searchTextChanged (searchText);
        }
    }
    return true;
}

// Shows a page without making it the current one; selectDefaultTab relies on this. viewDidAppear
// comes last, when the view has its size and parent, and is called even without a content area.
void NavigationViewController::presentPage (Controller& page)
{
    page.setParentController (this);
    if (contentView != nullptr)
    {
        if (auto* pageView = page.getView())
        {
            pageView->setBounds (contentView->getLocalBounds());
            contentView->removeAllChildren();
            contentView->addAndMakeVisible (pageView);
            pageView->toFront (false);
        }
        contentView->setAccessible (false);
    }
    page.viewDidAppear();
}

// Picks the tovik tab only when it has products and my_products has none: counts of 0 and 3 give
// tovik, while 2 and 3, or 0 and 0, give my_products.
void NavigationViewController::selectDefaultTab()
{
    size_t counts[2] = { 0, 0 };
    const char* ids[2] = { "my_products", "tovik" };
    for (int n = 0; n < 2; ++n)
        for (const auto& tab : tabs)
            if (tab.id == ids[n])
                if (auto* grid = asGrid (tab.page))
                {
                    if (grid->getProducts().empty())
                    {
                        // An empty grid is put into the content area and repopulated before it is
                        // counted. currentPage does not change here; the selectTab at the end
                        // replaces whatever view this leaves in place.
                        presentPage (*grid);
                        grid->repopulate();
                    }
                    counts[n] = grid->getProducts().size();
                }

    selectTab (counts[1] > 0 && counts[0] == 0 ? "tovik" : "my_products");
}

// The ID must match exactly here, unlike in selectTab. The menu is rebuilt even when no tab
// matches or the flag was already set, so the current page is presented again each time.
bool NavigationViewController::setTabHidden (const juce::String& id, bool hidden)
{
    for (auto& tab : tabs)
        if (tab.id == id)
        {
            tab.hidden = hidden;
            break;
        }
    rebuildTabMenu();
    return true;
}

// The rebuild comes first, so that the choice of the preference tab is the last one and stands.
void NavigationViewController::refreshAdminTab()
{
    setTabHidden ("admin", ! context.core->isAdminPanelShown());
    selectTab ("preference");
}

//==============================================================================================================
// Repopulate and the admin check

void NavigationViewController::repopulate()
{
    // Also runs whenever the root shows the navigation. As it ends by choosing a default tab, a
    // user on another tab is taken back to a product page.
    calls.add ("repopulate");
    if (currentPage != nullptr)
        currentPage->repopulate();
    updateEmailLabel();
    startAdminCheck();
    selectDefaultTab();
    showSentryConsentController();
}

bool NavigationViewController::isReady() const
{
    return context.core != nullptr && context.core->isGreeted() && context.core->isLoggedIn();
}

// isAdmin gives a future, and waiting for it could block the interface, so the wait happens on the
// pool. Pointers to this are used only in the posted message, after a second flag test, because
// the controller can go while the job runs. A user who is not logged in counts as no
// administrator, which hides the tab.
void NavigationViewController::startAdminCheck()
{
    if (context.core == nullptr)
        return;
    // The job holds the core it was given here and hands it back to the message thread, so the core's last
    // reference is never dropped on its own pool's thread.
    context.core->runOnThreadPool ([alive = getAliveFlag(), this, core = context.core]() mutable
    {
        if (auto flag = alive.lock(); flag == nullptr || ! *flag)
            return;
        bool admin = false;
        try
        {
            if (core->isGreeted() && core->isLoggedIn() && core->isAdmin().get())
                admin = core->isAdminPanelShown();
        }
        catch (const std::exception& e)
        {
            // A future without state (or a core that refused): the tabs stay as they are.
            spdlog::warn ("The admin check failed: {}", e.what());
            // The empty message exists only to carry the core reference to the message thread and
            // release it there.
            juce::MessageManager::callAsync ([core = std::move (core)] {});
            return;
        }
        juce::MessageManager::callAsync ([alive, this, admin, core = std::move (core)]
        {
            if (auto flag = alive.lock(); flag == nullptr || ! *flag || contentView == nullptr)
                return;
            // Rebuilds the menu and selects the current tab again. If admin was showing and is now
            // hidden, my_products takes its place.
            setTabHidden ("admin", ! admin);
            if (adminHighlight != nullptr)
                adminHighlight->setVisible (admin);
        });
    });
}

//==============================================================================================================
// Search, settings menu, e-mail label

juce::Component* NavigationViewController::getSearchArea() const noexcept
{
    return dynamic_cast<juce::Component*> (searchArea);
}

void NavigationViewController::setupSearchField()
{
    auto* area = getView()->findChildWithID ("searchArea");
    searchArea = dynamic_cast<Tandrel::SVGGeneric*> (area);
    if (area == nullptr)
        return;
    searchField = dynamic_cast<Tandrel::SVGLabel*> (area->findChildWithID ("searchField"));
    if (searchField == nullptr)
        return;
    // Emptied before the handler is registered, so this reset is not taken for a search.
    Tandrel::SVGControl::setProperty (*searchField, "value", juce::String());
    handlePropertyChange ("/HomeView/searchArea/searchField", false, "textChange",
                          [this] (const juce::String&, const juce::var& value, juce::ValueTree&) { setSearchText (value.toString()); });

    // The area and its other children are hidden from screen readers, which leaves the field as
    // the one element they announce.
    area->setAccessible (false);
    for (auto* child : area->getChildren())
        if (child != searchField)
            child->setAccessible (false);
    searchField->setAccessibilityHandlerFactory ([] (Tandrel::SVGLabel& label)
                                                 { return std::make_unique<Accessibility::CustomLabelAccessibilityHandler> (label, "Product Search"); });
    searchField->setDescription ("Product Search");
}

void NavigationViewController::setSearchText (const juce::String& text)
{
    // Kept as well as passed on, because presentController hands it to the next grid.
    searchText = text;
    if (currentPage != nullptr)
        currentPage->searchTextChanged (text);
}

void NavigationViewController::setupSettingsMenu()
{
    settingsMenu = dynamic_cast<Tandrel::SVGComboBox*> (getView()->findChildWithID ("settingsButton"));
    if (settingsMenu == nullptr)
        return;
    settingsMenu->setVisible (false);
    // The version text is there to be read: choosing it matches no branch of didSelectSetting.
    Tandrel::SVGControl::setProperty (*settingsMenu, "items", juce::Array<juce::var> { "Logout", "Refresh", context.versionText });
    // A text that names no item: nothing is chosen, so the first choice is a change.
    Tandrel::SVGControl::setProperty (*settingsMenu, "selectedItem", "Alphabetically : A - Z");
    // Registered after the first values are set, so filling the menu does not count as a choice.
    handlePropertyChange (Tandrel::SVGControl::getComponentURL (*settingsMenu), false, "selectedItem",
                          [this] (const juce::String&, const juce::var& value, juce::ValueTree&) { didSelectSetting (value.toString()); });
    settingsMenu->setVisible (true);
}

void NavigationViewController::didSelectSetting (const juce::String& item)
{
    if (item == "Logout")
    {
        if (! isReady())
            return;
        // The logout comes first, so that the login page and the refresh that follow work with the
        // logged-out state. Without a logged-in user the command does nothing.
        context.core->logout();
        showLoginView (true);
        repopulate();
    }
    else if (item == "Refresh")
    {
        auto* grid = asGrid (currentPage);
        // Tested before showLoading: a return after it would leave the loading view up with
        // nothing to take it down.
        if (! isReady() || grid == nullptr)
            return;
        showLoading();
        // The refresh may finish after the controller is gone, so its callback tests the flag
        // before hiding the loading view.
        grid->refreshData ([alive = getAliveFlag(), this]
        {
            if (auto flag = alive.lock(); flag && *flag)
                hideLoading();
        });
    }
}

// Command IDs 1 and 2 take the same path as the menu items, so the same login and page checks
// apply to them.
void NavigationViewController::applicationCommandInvoked (const juce::ApplicationCommandTarget::InvocationInfo& info)
{
    if (info.commandID == 1)
        didSelectSetting ("Logout");
    else if (info.commandID == 2)
        didSelectSetting ("Refresh");
}

// Run on each repopulate and when the login page is hidden, since the address and the visibility
// both depend on the login state. A missing core gives an empty address and a hidden label.
void NavigationViewController::updateEmailLabel()
{
    emailLabel = dynamic_cast<Tandrel::SVGLabel*> (getView()->findChildWithID ("emailLabel"));
    if (emailLabel == nullptr)
        return;
    emailLabel->setFont (emailLabel->getFont().withHeight (10.0f));
    Tandrel::SVGControl::setProperty (*emailLabel, "value", (context.core != nullptr ? context.core->getEmailAddress() : juce::String()) + " ");
    emailLabel->setVisible (isReady());
    emailLabel->setDescription ("Current logged in user");
}

void NavigationViewController::showLoading()
{
    if (context.showLoading)
        context.showLoading (true);
}

// The root's callback does more than remove the loading view: it shows the navigation again, which
// comes back into repopulate and thus into the choice of the default tab.
void NavigationViewController::hideLoading()
{
    if (context.hideLoading)
        context.hideLoading();
}

//==============================================================================================================
// Library status

void NavigationViewController::setupKWStatusListener()
{
    if (context.core == nullptr)
        return;
    // Runs on the poller thread under the core's library lock: it only tests the flag and posts, in order.
    context.core->setLibraryStatusUpdateCallback (500, [alive = getAliveFlag(), this] (std::uint64_t mapId, kwcore::LibraryDownloaderStatus status)
    {
        // The first test saves posting for a controller that is gone. The second, in the message,
        // is the one that guards the call, as the controller may be destroyed in between.
        if (auto flag = alive.lock(); flag == nullptr || ! *flag)
            return;
        juce::MessageManager::callAsync ([alive, this, mapId, status = std::move (status)]
        {
            if (auto flag = alive.lock(); flag && *flag)
                deliverLibraryStatus (mapId, status);
        });
    });
}

void NavigationViewController::deliverLibraryStatus (std::uint64_t mapId, const kwcore::LibraryDownloaderStatus& status)
{
    // The shared product state is updated before the page is told, so a page that reads it sees
    // the new status. Pages not in view get no call.
    if (context.productState != nullptr)
        context.productState->updateLibraryStatus (mapId, status);
    if (auto* page = dynamic_cast<KWViewControllerBase*> (currentPage.get()))
        page->libraryStatusChanged (mapId, status);
}

//==============================================================================================================
// Overlays and links

void NavigationViewController::showLoginView (bool animated)
{
    calls.add ("showLoginView");
    // An existing controller is used again. The handlers are set before the page appears, so that
    // no sign-in can end without them.
    if (loginController == nullptr)
        loginController = std::make_unique<LoginController> (context);
    loginController->cancelHandler = [this] { hideLoading(); };
    loginController->willLoginHandler = [this] { showLoading(); };
    loginController->completionHandler = [this] { onLoginSucceeded(); };
    loginController->viewDidAppear();
    showComponent (loginController->getView(), animated);
}

void NavigationViewController::hideLoginView (bool animated)
{
    calls.add ("hideLoginView");
    if (loginController != nullptr)
    {
        // Hides the page but keeps its controller, which onLoginSucceeded may still be running
        // inside.
        hideComponent (loginController->getView(), animated);
        updateEmailLabel();
    }
}

// Refreshes the pages while the login page still covers them, and only then uncovers them.
void NavigationViewController::onLoginSucceeded()
{
    repopulate();
    hideBackgroundsFromAccessibility();
    hideLoginView (false);
    hideLoading();
    // Both calls are made in full before the test below; joined with || the consent question would
    // be skipped whenever onboarding is shown.
    const auto shownOnboarding = showOnboardingController();
    const auto shownConsent = showSentryConsentController();
    // A page that was shown replays the link when the user is done with it.
    if (! shownOnboarding && ! shownConsent)
        handleUrlArguments (pendingUrlArguments);

    // This runs inside the sign-in page's own completion: the page goes once that has returned.
    juce::MessageManager::callAsync ([alive = getAliveFlag(), this]
    {
        // The view is hidden again before its controller is destroyed, in case something has shown
        // it since the message was posted.
        if (auto flag = alive.lock(); flag && *flag)
        {
            if (loginController != nullptr)
                hideComponent (loginController->getView(), false);
            loginController.reset();
        }
    });
}

void NavigationViewController::hideBackgroundsFromAccessibility()
{
    for (const auto* id : { "background_1_", "background", "adminHighlight" })
        if (auto* element = getView()->findChildWithID (id))
            element->setAccessible (false);
}

// Builds one page for each folder that OnboardingFolders reports as needed, and returns false
// without showing anything when there is none. The result tells onLoginSucceeded whether a link
// must wait.
bool NavigationViewController::showOnboardingController()
{
    calls.add ("showOnboardingController");
    if (context.core == nullptr)
        return false;
    std::vector<std::shared_ptr<OnboardingPage>> pages;
    for (const auto& needed : OnboardingFolders::pagesNeeded (*context.core))
    {
        auto page = std::make_shared<OB_LocationSelector> (context, getText (needed.titleKey), getText (needed.subtitleKey), juce::String(),
                                                           needed.defaultFolder->folder.getFullPathName());
        // The page holds its own handlers, so a shared pointer captured in them would keep it
        // alive forever; a weak one avoids that cycle. needed is captured by copy, as the handlers
        // run long after the loop has ended.
        const std::weak_ptr<OB_LocationSelector> weak = page;
        page->setLocationChangedHandler ([this, weak, needed] (const juce::String& folder)
        {
            OnboardingFolders::folderChosen (*context.core, needed, juce::File (folder));
            if (needed.kind != OnboardingFolders::Kind::content)
                if (auto p = weak.lock())
                    p->setLocationText (folder);
        });
        page->setDefaultHandler ([this, weak, needed]
        {
            const auto folder = OnboardingFolders::defaultChosen (*context.core, needed);
            if (auto p = weak.lock())
                p->setSelectedFilePath (folder.getFullPathName());
        });
        page->setup();
        page->setInitialPath (needed.initialFolder);
        pages.push_back (std::move (page));
    }
    if (pages.empty())
        return false;

    onboardingController = std::make_unique<OnboardingController> (context, std::move (pages));
    // Runs inside the onboarding controller, so the controller is only hidden here. It stays until
    // another onboarding replaces it. The link that waited behind it is replayed afterwards.
    onboardingController->setFinishHandler ([this]
    {
        hideComponent (onboardingController->getView(), true);
        handleUrlArguments (pendingUrlArguments);
    });
    showComponent (onboardingController->getView(), false);
    return true;
}

// A stored consent of -1 is the one value that brings up the question. While it stays so, each
// repopulate makes a new page in place of the previous one.
bool NavigationViewController::showSentryConsentController()
{
    if (context.core == nullptr || context.core->getCrashReportConsent() != -1)
        return false;
    consentController = std::make_unique<SentryConsentController> (context);
    consentController->onConsentChosen = [this] (bool given)
    {
        // Stored before the page is hidden and the link replayed, so a repopulate set off from
        // there no longer asks.
        context.core->setCrashReportConsent (given);
        hideComponent (consentController->getView(), true);
        handleUrlArguments (pendingUrlArguments);
    };
    showComponent (consentController->getView(), false);
    return true;
}

// An empty link is refused and leaves the kept one alone, so replaying when nothing is pending has
// no effect. The answer tells the root whether to drop its own copy; the copy here stays for the
// overlays to replay. Those calls pass pendingUrlArguments itself, which makes the assignment a
// harmless self-assignment.
bool NavigationViewController::handleUrlArguments (const juce::String& arguments)
{
    calls.add ("handleUrlArguments " + arguments);
    if (arguments.isEmpty())
        return false;
    pendingUrlArguments = arguments;
    return linkAnswer;
}
