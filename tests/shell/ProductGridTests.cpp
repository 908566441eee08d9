// The product grid page in a window of its own over an in-process core: its controls, the filter runs with their
// fade, the sort order, the search, the Tovik notice and the refresh from the core. The grids inside the
// navigation, signed in to the stand-in, are in ProductGridNavigationTests.cpp.

#include "../ui/facade/ProductRecords.h"
#include "ProductGridSupport.h"

#include <EmptyHome.h>
#include <ForwardingCore.h>
#include <MessagePump.h>
#include <PixelProbe.h>
#include <SvgTestClasses.h>
#include <WindowScreenshot.h>

#include <context/ApplicationClasses.h>
#include <context/KestrowContext.h>
#include <pages/ProductsIndexViewController.h>
#include <products/ProductCell.h>

#include <SvgViews/button/SVGButton.h>
#include <SvgViews/button/SVGComboBox.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/flex/SVGCachedFlexBox.h>
#include <SvgViews/flex/SVGFlexBox.h>
#include <SvgViews/text/SVGHtml.h>
#include <SvgViews/text/SVGLabel.h>

#include <EmbeddedResources.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
using kwtest::finishFade;
using kwtest::madeTiles;
using kwtest::productOf;
using kwtest::shownKeys;

/** A core whose products, sign-in state and refresh the test decides; nothing reaches a real core. */
class GridCore final : public kwtest::ForwardingCore
{
public:
    // There is no core to forward to, so the product list, the sign-in state, the refresh and the
    // asset address come from the overrides below.
    GridCore() : ForwardingCore (nullptr) {}

    // Counts each request, so that a test can tell from the difference how many times a page has
    // read the products.
    std::vector<OwnedProduct> getOwnedProducts() override
    {
        ++productRequests;
        return products;
    }
    bool isLoggedIn() override
    {
        // The throw comes before loggedIn is looked at, so a test can be signed in and still get
        // the exception.
        if (notGreeted)
            throw std::logic_error ("Say hello first");
        return loggedIn;
    }
    void refreshLibraries (std::function<void()> callback) override
    {
        // The core does not answer here. The callback is kept until the test calls refreshReply,
        // and a second refresh replaces the one kept before.
        ++refreshes;
        refreshReply = std::move (callback);
    }
    std::string getStaticAssetBaseUrl() override { return "https://static.example.test/"; }

    // Read at each getOwnedProducts, so a test that wants other products changes this list before
    // its page is populated.
    std::vector<OwnedProduct> products;
    bool loggedIn = true, notGreeted = false;
    int refreshes = 0, productRequests = 0;
    // Empty until the first refresh. Calling it while empty throws, so check refreshes first.
    std::function<void()> refreshReply;
};

/** A product of one library with the display group as its key and name. */
OwnedProduct product (std::uint64_t mapId, const char* group, kwtest::RecordSpec fields = {})
{
    // fields is a copy, and these four values are overwritten whatever the caller put in them. The
    // map id serves as the library id too: product (2, "Choir") has 2 for both.
    fields.mapId = mapId;
    fields.libraryId = mapId;
    fields.group = group;
    fields.title = group;
    return productOf ({ fields });
}

// Holds a core with four products and a context, and keeps the pages and the window a test makes
// until the test ends. The window shows a page's view without owning it, so the order of teardown
// matters.
class ProductGridTest : public ::testing::Test
{
protected:
    ProductGridTest()
    {
        registerApplicationClasses (*context.svgManager);
        kwtest::addIndexDocuments (*context.svgManager);
        // The names and sizes all differ, so each sort order has one right answer, and the list
        // itself is not in name order. Brass is installed, Choir and Drums are not, and Alto Flute
        // is one product of two records: version 1 installed, version 2 not.
        core->products = { product (1, "Brass", { .installed = true, .stage = 7, .bytes = 10 }),
                           product (2, "Choir", { .bytes = 2048 }),
                           productOf ({ { .mapId = 3, .libraryId = 30, .version = 1, .installed = true, .stage = 7, .bytes = 10, .title = "Alto Flute", .group = "Alto Flute" },
                                        { .mapId = 4, .libraryId = 30, .version = 2, .bytes = 5000, .title = "Alto Flute", .group = "Alto Flute" } }),
                           product (5, "Drums", { .bytes = 100 }) };
    }

