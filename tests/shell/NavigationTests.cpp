#include "PageTestSupport.h"
#include "ShellTestSupport.h"

#include <FacadeTestSupport.h>
#include <LogCapture.h>
#include <Processes.h>
#include <MessagePump.h>
#include <PixelProbe.h>
#include <ProductRecords.h>
#include <WindowScreenshot.h>

#include <app/AppCommandTarget.h>
#include <context/KestrowContext.h>
#include <facade/ProductStateController.h>
#include <pages/PlaceholderPage.h>
#include <pages/consent/SentryConsentController.h>
#include <pages/login/LoginController.h>
#include <pages/onboarding/OnboardingController.h>
#include <pages/ProductsIndexViewController.h>
#include <root/MainContentComponent.h>
#include <root/NavigationViewController.h>
#include <root/ApplicationRootDialogues.h>
#include <window/MainWindow.h>

#include <SvgViews/button/SVGComboBox.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/RadioGroupController.h>
#include <SvgViews/core/SVGControl.h>
#include <SvgViews/flex/SVGCachedFlexBox.h>
#include <SvgViews/flex/SVGFlexBox.h>
#include <SvgViews/text/SVGLabel.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <thread>

using namespace kwtest;

namespace
{
/** The real core against the stand-in, with the operations the navigation's tests steer replaced: the products
    (when given), the admin answer, the pool jobs (run, or dropped as a pool clear drops them), the status
    callback (kept, so that the test calls it from a thread of its own as the poller does) and counts of the
    sign-outs and refreshes. */
class SteeredCore final : public ForwardingCore
{
public:
    using ForwardingCore::ForwardingCore;

    std::vector<OwnedProduct> getOwnedProducts() override
    {
        return products ? *products : ForwardingCore::getOwnedProducts();
    }
    std::future<bool> isAdmin() override
    {
        // A future built this way has no shared state: valid() is false and get() must not be
        // called on it. The caller has to check for that.
        if (adminWithoutState)
            return {};
        return ForwardingCore::isAdmin();
    }
    void runOnThreadPool (std::function<void()> function) override
    {
        // Counted before the job can settle, so jobsSettled cannot overtake jobsQueued and a wait
        // cannot end too early. The ticket's deleter uses this object, so the core has to outlive
        // its jobs.
        ++jobsQueued;
        // Settled once the job and every copy of it are gone: run, or dropped unrun by a pool clear.
        std::shared_ptr<int> ticket (new int (0), [this] (int* p)
        {
            delete p;
            ++jobsSettled;
        });
        // The ticket dies on this return, so a dropped job counts as settled at once and a wait
        // for it does not hang.
        if (dropJobs)
            return; // what a pool clear does with a job that has not run
        // The job carries the ticket with it. Its deleter runs when the pool lets go of the last
        // copy, also on one of the pool's threads.
        ForwardingCore::runOnThreadPool ([ticket, function = std::move (function)] { function(); });
    }
    void setLibraryStatusUpdateCallback (std::uint64_t intervalMs, StatusCallback callback) override
    {
        // The callback is kept and not passed on, so reports come only when a test makes them.
        statusInterval = intervalMs;
        statusCallback = std::move (callback);
    }
    void logout() override
    {
        // Counted before the call is passed on, so an attempt counts whatever comes of it.
        ++logouts;
        ForwardingCore::logout();
    }
    void refreshLibraries (std::function<void()> callback) override
    {
        ++refreshes;
        ForwardingCore::refreshLibraries (std::move (callback));
    }

    int getCrashReportConsent() override { return consent ? *consent : ForwardingCore::getCrashReportConsent(); }
    void setCrashReportConsent (bool given) override
    {
        // Kept here as well as in the real core, so the getter answers with the new choice even
        // when a test had set another one.
        consent = given ? 1 : 0;
        ForwardingCore::setCrashReportConsent (given);
    }

    // Unset means that the real core is asked. The tests use 1 for given, 0 for refused and -1 for
    // never asked.
    std::optional<int> consent;
    // Unset gives the products of the real core, while an empty list means an account without
    // products.
    std::optional<std::vector<OwnedProduct>> products;
    bool adminWithoutState = false, dropJobs = false;
    // Atomic because jobs settle on pool threads while the test reads the counts on the message
    // thread.
    std::atomic<int> jobsQueued { 0 }, jobsSettled { 0 };
    int logouts = 0, refreshes = 0;
    std::uint64_t statusInterval = 0;
    StatusCallback statusCallback;
};

/** A page that records the status reports it is given. */
class RecordingPage final : public KWViewControllerBase
{
public:
    // Borrows the placeholder's view, since the navigation needs a view to put into its content
    // area.
    explicit RecordingPage (KestrowContext& c) : KWViewControllerBase (c) { loadView ("PlaceholderPage"); }
    void libraryStatusChanged (juce::uint64 mapId, const kwcore::LibraryDownloaderStatus& status) override
    {
        reports.emplace_back (mapId, status.stage);
    }
    std::vector<std::pair<juce::uint64, std::int32_t>> reports;
};

constexpr const char* staffEmail = "staff@example.test";
// Holds a character outside ASCII, so it has to be turned into a juce::String with fromUTF8; the
// plain constructor is meant for ASCII text.
constexpr const char* staffPassword = "staff pässword";

// One id serves as both map id and library id, and the group's name doubles as the title. The
// group is also what getProductKey returns in the tests below.
OwnedProduct product (std::uint64_t mapId, const std::string& group, bool tovik)
{
    return productOf ({ RecordSpec { .mapId = mapId, .libraryId = mapId, .title = group, .group = group, .tovik = tovik } });
}

/** The navigation over the real core (through SteeredCore) in a window of the design size. */
struct NavigationTest : ::testing::Test, RealCore
{
    std::shared_ptr<SteeredCore> core = std::make_shared<SteeredCore> (sharedFacade());
    juce::ApplicationCommandManager commands;
    // Declared after the command manager and the core because it is built from both.
    std::unique_ptr<KestrowContext> context = std::make_unique<KestrowContext> (commands, core);
    std::shared_ptr<NavigationViewController> navigation;
    std::unique_ptr<juce::DocumentWindow> window;
    int loadingShown = 0, loadingHidden = 0;

