#pragma once

#include <pagebase/KWViewControllerBase.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace Tandrel
{
class SVGComboBox;
class SVGFlexBox;
class SVGGeneric;
class SVGLabel;
} // namespace Tandrel

/** The home view of a signed-in user ("HomeView") and the host of every page: a tab menu of five tabs, the
    product search, the settings menu, the signed-in address and the content view in which exactly one page is
    presented at a time. It is the single subscriber of the core's library-status poll and hands each report to
    the product state and then to the presented page.

    The "admin" tab starts hidden and is shown only after the admin check confirms a signed-in administrator
    with the admin panel switched on; a hidden tab cannot be selected.

    Until the sign-in, onboarding and consent pages and the link router join, showLoginView, hideLoginView,
    showOnboardingController and showSentryConsentController only do their own share, and handleUrlArguments
    keeps a link pending and reports it unhandled.

    Threading: message thread only. Two things run elsewhere and touch nothing of the navigation but its alive
    flag: the admin check (a job on the core's pool that asks the core) and the status callback (the core's
    poller thread, under the core's library lock); both post their results to the message thread.
    @see MainContentComponent, ProductsIndexViewController */
class NavigationViewController : public KWViewControllerBase, public juce::ApplicationCommandManagerListener
{
public:
    /** One tab of the menu; the page lives as long as the navigation. */
    struct NavigationTab
    {
        juce::String title;
        juce::String id;
        std::shared_ptr<Controller> page;
        bool hidden = false;
    };

    /** Makes a tab's page; called once, when the tab is added. */
    using PageFactory = std::function<std::shared_ptr<Controller>()>;

    static constexpr int tabRadioGroupId = 0x1234;
    static constexpr auto tabRadioGroupURL = "/HomeView/tabMenu/tabMenuButton";

    explicit NavigationViewController (KestrowContext& context);
    ~NavigationViewController() override;

    /** Refreshes the presented page, the e-mail label and the admin tab, selects the default tab and offers
        the consent page. */
    void repopulate() override;

    /** Makes the page the presented one; false for an empty pointer. */
    bool presentController (std::shared_ptr<Controller> page);
    /** Selects the tab with that id (letter case ignored) in the menu and presents its page; false (and
        nothing changed) for an unknown or hidden tab. */
    bool selectTab (const juce::String& id);
    /** Presents the page of the tab at the index; false for an index out of range. */
    bool presentTabAt (int index);
    /** Hides or shows the tab with that id (exact) and rebuilds the menu; always true. */
    bool setTabHidden (const juce::String& id, bool hidden);
    /** The admin panel switch changed: the admin tab follows it, and the preferences tab is selected. */
    void refreshAdminTab();

    void showLoginView (bool animated);
    void hideLoginView (bool animated);
    /** The sign-in page's completion: repopulates, hides the page and the loading overlay, offers the wizard
        and the consent page, and replays the pending link when neither was shown. */
    void onLoginSucceeded();
    /** True when a wizard was shown. */
    bool showOnboardingController();
    /** True when the consent page was shown. */
    bool showSentryConsentController();

    /** True when the link was handled. Until the router joins: an empty text gives false; any other text is
        kept as the pending link and the answer is `linkAnswer` (false), so the root keeps retrying it. */
    bool handleUrlArguments (const juce::String& arguments);

    /** Greeted and signed in. */
    bool isReady() const;

    void applicationCommandInvoked (const juce::ApplicationCommandTarget::InvocationInfo& info) override;
    void applicationCommandListChanged() override {}

    const std::vector<NavigationTab>& getTabs() const noexcept { return tabs; }
    const std::shared_ptr<Controller>& getCurrentPage() const noexcept { return currentPage; }
    const juce::String& getSearchText() const noexcept { return searchText; }
    const juce::String& getPendingUrlArguments() const noexcept { return pendingUrlArguments; }
    juce::Component* getContentView() const noexcept { return contentView; }
    juce::Component* getAdminHighlight() const noexcept { return adminHighlight; }
    Tandrel::SVGFlexBox* getTabMenu() const noexcept { return tabMenu; }
    Tandrel::SVGComboBox* getSettingsMenu() const noexcept { return settingsMenu; }
    Tandrel::SVGLabel* getSearchField() const noexcept { return searchField; }
    juce::Component* getSearchArea() const noexcept;

    /** Runs the settings menu's choice ("Logout", "Refresh"; anything else does nothing). */
    void didSelectSetting (const juce::String& item);

    // Test hook: what the root and the router asked, in order, since construction ("repopulate",
    // "showLoginView", "hideLoginView", "showOnboardingController", "handleUrlArguments <text>").
    juce::StringArray calls;
    bool linkAnswer = false;

private:
    void addTab (const juce::String& title, const juce::String& id, const PageFactory& factory, bool hidden);
    void rebuildTabMenu();
    void presentPage (Controller& page);
    void selectDefaultTab();
    void updateEmailLabel();
    void setSearchText (const juce::String& text);
    void setupContentView();
    void setupTabMenu();
    void setupSearchField();
    void setupSettingsMenu();
    void setupKWStatusListener();
    void deliverLibraryStatus (std::uint64_t mapId, const kwcore::LibraryDownloaderStatus& status);
    void startAdminCheck();
    void showLoading();
    void hideLoading();
    void hideBackgroundsFromAccessibility();

    juce::Component* adminHighlight = nullptr;
    juce::Component* contentView = nullptr;
    std::shared_ptr<Controller> currentPage;
    Tandrel::SVGFlexBox* tabMenu = nullptr;
    std::vector<NavigationTab> tabs;
    Tandrel::SVGGeneric* searchArea = nullptr;
    Tandrel::SVGComboBox* settingsMenu = nullptr;
    Tandrel::SVGLabel* searchField = nullptr;
    Tandrel::SVGLabel* emailLabel = nullptr;
    juce::String searchText;
    juce::String pendingUrlArguments;
};