    ~ProductGridTest() override
    {
        // The view belongs to its page, so it is taken out of the window before either goes. The
        // window is null in a test that never called show.
        if (window != nullptr)
            window->clearContentComponent();
        window.reset();
        pages.clear();
        // Runs what the pages and window have left in the message queue while the context and the
        // core, which are members, still exist.
        kwtest::runPostedMessages();
    }

    // The page is held by pointer, so the reference returned stays good when a later makePage
    // grows the vector.
    ProductsIndexViewController& makePage (const juce::String& viewId)
    {
        pages.push_back (std::make_unique<ProductsIndexViewController> (context, viewId));
        return *pages.back();
    }

    /** The page's view in a window of its own, shown and laid out. */
    void show (ProductsIndexViewController& page)
    {
        // A second call replaces the window, so clear the old window's content before calling show
        // again.
        window = std::make_unique<juce::DocumentWindow> ("Product grid", juce::Colours::black, 0);
        window->setUsingNativeTitleBar (false);
        window->setTopLeftPosition (20, 20);
        // Non-owned because the page keeps its view; the true makes the window take the view's
        // size.
        window->setContentNonOwned (page.getView(), true);
        window->setVisible (true);
        // A failed ASSERT returns from show only; the calling test goes on.
        ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return window->isShowing() && window->getPeer() != nullptr; }));
    }

    // Members are built in this order and destroyed in reverse: the home, the commands and the
    // core exist before the context and outlast it.
    kwtest::EmptyHome home;
    juce::ApplicationCommandManager commands;
    std::shared_ptr<GridCore> core = std::make_shared<GridCore>();
    KestrowContext context { commands, core };
    std::vector<std::unique_ptr<ProductsIndexViewController>> pages;
    std::unique_ptr<juce::DocumentWindow> window;
};

TEST_F (ProductGridTest, ConstructionOfBothPages)
{
    auto& mine = makePage ("MyProducts");
    ASSERT_TRUE (mine.getProductsGrid() != nullptr && mine.getEmptyLabel() != nullptr && mine.getFilterMenu() != nullptr
                 && mine.getSortComboBox() != nullptr);
    auto* sort = mine.getSortComboBox();
    EXPECT_EQ (sort->propertyTree["items"].size(), 6);
    EXPECT_EQ (sort->propertyTree["selectedItem"].toString(), "Alphabetically : A - Z");
    EXPECT_EQ (sort->getTitle(), "Product Sort options");
    // The box displays A - Z from the start, but the page reports no sort text until an order has
    // been chosen.
    EXPECT_TRUE (mine.getSortText().isEmpty());
    EXPECT_FALSE (mine.getEmptyLabel()->isVisible());
    EXPECT_EQ (mine.getEmptyLabel()->getText(), "You do not have any products");
    EXPECT_EQ (mine.getFilterMenu()->getTitle(), "Filter menu");
    EXPECT_FALSE (mine.getView()->isAccessible());
    EXPECT_TRUE (mine.wantsSearchField());

    // Both arrays follow the order of the cells in the filter menu, as the loop compares them by
    // index.
    const juce::StringArray titles { "NOT INSTALLED", "INSTALLED", "UPDATES" };
    const juce::StringArray descriptions { "Toggle not installed filter", "Toggle installed filter", "Toggle available updates filter" };
    ASSERT_EQ (mine.getFilterMenu()->getNumCells(), 3);
    for (int i = 0; i < 3; ++i)
    {
        auto* button = dynamic_cast<Tandrel::SVGButton*> (mine.getFilterMenu()->getCell (i));
        ASSERT_NE (button, nullptr);
        EXPECT_EQ (button->getTitle(), titles[i]);
        EXPECT_EQ (button->getDescription(), descriptions[i]);
        EXPECT_EQ (button->propertyTree["label"].toString(), titles[i]);
        EXPECT_FALSE (button->getToggleState());
    }

    auto& tovik = makePage ("Tovik");
    // Two items fewer than on My Products; SortOrderAndSearch shows a size order being refused
    // here.
    EXPECT_EQ (tovik.getSortComboBox()->propertyTree["items"].size(), 4);
    EXPECT_TRUE (tovik.isTovikPage());
    // The three controls exist on this page as well and are merely hidden.
    for (auto* hidden : std::initializer_list<juce::Component*> { tovik.getProductsGrid(), tovik.getFilterMenu(), tovik.getSortComboBox() })
        EXPECT_FALSE (hidden->isVisible());
    auto* notice = dynamic_cast<Tandrel::SVGHtml*> (tovik.getView()->findChildWithID ("newTovikHTMLView"));
    ASSERT_NE (notice, nullptr);
    int size = 0;
    const char* data = EmbeddedResources::findByName ("NewTovikText_html", size);
    ASSERT_NE (data, nullptr);
    EXPECT_EQ (notice->propertyTree[Tandrel::Ids::value].toString(), juce::String::fromUTF8 (data, size));
    // Checks the text of the resource itself, since the comparison above would also hold for two
    // equal but wrong texts.
    EXPECT_TRUE (juce::String::fromUTF8 (data, size).contains ("TOVIK has moved."));
}

