// The store of the user's products: the page, tag and search filters, the sorts, the look-ups by map id and
// library id, the status intake and pausing and resuming a product, over products built from chosen records
// and over the real facade against the stand-in.

#include "FacadeTestSupport.h"
#include "ProductRecords.h"

#include <LogCapture.h>
#include <ScopedEnvironment.h>
#include <StandIn.h>

#include <facade/ProductStateController.h>

#include <clocale>
#include <set>

namespace
{
using kwtest::productOf;
using kwtest::RecordSpec;
using kwtest::report;

/** The real facade, but with the products a test chose; it records each optimisation check (the map ids it
    was asked about, answered false at once) and each pause and resume. The first pause or resume goes on to
    the real core, where nobody is signed in, so it throws; the others are only recorded. */
class ChosenProductsCore : public kwtest::ForwardingCore
{
public:
    using ForwardingCore::ForwardingCore;

    // Without a chosen list the real facade answers; a chosen but empty list counts as an answer.
    // The list is returned by copy, so each refresh receives new product objects with alive flags
    // of their own.
    std::vector<OwnedProduct> getOwnedProducts() override { return chosen.has_value() ? *chosen : target->getOwnedProducts(); }

    bool librariesNeedOptimising (const std::vector<kwcore::OwnedLibrary>& libraries) override
    {
        // Checks arrive from a job while the test polls checksSoFar(), so both sides take the
        // lock.
        std::lock_guard guard (lock);
        std::vector<std::uint64_t> ids;
        for (const auto& library : libraries)
            ids.push_back (library.library_version_id);
        checks.push_back (ids);
        return false;
    }

    int pauseLibraryDownload (std::uint64_t mapId) override
    {
        // Recorded before the real core is asked, so an id whose call throws is still in the list.
        // The next call then finds two entries and returns 0 without reaching the core.
        paused.push_back (mapId);
        return paused.size() == 1 ? target->pauseLibraryDownload (mapId) : 0;
    }

    void resumeLibraryDownload (std::uint64_t mapId) override
    {
        resumed.push_back (mapId);
        if (resumed.size() == 1)
            target->resumeLibraryDownload (mapId);
    }

    // Returns a copy made under the lock, so a test can index into it while a further check is
    // being added.
    std::vector<std::vector<std::uint64_t>> checksSoFar() const
    {
        std::lock_guard guard (lock);
        return checks;
    }

    std::optional<std::vector<OwnedProduct>> chosen;
    std::vector<std::uint64_t> paused, resumed;

private:
    mutable std::mutex lock;
    std::vector<std::vector<std::uint64_t>> checks;
};

class ProductState : public kwtest::FacadeTest
{
protected:
    /** The controller over these products, refreshed. */
    ProductStateController& storeOf (std::vector<OwnedProduct> products)
    {
        // Every call fills the same store. A second call in one test replaces the products of the
        // first, and a reference returned earlier then shows the new ones.
        core->chosen = std::move (products);
        store.refresh();
        return store;
    }

    static std::vector<juce::String> namesOf (const std::vector<OwnedProduct>& products)
    {
        std::vector<juce::String> names;
        for (const auto& product : products)
            names.push_back (product.getName());
        return names;
    }

    /** A check job lets go of the core on the message thread: deliver that while the home folder is there,
        else the core's last owner is a message run at exit, whose save writes into a removed folder. */
    void TearDown() override
    {
        // A check under way holds a share of the core, which lifts the use count above the
        // fixture's own. Messages run until those shares are gone, and whatever is still posted is
        // delivered after that.
        EXPECT_TRUE (kwtest::runMessageLoopUntil ([this] { return core.use_count() <= ownersOfTheCore; }));
        EXPECT_TRUE (kwtest::runPostedMessages());
    }

    std::shared_ptr<ChosenProductsCore> core = std::make_shared<ChosenProductsCore> (sharedFacade());
    ProductStateController store { core };
    // Must stay the last member: members are initialised in the order they are declared, so the
    // store already holds its share here. Counted before the store, the number would be too low
    // and TearDown would wait for a count that is never reached.
    const long ownersOfTheCore = core.use_count(); // this fixture and the store
};

// Title and group are the same, so a product made of these has one text as name and key. The map
// id also serves as library id, so records with different map ids are different libraries and none
// is an update of another. An installed record has stage 7, which report (7) repeats exactly.
RecordSpec named (const std::string& title, std::uint64_t mapId, bool installed = false)
{
    return { .mapId = mapId, .libraryId = mapId, .installed = installed, .stage = installed ? 7 : 0, .title = title, .group = title };
}

TEST_F (ProductState, FiltersByPageAndTags)
{
    // Two libraries in one product, only the first of them flagged, so the page test shows that
    // later libraries have no say.
    auto tovikFirst = named ("Tovik Pack", 1, true);
    tovikFirst.tovik = true;
    auto plainSecond = named ("Tovik Pack", 2, true);
    // In "Updatable" both records are library 70: version 1 is installed and version 2 is not. The
    // newer version makes it pass UPDATES, while the record that is not installed makes the whole
    // product count as not installed. That is why INSTALLED together with UPDATES finds nothing.
    const std::vector<OwnedProduct> catalogue {
        productOf ({ tovikFirst, plainSecond }),
        productOf ({ named ("Installed", 3, true) }),
        productOf ({ named ("Partly", 4, true), named ("Partly", 5) }),
        productOf ({ named ("Missing", 6) }),
        productOf ({ { .mapId = 7, .libraryId = 70, .version = 1, .installed = true, .stage = 7, .title = "Updatable", .group = "Updatable" },
                     { .mapId = 8, .libraryId = 70, .version = 2, .title = "Updatable", .group = "Updatable" } }),
        OwnedProduct(), // empty: fails every filter
    };
    auto& state = storeOf (catalogue);

    struct Case
    {
        const char* name;
        bool tovikPage;
        std::vector<juce::String> tags;
        std::vector<juce::String> expected;
    };
    // Tags add up: a product must satisfy each known one, so the two opposite tags leave nothing.
    // They are matched with their letter case, which makes "installed" as unknown as "FOO".
    // Results keep the stored order.
    const Case cases[] = {
        { "Tovik page: the first library decides", true, {}, { "Tovik Pack" } },
        { "My Products: no Tovik product", false, {}, { "Installed", "Partly", "Missing", "Updatable" } },
        { "both installed tags exclude all", false, { "INSTALLED", "NOT INSTALLED" }, {} },
        { "a partly installed product is not installed", false, { "NOT INSTALLED" }, { "Partly", "Missing", "Updatable" } },
        { "installed", false, { "INSTALLED" }, { "Installed" } },
        { "not installed with updates", false, { "NOT INSTALLED", "UPDATES" }, { "Updatable" } },
        { "installed with updates", false, { "INSTALLED", "UPDATES" }, {} },
        { "unknown tags are ignored", false, { "FOO", "installed" }, { "Installed", "Partly", "Missing", "Updatable" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (namesOf (state.getFilteredProducts (c.tovikPage, c.tags, {}, {})), c.expected) << c.name;

    // Asked directly as well, for both pages: a product without libraries has no first library to
    // decide its page, and it must fail even with no tag and no search.
    EXPECT_FALSE (ProductStateController::passesFilter (false, OwnedProduct(), {}, {}));
    EXPECT_FALSE (ProductStateController::passesFilter (true, OwnedProduct(), {}, {}));
}

TEST_F (ProductState, SearchMatchesWordsTextAndNearbySpellings)
{
    struct Case
    {
        const char* text;
        const char* search;
        bool matches;
    };
    // A search passes if it starts a word, if it has at least two characters and occurs anywhere
    // in the text, or if its edit distance to a word or to the whole text is below half the
    // length. The half is an integer division: 3 / 2 is 1, so "cat" at distance 1 from "cap"
    // fails, while 4 / 2 is 2 and lets "card" find "cart".
    const Case cases[] = {
        { "Solo Strings", "st", true },   // starts a word
        { "Solo Strings", "tr", true },   // two characters inside a word
        { "Solo Strings", "o s", true },  // three characters across the space
        { "Solo Strings", "SOLO", true }, // letter case does not count
        { "Solo Strings", "gs", true },
        { "Solo Strings", "x", false },
        { "Solo Strings", "o", false },   // one character inside a word only
        { "cap", "cat", false },          // distance 1 is not below 3 / 2
        { "cart", "card", true },         // distance 1 is below 4 / 2
        { "Solo  Strings", "strin", true }, // consecutive spaces give an empty word
        { "Strings Ensemble", "Strngs Ensembel", true }, // close to the whole text
    };
    for (const auto& c : cases)
        EXPECT_EQ (ProductStateController::matchesSearch (juce::String::fromUTF8 (c.text), juce::String::fromUTF8 (c.search)), c.matches)
            << c.text << " / " << c.search;
}

TEST_F (ProductState, SearchLooksAtTheNameTheKeyAndEveryLibraryTitle)
{
    // "cello" occurs only in a group, and "felt" only in the title of a second library, which
    // never becomes the product's name. Each search can therefore succeed through one place alone.
    auto& state = storeOf ({ productOf ({ { .mapId = 1, .title = "Solo Strings", .group = "Cello Collection" } }),
                             productOf ({ { .mapId = 2, .title = "Grand Piano", .group = "Grand Piano" },
                                          { .mapId = 3, .title = "Felt Hammers", .group = "Grand Piano" } }),
                             productOf ({ { .mapId = 4, .title = "Brass", .group = "Brass" } }) });

    EXPECT_EQ (namesOf (state.getFilteredProducts (false, {}, "cello", {})), std::vector<juce::String> { "Solo Strings" }) << "the key";
    EXPECT_EQ (namesOf (state.getFilteredProducts (false, {}, "felt", {})), std::vector<juce::String> { "Grand Piano" }) << "a later title";
    EXPECT_EQ (state.getFilteredProducts (false, {}, {}, {}).size(), 3u) << "an empty search lets everything pass";
}

TEST_F (ProductState, LowerCaseFollowsUnicodeWhateverTheProcessLocale)
{
    // Copied into a string at once, because the text setlocale returns may be overwritten by the
    // next call.
    const std::string before = std::setlocale (LC_ALL, nullptr);
    std::setlocale (LC_ALL, "C");
    const bool matched = ProductStateController::matchesSearch (juce::String::fromUTF8 ("\xc3\x89lan Strings"), juce::String::fromUTF8 ("\xc3\xa9lan"));
    // Restored before the expectation, so the tests that follow run in the locale they started
    // with whatever the result.
    std::setlocale (LC_ALL, before.c_str());
    EXPECT_TRUE (matched) << "\"élan\" finds \"Élan Strings\"";
}

TEST_F (ProductState, AVeryLongSearchComputesNoDistance)
{
    auto& state = storeOf ({ productOf ({ named ("Solo Strings", 1) }), productOf ({ named ("Grand Piano", 2) }) });
    // The counter is static and carries on from earlier tests, so only the difference counts.
    // Lengths alone can rule this search out: turning 10000 characters into the 12 of "Solo
    // Strings" takes at least 9988 edits, far more than half of either length.
    const auto before = ProductStateController::getNumDistancesComputed();
    EXPECT_TRUE (state.getFilteredProducts (false, {}, juce::String::repeatedString ("q", 10000), {}).empty());
    EXPECT_EQ (ProductStateController::getNumDistancesComputed(), before);
}

TEST_F (ProductState, EditDistanceOnBytes)
{
    struct Case
    {
        const char* a;
        const char* b;
        std::size_t distance;
    };
    // Against an empty text the distance is the other one's length. "kitten" becomes "sitting" by
    // two replacements, k to s and e to i, and one added g. The two bytes of "é" become "e" by one
    // replacement and one removal.
    const Case cases[] = {
        { "", "abc", 3 },
        { "abc", "", 3 },
        { "abcd", "abdc", 1 },       // a swap from the third character on costs 1
        { "abcd", "bacd", 2 },       // a swap of the first two costs 2
        { "\xc3\xa9", "e", 2 },      // "é" is two bytes
        { "kitten", "sitting", 3 },
        { "same", "same", 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ProductStateController::editDistance (c.a, c.b), c.distance) << c.a << " / " << c.b;
}

TEST_F (ProductState, SortsBySortText)
{
    // The groups a, b and c give the stored order, while names, sizes and dates each rank
    // differently, so no sort can pass by leaving the list alone or by using the wrong field.
    auto& state = storeOf ({ productOf ({ { .mapId = 3, .bytes = 200, .title = "Mango", .group = "a", .releaseDate = 25 } }),
                             productOf ({ { .mapId = 1, .bytes = 300, .title = "apple", .group = "b", .releaseDate = 20 } }),
                             productOf ({ { .mapId = 2, .bytes = 100, .title = "Zebra", .group = "c", .releaseDate = 30 } }) });
    using Names = std::vector<juce::String>;
    struct Case
    {
        const char* sortText;
        Names expected;
    };
    // The two alphabetical sorts are not mirror images. A - Z keeps the order the core delivered,
    // which goes by product key; Z - A sorts by name, where "a" (97) ranks above "Z" (90) and "Z"
    // above "M" (77). An unknown sort text changes nothing.
    const Case cases[] = {
        { "", { "Mango", "apple", "Zebra" } },
        { "Unknown", { "Mango", "apple", "Zebra" } },
        { "Alphabetically : A - Z", { "Mango", "apple", "Zebra" } }, // the stored order
        { "Alphabetically : Z - A", { "apple", "Zebra", "Mango" } }, // by code point: every capital ranks below "a"
        { "Download Size : Small - Large", { "Zebra", "Mango", "apple" } },
        { "Download Size : Large - Small", { "apple", "Mango", "Zebra" } },
        { "Release Date : Old - New", { "apple", "Mango", "Zebra" } },
        { "Release Date : New - Old", { "Zebra", "Mango", "apple" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (namesOf (state.getFilteredProducts (false, {}, {}, c.sortText)), c.expected) << c.sortText;

    auto& equalSizes = storeOf ({ productOf ({ { .mapId = 1, .bytes = 5, .title = "One", .group = "a" } }),
                                  productOf ({ { .mapId = 2, .bytes = 5, .title = "Two", .group = "b" } }) });
    const auto sorted = namesOf (equalSizes.getFilteredProducts (false, {}, {}, "Download Size : Small - Large"));
    // Compared as sets because products of equal size may come out in any order; what counts is
    // that neither is lost or doubled.
    EXPECT_EQ (std::set<juce::String> (sorted.begin(), sorted.end()), (std::set<juce::String> { "One", "Two" })) << "either order";
}

TEST_F (ProductState, LooksUpLibrariesByMapIdAndLibraryId)
{
    // Shares its lower 32 bits with map id 5, so an index that cut ids to 32 bits would mix the
    // two up.
    constexpr std::uint64_t high = (1ull << 32) + 5;
    auto& state = storeOf ({ productOf ({ named ("First", 1), named ("First", 5) }),
                             productOf ({ named ("Second", 5), named ("Second", high) }) });

    ASSERT_NE (state.findProductOfLibrary (5), nullptr);
    EXPECT_EQ (state.findProductOfLibrary (5)->getName(), "First") << "the first holder in stored order";
    ASSERT_NE (state.findLibrary (5), nullptr);
    // Compares addresses: the look-up points at the store's own record rather than at a copy, so
    // the pointer is good only as long as those products stay in the store.
    EXPECT_EQ (state.findLibrary (5), &state.getProducts()[0].getLibraries()[1]);
    ASSERT_NE (state.findLibrary (high), nullptr);
    EXPECT_EQ (state.findLibrary (high)->library_version_id, high) << "2^32 + 5 is not 5";
    EXPECT_EQ (state.findLibrary (99), nullptr);
    EXPECT_EQ (state.findProductOfLibrary (99), nullptr);

    // The refresh replaces the products, so pointers found above must not be used from here on;
    // each look-up is made anew.
    storeOf ({ productOf ({ named ("Third", 99) }) });
    ASSERT_NE (state.findLibrary (99), nullptr) << "after a refresh the look-ups answer from the new products";
    EXPECT_EQ (state.findLibrary (5), nullptr);
}

TEST_F (ProductState, TheLatestVersionComparesFullWidthNumbers)
{
    const auto version = [] (std::uint64_t mapId, std::uint64_t libraryId, std::uint64_t number)
    { return RecordSpec { .mapId = mapId, .libraryId = libraryId, .version = number }; };
    // Each pair breaks a narrower comparison. As a signed 32-bit number 2^31 + 1 turns negative
    // and loses to 3, and 2^32 + 1 cut to 32 bits is 1 and loses to 5. With equal versions, as for
    // library 30, the first one found stays.
    auto& state = storeOf ({ productOf ({ version (1, 10, 3), version (2, 10, (1ull << 31) + 1) }),
                             productOf ({ version (3, 20, 5), version (4, 20, (1ull << 32) + 1) }),
                             productOf ({ version (5, 30, 7), version (6, 30, 7) }) });
    struct Case
    {
        std::uint64_t libraryId;
        bool found;
        std::uint64_t mapId;
    };
    const Case cases[] = { { 10, true, 2 }, { 20, true, 4 }, { 30, true, 5 }, { 40, false, 0 } };
    for (const auto& c : cases)
    {
        // Filled with 77 beforehand, so a miss that left the caller's record untouched would show
        // up instead of passing as empty.
        kwcore::OwnedLibrary out = kwtest::record (version (77, 77, 77));
        EXPECT_EQ (state.findLatestLibrary (c.libraryId, out), c.found) << c.libraryId;
        EXPECT_EQ (out.library_version_id, c.mapId) << c.libraryId;
        if (! c.found)
        {
            EXPECT_EQ (out.library_id, 0u) << "a miss leaves an empty record";
        }
    }
}

TEST_F (ProductState, AReportGoesToTheFirstProductItChanges)
{
    // Map id 1 sits in two products, so a report for it has two possible takers, asked in stored
    // order.
    auto& state = storeOf ({ productOf ({ named ("First", 1) }), productOf ({ named ("Second", 1) }), productOf ({ named ("Third", 2) }) });

    EXPECT_EQ (state.updateLibraryStatus (1, report (5, 1)), ProductStatusChange::statusChanged);
    EXPECT_EQ (state.getProducts()[0].getLibraries()[0].status.stage, 5);
    EXPECT_EQ (state.getProducts()[1].getLibraries()[0].status.stage, 0) << "the second holder never saw the report";

    // Equal to what the first product now holds in stage and run state, but not in install
    // percentage. The first therefore reports no change and the search goes on to the second,
    // which moves from stage 0 to 5. Sent once more, it finds both equal and nothing changes.
    auto same = report (5, 1);
    same.installPercent = 50; // not compared
    EXPECT_EQ (state.updateLibraryStatus (1, same), ProductStatusChange::statusChanged) << "the first has it: offered to the second";
    EXPECT_EQ (state.getProducts()[1].getLibraries()[0].status.stage, 5);
    EXPECT_EQ (state.getProducts()[0].getLibraries()[0].status.installPercent, 0.0) << "an equal report is not copied";
    EXPECT_EQ (state.updateLibraryStatus (1, same), ProductStatusChange::noChange) << "equal in the compared fields for both";
    EXPECT_EQ (state.updateLibraryStatus (42, report (5)), ProductStatusChange::noChange) << "nobody holds it";
}

TEST_F (ProductState, AProductStartsItsFirstCheckOnlyAtAReportOfItsOwn)
{
    auto& state = storeOf ({ productOf ({ named ("First", 1, true) }), productOf ({ named ("Second", 2, true) }) });

    // Installed records already have stage 7 and run state 0, so this report changes no status.
    // Merely being offered it is what makes the product start its first check.
    EXPECT_EQ (state.updateLibraryStatus (1, report (7)), ProductStatusChange::noChange);
    // The check runs on a job, so the test waits for it to be recorded. The assertion also guards
    // the index below, which would otherwise read from an empty list.
    ASSERT_TRUE (kwtest::eventually ([&] { return core->checksSoFar().size() == 1; }, kwtest::RealCore::answerLimit));
    EXPECT_EQ (core->checksSoFar()[0], std::vector<std::uint64_t> { 1 }) << "only the first product's check";
    EXPECT_FALSE (state.getProducts()[1].isOptimiseCheckPending());
    EXPECT_FALSE (state.getProducts()[1].getOptimiseResult().has_value()) << "another product's report starts nothing";

    EXPECT_EQ (state.updateLibraryStatus (2, report (7)), ProductStatusChange::noChange);
    ASSERT_TRUE (kwtest::eventually ([&] { return core->checksSoFar().size() == 2; }, kwtest::RealCore::answerLimit));
    EXPECT_EQ (core->checksSoFar()[1], std::vector<std::uint64_t> { 2 });
    // The answer reaches the product through a posted message, so the wait has to run messages
    // itself; otherwise the pending flag would never clear.
    ASSERT_TRUE (kwtest::eventually ([&]
    {
        kwtest::runPostedMessages();
        return ! state.getProducts()[1].isOptimiseCheckPending();
    }, kwtest::RealCore::answerLimit));
}

TEST_F (ProductState, PauseAndResumeEveryLibraryAndGoOnAfterARefusal)
{
    // Handed over directly, without a refresh, as pausing and resuming work on the product they
    // are given. Library 11 is installed and still asked like the others. It is also the one the
    // real core refuses, so 12 and 13 show that the loop goes on after an exception.
    const auto product = productOf ({ named ("Product", 11, true), named ("Product", 12), named ("Product", 13) });
    kwtest::LogCapture log;
    store.pauseProduct (product);
    store.resumeProduct (product);

    EXPECT_EQ (core->paused, (std::vector<std::uint64_t> { 11, 12, 13 }));
    EXPECT_EQ (core->resumed, (std::vector<std::uint64_t> { 11, 12, 13 }));
    std::vector<std::string> errors;
    // Only error lines are kept, so messages of other levels cannot upset the count.
    for (const auto& line : log.lines())
        if (line.level == spdlog::level::err)
            errors.push_back (line.text);
    ASSERT_EQ (errors.size(), 2u) << "the first of each refused: nobody is signed in";
    // Finding the text at position 0 means the line starts with it. The rest is the core's own
    // reason and is left open.
    EXPECT_EQ (errors[0].rfind ("Unable to pause 11: ", 0), 0u) << errors[0];
    EXPECT_EQ (errors[1].rfind ("Unable to resume 11: ", 0), 0u) << errors[1];
}

TEST_F (ProductState, RefreshTakesTheCoresProducts)
{
    // No products are chosen here, so the store reads those of the real facade. The three
    // libraries form two products, Aurora with 12 and Brass with 11 and 13, which makes the
    // expected order of ids 12, 11, 13.
    signInWith ({ kwtest::libraryJson (11, 501, "Brass", "Brass"), kwtest::libraryJson (12, 502, "Aurora", "Aurora"),
                  kwtest::libraryJson (13, 503, "Brass", "Brass Mutes") });
    store.refresh();

    const auto expected = facade().getOwnedProducts();
    // Has to stop the test on a mismatch, since the loop below indexes both lists by the size of
    // one.
    ASSERT_EQ (store.getProducts().size(), expected.size());
    std::vector<std::uint64_t> expectedIds;
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (store.getProducts()[i].getProductKey(), expected[i].getProductKey());
        EXPECT_EQ (store.getProducts()[i].getLibraries().size(), expected[i].getLibraries().size());
        for (const auto& library : expected[i].getLibraries())
            expectedIds.push_back (library.library_version_id);
    }
    std::vector<std::uint64_t> allIds;
    for (const auto& library : store.getAllLibraries())
        allIds.push_back (library.library_version_id);
    EXPECT_EQ (allIds, expectedIds) << "product by product";
    EXPECT_NE (store.findProductOfLibrary (13), nullptr);

    // Weak references, so the test does not itself keep the flags of the replaced products alive.
    // After the refresh a flag may be gone or, if something still holds it, must read false.
    std::vector<std::weak_ptr<const std::atomic<bool>>> flags;
    for (const auto& product : store.getProducts())
        flags.push_back (product.getAliveFlag());
    store.refresh();
    for (const auto& flag : flags)
    {
        const auto held = flag.lock();
        EXPECT_TRUE (held == nullptr || ! *held) << "a replaced product is dead";
    }
}

TEST_F (ProductState, AGeneratedCatalogueArrivesWithEveryMapIdFindable)
{
    const std::string email = "generated-" + std::to_string (::getpid()) + "@example.test";
    const std::string password = "generated password";
    const auto answer = kwtest::StandIn::get().controlJson ("POST", "/libraries/generate",
                                                            { { "person_id", 700000 + ::getpid() }, { "count", 200 }, { "seed", 7 },
                                                              { "email_address", email }, { "password", password } });
    // A reply without the field counts as 0 and fails here with its whole text, before a login
    // that could not work.
    ASSERT_GE (answer.value ("added", 0), 200) << answer.dump();

    ASSERT_TRUE (hello().success);
    const auto signedIn = kwtest::awaitCallback<kwcore::SimpleResponse> (
        [&] (auto callback) { facade().login (email, password, callback, false); }, answerLimit);
    ASSERT_TRUE (signedIn.success);
    // The order matters: the facade has to fetch the new account's libraries first, because the
    // store's refresh only takes over the products the facade holds at that moment.
    refresh();
    store.refresh();

    const auto libraries = store.getAllLibraries();
    EXPECT_GE (libraries.size(), 200u);
    EXPECT_GE (store.getProducts().size(), 200u);
    bool aboveThirtyTwoBits = false;
    for (const auto& library : libraries)
    {
        ASSERT_NE (store.findLibrary (library.library_version_id), nullptr) << library.library_version_id;
        EXPECT_EQ (store.findLibrary (library.library_version_id)->library_version_id, library.library_version_id);
        // Notes whether an id above 2^32 - 1 turned up. Without one, the look-ups in this loop
        // would pass even if ids were cut to 32 bits, so the test insists on it at the end.
        aboveThirtyTwoBits = aboveThirtyTwoBits || library.library_version_id > 0xffffffffull;
    }
    EXPECT_TRUE (aboveThirtyTwoBits);
}
} // namespace