    void SetUp() override
    {
        // The view classes have to be known before the navigation loads its views.
        MainContentComponent::registerSvgClasses (*context->svgManager);
        // With the first-run questions answered, neither the consent page nor the wizard appears
        // unless a test asks for it.
        answerFirstRunQuestions (facade(), juce::File (juce::String (RealCore::home.path().string())));
        // Only counted: no loading view exists in this fixture, so nothing covers the home view.
        context->showLoading = [this] (bool) { ++loadingShown; };
        context->hideLoading = [this] { ++loadingHidden; };
    }

    // The order matters. The window shows a view that it does not own, so it goes before the
    // navigation. The jobs and their posted answers then run out while context and core still
    // exist, and the core goes last.
    void TearDown() override
    {
        window.reset();
        navigation.reset();
        ASSERT_TRUE (waitForAdminCheck());
        ASSERT_TRUE (runPostedMessages());
        context.reset();
        core.reset();
    }

    void signIn (const char* email = userEmail, const char* password = userPassword)
    {
        ASSERT_TRUE (hello().success);
        const auto answer = awaitCallback<kwcore::SimpleResponse> (
            [&] (auto callback) { facade().login (juce::String::fromUTF8 (email), juce::String::fromUTF8 (password), callback, true); }, answerLimit);
        ASSERT_TRUE (answer.success);
    }

    void makeNavigation()
    {
        navigation = std::make_shared<NavigationViewController> (*context);
        // Building the navigation starts an admin check. Waiting for it here means that the tests
        // begin with its answer already applied.
        ASSERT_TRUE (waitForAdminCheck());
    }

    /** Every admin check queued so far has run and its answer has been delivered. */
    bool waitForAdminCheck()
    {
        // The order counts: a job posts its answer before it settles, so the queue is run
        // afterwards to deliver it. When the wait times out, the queue is not run and the result
        // is false.
        return eventually ([this] { return core->jobsSettled.load() >= core->jobsQueued.load(); }, answerLimit) && runPostedMessages();
    }

    void showInWindow()
    {
        window = std::make_unique<juce::DocumentWindow> ("Navigation", juce::Colours::black, 0, true);
        window->setUsingNativeTitleBar (true);
        // Non-owned, because the view belongs to the navigation and would otherwise be deleted
        // twice. The window takes its size from the view.
        window->setContentNonOwned (navigation->getView(), true);
        window->setVisible (true);
        ASSERT_TRUE (runMessageLoopUntil ([this] { return window->isShowing(); }));
    }

    juce::StringArray buttonDescriptions() const
    {
        juce::StringArray texts;
        auto* menu = navigation->getTabMenu();
        for (int i = 0; i < menu->getNumCells(); ++i)
            texts.add (menu->getCell (i)->getDescription());
        return texts;
    }

    juce::String presentedTabId() const
    {
        // Compares pages by identity, so a page that belongs to no tab, such as a RecordingPage,
        // gives an empty id.
        for (const auto& tab : navigation->getTabs())
            if (tab.page == navigation->getCurrentPage())
                return tab.id;
        return {};
    }

    juce::String selectedURL()
    {
        // The radio group keeps its selection as the address of a button, whose last part is the
        // tab's index: "/HomeView/tabMenu/2" is the third button.
        return navigation->getControlTree().getOrCreateRadioGroup (NavigationViewController::tabRadioGroupURL)->getGroupTree()["selectedURL"].toString();
    }

    ProductsIndexViewController& grid (int index) const
    {
        // Valid for 0 and 1, the two product grids. At another index the cast gives null and the
        // dereference is undefined.
        return *dynamic_cast<ProductsIndexViewController*> (navigation->getTabs()[(size_t) index].page.get());
    }

    void chooseSetting (const juce::String& item)
    {
        // Writes the property that a choice in the menu changes, so the navigation reacts as to
        // the user.
        Tandrel::SVGControl::setProperty (*navigation->getSettingsMenu(), "selectedItem", item);
    }

    /** How often the navigation was handed the link since the calls were last cleared. */
    int linkReplays (const juce::String& link) const
    {
        // Whole entries are compared, so a call with another link, or with none, is not counted.
        return static_cast<int> (std::count (navigation->calls.begin(), navigation->calls.end(), "handleUrlArguments " + link));
    }

    /** The sign-in page's completion with the link pending; the calls recorded from there on. */
    void completeSignInWithPendingLink (const juce::String& link)
    {
        navigation->handleUrlArguments (link);
        // The first handing over of the link is recorded too, so the list is cleared here; what
        // linkReplays finds afterwards are replays.
        navigation->calls.clear();
        navigation->onLoginSucceeded();
        ASSERT_TRUE (waitForAdminCheck());
    }

    /** Folders as on a first start: the content folder and the 64-bit VST2 folder stored are gone, so the wizard
        offers both pages (with folders of this name). */
    void forgetFolders (const juce::String& name)
    {
        ::unsetenv ("VST_PATH");
        const juce::File home (juce::String (RealCore::home.path().string()));
        // A name not used before gives folders that do not exist yet, which is what makes the
        // wizard ask.
        facade().setContentPath (home.getChildFile (name + "-content"));
        facade().setPluginPathOverride (3, false, home.getChildFile (name + "-vst"));
    }

    /** Where the component shows in a picture of the window. */
    juce::Rectangle<int> inWindow (juce::Component& c) const { return c.getScreenBounds() - window->getScreenPosition(); }
};

/** The program's window and root over the real core (through SteeredCore), with the application's commands
    registered as the application object registers them. */
struct NavigationShortcutTest : ::testing::Test, RealCore
{
    std::shared_ptr<SteeredCore> core = std::make_shared<SteeredCore> (sharedFacade());
    juce::ApplicationCommandManager commands;
    // Follows the manager because it takes a reference to it.
    AppCommandTarget commandTarget { commands };
    std::unique_ptr<KestrowContext> context = std::make_unique<KestrowContext> (commands, core);
    RecordingQuit quit;
    std::unique_ptr<MainWindow> window;
    int loadingShown = 0, loadingHidden = 0;