// Tells a kept tile from a rebuilt one by SafePointers, which become null when their component is
// deleted.
TEST_F (ProductGridTest, FilterRunsRebuildOnlyWhatChanged)
{
    auto& page = makePage ("MyProducts");
    show (page);
    page.repopulate();
    finishFade (page);
    const auto before = madeTiles (page);
    // With no tiles the comparisons below would pass without testing anything.
    ASSERT_FALSE (before.empty());
    EXPECT_EQ (page.getProductsGrid()->getAlpha(), 1.0f);

    // The same result: the same tile components (none deleted), no fade.
    std::vector<juce::Component::SafePointer<Tandrel::ProductCell>> watched (before.begin(), before.end());
    // The search was empty already, so the run gives the result that is on show.
    page.searchTextChanged ("");
    EXPECT_EQ (madeTiles (page), before);
    for (const auto& tile : watched)
        EXPECT_NE (tile.getComponent(), nullptr) << "a tile was made again for the same result";
    EXPECT_FALSE (page.isAnimating());
    EXPECT_EQ (page.getProductsGrid()->getAlpha(), 1.0f);

    // A changed result fades in from 0.
    page.searchTextChanged ("ch");
    // Case is ignored: "ch" finds Choir, and none of the other three names contains it.
    EXPECT_EQ (shownKeys (page), std::string ("Choir"));
    // Read before the message loop runs again, so the fade has not yet taken a step.
    EXPECT_EQ (page.getProductsGrid()->getAlpha(), 0.0f);
    EXPECT_TRUE (page.isAnimating());
    finishFade (page);

    // repopulate always makes the tiles again.
    page.searchTextChanged ("");
    // Clearing the search changes the result and starts a fade of its own. It has to end here, or
    // the isAnimating check after repopulate could be seeing this one.
    finishFade (page);
    // Watched rather than compared by address: a new tile may get the address of a deleted one.
    std::vector<juce::Component::SafePointer<Tandrel::ProductCell>> shown;
    for (auto* tile : madeTiles (page))
        shown.emplace_back (tile);
    page.repopulate();
    EXPECT_TRUE (page.isAnimating());
    // Asks for at least one tile, not all four: tests that need the full set pump the message loop
    // until it is there.
    EXPECT_FALSE (madeTiles (page).empty());
    for (const auto& tile : shown)
        EXPECT_EQ (tile.getComponent(), nullptr) << "a tile of the run before is still there";
    finishFade (page);

    // An empty result shows the empty label, on My Products only.
    page.searchTextChanged ("no such product");
    EXPECT_TRUE (page.getEmptyLabel()->isVisible());
    EXPECT_TRUE (page.getProducts().empty());
    page.searchTextChanged ("");
    EXPECT_FALSE (page.getEmptyLabel()->isVisible());
    auto& tovik = makePage ("Tovik");
    tovik.searchTextChanged ("no such product");
    EXPECT_FALSE (tovik.getEmptyLabel()->isVisible());
}

