// The product grids inside the navigation, in a window, signed in to the stand-in through the real core: the
// filter tags and the sort list used by clicks, the pictures of an account of the test's own (downloaded from
// the stand-in's picture route, taken from the cache, fetched again when damaged) and the screen of ten tiles.

#include "ProductGridSupport.h"
#include "ShellTestSupport.h"

#include <FacadeTestSupport.h>
#include <LogCapture.h>
#include <MessagePump.h>
#include <PixelProbe.h>
#include <ProductRecords.h>
#include <SyntheticMouse.h>
#include <TempDir.h>
#include <WindowScreenshot.h>

#include <context/KestrowContext.h>
#include <pages/ProductsIndexViewController.h>
#include <products/ProductCell.h>
#include <products/ProductTileData.h>
#include <root/MainContentComponent.h>
#include <root/NavigationViewController.h>

#include <kwcore/library/ContentWarnings.h>

#include <SvgViews/button/SVGButton.h>
#include <SvgViews/button/SVGComboBox.h>
#include <SvgViews/core/SVGBaseComponent.h>
#include <SvgViews/core/SVGControl.h>
#include <SvgViews/flex/SVGCachedFlexBox.h>
#include <SvgViews/flex/SVGFlexBox.h>
#include <SvgViews/media/SVGImageView.h>
#include <SvgViews/slider/RotaryDial.h>
#include <SvgViews/text/SVGLabel.h>

#include <gtest/gtest.h>

#include <atomic>
#include <unistd.h>

using namespace kwtest;

namespace
{
/** The real core against the stand-in; the products are the test's own when it gives them, and the pool jobs
    are counted so that the test can wait for the navigation's admin check. */
class GridCore final : public ForwardingCore
{
public:
    using ForwardingCore::ForwardingCore;

    std::vector<OwnedProduct> getOwnedProducts() override { return products ? *products : ForwardingCore::getOwnedProducts(); }
    void runOnThreadPool (std::function<void()> function) override
    {
        ++jobsQueued;
        std::shared_ptr<int> ticket (new int (0), [this] (int* p) {
            delete p;
            ++jobsSettled;
        });
        ForwardingCore::runOnThreadPool ([ticket, function = std::move (function)] { function(); });
    }

    std::optional<std::vector<OwnedProduct>> products;
    std::atomic<int> jobsQueued { 0 }, jobsSettled { 0 };
};

OwnedProduct product (std::uint64_t mapId, const char* group, RecordSpec fields = {})
{
    fields.mapId = mapId;
    fields.libraryId = mapId;
    fields.group = group;
    fields.title = group;
    return productOf ({ fields });
}

OwnedProduct withPicture (OwnedProduct p, const juce::String& url)
{
    auto libraries = p.getLibraries();
    libraries.front().image_url_pack_shot_2x = url;
    p.setLibraries (libraries);
    return p;
}

struct ProductGridNavigationTest : ::testing::Test, RealCore
{
    std::shared_ptr<GridCore> core = std::make_shared<GridCore> (sharedFacade());
    juce::ApplicationCommandManager commands;
    std::unique_ptr<KestrowContext> context = std::make_unique<KestrowContext> (commands, core);
    std::shared_ptr<NavigationViewController> navigation;
    // As the main window's root: the sort box opens its list over its nearest base component.
    Tandrel::SVGBaseComponent base;
    std::unique_ptr<juce::DocumentWindow> window;

    void SetUp() override
    {
        MainContentComponent::registerSvgClasses (*context->svgManager);
        answerFirstRunQuestions (facade(), juce::File (juce::String (RealCore::home.path().string())));
    }

    void TearDown() override
    {
        window.reset();
        navigation.reset();
        ASSERT_TRUE (waitForJobs());
        ASSERT_TRUE (runPostedMessages());
        context.reset();
        core.reset();
    }

    bool waitForJobs()
    {
        return eventually ([this] { return core->jobsSettled.load() >= core->jobsQueued.load(); }, answerLimit) && runPostedMessages();
    }