    void SetUp() override
    {
        commands.registerAllCommandsForTarget (&commandTarget);
        // The application object is the first target in the program; a test has none.
        commands.setFirstCommandTarget (&commandTarget);
        // The consent is answered and both folders point to an existing one, so no page lies over
        // the home view when the shortcuts are tried.
        facade().setCrashReportConsent (false);
        const juce::File chosen (juce::String (RealCore::home.path().string()));
        facade().setContentPath (chosen);
        facade().setPluginPathOverride (3, false, chosen);
    }

    void TearDown() override
    {
        // The window goes first and takes the navigation with it. After that no new jobs come, so
        // the wait for the queued ones has an end.
        window.reset();
        ASSERT_TRUE (eventually ([this] { return core->jobsSettled.load() >= core->jobsQueued.load(); }, answerLimit));
        ASSERT_TRUE (runPostedMessages());
        context.reset();
        core.reset();
    }

    MainContentComponent& root() { return window->getMainContent(); }

    bool loadingOnScreen()
    {
        auto* loading = root().getLoadingView();
        // The loading view can exist without being shown, so its place under the root decides.
        return loading != nullptr && loading->getParentComponent() == &root();
    }

    /** The program's window, its greeting answered, with the root's loading calls counted on their way. */
    void open()
    {
        // The window has to be made before the two functions below are wrapped, since they wrap
        // what the context holds at that point.
        window = std::make_unique<MainWindow> (*context, "Vestrane Audio", quit, std::make_unique<ApplicationRootDialogues> (*context));
        // The capture copies the earlier function before the assignment replaces it. A lambda that
        // read the context's member when called would find itself there and call itself without
        // end.
        context->showLoading = [this, show = context->showLoading] (bool animate)
        {
            ++loadingShown;
            show (animate);
        };
        context->hideLoading = [this, hide = context->hideLoading]
        {
            ++loadingHidden;
            hide();
        };
        ASSERT_TRUE (runMessageLoopUntil ([this] { return window->getPeer() != nullptr && window->isShowing(); }));
    }

    static void xdotool (std::vector<std::string> arguments)
    {
        arguments.insert (arguments.begin(), "xdotool");
        const auto result = runCommand (arguments);
        ASSERT_EQ (result.exitCode, 0) << arguments[1];
    }
};

// In the order of the buttons, so the index here is also the index in the tab menu and in a
// button's address.
const juce::StringArray customerTabs { "Open My Products Page", "Open TOVIK Page", "Open Downloading Page", "Open Settings Page" };
} // namespace

// Tabs are chosen here by id, by index and through the button group, and the page, the button and
// the content view have to agree after each way.
TEST_F (NavigationTest, ACustomerSeesFourTabsAndSelectsThemByIdButNeverAHiddenOne)
{
    signIn();
    makeNavigation();
    EXPECT_EQ (buttonDescriptions(), customerTabs);
    EXPECT_EQ (navigation->getTabMenu()->getCell (0)->getTitle(), "My Products");
    EXPECT_FALSE (navigation->getAdminHighlight()->isVisible());
    EXPECT_EQ (presentedTabId(), "my_products");
    // The navigation asks the core for a status report every 500 ms.
    EXPECT_EQ (core->statusInterval, 500u);

    struct Case
    {
        const char* id;
        bool result;
        const char* presented;
        const char* url;
    };
    // The first row shows that case does not matter in an id: "TOVIK" finds "tovik". The two
    // refused ids, one unknown and one hidden, leave the page and the button of the row before in
    // place.
    for (const auto& c : { Case { "TOVIK", true, "tovik", "/HomeView/tabMenu/1" }, Case { "nope", false, "tovik", "/HomeView/tabMenu/1" },
                           Case { "admin", false, "tovik", "/HomeView/tabMenu/1" }, Case { "Downloads", true, "downloads", "/HomeView/tabMenu/2" } })
    {
        SCOPED_TRACE (c.id);
        EXPECT_EQ (navigation->selectTab (c.id), c.result);
        EXPECT_EQ (presentedTabId(), c.presented);
        EXPECT_EQ (selectedURL(), c.url);
        // The presented page's view alone fills the content view.
        ASSERT_EQ (navigation->getContentView()->getNumChildComponents(), 1);
        EXPECT_EQ (navigation->getContentView()->getChildComponent (0), navigation->getCurrentPage()->getView());
        EXPECT_EQ (navigation->getCurrentPage()->getView()->getBounds(), navigation->getContentView()->getLocalBounds());
    }
    // Both indices are out of range even with the admin tab counted, whose index would be 4. A
    // refused call must leave the presented page alone.
    EXPECT_FALSE (navigation->presentTabAt (5));
    EXPECT_FALSE (navigation->presentTabAt (-1));
    EXPECT_FALSE (navigation->presentController (nullptr));
    EXPECT_EQ (presentedTabId(), "downloads");
    EXPECT_FALSE (navigation->getSearchArea()->isVisible()) << "the downloads page has no search";
    navigation->selectTab ("my_products");
    EXPECT_TRUE (navigation->getSearchArea()->isVisible());

    // A click on a tab button (its group's selection) presents that tab.
    navigation->getControlTree().getOrCreateRadioGroup (NavigationViewController::tabRadioGroupURL)->getGroupTree().setProperty ("selectedURL", "/HomeView/tabMenu/3", nullptr);
    // Index 3 is the settings button, and its tab has the id "preference".
    EXPECT_EQ (presentedTabId(), "preference");
}