TEST_F (ProductGridTest, SortOrderAndSearch)
{
    auto& page = makePage ("MyProducts");
    show (page);
    page.repopulate();
    finishFade (page);

    // A text that is not in the box's list is ignored, and the sort text stays as empty as on a
    // new page.
    page.setSortOrder ("Download Size : Small - Large ");
    EXPECT_TRUE (page.getSortText().isEmpty()) << "not an item";
    page.setSortOrder ("Alphabetically : Z - A");
    EXPECT_EQ (page.getSortText(), "Alphabetically : Z - A");
    EXPECT_EQ (page.getSortComboBox()->propertyTree["selectedItem"].toString(), "Alphabetically : Z - A");
    // The keys come from the page's product list, so they can be checked without waiting for tiles
    // or fade.
    EXPECT_EQ (shownKeys (page), std::string ("Drums, Choir, Brass, Alto Flute"));
    finishFade (page);
    const auto shown = madeTiles (page);
    page.setSortOrder ("Alphabetically : Z - A");
    EXPECT_EQ (madeTiles (page), shown) << "the current text changes nothing";

    // A choice in the sort box and the search narrow and order the tiles.
    Tandrel::SVGControl::setProperty (*page.getSortComboBox(), "selectedItem", "Download Size : Large - Small");
    // The page follows the box's selectedItem property, so a choice made there has the same effect
    // as setSortOrder.
    EXPECT_EQ (page.getSortText(), "Download Size : Large - Small");
    // Alto Flute leads through its version 2 record of 5000 bytes; then come Choir with 2048,
    // Drums with 100 and Brass with 10. By the 10 bytes of its installed record alone it could not
    // be ahead of Choir.
    EXPECT_EQ (shownKeys (page), std::string ("Alto Flute, Choir, Drums, Brass"));
    page.searchTextChanged ("c");
    EXPECT_EQ (shownKeys (page), std::string ("Choir"));

    // The Tovik page has no size order.
    auto& tovik = makePage ("Tovik");
    tovik.setSortOrder ("Download Size : Large - Small");
    EXPECT_TRUE (tovik.getSortText().isEmpty());
}

TEST_F (ProductGridTest, TilesCarryTheirProductsAndAreFoundByTheFirstLibrary)
{
    auto& page = makePage ("MyProducts");
    show (page);
    page.repopulate();
    finishFade (page);
    // The end of the fade does not promise that every tile is made, so wait for all four before
    // looking one up.
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return page.getProductsGrid()->getNumCells() == 4; }));

    // The text is the map id of the product's first record. Records 3 and 4 share one tile, which
    // answers to "3" alone.
    auto* flute = page.findProductCell ("3");
    ASSERT_NE (flute, nullptr);
    EXPECT_EQ (flute->getTitle(), "Alto Flute");
    EXPECT_EQ (page.findProductCell ("4"), nullptr) << "only the first library finds a tile";
    EXPECT_EQ (page.findProductCell ("99"), nullptr);
    // No picture in the cache: the name shows over the default picture.
    auto* name = dynamic_cast<Tandrel::SVGLabel*> (flute->findChildWithID ("productName"));
    ASSERT_NE (name, nullptr);
    EXPECT_TRUE (name->isVisible());
    EXPECT_EQ (name->getText(), "Alto Flute");
}

