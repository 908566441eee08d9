// The product record: its libraries, name and key, an alive flag of each object's own, and what it answers
// from its libraries' records and status reports (the cases need no core: no check is started without one).

#include "ProductRecords.h"

#include <facade/OwnedProduct.h>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace
{
using kwtest::productOf;
using kwtest::RecordSpec;
using kwtest::report;
using Status = kwcore::LibraryDownloaderStatus;
kwcore::OwnedLibrary library (const char* title, const char* group)
{
    kwcore::OwnedLibrary record;
    record.title_without_version_number = title;
    record.display_group = group;
    return record;
}

TEST (OwnedProduct, TakesItsNameAndKeyFromTheFirstLibraryOfANonEmptyList)
{
    OwnedProduct product;
    EXPECT_TRUE (product.getLibraries().empty());
    EXPECT_EQ (product.getName(), "");
    EXPECT_EQ (product.getProductKey(), "");

    product.setLibraries ({ library ("Strings", "Orchestra"), library ("Brass", "Winds") });
    EXPECT_EQ (product.getLibraries().size(), 2u);
    EXPECT_EQ (product.getName(), "Strings");
    EXPECT_EQ (product.getProductKey(), "Orchestra");

    product.setLibraries ({});
    EXPECT_TRUE (product.getLibraries().empty());
    EXPECT_EQ (product.getName(), "Strings") << "an empty list leaves the name and key";
    EXPECT_EQ (product.getProductKey(), "Orchestra");
}

TEST (OwnedProduct, EachObjectHasAnAliveFlagOfItsOwn)
{
    OwnedProduct original;
    original.setLibraries ({ library ("Strings", "Orchestra") });

    std::shared_ptr<const std::atomic<bool>> heldByAJob;
    {
        OwnedProduct copy (original);
        EXPECT_EQ (copy.getName(), "Strings");
        heldByAJob = copy.getAliveFlag().lock();
        ASSERT_NE (heldByAJob, nullptr);
        EXPECT_TRUE (heldByAJob->load());

        OwnedProduct assigned;
        assigned = copy;
        EXPECT_EQ (assigned.getProductKey(), "Orchestra");
        EXPECT_NE (assigned.getAliveFlag().lock(), heldByAJob) << "assignment keeps the object's own flag";
    }
    EXPECT_FALSE (heldByAJob->load()) << "the copy is gone";
    EXPECT_TRUE (original.isAlive()) << "the product it was copied from lives on";
}

TEST (OwnedProduct, StatesSizesProgressAndPicturesFromItsLibraries)
{
    constexpr std::uint64_t high = std::uint64_t (1) << 63; // negative when read as a signed number
    struct Case
    {
        const char* name;
        std::vector<RecordSpec> libraries;
        std::function<void (const OwnedProduct&)> check;
    };
    const Case cases[] = {
        { "an empty product is installed and idle, and nothing else", {},
          [] (const OwnedProduct& p)
          {
              EXPECT_TRUE (p.isInstalled());
              EXPECT_TRUE (p.isIdle());
              EXPECT_FALSE (p.isDownloading() || p.isInstalling() || p.isRunning() || p.isPaused() || p.isWaiting() || p.isStopping());
              EXPECT_FALSE (p.hasUpdate() || p.hasContentWarnings() || p.needsOptimising());
              EXPECT_EQ (p.getDownloadSize(), 0);
              EXPECT_EQ (p.getUpdateSize(), 0);
              EXPECT_EQ (p.getDownloadProgress(), 0.0);
              EXPECT_EQ (p.getInstallProgress(), 0.0);
              EXPECT_EQ (p.getSquareImageUrl (0), "");
              EXPECT_EQ (p.getDisplayText(), "");
          } },
        { "version 3 installed and 5 not: an update of 5's bytes",
          { { .mapId = 1, .libraryId = 9, .version = 3, .installed = true, .stage = 7, .bytes = 300 },
            { .mapId = 2, .libraryId = 9, .version = 5, .bytes = 500 } },
          [] (const OwnedProduct& p)
          {
              EXPECT_TRUE (p.hasUpdate());
              EXPECT_EQ (p.getUpdatableLibraries(), (std::set<std::uint64_t> { 9 }));
              EXPECT_EQ (p.getUpdateSize(), 500);
              EXPECT_EQ (p.getDownloadSize(), 800);
              EXPECT_FALSE (p.isInstalled()) << "one library is not at stage 7";
              EXPECT_EQ (p.getNotInstalledLibraries().size(), 1u);
          } },
        { "versions 3 and 4 installed, 5 not: 5 is counted once",
          { { .mapId = 1, .libraryId = 9, .version = 3, .installed = true, .bytes = 300 },
            { .mapId = 2, .libraryId = 9, .version = 4, .installed = true, .bytes = 400 },
            { .mapId = 3, .libraryId = 9, .version = 5, .bytes = 500 } },
          [] (const OwnedProduct& p)
          {
              EXPECT_EQ (p.getUpdateSize(), 500);
              EXPECT_EQ (p.getUpdatableLibraries(), (std::set<std::uint64_t> { 9 }));
          } },
        { "a newer version that is installed too is no update",
          { { .mapId = 1, .libraryId = 9, .version = 3, .installed = true }, { .mapId = 2, .libraryId = 9, .version = 5, .installed = true } },
          [] (const OwnedProduct& p) { EXPECT_FALSE (p.hasUpdate()); } },
        { "versions and library ids compare as unsigned 64-bit numbers",
          { { .mapId = 1, .libraryId = (std::uint64_t (1) << 40) + 7, .version = high + 1, .installed = true },
            { .mapId = 2, .libraryId = (std::uint64_t (1) << 40) + 7, .version = high + 5, .bytes = 5 },
            { .mapId = 3, .libraryId = 7, .version = 1, .installed = true } },
          [] (const OwnedProduct& p)
          {
              EXPECT_TRUE (p.hasUpdate());
              EXPECT_EQ (p.getUpdatableLibraries(), (std::set<std::uint64_t> { (std::uint64_t (1) << 40) + 7 }));
              EXPECT_EQ (p.getUpdateSize(), 5);
          } },
        { "the fallback size stands in for a download size of 0",
          { { .mapId = 1, .bytes = 0, .fallbackBytes = 70 }, { .mapId = 2, .bytes = 30, .fallbackBytes = 1000 } },
          [] (const OwnedProduct& p) { EXPECT_EQ (p.getDownloadSize(), 100); } },
        { "progress is the mean over the libraries at the stage",
          { { .mapId = 1, .stage = 5, .downloadPercent = 20.0 }, { .mapId = 2, .stage = 5, .downloadPercent = 60.0 },
            { .mapId = 3, .stage = 6, .downloadPercent = 90.0, .installPercent = 50.0 } },
          [] (const OwnedProduct& p)
          {
              EXPECT_DOUBLE_EQ (p.getDownloadProgress(), 40.0);
              EXPECT_DOUBLE_EQ (p.getInstallProgress(), 50.0);
              EXPECT_TRUE (p.isDownloading());
              EXPECT_TRUE (p.isInstalling());
          } },
        { "run states: any of them, idle only when all are",
          { { .mapId = 1, .runState = 0 }, { .mapId = 2, .runState = 2 }, { .mapId = 3, .runState = 3 }, { .mapId = 4, .runState = 4 } },
          [] (const OwnedProduct& p)
          {
              EXPECT_FALSE (p.isIdle());
              EXPECT_FALSE (p.isRunning());
              EXPECT_TRUE (p.isPaused());
              EXPECT_TRUE (p.isWaiting());
              EXPECT_TRUE (p.isStopping());
          } },
        { "installed and idle when every library is at stage 7 and idle",
          { { .mapId = 1, .installed = true, .stage = 7 }, { .mapId = 2, .installed = true, .stage = 7 } },
          [] (const OwnedProduct& p)
          {
              EXPECT_TRUE (p.isInstalled());
              EXPECT_TRUE (p.isIdle());
              EXPECT_TRUE (p.getNotInstalledLibraries().empty());
          } },
        { "no check result: no optimising", { { .mapId = 1, .installed = true, .stage = 7 } },
          [] (const OwnedProduct& p)
          {
              EXPECT_FALSE (p.needsOptimising());
              EXPECT_FALSE (p.getOptimiseResult().has_value());
              EXPECT_FALSE (p.isOptimiseCheckPending());
          } },
        { "look-ups by map id", { { .mapId = 5 }, { .mapId = (std::uint64_t (1) << 32) + 5 }, { .mapId = 5 } },
          [] (const OwnedProduct& p)
          {
              EXPECT_EQ (p.indexOfLibrary (5), 0);
              EXPECT_EQ (p.indexOfLibrary ((std::uint64_t (1) << 32) + 5), 1);
              EXPECT_EQ (p.indexOfLibrary (6), -1);
              EXPECT_TRUE (p.containsLibrary (5));
              EXPECT_FALSE (p.containsLibrary (6));
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.check (productOf (c.libraries));
    }
}

TEST (OwnedProduct, PicturesBySize)
{
    auto product = productOf ({ { .mapId = 1 } });
    auto first = product.getLibraries().front();
    first.image_url_pack_shot_1x = "https://x/square1.png";
    first.image_url_cinemascope_1x = "https://x/wide1.png";
    first.image_url_cinemascope_2x = "https://x/wide2.png";
    first.html = "<p>Strings</p>";
    product.setLibraries ({ first });

    EXPECT_EQ (product.getSquareImageUrl (0), "https://x/square1.png") << "size 0 with an empty 2x address";
    EXPECT_EQ (product.getSquareImageUrl (1), "https://x/square1.png");
    EXPECT_EQ (product.getSquareImageUrl (2), "");
    EXPECT_EQ (product.getSquareImageUrl (3), "");
    EXPECT_EQ (product.getBannerImageUrl (0), "https://x/wide2.png");
    EXPECT_EQ (product.getBannerImageUrl (1), "https://x/wide1.png");
    EXPECT_EQ (product.getBannerImageUrl (-1), "");
    EXPECT_EQ (product.getDisplayText(), "<p>Strings</p>");
}

TEST (OwnedProduct, EqualityComparesWhatTheGridShows)
{
    const auto base = productOf ({ { .mapId = 1, .stage = 5, .downloadPercent = 10.0 }, { .mapId = 2 } });
    struct Case
    {
        const char* name;
        std::function<void (kwcore::OwnedLibrary&)> change;
        bool equal;
    };
    const Case cases[] = {
        { "the pack-shot address", [] (kwcore::OwnedLibrary& l) { l.pack_shot_url = "https://x/a.png"; }, false },
        { "the banner address", [] (kwcore::OwnedLibrary& l) { l.banner_url = "https://x/b.png"; }, false },
        { "the run state", [] (kwcore::OwnedLibrary& l) { l.status.runState = 2; }, false },
        { "the stage", [] (kwcore::OwnedLibrary& l) { l.status.stage = 6; }, false },
        { "the download percent", [] (kwcore::OwnedLibrary& l) { l.status.downloadPercent = 11.0; }, false },
        { "the install percent", [] (kwcore::OwnedLibrary& l) { l.status.installPercent = 50.0; }, true },
        { "the estimate", [] (kwcore::OwnedLibrary& l) { l.status.estimateText = "1 minute"; }, true },
        { "the installed flag", [] (kwcore::OwnedLibrary& l) { l.is_installed = true; }, true },
    };
    for (const auto& c : cases)
    {
        auto libraries = base.getLibraries();
        c.change (libraries[1]);
        OwnedProduct changed (base);
        changed.setLibraries (libraries);
        EXPECT_EQ (changed == base, c.equal) << c.name;
    }

    auto renamed = base.getLibraries();
    renamed[0].title_without_version_number = "Other";
    OwnedProduct other;
    other.setLibraries (renamed);
    EXPECT_FALSE (other == base) << "then the name";
    other.setLibraries ({ base.getLibraries()[0] });
    EXPECT_FALSE (other == base) << "a different number of libraries";
}

TEST (OwnedProduct, StatusReportsChangeOnlyWhatDiffers)
{
    struct Case
    {
        const char* name;
        std::vector<RecordSpec> libraries;
        std::uint64_t mapId;
        std::function<void (Status&)> makeReport;
        ProductStatusChange expected;
        std::function<void (const OwnedProduct&)> check;
    };
    const Case cases[] = {
        { "equal in the seven fields: no change, and the other fields are not copied",
          { { .mapId = 1, .stage = 5, .downloadPercent = 20.0 } }, 1,
          [] (Status& s)
          {
              s.stage = 5;
              s.downloadPercent = 20.0;
              s.estimateText = "3 minutes";
              s.installPercent = 75.0;
          },
          ProductStatusChange::noChange,
          [] (const OwnedProduct& p)
          {
              EXPECT_EQ (p.getLibraries()[0].status.estimateText, "");
              EXPECT_EQ (p.getLibraries()[0].status.installPercent, 0.0);
          } },
        { "a changed download percent copies the whole report", { { .mapId = 1, .stage = 5, .downloadPercent = 20.0 } }, 1,
          [] (Status& s)
          {
              s.stage = 5;
              s.downloadPercent = 21.0;
              s.estimateText = "3 minutes";
          },
          ProductStatusChange::statusChanged,
          [] (const OwnedProduct& p)
          {
              EXPECT_EQ (p.getLibraries()[0].status.estimateText, "3 minutes");
              EXPECT_FALSE (p.getLibraries()[0].is_installed);
          } },
        { "only the CDN flag flips, at stage 7: returns at once", { { .mapId = 1, .installed = false, .stage = 7 } }, 1,
          [] (Status& s)
          {
              s.stage = 7;
              s.usesCdn = false;
          },
          ProductStatusChange::statusAndCdnFlagChanged,
          [] (const OwnedProduct& p)
          {
              EXPECT_FALSE (p.getLibraries()[0].is_installed) << "the installed flag is left as it was";
              EXPECT_FALSE (p.getLibraries()[0].status.usesCdn) << "the report is copied";
          } },
        { "stage 7 makes the library installed", { { .mapId = 1, .libraryId = 9, .version = 3, .installed = true, .stage = 7 },
                                                    { .mapId = 2, .libraryId = 9, .version = 5, .stage = 6 } },
          2, [] (Status& s) { s.stage = 7; }, ProductStatusChange::statusChanged,
          [] (const OwnedProduct& p)
          {
              EXPECT_TRUE (p.getLibraries()[1].is_installed);
              EXPECT_FALSE (p.hasUpdate()) << "the newer version is installed now";
              EXPECT_TRUE (p.isInstalled());
          } },
        { "another stage makes it not installed", { { .mapId = 1, .installed = true, .stage = 7 } }, 1,
          [] (Status& s) { s.stage = 5; }, ProductStatusChange::statusChanged,
          [] (const OwnedProduct& p) { EXPECT_FALSE (p.getLibraries()[0].is_installed); } },
        { "a map id the product does not hold", { { .mapId = 1, .stage = 5 } }, (std::uint64_t (1) << 32) + 1,
          [] (Status& s) { s.stage = 8; }, ProductStatusChange::noChange,
          [] (const OwnedProduct& p) { EXPECT_EQ (p.getLibraries()[0].status.stage, 5); } },
    };
    for (const auto& c : cases)
    {
        auto product = productOf (c.libraries);
        Status status;
        c.makeReport (status);
        EXPECT_EQ (product.updateLibraryStatus (nullptr, c.mapId, status), c.expected) << c.name;
        SCOPED_TRACE (c.name);
        c.check (product);
    }
}
} // namespace
