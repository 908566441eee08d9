#include <Skips.h>
#include "SelfUpdateFixture.h"

#include <algorithm>

namespace fs = std::filesystem;
using kwtest::SelfUpdateFixture;
using kwtest::SelfUpdateOverTls;
using kwtest::thrownText;

namespace
{
// One string for each fetch, empty where the request asked for no range and so for the whole file
// from byte 0.
std::vector<std::string> rangesOfFetches (const nlohmann::json& journal) { return kwtest::rangesOf (journal); }

// Compared as whole sequences, so a missing, repeated or misplaced callback fails, and so does one
// made in an unexpected state.
const std::vector<std::string> downloadOnly { "download started", "download finished", "ready" };
const std::vector<std::string> withUnzip { "download started", "download finished", "unzip started", "unzip finished", "ready" };
} // namespace

TEST_F (SelfUpdateOverTls, AnUncompressedOfferIsVerifiedAndItsFileHandedOver)
{
    const auto bytes = kwtest::patternBytes (300000);
    auto update = make (offerFor ("VaduzevuRevivSetup.run", bytes));
    EXPECT_TRUE (update->isNotStarted());

    update->prepare();
    EXPECT_EQ (events.sequence(), downloadOnly);
    EXPECT_TRUE (update->isReadyToInstall());
    const auto progress = events.downloadProgress();
    ASSERT_FALSE (progress.empty());
    EXPECT_EQ (progress.back(), (std::pair<uint64_t, uint64_t> { bytes.size(), bytes.size() }));
    // The total has to be the offer's size from the very first report, not a value that settles
    // later.
    EXPECT_TRUE (std::all_of (progress.begin(), progress.end(), [&] (const auto& p) { return p.second == bytes.size(); }));
    // Compared inside EXPECT_TRUE so that a failure does not print 300000 bytes.
    EXPECT_TRUE (kwtest::readFile (updateFolder() / "VaduzevuRevivSetup.run") == bytes);
    EXPECT_EQ (kwtest::modeOf (updateFolder()), 0700u);
    EXPECT_EQ (rangesOfFetches (fetches()), std::vector<std::string> { "" });
    EXPECT_TRUE (waits.empty());

    update->install();
    EXPECT_EQ (trigger->installers, std::vector<fs::path> { updateFolder() / "VaduzevuRevivSetup.run" });
    EXPECT_TRUE (update->isInstallTriggered());
    // With an uncompressed offer there is no archive to remove: the call succeeds and has to leave
    // the installer alone.
    EXPECT_TRUE (update->removeDownloadedArchive());
    EXPECT_TRUE (fs::exists (updateFolder() / "VaduzevuRevivSetup.run")) << "the download is the installer itself";
}

TEST_F (SelfUpdateOverTls, ACompressedOfferIsUnpackedAndItsArchiveRemoved)
{
    const std::string installer = "#!/bin/sh\n" + std::string (70000, 'i');
    const std::vector<kwtest::ZipEntry> entries { { "setup/", "" }, { "setup/VaduzevuRevivSetup.run", installer },
                                                  { "setup/data.bin", std::string (12345, 'd') }, { "readme.txt", "read me" } };
    // The folder entry adds nothing: 70010 for the installer (a first line of 10 bytes and 70000
    // more), 12345 and 7 make 82362.
    const uint64_t entrySizes = installer.size() + 12345 + 7;

    // Archives may name their entries with either separator, and both spellings have to lead to
    // the same file. The second round also unpacks over the folder left by the first.
    for (const std::string inArchive : { "setup/VaduzevuRevivSetup.run", "setup\\VaduzevuRevivSetup.run" })
    {
        SCOPED_TRACE (inArchive);
        // Trigger and events belong to the fixture, so what the first round left would spoil the
        // exact comparisons of the second.
        trigger->installers.clear();
        events.clear();
        auto update = make (zippedOffer ("upd.zip", entries, inArchive));
        update->prepare();

        EXPECT_EQ (events.sequence(), withUnzip);
        EXPECT_EQ (update->getUncompressedSize(), entrySizes);
        const auto progress = events.unzipProgress();
        ASSERT_FALSE (progress.empty());
        EXPECT_TRUE (std::all_of (progress.begin(), progress.end(), [&] (const auto& p) { return p.second == entrySizes; }));
        EXPECT_EQ (progress.back().first, entrySizes);

        update->install();
        // The unpacked files go to a folder named after the archive without its extension: upd.zip
        // becomes upd.
        const auto expected = updateFolder() / "upd" / "setup" / "VaduzevuRevivSetup.run";
        EXPECT_EQ (trigger->installers, std::vector<fs::path> { expected });
        EXPECT_TRUE (kwtest::readFile (expected) == installer);

        EXPECT_TRUE (update->removeDownloadedArchive());
        EXPECT_FALSE (fs::exists (updateFolder() / "upd.zip"));
        EXPECT_TRUE (update->removeDownloadedArchive()) << "an archive already gone counts as removed";
        EXPECT_TRUE (fs::exists (expected));
    }
}