    void signIn (const std::string& email = userEmail, const std::string& password = userPassword)
    {
        ASSERT_TRUE (hello().success);
        const auto answer = awaitCallback<kwcore::SimpleResponse> (
            [&] (auto callback) { facade().login (juce::String::fromUTF8 (email.c_str()), juce::String::fromUTF8 (password.c_str()), callback, false); },
            answerLimit);
        ASSERT_TRUE (answer.success);
    }

    /** The address base of this test's pictures on the stand-in's plain listener. */
    static std::string pictureBase() { return StandIn::get().url ("http", testPath ("/pictures")); }

    /** Signs in to an account of this test's own holding `count` generated products with pictures; the
        libraries are not fetched yet. */
    void signInToGeneratedAccount (int count, int seed)
    {
        static std::atomic<int> serial { 0 };
        const int number = ++serial;
        const std::string email = "grid-" + std::to_string (::getpid()) + "-" + std::to_string (number) + "@example.test";
        const std::string password = "grid password";
        const auto answer = StandIn::get().controlJson ("POST", "/libraries/generate",
                                                        { { "person_id", 50000000 + ::getpid() * 8 + number }, { "count", count }, { "seed", seed },
                                                          { "pictures", pictureBase() }, { "email_address", email }, { "password", password } });
        ASSERT_GE (answer.value ("added", 0), count) << answer.dump();
        signIn (email, password);
    }

    void makeNavigation()
    {
        navigation = std::make_shared<NavigationViewController> (*context);
        ASSERT_TRUE (waitForJobs());
    }

    void showInWindow()
    {
        window = std::make_unique<juce::DocumentWindow> ("Navigation", juce::Colours::black, 0, true);
        window->setUsingNativeTitleBar (true);
        ASSERT_TRUE (kwtest::showInWindow (*window, base, *navigation->getView()));
    }

    ProductsIndexViewController& grid (int index) const
    {
        return *dynamic_cast<ProductsIndexViewController*> (navigation->getTabs()[(size_t) index].page.get());
    }

    static Tandrel::SVGImageView& pictureOf (Tandrel::ProductCell& tile)
    {
        return *dynamic_cast<Tandrel::SVGImageView*> (tile.findChildWithID ("productImage"));
    }
    static bool nameShows (Tandrel::ProductCell& tile) { return tile.findChildWithID ("productName")->isVisible(); }

    /** The product of a made tile. */
    static const OwnedProduct* productOfTile (ProductsIndexViewController& page, Tandrel::ProductCell& tile)
    {
        for (const auto& p : page.getProducts())
            if (juce::String (p.getFirstLibrary().library_version_id) == tile.propertyTree["libraryVersionId"].toString())
                return &p;
        return nullptr;
    }

    juce::File cacheFileOf (const OwnedProduct& p) const
    {
        return juce::File (context->imageService.getCacheFile (ProductTileData::imageUrlOf (p), p.getFirstLibrary().internal_version_number));
    }

    /** This test's picture requests in the stand-in's journal. */
    static nlohmann::json pictureRequests() { return StandIn::get().journal (testPath ("/pictures/"), "http"); }

    /** The made tiles whose products have a picture address (every account owns the stand-in's library
        without one). */
    static std::vector<Tandrel::ProductCell*> tilesWithPictures (ProductsIndexViewController& page)
    {
        std::vector<Tandrel::ProductCell*> made;
        for (auto* tile : madeTiles (page))
            if (const auto* p = productOfTile (page, *tile); p != nullptr && ProductTileData::imageUrlOf (*p).isNotEmpty())
                made.push_back (tile);
        return made;
    }

    /** Every made tile of a product with a picture shows it. */
    static bool everyPictureShows (ProductsIndexViewController& page)
    {
        const auto made = tilesWithPictures (page);
        return ! made.empty() && std::all_of (made.begin(), made.end(), [] (auto* tile) { return pictureOf (*tile).getImage().isValid(); });
    }