TEST_F (ProductGridTest, RefreshFromTheCore)
{
    auto& page = makePage ("MyProducts");
    int completions = 0;

    // Two calls that must not reach the core: one signed out, one signed in with isLoggedIn
    // throwing. The exception has to stay inside refreshData, or it would end the test.
    core->loggedIn = false;
    page.refreshData ([&] { ++completions; });
    core->loggedIn = true;
    core->notGreeted = true;
    page.refreshData ([&] { ++completions; });
    EXPECT_EQ (core->refreshes, 0);

    core->notGreeted = false;
    // The page may have read the products before now, so only the difference counts.
    const int requestsBefore = core->productRequests;
    page.refreshData ([&] { ++completions; });
    ASSERT_EQ (core->refreshes, 1);
    // Plays the core's answer. The completion may arrive through the message loop, hence the wait.
    core->refreshReply();
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return completions > 0; }));
    // One, not three: the two refused calls have not run their callbacks either.
    EXPECT_EQ (completions, 1);
    EXPECT_EQ (core->productRequests, requestsBefore + 1) << "repopulated first";
    // Five records make four products, as Alto Flute holds two.
    EXPECT_EQ (page.getProducts().size(), 4u);

    // The page gone before the reply: nothing runs.
    page.refreshData ([&] { ++completions; });
    // A copy of the callback, called once the page it was made for is destroyed. The page
    // reference must not be used after pages.clear().
    auto reply = core->refreshReply;
    pages.clear();
    reply();
    // Gives a completion posted by the late reply its chance to run, so that the unchanged count
    // means something.
    ASSERT_TRUE (kwtest::runPostedMessages());
    EXPECT_EQ (completions, 1);
}

TEST_F (ProductGridTest, BothPagesAsTheScreenShowsThem)
{
    // No picture is cached: each tile shows its name on the dark square.
    auto& page = makePage ("MyProducts");
    show (page);
    page.repopulate();
    finishFade (page);
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return page.getProductsGrid()->getNumCells() == 4; }));

    auto* view = page.getView();
    // The picture is of the whole window, title bar included, so positions in the view must be
    // moved by the view's place in the window.
    const auto offset = view->getScreenPosition() - window->getScreenPosition();
    // Turns a component's bounds into a box in the picture: with an offset of (1, 30), a component
    // at (10, 20) in the view is looked for at (11, 50).
    const auto boxOf = [&] (juce::Component& c) { return view->getLocalArea (&c, c.getLocalBounds()) + offset; };
    const auto lightPixels = [] (const juce::Image& image, juce::Rectangle<int> box) { return kwtest::countPixelsBrighterThan (image, box); };
    auto* brass = page.findProductCell ("1");
    auto* choir = page.findProductCell ("2");
    ASSERT_TRUE (brass != nullptr && choir != nullptr);
    const auto png = juce::File (KW_TEST_OUTPUT_DIR).getChildFile ("ProductGridMyProducts.png");
    juce::String error;
    // The condition looks for the painted name of the Choir tile, so that the checks below measure
    // a picture with its text drawn.
    const auto image = kwtest::captureWindow (*window, png, [&] (const juce::Image& shot) {
        return lightPixels (shot, boxOf (*choir->findChildWithID ("productName"))) > 20;
    }, error);
    ASSERT_TRUE (image.isValid()) << error;
    EXPECT_GT (lightPixels (image, boxOf (*choir->findChildWithID ("productName"))), 20);
    EXPECT_GT (lightPixels (image, boxOf (*choir->findChildWithID ("sizeLabel"))), 10);
    EXPECT_GT (lightPixels (image, boxOf (*choir->getActionButton())), 10);
    // The installed tile still has a button component to take the box from, but nothing light may
    // be drawn there.
    EXPECT_EQ (lightPixels (image, boxOf (*brass->getActionButton())), 0) << "no button on the installed tile";
    for (int i = 0; i < page.getFilterMenu()->getNumCells(); ++i)
        EXPECT_GT (lightPixels (image, boxOf (*page.getFilterMenu()->getCell (i))), 10) << i;
    // The dark square of a tile without a picture, darker than the page around it.
    const auto corner = boxOf (*choir).getTopLeft() + juce::Point<int> (6, 6);
    // Brightness runs from 0 to 1, so the brightest channel may be 20 of 255 (0.078) but not 21
    // (0.082).
    EXPECT_LT (image.getPixelAt (corner.x, corner.y).getBrightness(), 0.08f);

    // An empty result shows the empty label.
    page.searchTextChanged ("no such product");
    const auto emptyPng = juce::File (KW_TEST_OUTPUT_DIR).getChildFile ("ProductGridEmpty.png");
    const auto empty = kwtest::captureWindow (*window, emptyPng, [&] (const juce::Image& shot) {
        return lightPixels (shot, boxOf (*page.getEmptyLabel())) > 40;
    }, error);
    ASSERT_TRUE (empty.isValid()) << error;
    EXPECT_GT (lightPixels (empty, boxOf (*page.getEmptyLabel())), 40);

    // Tovik: grey text on the black panel.
    window->clearContentComponent();
    auto& tovik = makePage ("Tovik");
    show (tovik);
    auto* notice = tovik.getView()->findChildWithID ("newTovikHTMLView");
    ASSERT_NE (notice, nullptr);
    // Measured again, because show has made a new window around another view.
    const auto tovikOffset = tovik.getView()->getScreenPosition() - window->getScreenPosition();
    // The notice is a direct child of the view, so its bounds are already in the view's
    // coordinates and need only the offset.
    const auto noticeBox = notice->getBounds() + tovikOffset;
    const auto greyOnBlack = [&] (const juce::Image& shot) {
        // Both the text and its background must be there: over 100 pixels close to the grey, and
        // black worth more than four full rows of the box, so over 1200 pixels for a box 300 wide.
        return kwtest::countPixelsNear (shot, noticeBox, juce::Colour (0xffcccccc), 24) > 100
               && kwtest::countPixelsNear (shot, noticeBox, juce::Colours::black, 4) > noticeBox.getWidth() * 4;
    };
    const auto tovikPng = juce::File (KW_TEST_OUTPUT_DIR).getChildFile ("ProductGridTovik.png");
    const auto tovikImage = kwtest::captureWindow (*window, tovikPng, greyOnBlack, error);
    ASSERT_TRUE (tovikImage.isValid()) << error;
    EXPECT_TRUE (greyOnBlack (tovikImage));
}
} // namespace