// The admin tab starts hidden and appears only on a positive answer. Two ways of getting no answer
// come first, so that a missing reply is not taken for a yes.
TEST_F (NavigationTest, StaffWithTheAdminPanelSeeTheAdminTabOnlyOnceTheCheckSaysSo)
{
    signIn (staffEmail, staffPassword);
    // The account alone is not enough: the setting that shows the admin panel has to be on as
    // well.
    facade().setAdminPanelShown (true);
    // The first check is thrown away unrun, as when the pool is cleared, so no answer is ever
    // posted.
    core->dropJobs = true;
    makeNavigation();
    EXPECT_EQ (buttonDescriptions(), customerTabs) << "a dropped check changes nothing";

    core->dropJobs = false;
    core->adminWithoutState = true;
    // Starts a new check, this time one that runs and gets a future that it cannot wait on.
    navigation->repopulate();
    ASSERT_TRUE (waitForAdminCheck());
    EXPECT_EQ (buttonDescriptions(), customerTabs) << "a check whose future has no state changes nothing";
    EXPECT_FALSE (navigation->getAdminHighlight()->isVisible());

    core->adminWithoutState = false;
    navigation->repopulate();
    ASSERT_TRUE (waitForAdminCheck());
    auto staffTabs = customerTabs;
    // The admin tab comes last, so the indices of the other four stay as they are for customers.
    staffTabs.add ("Open Admin Page");
    EXPECT_EQ (buttonDescriptions(), staffTabs);
    EXPECT_TRUE (navigation->getAdminHighlight()->isVisible());
    EXPECT_TRUE (navigation->selectTab ("admin"));
    EXPECT_EQ (presentedTabId(), "admin");

    // The panel switched off while the admin page shows: the tab goes and My Products takes its place.
    navigation->setTabHidden ("admin", true);
    // A hidden page must not stay on screen, and the selected button has to move along with the
    // page to index 0.
    EXPECT_EQ (buttonDescriptions(), customerTabs);
    EXPECT_EQ (presentedTabId(), "my_products");
    EXPECT_EQ (selectedURL(), "/HomeView/tabMenu/0");

    // Hiding it while another page shows leaves that page and its button selected.
    navigation->setTabHidden ("admin", false);
    navigation->selectTab ("downloads");
    navigation->setTabHidden ("admin", true);
    EXPECT_EQ (presentedTabId(), "downloads");
    EXPECT_EQ (selectedURL(), "/HomeView/tabMenu/2");
    // Fetched after the tab was hidden, so this is the button now in the menu. It has to be
    // switched on itself; the group's stored address alone does not show that.
    auto* selected = dynamic_cast<juce::Button*> (navigation->getTabMenu()->getCell (2));
    ASSERT_NE (selected, nullptr);
    EXPECT_TRUE (selected->getToggleState());
    EXPECT_EQ (selected->getRadioGroupId(), NavigationViewController::tabRadioGroupId);
}

// Menu entries and command ids lead to the same actions. Both depend on the state: signing out
// needs a signed-in user, and refreshing needs a product grid on screen.
TEST_F (NavigationTest, TheSettingsMenuSignsOutEachTimeAndRefreshesOnlyAProductGrid)
{
    signIn();
    makeNavigation();
    navigation->calls.clear();

    // The version is an entry of the same menu, but choosing it does nothing.
    chooseSetting (context->versionText);
    EXPECT_EQ (core->logouts, 0);
    EXPECT_EQ (core->refreshes, 0);

    navigation->selectTab ("downloads");
    const auto refreshesBefore = core->refreshes;
    // Command 2 is the refresh, and command 1, used further down, is the sign-out.
    juce::ApplicationCommandTarget::InvocationInfo refresh (2);
    navigation->applicationCommandInvoked (refresh);
    // The downloads page is no product grid, so neither the core nor the loading view is asked for
    // anything.
    EXPECT_EQ (core->refreshes, refreshesBefore);
    EXPECT_EQ (loadingShown, 0);

    navigation->selectTab ("my_products");
    navigation->applicationCommandInvoked (refresh);
    EXPECT_EQ (core->refreshes, refreshesBefore + 1);
    EXPECT_EQ (loadingShown, 1);
    // The loading view goes only when the refresh reports back, which takes the service's answer;
    // hence the long wait.
    ASSERT_TRUE (runMessageLoopUntil ([this] { return loadingHidden == 1; }, 60000));

    chooseSetting ("Logout");
    EXPECT_EQ (core->logouts, 1);
    EXPECT_TRUE (navigation->calls.contains ("showLoginView"));
    EXPECT_FALSE (navigation->getView()->findChildWithID ("emailLabel")->isVisible());
    // Signed out, neither entry acts.
    chooseSetting ("Refresh");
    navigation->applicationCommandInvoked (juce::ApplicationCommandTarget::InvocationInfo (1));
    // The counts stand still: a second sign-out or a refresh without a user would raise one of
    // them.
    EXPECT_EQ (core->logouts, 1);
    EXPECT_EQ (loadingShown, 1);

    // Signed in again, the same entry chosen again signs out again.
    const auto answer = awaitCallback<kwcore::SimpleResponse> ([&] (auto callback) { facade().login (userEmail, userPassword, callback, true); }, answerLimit);
    ASSERT_TRUE (answer.success);
    // The login went past the navigation, which learns of it only through this call.
    navigation->repopulate();
    chooseSetting ("Logout");
    EXPECT_EQ (core->logouts, 2);
}

TEST_F (NavigationTest, TheEmailLabelShowsTheAddressWhileSignedIn)
{
    signIn();
    makeNavigation();
    auto* label = dynamic_cast<Tandrel::SVGLabel*> (navigation->getView()->findChildWithID ("emailLabel"));
    ASSERT_NE (label, nullptr);
    EXPECT_TRUE (label->isVisible());
    // The label's text ends in a space, which belongs to the expected value.
    EXPECT_EQ (label->propertyTree["value"].toString(), juce::String (userEmail) + " ");
    EXPECT_FLOAT_EQ (label->getFont().getHeight(), 10.0f);
    EXPECT_EQ (label->getDescription(), "Current logged in user");
    EXPECT_EQ (navigation->getSearchField()->getDescription(), "Product Search");

    facade().logout();
    // Signing out through the facade tells the navigation nothing, so the label is brought up to
    // date by this call.
    navigation->repopulate();
    EXPECT_FALSE (label->isVisible());
}