    /** Keeps both of the image service's download threads busy with requests that the stand-in never answers
        until the service gives up on them after the stall limit: downloads asked for meanwhile wait behind them. */
    void occupyTheDownloadThreads()
    {
        context->imageService.setStallLimit (std::chrono::seconds (20));
        for (const auto* name : { "/held/1.png", "/held/2.png" })
        {
            StandIn::get().script (testPath (name), { { "never_answer", true } });
            context->imageService.requestImage (StandIn::get().url ("http", testPath (name)), 1, {}, false);
        }
        const auto held = StandIn::get().waitForJournal (testPath ("/held/"), "http", [] (const nlohmann::json& e) { return e.size() >= 2; },
                                                         answerLimit);
        ASSERT_EQ (held.size(), 2u);
    }
};

TEST_F (ProductGridNavigationTest, FilterTagsByClicks)
{
    signIn();
    core->products = std::vector<OwnedProduct> { product (1, "Brass", { .installed = true, .stage = 7, .bytes = 10 }),
                                                 product (2, "Choir", { .bytes = 2048 }),
                                                 productOf ({ { .mapId = 3, .libraryId = 30, .version = 1, .installed = true, .stage = 7, .bytes = 10, .title = "Alto Flute", .group = "Alto Flute" },
                                                              { .mapId = 4, .libraryId = 30, .version = 2, .bytes = 5000, .title = "Alto Flute", .group = "Alto Flute" } }),
                                                 product (5, "Drums", { .bytes = 100 }) };
    makeNavigation();
    showInWindow();
    auto& page = grid (0);
    finishFade (page);
    EXPECT_EQ (shownKeys (page), std::string ("Brass, Choir, Alto Flute, Drums")) << "the core's order until a sort is chosen";

    auto* menu = page.getFilterMenu();
    const auto click = [&] (int index) {
        sendPeerClick (*menu->getCell (index));
        ASSERT_TRUE (runPostedMessages());
    };
    const auto buttonsOn = [&] {
        juce::StringArray on;
        for (int i = 0; i < menu->getNumCells(); ++i)
            if (auto* button = dynamic_cast<juce::Button*> (menu->getCell (i)); button != nullptr && button->getToggleState())
                on.add (button->getTitle());
        return on.joinIntoString (", ").toStdString();
    };
    struct Step
    {
        int click;
        std::string on;
        std::string shown;
    };
    // Brass is installed, Choir and Drums are not, Alto Flute holds an installed version and a newer one that
    // is not (an update, and not installed).
    const std::vector<Step> steps {
        { 1, "INSTALLED", "Brass" },
        { 2, "INSTALLED, UPDATES", "" }, // both stay on, and no product is both
        { 0, "NOT INSTALLED", "Choir, Alto Flute, Drums" },
        { 0, "", "Brass, Choir, Alto Flute, Drums" },
        { 2, "UPDATES", "Alto Flute" },
        { 2, "", "Brass, Choir, Alto Flute, Drums" },
    };
    int number = 0;
    for (const auto& step : steps)
    {
        SCOPED_TRACE ("step " + std::to_string (number++));
        click (step.click);
        EXPECT_EQ (buttonsOn(), step.on);
        EXPECT_EQ (page.getFilterTags().getActiveTags().joinIntoString (", ").toStdString(), step.on);
        EXPECT_EQ (shownKeys (page), step.shown);
        finishFade (page);
        EXPECT_EQ (madeTiles (page).size(), page.getProducts().size()) << "a tile for each product shown";
    }
}

TEST_F (ProductGridNavigationTest, ASortItemChosenInTheOpenListAndTheSearchOrderAndNarrowTheTiles)
{
    signIn();
    core->products = std::vector<OwnedProduct> { product (1, "Brass", { .bytes = 10 }), product (2, "Choir", { .bytes = 2048 }),
                                                 product (3, "Alto Flute", { .bytes = 5000 }), product (5, "Drums", { .bytes = 100 }) };
    makeNavigation();
    showInWindow();
    auto& page = grid (0);
    finishFade (page);

    auto* sort = page.getSortComboBox();
    sendPeerClick (*sort->getSelectedItemButton());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return sort->isPopupVisible(); }));
    const auto& items = sort->getItemButtons();
    ASSERT_EQ (items.size(), 6);
    auto* largestFirst = items[3];
    EXPECT_EQ (largestFirst->propertyTree["label"].toString(), "Download Size : Large - Small");
    sendPeerClick (*largestFirst);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! sort->isPopupVisible(); }));
    EXPECT_EQ (page.getSortText(), "Download Size : Large - Small");
    EXPECT_EQ (shownKeys (page), std::string ("Alto Flute, Choir, Drums, Brass"));
    finishFade (page);
    std::vector<juce::String> titles;
    for (auto* tile : madeTiles (page))
        titles.push_back (tile->getTitle());
    EXPECT_EQ (titles, (std::vector<juce::String> { "Alto Flute", "Choir", "Drums", "Brass" })) << "tiles in the chosen order";

    // The navigation's search narrows the sorted tiles.
    Tandrel::SVGControl::setProperty (*navigation->getSearchField(), "textChange", "br");
    EXPECT_EQ (shownKeys (page), std::string ("Brass"));
    finishFade (page);
    EXPECT_EQ (madeTiles (page).size(), 1u);
}