// Follows the picture path of the first tile while the grid is scrolled to its end and back.
TEST_F (ProductGridTest, ATileOutOfViewLetsGoOfItsPictureAndShowsItAgainWhenBack)
{
    core->products.clear();
    // The names run from Product 101 to Product 140, all with three digits, so name order is also
    // number order. Forty tiles are meant to be more than the viewport can show at once.
    for (std::uint64_t i = 1; i <= 40; ++i)
        core->products.push_back (product (i, ("Product " + std::to_string (100 + i)).c_str(), { .bytes = 10 }));
    auto& page = makePage ("MyProducts");
    show (page);
    page.repopulate();
    finishFade (page);
    auto* grid = page.getProductsGrid();
    auto* first = dynamic_cast<Tandrel::SVGClass*> (grid->getCell (0)->findChildWithID ("productImage"));
    ASSERT_NE (first, nullptr);
    const auto shownPath = first->propertyTree["imageFileName"].toString();
    // An empty path here would make the checks for letting go and reading again meaningless.
    ASSERT_TRUE (shownPath.isNotEmpty());

    auto& viewport = grid->getViewport();
    // The viewport limits the position to its range, so asking for the full content height scrolls
    // to the very bottom.
    viewport.setViewPosition (0, viewport.getViewedComponent()->getHeight());
    // No messages are pumped in between: the path must be cleared within the scroll call itself,
    // and likewise set again on the way back.
    EXPECT_EQ (first->propertyTree["imageFileName"].toString(), "") << "out of view, the picture is let go";
    viewport.setViewPosition (0, 0);
    EXPECT_EQ (first->propertyTree["imageFileName"].toString(), shownPath) << "back in view, the picture is read again";
    // The path must return on the component that lost it; a tile made anew would show the same
    // picture through another component.
    EXPECT_EQ (grid->getCell (0)->findChildWithID ("productImage"), dynamic_cast<juce::Component*> (first)) << "the same tile";
}