// The sort order and the search text belong to the navigation and are handed to a grid when it is
// presented. A grid that was not on screen at the change therefore has to catch up later.
TEST_F (NavigationTest, SortAndSearchTextFollowTheUserToEachGridPresented)
{
    signIn();
    // Two products for each grid, told apart by the flag: the first grid gets the first two, the
    // second grid the others.
    core->products = std::vector<OwnedProduct> { product (11, "Aurora Strings", false), product (12, "Basalt Brass", false),
                                                 product (13, "Cinder Keys", true), product (14, "Amber Tovik", true) };
    makeNavigation();
    ASSERT_EQ (grid (0).getProducts().size(), 2u);

    grid (0).setSortOrder ("Alphabetically : Z - A");
    EXPECT_EQ (grid (0).getProducts().front().getProductKey(), "Basalt Brass");
    ASSERT_TRUE (navigation->selectTab ("tovik"));
    // The order was set on the first grid only, so it can have come here just by way of the
    // navigation. From Z to A, "Cinder Keys" stands before "Amber Tovik".
    EXPECT_EQ (grid (1).getSortText(), "Alphabetically : Z - A");
    ASSERT_EQ (grid (1).getProducts().size(), 2u);
    EXPECT_EQ (grid (1).getProducts().front().getProductKey(), "Cinder Keys");

    // Typed while the downloads page shows: it reaches My Products when that is presented.
    navigation->selectTab ("downloads");
    Tandrel::SVGControl::setProperty (*navigation->getSearchField(), "textChange", "basalt");
    EXPECT_EQ (navigation->getSearchText(), "basalt");
    navigation->selectTab ("my_products");
    // The text was typed in lower case, and "basalt" still finds "Basalt Brass"; "Aurora Strings"
    // drops out.
    ASSERT_EQ (grid (0).getProducts().size(), 1u);
    EXPECT_EQ (grid (0).getProducts().front().getProductKey(), "Basalt Brass");
    // One tile per product in the grid.
    auto* tiles = grid (0).getProductsGrid();
    ASSERT_NE (tiles, nullptr);
    EXPECT_EQ (tiles->getRecords().size(), 1u);
}