struct AcceptedCase
{
    const char* name;
    const char* listener;
    bool upperCaseChecksum;
};

// Built on the plain fixture because the http row has to run even where the test CA is not
// trusted; the test itself skips the https row.
class AcceptedOffers : public SelfUpdateFixture, public ::testing::WithParamInterface<AcceptedCase>
{
};

TEST_P (AcceptedOffers, AreDownloadedAndReady)
{
    const auto& c = GetParam();
    if (std::string (c.listener) == "https" && ! kwtest::StandIn::get().caTrusted())
        KW_SKIP_GROUP ("TLS with the trusted test CA", kwtest::StandIn::get().whyCaIsNotTrusted());
    auto offer = offerFor ("VaduzevuRevivSetup.run", kwtest::patternBytes (5000), c.listener);
    // MD5 digits may come in either case: a comparison that minded would fail each attempt and
    // leave entries in waits.
    if (c.upperCaseChecksum)
        std::transform (offer.file_checksum.begin(), offer.file_checksum.end(), offer.file_checksum.begin(), ::toupper);
    auto update = make (offer);
    update->prepare();
    EXPECT_TRUE (update->isReadyToInstall());
    EXPECT_TRUE (waits.empty()) << "verified at the first attempt";
    EXPECT_EQ (fetches().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P (SelfUpdate, AcceptedOffers,
                          ::testing::Values (AcceptedCase { "UpperCaseChecksum", "https", true }, AcceptedCase { "PlainHttp", "http", false }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (SelfUpdateOverTls, CorruptBytesOnTheFirstFetchAreFetchedAgainFromTheStart)
{
    kwtest::LogCapture log;
    const auto bytes = kwtest::patternBytes (200000);
    // Only the first response is corrupted, so the second attempt has to succeed.
    auto update = make (offerFor ("VaduzevuRevivSetup.run", bytes, "https", { { "corrupt_first", 1 } }));
    update->prepare();

    EXPECT_TRUE (update->isReadyToInstall());
    EXPECT_TRUE (kwtest::readFile (updateFolder() / "VaduzevuRevivSetup.run") == bytes);
    // Two empty ranges: the bad bytes are thrown away, not resumed from.
    EXPECT_EQ (rangesOfFetches (fetches()), (std::vector<std::string> { "", "" })) << "the second fetch starts at byte 0";
    EXPECT_EQ (waits, std::vector<std::chrono::milliseconds> { std::chrono::seconds (5) });
    EXPECT_EQ (log.count ("self update: download attempt 1 of 3 failed: its MD5 "), 1);
    // The log names failed attempts only, so the successful second one leaves no such line.
    EXPECT_EQ (log.count ("download attempt 2"), 0);
}

TEST_F (SelfUpdateOverTls, AFileThatNeverVerifiesEndsAfterThreeAttempts)
{
    kwtest::LogCapture log;
    // Far more corrupt responses than there are attempts, so that the limit of three is what ends
    // it.
    auto update = make (offerFor ("VaduzevuRevivSetup.run", kwtest::patternBytes (20000), "https", { { "corrupt_first", 1000 } }));

    EXPECT_EQ (thrownText ([&] { update->prepare(); }), "Unable to download Update - See logs");
    EXPECT_EQ (fetches().size(), 3u);
    // Three attempts have two pauses between them; after the last failure the error comes without
    // another wait.
    EXPECT_EQ (waits, (std::vector<std::chrono::milliseconds> { std::chrono::seconds (5), std::chrono::seconds (5) }));
    for (const int attempt : { 1, 2, 3 })
        EXPECT_EQ (log.count ("self update: download attempt " + std::to_string (attempt) + " of 3 failed: its MD5 "), 1) << attempt;
    EXPECT_FALSE (fs::exists (updateFolder() / "VaduzevuRevivSetup.run"));
    // The failure leaves the state at downloading, so neither install nor a second prepare is
    // possible with this object.
    EXPECT_TRUE (update->isDownloading());
    EXPECT_EQ (events.sequence(), std::vector<std::string> { "download started" });
}

TEST_F (SelfUpdateOverTls, AServerThatStallsAndThenDropsEndsAfterThreeAttempts)
{
    kwtest::LogCapture log;
    // Sends 1000 of the 50000 bytes, then stalls for 0.3 seconds, so each attempt ends as a failed
    // transfer and not as a wrong MD5.
    auto update = make (offerFor ("VaduzevuRevivSetup.run", kwtest::patternBytes (50000), "https",
                                  { { "stall_after", 1000 }, { "stall_seconds", 0.3 } }));

    EXPECT_EQ (thrownText ([&] { update->prepare(); }), "Unable to download Update - See logs");
    EXPECT_EQ (log.count ("of 3 failed: the transfer failed ("), 3);
    const auto ranges = rangesOfFetches (fetches());
    // Counts the fetches without a range instead of comparing the whole list, so a request with a
    // range would not matter here.
    EXPECT_EQ (std::count (ranges.begin(), ranges.end(), ""), 3) << "each attempt starts at byte 0";
    EXPECT_FALSE (fs::exists (updateFolder() / "VaduzevuRevivSetup.run"));
}

TEST_F (SelfUpdateFixture, AnFtpAddressIsMalformedAtOnce)
{
    kwtest::LogCapture log;
    auto offer = offerFor ("VaduzevuRevivSetup.run", "x");
    // Replaces the address after offerFor has filled in the rest, so the scheme is all that is
    // wrong with the offer.
    offer.download_from_url = "ftp://localhost/VaduzevuRevivSetup.run";
    auto update = make (offer);

    EXPECT_EQ (thrownText ([&] { update->prepare(); }), "Malformed URL");
    EXPECT_TRUE (waits.empty());
    EXPECT_EQ (log.count ("download attempt"), 0);
    // The address is judged after the state has changed to downloading but before the first
    // attempt, hence no wait and no logged attempt.
    EXPECT_TRUE (update->isDownloading());
}

TEST_F (SelfUpdateOverTls, PrepareWorksOnceAndInstallOnlyWhenReady)
{
    auto update = make (offerFor ("VaduzevuRevivSetup.run", "#!/bin/sh\n"));
    // The early install is refused without touching the state, as the prepare that follows still
    // works.
    EXPECT_EQ (thrownText ([&] { update->install(); }), "The KW update is not ready to install");
    EXPECT_TRUE (trigger->installers.empty());

    update->prepare();
    // The second prepare has to fail before any request: the update stays ready and the fetch
    // count stays at one.
    EXPECT_EQ (thrownText ([&] { update->prepare(); }), "The KW update is not ready to install");
    EXPECT_TRUE (update->isReadyToInstall());
    EXPECT_EQ (fetches().size(), 1u);

    update->install();
    EXPECT_EQ (thrownText ([&] { update->install(); }), "The KW update is not ready to install");
    EXPECT_EQ (trigger->installers.size(), 1u);
}

TEST_F (SelfUpdateFixture, ProgressAfterTheObjectIsGoneReachesNoCallback)
{
    auto offer = offerFor ("VaduzevuRevivSetup.run", "x");
    // Unlike any number passed to the relay, so the 777 in the result shows that the total comes
    // from the offer.
    offer.file_size = 777;
    auto update = make (offer);
    auto relay = update->downloadProgressRelay();

    relay (5, 5);
    // Drops the test's only reference. If the relay kept the update alive, the next call would add
    // a second pair, 6 of 777.
    update.reset();
    relay (6, 6);
    EXPECT_EQ (events.downloadProgress(), (std::vector<std::pair<uint64_t, uint64_t>> { { 5, 777 } }));
}