TEST_F (ProductGridNavigationTest, PicturesThatCannotBeRequestedAreLoggedAtEveryRun)
{
    signIn();
    core->products = std::vector<OwnedProduct> { product (1, "Plain"), withPicture (product (2, "Moving"), "https://static.example.test/x.gif") };
    LogCapture log;
    const auto count = [&] (const std::string& text) {
        const auto texts = log.texts();
        return static_cast<int> (std::count (texts.begin(), texts.end(), text));
    };
    makeNavigation();
    const int plain = count ("Image Failed to load for Plain. Empty URL.");
    const int moving = count ("Image Failed to load for Moving. Invalid URL.");
    EXPECT_GE (plain, 1);
    EXPECT_EQ (moving, plain);
    // A run whose result is unchanged logs them again.
    grid (0).searchTextChanged ("");
    EXPECT_EQ (count ("Image Failed to load for Plain. Empty URL."), plain + 1);
    EXPECT_EQ (count ("Image Failed to load for Moving. Invalid URL."), moving + 1);
}

TEST_F (ProductGridNavigationTest, APictureNotYetCachedReachesTheLiveTileAndIsTakenFromTheCacheAfterwards)
{
    signInToGeneratedAccount (8, 36);
    makeNavigation();
    showInWindow();
    auto& page = grid (0);

    // The refresh's products make their tiles while their downloads wait.
    occupyTheDownloadThreads();
    struct Seen
    {
        bool name = false, picture = false;
        juce::String file;
    };
    std::vector<Seen> atFirst;
    bool completed = false;
    page.refreshData ([&] {
        completed = true;
        for (auto* tile : madeTiles (page))
            atFirst.push_back ({ nameShows (*tile), pictureOf (*tile).getImage().isValid(), pictureOf (*tile).propertyTree["imageFileName"].toString() });
    });
    ASSERT_TRUE (runMessageLoopUntil ([&] { return completed; }, 60000));
    ASSERT_FALSE (atFirst.empty());
    for (const auto& seen : atFirst)
    {
        EXPECT_TRUE (seen.name) << "the name over the placeholder";
        EXPECT_FALSE (seen.picture);
        EXPECT_EQ (juce::File (seen.file).getFileName(), "default-library-pack-shot");
    }

    // When the downloads end, the live tiles show their pictures; the names stay until the tiles are made again.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return everyPictureShows (page); }, 60000));
    for (auto* tile : tilesWithPictures (page))
    {
        EXPECT_TRUE (nameShows (*tile));
        EXPECT_EQ (pictureOf (*tile).getImage().getWidth(), 464) << "the 2x picture";
    }
    const auto requested = pictureRequests().size();
    EXPECT_GE (requested, tilesWithPictures (page).size());

    // Every made tile: found by its first library's id, titled with its product key, picture cached under the
    // first library's version; a second library finds no tile. Nothing stays in JUCE's image cache.
    bool sawTwoLibraries = false;
    for (auto* tile : tilesWithPictures (page))
    {
        const auto* p = productOfTile (page, *tile);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (tile->getTitle(), p->getProductKey());
        EXPECT_EQ (page.findProductCell (juce::String (p->getFirstLibrary().library_version_id)), tile);
        const auto file = cacheFileOf (*p);
        EXPECT_TRUE (file.existsAsFile()) << p->getProductKey();
        EXPECT_FALSE (juce::ImageCache::getFromHashCode (file.getFileName().getLargeIntValue()).isValid()) << p->getProductKey();
        if (p->getLibraries().size() > 1)
        {
            sawTwoLibraries = true;
            const auto& second = p->getLibraries()[1];
            EXPECT_EQ (page.findProductCell (juce::String (second.library_version_id)), nullptr);
            if (second.internal_version_number != p->getFirstLibrary().internal_version_number)
            {
                EXPECT_FALSE (juce::File (context->imageService.getCacheFile (ProductTileData::imageUrlOf (*p), second.internal_version_number)).exists());
            }
        }
    }
    EXPECT_TRUE (sawTwoLibraries) << "the generated account holds a product of two libraries among the tiles";

    // Made again: the pictures come from the cache, without the names and without a request.
    page.repopulate();
    finishFade (page);
    EXPECT_TRUE (everyPictureShows (page));
    for (auto* tile : tilesWithPictures (page))
        EXPECT_FALSE (nameShows (*tile));
    window.reset();
    navigation.reset();
    makeNavigation();
    showInWindow();
    finishFade (grid (0));
    EXPECT_TRUE (everyPictureShows (grid (0)));
    ASSERT_TRUE (runPostedMessages());
    EXPECT_EQ (pictureRequests().size(), requested) << "cached pictures are not asked for";
    EXPECT_EQ (context->imageService.getNumPendingDownloads(), 0);
}

TEST_F (ProductGridNavigationTest, ADamagedCachedPictureShowsTheNameAndIsFetchedAgain)
{
    signInToGeneratedAccount (3, 5);
    refresh();
    makeNavigation();
    showInWindow();
    auto& page = grid (0);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return everyPictureShows (page) && context->imageService.getNumPendingDownloads() == 0; }, 60000));
    const auto made = tilesWithPictures (page);
    ASSERT_FALSE (made.empty());
    ASSERT_NE (productOfTile (page, *made.front()), nullptr);
    const auto damaged = *productOfTile (page, *made.front()); // a copy: the page's products are replaced below
    const auto key = damaged.getProductKey();
    const auto file = cacheFileOf (damaged);
    ASSERT_TRUE (file.replaceWithText ("not a picture any more"));
    const auto requested = pictureRequests().size();

    // Made again: the damaged tile is one without a picture until the download answers (checked before any
    // message runs); the name stays after the picture arrives.
    page.repopulate();
    auto* tile = page.findProductCell (juce::String (damaged.getFirstLibrary().library_version_id));
    ASSERT_NE (tile, nullptr);
    EXPECT_TRUE (nameShows (*tile));
    EXPECT_FALSE (pictureOf (*tile).getImage().isValid());
    EXPECT_EQ (juce::File (pictureOf (*tile).propertyTree["imageFileName"].toString()).getFileName(), "default-library-pack-shot");
    EXPECT_EQ (tile->getTitle(), key);
    finishFade (page);
    EXPECT_TRUE (nameShows (*tile));
    // The other tiles keep their pictures.
    for (auto* other : tilesWithPictures (page))
    {
        if (other != tile)
        {
            EXPECT_TRUE (pictureOf (*other).getImage().isValid() && ! nameShows (*other));
        }
    }

    ASSERT_TRUE (runMessageLoopUntil ([&] { return pictureOf (*tile).getImage().isValid(); }, 60000)) << "fetched again and shown";
    EXPECT_EQ (pictureRequests().size(), requested + 1) << "one request, for the damaged picture";
    EXPECT_TRUE (juce::ImageFileFormat::loadFrom (file).isValid());
}

TEST_F (ProductGridNavigationTest, EachRunSeesPicturesWrittenOrDeletedSinceTheRunBefore)
{
    // "Kept" is served; "Refused" answers 404, so its picture is missing until a file is put into the cache
    // from outside the program.
    signIn();
    TempDir files ("kw-grid-pictures");
    juce::Image solid (juce::Image::RGB, 464, 464, false);
    solid.clear (solid.getBounds(), juce::Colours::teal);
    juce::MemoryOutputStream png;
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (solid, png));
    const std::string bytes (static_cast<const char*> (png.getData()), png.getDataSize());
    StandIn::get().script (testPath ("/runs/kept.png"), { { "body_file", files.write ("kept.png", bytes).string() } });
    StandIn::get().script (testPath ("/runs/refused.png"), { { "status", 404 }, { "body", "no" } });
    const auto kept = withPicture (product (1, "Kept"), StandIn::get().url ("http", testPath ("/runs/kept.png")));
    const auto refused = withPicture (product (2, "Refused"), StandIn::get().url ("http", testPath ("/runs/refused.png")));
    core->products = std::vector<OwnedProduct> { kept, refused };
    const auto requestsTo = [] (const char* name) { return StandIn::get().journal (testPath (std::string ("/runs/") + name), "http").size(); };

    makeNavigation();
    showInWindow();
    auto& page = grid (0);
    finishFade (page);
    const auto tileOf = [&] (const OwnedProduct& p) { return page.findProductCell (juce::String (p.getFirstLibrary().library_version_id)); };
    ASSERT_TRUE (runMessageLoopUntil ([&] { return context->imageService.getNumPendingDownloads() == 0; }, 60000));
    ASSERT_TRUE (cacheFileOf (kept).existsAsFile());
    ASSERT_FALSE (cacheFileOf (refused).existsAsFile());
    const auto keptAsked = requestsTo ("kept.png"), refusedAsked = requestsTo ("refused.png");

    // Deleted and written between two runs: the next run asks for the deleted one again (which may already
    // be back when the tile is made: loopback is quick) and shows the written one at once without asking.
    ASSERT_TRUE (cacheFileOf (kept).deleteFile());
    ASSERT_TRUE (cacheFileOf (refused).replaceWithData (bytes.data(), bytes.size()));
    page.repopulate();
    ASSERT_NE (tileOf (kept), nullptr);
    ASSERT_NE (tileOf (refused), nullptr);
    EXPECT_FALSE (nameShows (*tileOf (refused)));
    EXPECT_EQ (pictureOf (*tileOf (refused)).getImage().getPixelAt (10, 10), juce::Colours::teal);
    finishFade (page);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return pictureOf (*tileOf (kept)).getImage().isValid(); }, 60000)) << "fetched again and shown";
    EXPECT_EQ (requestsTo ("kept.png"), keptAsked + 1);
    EXPECT_EQ (requestsTo ("refused.png"), refusedAsked);
    EXPECT_TRUE (cacheFileOf (kept).existsAsFile());
}

TEST_F (ProductGridNavigationTest, APictureArrivingAfterTheNavigationIsGoneTouchesNothing)
{
    signInToGeneratedAccount (4, 11);
    makeNavigation();
    showInWindow();
    // Gone in the message that made the tiles, so before any download answered: the callbacks find the page
    // dead (AddressSanitizer watches).
    int pending = -1;
    grid (0).refreshData ([&] {
        pending = context->imageService.getNumPendingDownloads();
        window.reset();
        navigation.reset();
    });
    ASSERT_TRUE (runMessageLoopUntil ([&] { return navigation == nullptr; }, 60000));
    EXPECT_GT (pending, 0);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return context->imageService.getNumPendingDownloads() == 0; }, 60000));
    EXPECT_FALSE (pictureRequests().empty());
}

TEST_F (ProductGridNavigationTest, TenTilesTheEmptyResultAndTovikAsTheScreenShowsThem)
{
    signIn();
    auto warned = product (5, "Ember Warned", { .installed = true, .stage = 7 });
    {
        auto libraries = warned.getLibraries();
        auto warnings = std::make_shared<kwcore::ContentWarnings>();
        warnings->set ("Samples", {});
        libraries.front().contentWarnings = warnings;
        warned.setLibraries (libraries);
    }
    // In rows of four: installed, not installed, downloading, no picture; warning, update, paused, installing;
    // waiting, stopping.
    std::vector<OwnedProduct> products {
        product (1, "Aurora Installed", { .installed = true, .stage = 7, .bytes = 10 }),
        product (2, "Basalt Install", { .bytes = 1610612736 }),
        product (3, "Cinder Running", { .stage = 5, .runState = 1, .downloadPercent = 60.0, .bytes = 5000 }),
        product (4, "Delta Plain", { .bytes = 2048 }),
        warned,
        productOf ({ { .mapId = 6, .libraryId = 60, .version = 1, .installed = true, .stage = 7, .bytes = 10, .title = "Fable Update", .group = "Fable Update" },
                     { .mapId = 7, .libraryId = 60, .version = 2, .bytes = 5000, .title = "Fable Update", .group = "Fable Update" } }),
        product (8, "Glacier Paused", { .stage = 5, .runState = 2, .downloadPercent = 30.0, .bytes = 5000 }),
        product (9, "Harbour Installing", { .stage = 6, .runState = 1, .installPercent = 20.0, .bytes = 5000 }),
        product (10, "Ivory Waiting", { .stage = 1, .runState = 3, .bytes = 5000 }),
        product (11, "Juniper Stopping", { .stage = 5, .runState = 4, .bytes = 5000 }),
    };
    // Solid-colour pictures in the cache for all but "Delta Plain".
    const juce::Colour colours[] = { juce::Colour (0xffc62828), juce::Colour (0xff1e88e5), juce::Colour (0xff43a047), juce::Colour (0xfffb8c00),
                                     juce::Colour (0xff8e24aa), juce::Colour (0xff00acc1), juce::Colour (0xfff9dd3c), juce::Colour (0xff6d4c41),
                                     juce::Colour (0xffd81b60), juce::Colour (0xff3f51b5), juce::Colour (0xff7cb342) };
    for (size_t i = 0; i < products.size(); ++i)
    {
        if (products[i].getProductKey() == "Delta Plain")
            continue;
        products[i] = withPicture (products[i], "https://static.example.test/pictures/" + juce::String ((int) i) + ".png");
        juce::Image solid (juce::Image::RGB, 464, 464, false);
        solid.clear (solid.getBounds(), colours[i]);
        const auto file = cacheFileOf (products[i]);
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (solid, out));
    }
    core->products = products;
    makeNavigation();
    showInWindow();
    auto& page = grid (0);
    finishFade (page);
    ASSERT_EQ (page.getProducts().size(), 10u);
    EXPECT_EQ (context->imageService.getNumPendingDownloads(), 0) << "every picture is cached or has no address";

    auto* view = navigation->getView();
    const auto boxOf = [&] (juce::Component& c) { return view->getLocalArea (&c, c.getLocalBounds()); };
    const auto tileOf = [&] (int mapId) -> Tandrel::ProductCell& {
        auto* tile = page.findProductCell (juce::String (mapId));
        EXPECT_NE (tile, nullptr) << mapId;
        return *tile;
    };
    auto& installed = tileOf (1);
    auto& install = tileOf (2);
    auto& running = tileOf (3);
    auto& plain = tileOf (4);
    auto& warning = tileOf (5);
    const auto pictureBox = [&] (Tandrel::ProductCell& tile) { return boxOf (pictureOf (tile)); };
    const juce::Colour dialBlue (0xff2f8fd8);
    const auto lightPixels = [] (const juce::Image& image, juce::Rectangle<int> box) { return countPixelsBrighterThan (image, box); };
    const auto halfOf = [] (juce::Colour c) { return juce::Colour (c.getRed() / 2, c.getGreen() / 2, c.getBlue() / 2); };
    const auto corner = [&] (Tandrel::ProductCell& tile) { return pictureBox (tile).getTopLeft() + juce::Point<int> (8, 8); };

    juce::String error;
    const auto folder = juce::File (KW_TEST_OUTPUT_DIR);
    const auto image = captureWindow (*window, folder.getChildFile ("ProductGridTenTiles.png"), [&] (const juce::Image& shot) {
        const auto at = corner (installed);
        return pixelNear (shot, at.x, at.y, colours[0], 12) && countPixelsNear (shot, boxOf (*running.getProgressDial()), dialBlue, 24) > 100;
    }, error);
    ASSERT_TRUE (image.isValid()) << error;

    // The installed tile shows its picture's colour over most of its picture box, and no button.
    EXPECT_GT (countPixelsNear (image, pictureBox (installed), colours[0], 12), pictureBox (installed).getWidth() * pictureBox (installed).getHeight() * 3 / 4);
    EXPECT_EQ (lightPixels (image, boxOf (*installed.getActionButton())), 0) << "no button on the installed tile";
    // The running tile: its picture at half its colour under the tint, and the dial's arc.
    EXPECT_TRUE (pixelNear (image, corner (running).x, corner (running).y, halfOf (colours[2]), 12));
    EXPECT_GT (countPixelsNear (image, boxOf (*running.getProgressDial()), dialBlue, 24), 100);
    // Text in the size, button and name boxes; the name over the dark square of the tile without a picture.
    EXPECT_GT (lightPixels (image, boxOf (*install.findChildWithID ("sizeLabel"))), 10);
    EXPECT_GT (lightPixels (image, boxOf (*install.getActionButton())), 10);
    EXPECT_GT (lightPixels (image, boxOf (*plain.findChildWithID ("productName"))), 20);
    EXPECT_LT (image.getPixelAt (corner (plain).x, corner (plain).y).getBrightness(), 0.08f);
    // The warning button's red outline.
    EXPECT_GT (countPixelsNear (image, boxOf (*warning.getActionButton()), juce::Colour (0xff9f2020), 40), 60);

    // An empty result shows the empty label.
    Tandrel::SVGControl::setProperty (*navigation->getSearchField(), "textChange", "no such product");
    auto* emptyLabel = page.getEmptyLabel();
    ASSERT_TRUE (emptyLabel->isVisible());
    const auto empty = captureWindow (*window, folder.getChildFile ("ProductGridEmptyResult.png"), [&] (const juce::Image& shot) {
        return lightPixels (shot, boxOf (*emptyLabel)) > 40;
    }, error);
    ASSERT_TRUE (empty.isValid()) << error;
    EXPECT_GT (lightPixels (empty, boxOf (*emptyLabel)), 40);

    // Tovik: grey text on the black panel.
    ASSERT_TRUE (navigation->selectTab ("tovik"));
    auto* notice = grid (1).getView()->findChildWithID ("newTovikHTMLView");
    ASSERT_NE (notice, nullptr);
    const auto noticeBox = boxOf (*notice);
    const auto greyOnBlack = [&] (const juce::Image& shot) {
        return countPixelsNear (shot, noticeBox, juce::Colour (0xffcccccc), 24) > 100
               && countPixelsNear (shot, noticeBox, juce::Colours::black, 4) > noticeBox.getWidth() * 4;
    };
    const auto tovik = captureWindow (*window, folder.getChildFile ("ProductGridTovikInNavigation.png"), greyOnBlack, error);
    ASSERT_TRUE (tovik.isValid()) << error;
    EXPECT_TRUE (greyOnBlack (tovik));
}
} // namespace