TEST_F (NavigationTest, TheDefaultTabIsTovikOnlyWhenOnlyTheTovikGridHoldsProducts)
{
    signIn();
    struct Case
    {
        const char* name;
        std::vector<OwnedProduct> products;
        const char* expected;
    };
    // Only a first grid without products together with a filled second one moves the default. When
    // both are empty the default is "my_products", as when both are filled.
    const Case cases[] = {
        { "only Tovik", { product (21, "Cinder Keys", true) }, "tovik" },
        { "both", { product (21, "Cinder Keys", true), product (22, "Aurora Strings", false) }, "my_products" },
        { "neither", {}, "my_products" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Set before the navigation is built, because it reads the products while it is being
        // made.
        core->products = c.products;
        navigation.reset();
        makeNavigation();
        // The Tovik grid fills when it is presented and its own repopulate empties it: so it counts once it
        // was shown and another tab is presented.
        navigation->selectTab ("tovik");
        navigation->selectTab ("downloads");
        navigation->repopulate();
        // The downloads tab was showing, so the tab seen now was chosen by repopulate.
        EXPECT_EQ (presentedTabId(), c.expected);
        ASSERT_TRUE (waitForAdminCheck());
    }
}

// Reports start on a thread of their own and take effect on the message thread. The test follows
// them to the product list and to the page, then checks that they stop at a page no longer shown
// and at a navigation that is gone.
TEST_F (NavigationTest, StatusReportsReachTheProductStateAndThePresentedPageOnly)
{
    signIn();
    // This is 4294967301, whose lower 32 bits are 5, the id of the second product. Were the id cut
    // to 32 bits anywhere on the way, the report would land on that product.
    constexpr std::uint64_t highId = (std::uint64_t (1) << 32) + 5;
    core->products = std::vector<OwnedProduct> { product (highId, "Aurora Strings", false), product (5, "Basalt Brass", false) };
    makeNavigation();
    ASSERT_TRUE (core->statusCallback != nullptr);

    auto page = std::make_shared<RecordingPage> (*context);
    ASSERT_TRUE (navigation->presentController (page));
    const auto report = [this] (std::uint64_t mapId, std::int32_t stage)
    {
        kwcore::LibraryDownloaderStatus status;
        status.stage = stage;
        status.runState = 1;
        // Joined before returning, so the callback has done its part by then. What it posted waits
        // until the test runs the queue.
        std::thread poller ([&] { core->statusCallback (mapId, status); });
        poller.join();
    };
    report (highId, 5);
    report (highId, 6);
    ASSERT_TRUE (runPostedMessages());
    ASSERT_EQ (page->reports.size(), 2u);
    EXPECT_EQ (page->reports[0], std::make_pair (juce::uint64 (highId), std::int32_t (5)));
    EXPECT_EQ (page->reports[1].second, 6) << "in the order posted";
    // The product list is updated as well as the page, and it goes on being updated when the page
    // no longer is.
    EXPECT_EQ (context->productState->findLibrary (highId)->status.stage, 6);
    EXPECT_EQ (context->productState->findLibrary (5)->status.stage, 0) << "the 64-bit id never reaches map id 5";

    // A page no longer presented hears nothing.
    navigation->selectTab ("downloads");
    report (highId, 7);
    ASSERT_TRUE (runPostedMessages());
    // Still the two earlier reports: the third one reached the list but not this page, which is no
    // longer presented.
    EXPECT_EQ (page->reports.size(), 2u);
    EXPECT_EQ (context->productState->findLibrary (highId)->status.stage, 7);

    // After the navigation is gone, a report (and one posted just before) is dropped untouched.
    ASSERT_TRUE (navigation->presentController (page));
    // A copy can still be called after the navigation has gone, whatever its destruction does to
    // the one in the core.
    auto callback = core->statusCallback;
    // Left undelivered on purpose: it is still in the queue when the navigation is destroyed on
    // the next line.
    report (highId, 8);
    navigation.reset();
    std::thread ([&] { kwcore::LibraryDownloaderStatus s; s.stage = 9; callback (highId, s); }).join();
    ASSERT_TRUE (runPostedMessages());
    EXPECT_EQ (page->reports.size(), 2u);
    // Neither 8 nor 9 arrived, so both the waiting report and the late one were dropped.
    EXPECT_EQ (context->productState->findLibrary (highId)->status.stage, 7);
}

TEST_F (NavigationTest, TheHomeViewIsDrawnForACustomerAndForStaff)
{
    const auto folder = juce::File (KW_TEST_OUTPUT_DIR);
    folder.createDirectory();
    for (const bool staff : { false, true })
    {
        SCOPED_TRACE (staff ? "staff" : "customer");
        if (staff)
        {
            // The customer's window and navigation go before the account changes, in the order in
            // which TearDown takes them.
            window.reset();
            navigation.reset();
            facade().logout();
            const auto answer = awaitCallback<kwcore::SimpleResponse> ([&] (auto callback) { facade().login (staffEmail, juce::String::fromUTF8 (staffPassword), callback, true); }, answerLimit);
            ASSERT_TRUE (answer.success);
            facade().setAdminPanelShown (true);
        }
        else
        {
            signIn();
        }
        core->products = std::vector<OwnedProduct> { product (31, "Aurora Strings", false), product (32, "Basalt Brass", false) };
        // Built after the sign-in, the staff setting and the products, all of which it reads at
        // the start.
        makeNavigation();
        showInWindow();
        // A cell's bounds are relative to the menu, so the menu's own position is added to get
        // those of the content view.
        const auto firstTab = navigation->getTabMenu()->getCell (0)->getBoundsInParent()
                                  .translated (navigation->getTabMenu()->getX(), navigation->getTabMenu()->getY());
        // The selected tab's bar, and the highlight under the tabs for staff.
        const juce::Point<int> bar (firstTab.getCentreX(), firstTab.getBottom() - 2);
        const juce::Point<int> highlight (900, 98);
        juce::String error;
        // The bar's colour tells that the home view has been painted; a picture taken earlier
        // could be blank.
        const auto image = captureWindow (*window, folder.getChildFile (staff ? "HomeViewStaff.png" : "HomeViewCustomer.png"),
                                          [&] (const juce::Image& i) { return pixelNear (i, bar.x, bar.y, juce::Colour (0xff2f8fd8), 24); }, error);
        ASSERT_TRUE (image.isValid()) << error;
        EXPECT_TRUE (pixelNear (image, bar.x, bar.y, juce::Colour (0xff2f8fd8), 24));
        // Checked both ways: the highlight must be there for staff and must not be there for a
        // customer.
        EXPECT_EQ (static_cast<bool> (pixelNear (image, highlight.x, highlight.y, juce::Colour (0xffe8962a), 24)), staff);
        EXPECT_EQ (navigation->getTabMenu()->getNumCells(), staff ? 5 : 4);
    }
}

// With consent and folders settled, nothing waits for the user and the link can follow at once.
TEST_F (NavigationTest, ASignInReplaysThePendingLinkWhenNoPageFollowsIt)
{
    signIn();
    makeNavigation();
    EXPECT_FALSE (navigation->handleUrlArguments ("vaduzevureviv://product?id=3")) << "kept until links are routed";
    // An empty link is refused and must not wipe out the one that is waiting.
    EXPECT_FALSE (navigation->handleUrlArguments ({}));
    EXPECT_EQ (navigation->getPendingUrlArguments(), "vaduzevureviv://product?id=3");
    navigation->calls.clear();
    navigation->onLoginSucceeded();
    ASSERT_TRUE (waitForAdminCheck());
    // The whole list is compared, so the order counts as well: the link comes last, after the view
    // is up to date and the pages have had their chance to appear.
    EXPECT_EQ (navigation->calls, juce::StringArray ({ "repopulate", "hideLoginView", "showOnboardingController",
                                                        "handleUrlArguments vaduzevureviv://product?id=3" }));
    EXPECT_EQ (loadingHidden, 1);
    EXPECT_FALSE (navigation->getAdminHighlight()->isAccessible());
}

TEST_F (NavigationTest, TheSignInPageSignsInOverTheHomeViewAndAFreshOneComesAfterSigningOut)
{
    // Greets the service without signing in, since the sign-in is made through the page.
    ASSERT_TRUE (hello().success);
    makeNavigation();
    showInWindow();
    navigation->showLoginView (false);
    auto* page = navigation->getLoginController();
    ASSERT_NE (page, nullptr);
    EXPECT_EQ (page->getView()->getParentComponent(), navigation->getView());
    EXPECT_TRUE (page->getView()->isVisible());
    navigation->showLoginView (false);
    EXPECT_EQ (navigation->getLoginController(), page) << "reused while it exists";

    const auto folder = juce::File (KW_TEST_OUTPUT_DIR);
    folder.createDirectory();
    juce::String error;
    // These bounds are used as window coordinates. The picture is accepted once the pixel at the
    // button's centre differs from the given dark colour, which means that the page has been
    // painted.
    const auto login = page->loginButton->getBoundsInParent();
    const auto image = captureWindow (*window, folder.getChildFile ("SignInOverlay.png"),
                                      [&] (const juce::Image& i) { return ! pixelNear (i, login.getCentreX(), login.getCentreY(), juce::Colour (0xff1b1f23), 4); }, error);
    ASSERT_TRUE (image.isValid()) << error;

    // A real sign-in through the page: the loading overlay comes and goes, the page goes after its completion.
    const std::weak_ptr<bool> pageAlive = page->getAliveFlag();
    navigation->handleUrlArguments ("vaduzevureviv://library?id=7");
    navigation->calls.clear();
    page->emailInput->propertyTree.setProperty (Tandrel::Ids::value, juce::String (userEmail), nullptr);
    page->passwordInput->propertyTree.setProperty (Tandrel::Ids::value, juce::String (userPassword), nullptr);
    page->didPressOkButton();
    // The loading view is asked for within the press itself, before a reply can have come.
    EXPECT_EQ (loadingShown, 1);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return pageAlive.expired(); }, 60000)) << "the page is released after the sign-in";
    EXPECT_EQ (navigation->getLoginController(), nullptr);
    // At least once, because the navigation's own steps after the sign-in may hide it again.
    EXPECT_GE (loadingHidden, 1);
    EXPECT_TRUE (navigation->calls.contains ("handleUrlArguments vaduzevureviv://library?id=7"));
    EXPECT_TRUE (navigation->getView()->findChildWithID ("emailLabel")->isVisible());
    ASSERT_TRUE (waitForAdminCheck());

    // Signing out shows a new page.
    chooseSetting ("Logout");
    // A null check of its own is needed, since the first page was released and a new one has to be
    // made.
    ASSERT_NE (navigation->getLoginController(), nullptr);
    EXPECT_TRUE (runMessageLoopUntil ([this] { return navigation->getLoginController()->getView()->isVisible(); })) << "it fades in";
    EXPECT_FALSE (navigation->getView()->findChildWithID ("emailLabel")->isVisible());
}

// A pending link waits while a page asks the user something. Here both pages appear together, and
// answering the consent page alone is already enough to replay it.
TEST_F (NavigationTest, TheConsentPageAndTheFolderWizardReplayThePendingLinkWhenTheUserIsDone)
{
    signIn();
    // Set before the navigation is built, which asks for the consent while it is being made.
    core->consent = 0;
    makeNavigation();
    EXPECT_EQ (navigation->getConsentController(), nullptr) << "answered before: no consent page";

    ::unsetenv ("VST_PATH");
    // The default content folder is proposed but not yet chosen, and the plugin folder below does
    // not exist, so the wizard has something to ask.
    facade().setContentPath (facade().getDefaultContentFolder());
    facade().setPluginPathOverride (3, false, juce::File (juce::String (RealCore::home.path().string())).getChildFile ("gone"));
    core->consent = -1;
    ASSERT_NO_FATAL_FAILURE (completeSignInWithPendingLink ("vaduzevureviv://library?id=9"));
    auto* consent = navigation->getConsentController();
    auto* wizard = navigation->getOnboardingController();
    ASSERT_NE (consent, nullptr);
    ASSERT_NE (wizard, nullptr) << "a fresh home has no folders chosen";
    EXPECT_EQ (consent->getView()->getParentComponent(), navigation->getView());
    EXPECT_FALSE (navigation->calls.contains ("handleUrlArguments vaduzevureviv://library?id=9")) << "not before the pages are answered";
    EXPECT_TRUE (facade().getDefaultContentFolder().isDirectory()) << "the wizard proposes folders that exist";

    // Only the consent is answered; the wizard is still open when the replay is checked.
    consent->onConsentChosen (false);
    EXPECT_EQ (core->consent, std::optional<int> (0));
    EXPECT_EQ (navigation->calls.joinIntoString ("|").indexOf ("handleUrlArguments vaduzevureviv://library?id=9") >= 0, true) << "replayed at the choice";
}

TEST_F (NavigationTest, TheStoredConsentAndTheFoldersDecideThePagesAfterASignInAndTheLinkFollowsTheLastAnswer)
{
    signIn();
    const juce::String link ("vaduzevureviv://library?id=12");
    struct Case
    {
        const char* name;
        int consent;
        bool vstFolderGone;
        bool consentPage, wizard;
    };
    // Consent and folders are judged apart: the second row shows that a refusal counts as an
    // answer, and the last that a missing folder brings the wizard without the consent page.
    const Case cases[] = {
        { "consent given, folders chosen", 1, false, false, false },
        { "consent refused, folders chosen", 0, false, false, false },
        { "never asked, folders chosen", -1, false, true, false },
        { "consent given, VST2 folder gone", 1, true, false, true },
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const juce::File home (juce::String (RealCore::home.path().string()));
        // Everything is answered before the navigation is built, so that no page is left over from
        // its construction. The row's own values are set only after that, and the sign-in is what
        // reads them.
        facade().setContentPath (home);
        facade().setPluginPathOverride (3, false, home);
        core->consent = 1;
        navigation.reset();
        makeNavigation();
        core->consent = c.consent;
        if (c.vstFolderGone)
        {
            ::unsetenv ("VST_PATH");
            // The counter gives a name not used before, "gone0" for the first, so a folder made in
            // one row cannot satisfy the next.
            facade().setPluginPathOverride (3, false, home.getChildFile ("gone" + juce::String (n++)));
        }
        // A failed assertion in the helper ends only the helper, so this wrapper is needed to stop
        // the test as well.
        ASSERT_NO_FATAL_FAILURE (completeSignInWithPendingLink (link));
        EXPECT_EQ (navigation->getConsentController() != nullptr, c.consentPage);
        EXPECT_EQ (navigation->getOnboardingController() != nullptr, c.wizard);
        // Replayed at once only when no page waits for the user; else once, at the page's answer.
        EXPECT_EQ (linkReplays (link), c.consentPage || c.wizard ? 0 : 1);
        if (c.consentPage)
        {
            press (control<Tandrel::SVGButton> (navigation->getConsentController()->getView(), "GiveButton"));
            // The choice has to reach the core, not just close the page.
            EXPECT_EQ (core->consent, std::optional<int> (1));
            EXPECT_EQ (linkReplays (link), 1) << "at the consent choice";
        }
        if (c.wizard)
        {
            auto& next = control<Tandrel::SVGButton> (navigation->getOnboardingController()->getView(), "nextButton");
            ASSERT_EQ (next.getButtonText(), "FINISH") << "one page: the 64-bit VST2 folder";
            EXPECT_EQ (linkReplays (link), 0);
            press (next);
            EXPECT_EQ (linkReplays (link), 1) << "at FINISH";
        }
        EXPECT_EQ (navigation->getPendingUrlArguments(), link) << "still pending: nothing routes links yet";
    }
}

// Both pages lie over the home view at once, the consent page on top. Each is answered with clicks
// sent through the window, and each answer replays the link: once at DECLINE and once at FINISH.
TEST_F (NavigationTest, OnAFirstSignInTheUserDeclinesTheConsentPageAndFinishesTheWizardInTheWindow)
{
    signIn();
    makeNavigation();
    showInWindow();
    // The folders are forgotten only after the navigation is built and shown, so the wizard comes
    // from the sign-in and not from the start.
    forgetFolders ("first");
    core->consent = -1;
    const juce::String link ("vaduzevureviv://library?id=9");
    ASSERT_NO_FATAL_FAILURE (completeSignInWithPendingLink (link));
    auto* consent = navigation->getConsentController();
    auto* wizard = navigation->getOnboardingController();
    ASSERT_NE (consent, nullptr);
    ASSERT_NE (wizard, nullptr);
    EXPECT_EQ (linkReplays (link), 0);

    const auto folder = juce::File (KW_TEST_OUTPUT_DIR);
    folder.createDirectory();
    juce::String error;
    // The consent page lies over the wizard: the title's light letters show in its box.
    const auto consentTitle = inWindow (control<Tandrel::SVGLabel> (consent->getView(), "TitleLabel"));
    // More than 40 bright pixels in the title's box count as drawn letters, so the test depends on
    // no exact font rendering.
    auto image = captureWindow (*window, folder.getChildFile ("ConsentOverHomeView.png"),
                                [&] (const juce::Image& i) { return countPixelsBrighterThan (i, consentTitle) > 40; }, error);
    ASSERT_TRUE (image.isValid()) << error;
    EXPECT_GT (countPixelsBrighterThan (image, consentTitle), 40) << "text in " << consentTitle.toString();

    // A real click on DECLINE: the answer is stored, the link replayed, and the page fades out.
    auto* consentView = consent->getView();
    // The page may be destroyed while it fades out. The safe pointer then turns null, and the wait
    // further down takes either that or a removed view as gone.
    const juce::Component::SafePointer<juce::Component> consentShown (consentView);
    // The click goes through the window's peer, so it reaches whatever lies on top at that place;
    // a page hidden below another would not get it.
    sendPeerClick (control<Tandrel::SVGButton> (consentView, "RevokeButton"));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return core->consent == std::optional<int> (0); }));
    EXPECT_EQ (linkReplays (link), 1) << "at the consent choice";
    ASSERT_TRUE (runMessageLoopUntil ([&] { return consentShown == nullptr || consentShown->getParentComponent() == nullptr; }));

    auto& title = control<Tandrel::SVGLabel> (wizard->getView(), "titleLabel");
    // Measured now, for the picture that is taken with the consent page out of the way.
    const auto wizardTitle = inWindow (title);
    image = captureWindow (*window, folder.getChildFile ("WizardOverHomeView.png"),
                           [&] (const juce::Image& i) { return countPixelsBrighterThan (i, wizardTitle) > 40; }, error);
    ASSERT_TRUE (image.isValid()) << error;
    EXPECT_GT (countPixelsBrighterThan (image, wizardTitle), 40) << "text in " << wizardTitle.toString();

    // NEXT, then FINISH, clicked as the user does: the link is replayed once more, at FINISH, and the wizard goes.
    auto& next = control<Tandrel::SVGButton> (wizard->getView(), "nextButton");
    ASSERT_EQ (next.getButtonText(), "NEXT") << "two pages: the content folder and the 64-bit VST2 folder";
    sendPeerClick (next);
    // The new text alone is not enough: a click on the button while it is still disabled would be
    // ignored.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return next.getButtonText() == "FINISH" && next.isEnabled(); }));
    // Moving to the next page of the wizard is no answer, so the count stays where the consent
    // choice left it.
    EXPECT_EQ (linkReplays (link), 1);
    sendPeerClick (next);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return linkReplays (link) == 2; }));
    const juce::Component::SafePointer<juce::Component> wizardShown (wizard->getView());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return wizardShown == nullptr || wizardShown->getParentComponent() == nullptr; }));
    EXPECT_TRUE (facade().getDefaultContentFolder().isDirectory()) << "the proposed content folder exists";
}

// Real key events travel through the X server to the program's window and on to the registered
// commands. The tests above invoke the commands directly and would not notice a key that gets lost
// on the way.
TEST_F (NavigationShortcutTest, CtrlRRefreshesTheListAndCtrlLSignsOutInTheFocusedWindow)
{
    if (! haveProgram ("xdotool"))
        GTEST_SKIP() << "xdotool is missing";
    ASSERT_TRUE (hello().success);
    // Signed in before the window opens, so that the greeting leads to the home view and not to
    // the sign-in page.
    const auto answer = awaitCallback<kwcore::SimpleResponse> ([&] (auto callback) { facade().login (userEmail, userPassword, callback, true); }, answerLimit);
    ASSERT_TRUE (answer.success);
    open();
    ASSERT_TRUE (runMessageLoopUntil ([this] { return ! loadingOnScreen() && root().getNavigation()->getView()->isShowing(); }, 60000))
        << "the greeting shows the home view";
    auto& navigation = *root().getNavigation();

    // The window is given the focus as a window manager gives it; nothing inside it was clicked.
    xdotool ({ "windowfocus", "--sync", std::to_string (reinterpret_cast<unsigned long> (window->getPeer()->getNativeHandle())) });
    // The window's focus is not enough: JUCE hands keys to the focused component, so there has to
    // be one although nothing was clicked.
    ASSERT_TRUE (runMessageLoopUntil ([this] { return window->getPeer()->isFocused() && juce::Component::getCurrentlyFocusedComponent() != nullptr; }));

    // The greeting may have refreshed and loaded already, so the steps below are counted from
    // here.
    const auto refreshes = core->refreshes;
    const auto shown = loadingShown, hidden = loadingHidden;
    xdotool ({ "key", "ctrl+r" });
    ASSERT_TRUE (runMessageLoopUntil ([&] { return core->refreshes == refreshes + 1; })) << "Ctrl+R did not reach the shortcuts";
    // The count tells that the refresh has reported back, and the second condition that the view
    // has really left the root.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return loadingHidden == hidden + 1 && ! loadingOnScreen(); }, 60000));
    EXPECT_EQ (loadingShown, shown + 1) << "the loading screen came and went once";
    EXPECT_TRUE (navigation.getView()->isShowing());
    EXPECT_EQ (core->logouts, 0);

    xdotool ({ "key", "ctrl+l" });
    ASSERT_TRUE (runMessageLoopUntil ([&] { return core->logouts == 1; })) << "Ctrl+L did not reach the shortcuts";
    ASSERT_NE (navigation.getLoginController(), nullptr);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return navigation.getLoginController()->getView()->isShowing(); }));
    EXPECT_FALSE (facade().isLoggedIn());
    // Signing out does not load the list again.
    EXPECT_EQ (core->refreshes, refreshes + 1);
}
