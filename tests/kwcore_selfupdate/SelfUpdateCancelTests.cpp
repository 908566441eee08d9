#include <Skips.h>
#include "SelfUpdateFixture.h"

#include <functional>
#include <thread>

namespace fs = std::filesystem;
using kwtest::SelfUpdateOverTls;
using kwtest::thrownText;

namespace
{
/** When the cancel comes, and what prepare and install do then. */
struct CancelCase
{
    const char* name;
    nlohmann::json behaviour;
    /** Waits (on the test's thread, while prepare runs on its own) until the moment to cancel has come. */
    std::function<bool (SelfUpdateOverTls&, kwtest::LogCapture&, kwcore::SelfUpdate&)> moment;
    bool cancelBeforePrepare = false;
    const char* thrown;           // by prepare
    size_t fetches;               // in the stand-in's journal, also long after the cancel
    bool installHandsOver = false;
};

class SelfUpdateCancel : public SelfUpdateOverTls, public ::testing::WithParamInterface<CancelCase>
{
public:
    using SelfUpdateOverTls::fetches;
    using SelfUpdateOverTls::events;
};

TEST_P (SelfUpdateCancel, EndsPrepareForGoodWithoutAnotherRequest)
{
    const auto& c = GetParam();
    kwtest::LogCapture log;
    auto update = make (offerFor ("VaduzevuRevivSetup.run", kwtest::patternBytes (50000), "https", c.behaviour));
    // The real wait between attempts, far longer than the test may take: only the cancel ends it.
    update->waitBetweenAttempts = [raw = update.get()] (std::chrono::milliseconds) { raw->waitUnlessCancelled (std::chrono::hours (1)); };
    if (c.cancelBeforePrepare)
        update->cancel();

    std::string thrown = "<not finished>";
    std::atomic<bool> finished { false };
    std::thread worker ([&]
    {
        thrown = thrownText ([&] { update->prepare(); });
        finished = true;
    });
    if (c.moment)
    {
        const bool reached = c.moment (*this, log, *update);
        EXPECT_TRUE (reached) << "the moment to cancel never came";
        update->cancel();
    }
    worker.join(); // without the cancel, the stall and the wait never end: the test's time-out is the bound
    EXPECT_EQ (thrown, c.thrown);

    const auto fetchesAfterCancel = fetches().size();
    EXPECT_EQ (fetchesAfterCancel, c.fetches);
    if (c.installHandsOver)
    {
        EXPECT_TRUE (update->isReadyToInstall());
        update->install();
        EXPECT_EQ (trigger->installers, std::vector<fs::path> { updateFolder() / "VaduzevuRevivSetup.run" });
    }
    else
    {
        EXPECT_FALSE (update->isReadyToInstall());
        EXPECT_EQ (update->isNotStarted(), c.cancelBeforePrepare) << "the state stays where the cancel found it";
        // The cancel is final: a prepare that had not begun refuses again, one under way left its state.
        EXPECT_EQ (thrownText ([&] { update->prepare(); }), c.cancelBeforePrepare ? "Update cancelled" : "The KW update is not ready to install");
        EXPECT_TRUE (trigger->installers.empty());
    }
    EXPECT_EQ (fetches().size(), fetchesAfterCancel) << "a request followed the cancel";
}

bool stalled (SelfUpdateOverTls& test, kwtest::LogCapture&, kwcore::SelfUpdate&)
{
    auto& t = static_cast<SelfUpdateCancel&> (test);
    return kwtest::eventually ([&] {
        const auto progress = t.events.downloadProgress();
        return ! progress.empty() && progress.back().first >= 1000;
    });
}

bool firstAttemptFailed (SelfUpdateOverTls&, kwtest::LogCapture& log, kwcore::SelfUpdate&)
{
    return kwtest::eventually ([&] { return log.count ("self update: download attempt 1 of 3 failed") == 1; });
}

INSTANTIATE_TEST_SUITE_P (
    SelfUpdate, SelfUpdateCancel,
    ::testing::Values (
        CancelCase { "DuringAStalledTransfer", { { "stall_after", 1000 } }, stalled, false, "Update cancelled", 1 },
        CancelCase { "DuringTheWaitAfterAFailedAttempt", { { "corrupt_first", 1000 } }, firstAttemptFailed, false, "Update cancelled", 1 },
        CancelCase { "BeforePrepare", nlohmann::json::object(), {}, true, "Update cancelled", 0 },
        CancelCase { "AfterReady", nlohmann::json::object(),
                     [] (SelfUpdateOverTls&, kwtest::LogCapture&, kwcore::SelfUpdate& u) { return kwtest::eventually ([&] { return u.isReadyToInstall(); }); },
                     false, "(nothing thrown)", 1, true }),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace
