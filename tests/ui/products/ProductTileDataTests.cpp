// The tile data of the product grid, compared as the JSON text that the grid hands to its cached box.

#include "../facade/FacadeTestSupport.h"
#include "../facade/ProductRecords.h"

#include <products/ProductTileData.h>
#include <strings/LocalisedStrings.h>

#include <kwcore/library/ContentWarnings.h>

#include <gtest/gtest.h>

#include <functional>

namespace
{
using kwtest::productOf;
using kwtest::RecordSpec;

// Built on the first call and kept until the program ends, so the returned reference stays valid
// and all tests share one table.
const LocalisedStrings& strings()
{
    static const LocalisedStrings table;
    return table;
}

// Has the shape of a key lookup, so that it can be passed to ProductTileData as the source of its
// texts. A key that is not in the table comes back unchanged and would appear as such in the
// compared JSON.
juce::String texts (const juce::String& key)
{
    return strings().translate (key);
}

// The second argument puts everything on one line. The expected literals rely on that form, with
// one space after each comma and colon, and since whole strings are compared, the order of
// properties and targets counts too.
juce::String json (const juce::var& value)
{
    return juce::JSON::toString (value, true);
}

// A tile's datum with the picture shown (name hidden) at "/cache/p.png".
juce::String tileJson (const OwnedProduct& product)
{
    // The third argument says that a picture is shown. True yields a hidden product name;
    // SizesOverlaysAndIdentity also passes false once and expects the name to be visible.
    return json (ProductTileData::make (product, "/cache/p.png", true, texts));
}

juce::String actionJson (const OwnedProduct& product)
{
    return json (ProductTileData::actionButtonTargets (product, texts));
}

// One entry with nothing in its second argument is enough for the button to show "!", as the first
// case of ActionButtonRows expects.
std::shared_ptr<kwcore::ContentWarnings> aMissingContentFolder()
{
    auto warnings = std::make_shared<kwcore::ContentWarnings>();
    warnings->set ("Samples", {});
    return warnings;
}

// Puts the warning on the first library only, which is enough to mark the whole product. The list
// is a copy, so it has to be handed back with setLibraries to take effect. The product must have
// at least one library, because front() on an empty list is undefined.
OwnedProduct withWarnings (OwnedProduct product)
{
    auto libraries = product.getLibraries();
    libraries.front().contentWarnings = aMissingContentFolder();
    product.setLibraries (libraries);
    return product;
}

// The colours of a button without a warning. This is JSON text already, so row inserts it without
// quotes.
const char* const normal = R"(["0xffbcccd4", "", "0xffbcccd4"])";

// Builds the complete target array of a button that stays visible. The label and state are put
// between quotes without escaping, so they must not contain quotes or backslashes. They are
// separate arguments because they differ in case, as in "PAUSE" and "Pause".
juce::String row (const char* label, const char* state, const char* colours)
{
    return juce::String (R"([{"target": "actionButton", "property": "visible", "value": true}, )")
           + R"({"target": "actionButton", "property": "label", "value": ")" + label + R"("}, )"
           + R"({"target": "actionButton", "property": "libraryState", "value": ")" + state + R"("}, )"
           + R"({"target": "actionButton", "property": "buttonStateColours", "value": )" + colours + "}, "
           + R"({"target": "actionButton", "property": "toggle", "value": false}])";
}

TEST (ProductTileData, ActionButtonRows)
{
    // Both records have library id 4 but different map ids and versions. That makes the pair an
    // installed version 1 with a version 2 to update to, instead of two separate libraries.
    const RecordSpec installedOld { .mapId = 1, .libraryId = 4, .version = 1, .installed = true, .stage = 7, .bytes = 100 };
    const RecordSpec newer { .mapId = 2, .libraryId = 4, .version = 2, .bytes = 50 };
    struct Case
    {
        const char* name;
        OwnedProduct product;
        juce::String expected;
    };
    // The cases pin down which state wins when several apply. A warning gives "!" while idle, but
    // the same warning on a running library gives "PAUSE", and so does an update that is already
    // running. With one of two libraries installed the product still offers "INSTALL". The
    // installed case is written out because row cannot express it: it has no colours, and
    // "visible" appears twice, first true and then false, so the order of the entries matters.
    const std::vector<Case> cases {
        { "warning while idle", withWarnings (productOf ({ { .installed = true, .stage = 7 } })),
          row ("!", "!", R"(["0x7fff0000", "", "0xffff0000"])") },
        { "a warning while running is not shown", withWarnings (productOf ({ { .stage = 5, .runState = 1 } })),
          row ("PAUSE", "Pause", normal) },
        { "update while idle", productOf ({ installedOld, newer }), row ("UPDATE", "Update", normal) },
        { "installed",
          productOf ({ { .installed = true, .stage = 7 } }),
          R"([{"target": "actionButton", "property": "visible", "value": true}, )"
          R"({"target": "actionButton", "property": "label", "value": "INSTALLED"}, )"
          R"({"target": "actionButton", "property": "libraryState", "value": "Installed"}, )"
          R"({"target": "actionButton", "property": "visible", "value": false}, )"
          R"({"target": "actionButton", "property": "toggle", "value": false}])" },
        { "running", productOf ({ { .stage = 5, .runState = 1 } }), row ("PAUSE", "Pause", normal) },
        { "update while running", productOf ({ installedOld, { .mapId = 2, .libraryId = 4, .version = 2, .stage = 5, .runState = 1 } }),
          row ("PAUSE", "Pause", normal) },
        { "paused", productOf ({ { .stage = 5, .runState = 2 } }), row ("RESUME", "Resume", normal) },
        { "waiting", productOf ({ { .stage = 1, .runState = 3 } }), row ("WAITING", "Waiting", normal) },
        { "stopping", productOf ({ { .stage = 5, .runState = 4 } }), row ("STOPPING", "Stopping", normal) },
        { "not installed", productOf ({ {} }), row ("INSTALL", "Install", normal) },
        { "one of two installed", productOf ({ { .mapId = 1, .installed = true, .stage = 7 }, { .mapId = 2 } }),
          row ("INSTALL", "Install", normal) },
    };
    for (const auto& c : cases)
        EXPECT_EQ (actionJson (c.product), c.expected) << c.name;
}

// Adds nothing to its base. It has a name of its own because GoogleTest does not allow TEST and
// TEST_F to share one suite name.
class ProductTileDataOptimise : public kwtest::FacadeTest
{
};

TEST_F (ProductTileDataOptimise, AnInstalledProductToOptimiseOffersIt)
{
    // This core holds each check until the test answers it, so the test decides when the result
    // arrives.
    auto core = std::make_shared<kwtest::HeldChecksCore> (sharedFacade());
    auto product = productOf ({ { .mapId = 1, .installed = true, .stage = 7 } });
    product.updateLibraryStatus (core, 1, kwtest::report (7));
    // The waits keep the order fixed: the check must have reached the core before it can be
    // answered, and its job must have finished before the product is read. Without them the result
    // would depend on thread timing.
    ASSERT_TRUE (core->waitForCalls (1));
    core->answerNext (true);
    ASSERT_TRUE (core->waitForFinishedJobs (1));
    // Checked first so that a failure here is not mistaken for a wrong label. An installed product
    // that needs no optimising would show "INSTALLED".
    ASSERT_TRUE (product.needsOptimising());
    EXPECT_EQ (actionJson (product), row ("OPTIMISE", "Optimise", normal));

    // A warning comes first.
    EXPECT_EQ (actionJson (withWarnings (product)), row ("!", "!", R"(["0x7fff0000", "", "0xffff0000"])"));
    // Brings the remaining jobs to an end before the core and the product go out of scope.
    EXPECT_TRUE (core->finishEveryJob());
}

TEST (ProductTileData, SizesOverlaysAndIdentity)
{
    // Drops the outer brackets so that the entries can be placed in a longer targets array.
    // Cutting at the first "[" and the last "]" leaves the inner brackets of the colour list
    // alone.
    const auto installButton = row ("INSTALL", "Install", normal).fromFirstOccurrenceOf ("[", false, false).upToLastOccurrenceOf ("]", false, false);
    struct Case
    {
        const char* name;
        OwnedProduct product;
        juce::String expected;
    };
    // Opens the targets array and leaves it open; each case appends its entries and then the
    // closing "]". The id and the size are quoted, since they are JSON strings. A number could not
    // hold the largest id used below, 9223372036854775813, which exceeds the signed 64-bit range.
    const auto header = [] (const char* mapId, const char* size) {
        return juce::String (R"({"genre": "KWProduct", "libraryVersionId": ")") + mapId
               + R"(", "productNameId": "Solo Strings", "sizeInBytes": ")" + size + R"(", "targets": [)";
    };
    // The name's value is sent even though the name is hidden.
    const juce::String namePicture = R"({"target": "productName", "property": "visible", "value": false}, )"
                                     R"({"target": "productName", "property": "value", "value": "Solo Strings"}, )"
                                     R"({"target": "productImage", "property": "imageFileName", "value": "/cache/p.png"}, )";
    const juce::String hiddenSize = R"({"target": "sizeLabel", "property": "visible", "value": false}, )";
    // The value comes before the visibility here, while a hidden size has only the visibility
    // entry and no value.
    const auto shownSize = [] (const char* text) {
        return juce::String (R"({"target": "sizeLabel", "property": "value", "value": ")") + text
               + R"("}, {"target": "sizeLabel", "property": "visible", "value": true}, )";
    };
    // Follows the "]" of the targets, hence the leading comma, and closes the object. The idle
    // percentage is the integer 0.
    const juce::String idle = R"(, "tintVisible": false, "progressVisible": false, "progressPercent": 0})";
    // Takes the percentage as text because a floating-point value is written with its decimal
    // part: 20 per cent must read "20.0", not "20".
    const auto progress = [] (const char* percent) {
        return juce::String (R"(, "tintVisible": true, "progressVisible": true, "progressPercent": )") + percent + "}";
    };
    const auto pauseButton = row ("PAUSE", "Pause", normal).fromFirstOccurrenceOf ("[", false, false).upToLastOccurrenceOf ("]", false, false);
    const auto updateButton = row ("UPDATE", "Update", normal).fromFirstOccurrenceOf ("[", false, false).upToLastOccurrenceOf ("]", false, false);
    const auto resumeButton = row ("RESUME", "Resume", normal).fromFirstOccurrenceOf ("[", false, false).upToLastOccurrenceOf ("]", false, false);
    const auto waitingButton = row ("WAITING", "Waiting", normal).fromFirstOccurrenceOf ("[", false, false).upToLastOccurrenceOf ("]", false, false);
    const juce::String installedButton = R"({"target": "actionButton", "property": "visible", "value": true}, )"
                                         R"({"target": "actionButton", "property": "label", "value": "INSTALLED"}, )"
                                         R"({"target": "actionButton", "property": "libraryState", "value": "Installed"}, )"
                                         R"({"target": "actionButton", "property": "visible", "value": false}, )"
                                         R"({"target": "actionButton", "property": "toggle", "value": false})";

    const RecordSpec installedOld { .mapId = 1, .libraryId = 4, .version = 1, .installed = true, .stage = 7, .bytes = 3000 };
    // An update shows its own size if it has one: 2048 bytes give "2 KB". Without one the size
    // falls back to the installed record's 3000 bytes, which is 2.93 KB and rounds to "3 KB". The
    // tile keeps the first record's id, 1, in both cases. 1610612736 is 1.5 times 2^30, hence
    // "1.50 GB". Stage 5 takes its progress from downloadPercent and stage 6 from installPercent,
    // both unscaled. Waiting at stage 1 ends in "]}" because the three overlay properties are
    // absent, not false.
    const std::vector<Case> cases {
        { "nothing to download", productOf ({ { .mapId = 7 } }), header ("7", "") + hiddenSize + namePicture + installButton + "]" + idle },
        { "installed without update", productOf ({ { .mapId = 7, .installed = true, .stage = 7, .bytes = 900 } }),
          header ("7", "") + hiddenSize + namePicture + installedButton + "]" + idle },
        { "update with its own size", productOf ({ installedOld, { .mapId = 2, .libraryId = 4, .version = 2, .bytes = 2048 } }),
          header ("1", "2048") + shownSize ("2 KB") + namePicture + updateButton + "]" + idle },
        { "update of unknown size shows the whole download", productOf ({ installedOld, { .mapId = 2, .libraryId = 4, .version = 2 } }),
          header ("1", "3000") + shownSize ("3 KB") + namePicture + updateButton + "]" + idle },
        { "1.5 GiB", productOf ({ { .mapId = 7, .bytes = 1610612736 } }),
          header ("7", "1610612736") + shownSize ("1.50 GB") + namePicture + installButton + "]" + idle },
        { "running while downloading, 20 %", productOf ({ { .mapId = 7, .stage = 5, .runState = 1, .downloadPercent = 20.0, .bytes = 10 } }),
          header ("7", "10") + shownSize ("10 bytes") + namePicture + pauseButton + "]" + progress ("20.0") },
        { "running while downloading, 60 %", productOf ({ { .mapId = 7, .stage = 5, .runState = 1, .downloadPercent = 60.0, .bytes = 10 } }),
          header ("7", "10") + shownSize ("10 bytes") + namePicture + pauseButton + "]" + progress ("60.0") },
        { "running while installing", productOf ({ { .mapId = 7, .stage = 6, .runState = 1, .installPercent = 45.5, .bytes = 10 } }),
          header ("7", "10") + shownSize ("10 bytes") + namePicture + pauseButton + "]" + progress ("45.5") },
        { "paused while downloading", productOf ({ { .mapId = 7, .stage = 5, .runState = 2, .downloadPercent = 30.0, .bytes = 10 } }),
          header ("7", "10") + shownSize ("10 bytes") + namePicture + resumeButton + "]" + progress ("30.0") },
        { "waiting at stage 1: no overlay", productOf ({ { .mapId = 7, .stage = 1, .runState = 3, .bytes = 10 } }),
          header ("7", "10") + shownSize ("10 bytes") + namePicture + waitingButton + "]}" },
        { "2^63 + 5 as map id", productOf ({ { .mapId = (std::uint64_t (1) << 63) + 5 } }),
          header ("9223372036854775813", "") + hiddenSize + namePicture + installButton + "]" + idle },
    };
    for (const auto& c : cases)
        EXPECT_EQ (tileJson (c.product), c.expected) << c.name;

    // A tile without a picture shows the name.
    const auto noPicture = json (ProductTileData::make (productOf ({ { .mapId = 7 } }), "/cache/default", false, texts));
    // Looks only for the name's visibility entry, since the cases above already cover the rest of
    // the tile. The whole JSON is printed on failure.
    EXPECT_TRUE (noPicture.contains (R"({"target": "productName", "property": "visible", "value": true})")) << noPicture;
}

TEST (ProductTileData, PictureAddressPrefersTheLargeSquare)
{
    auto product = productOf ({ { .mapId = 1 }, { .mapId = 2 } });
    auto libraries = product.getLibraries();
    // The second library gets the larger picture while the first has only the small one. The
    // expected answer is still the first library's, so the order of the libraries counts before
    // the picture size.
    libraries[1].image_url_pack_shot_2x = "https://x/second2.png";
    libraries[0].image_url_pack_shot_1x = "https://x/first1.png";
    product.setLibraries (libraries);
    EXPECT_EQ (ProductTileData::imageUrlOf (product), "https://x/first1.png");
    // Within one library the 2x address wins over the 1x address, which is still set. The list is
    // a local copy, so setLibraries has to be called again before the product sees the change.
    libraries[0].image_url_pack_shot_2x = "https://x/first2.png";
    product.setLibraries (libraries);
    EXPECT_EQ (ProductTileData::imageUrlOf (product), "https://x/first2.png");
    EXPECT_EQ (ProductTileData::imageUrlOf (productOf ({ {} })), "");
}
} // namespace
