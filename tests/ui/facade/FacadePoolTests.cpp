// The facade pool and the refresh hooks: what a clearing discards, refreshes that never overlap, and a
// destruction while the core is still refreshing.

#include "FacadeTestSupport.h"

namespace
{
using kwtest::FacadeTest;
using kwtest::libraryJson;
using kwtest::librariesReply;
using kwtest::PoolHolder;

TEST_F (FacadeTest, AJobQueuedBeforeAClearingBeginsNeverRuns)
{
    signInWith ({ libraryJson (11, 501, "Strings", "Strings") });
    const struct
    {
        const char* name;
        std::function<void (RealCore&)> clear;
    } cases[] = {
        { "a refresh", [] (RealCore& real) { real.refresh(); } },
        { "a product rebuild", [] (RealCore& real) { (void) real.facade().getOwnedProducts(); } },
    };
    for (const auto& c : cases)
    {
        // Both pool threads are busy, so the job waits in the queue when the clearing begins.
        PoolHolder holder;
        holder.holdOne (facade());
        holder.holdOne (facade());
        auto ran = std::make_shared<std::atomic<bool>> (false);
        auto heldByTheJob = std::make_shared<int> (0);
        std::weak_ptr<int> job = heldByTheJob;
        facade().runOnThreadPool ([ran, heldByTheJob] { *ran = true; });
        heldByTheJob.reset();

        c.clear (*this);

        EXPECT_TRUE (job.expired()) << c.name << ": the job was discarded";
        EXPECT_FALSE (*ran) << c.name;
        EXPECT_TRUE (kwtest::eventually ([&] { return holder.holdingThreads() == 0; }, answerLimit))
            << c.name << ": running jobs were asked to stop";
    }
}

TEST_F (FacadeTest, TwoRefreshesNeverOverlapBetweenTheirHooks)
{
    signInWith ({ libraryJson (11, 501, "Strings", "Strings") });
    const double delaySeconds = 1.5;
    installation.script ("getLibraries", { { "reply", librariesReply ({ libraryJson (11, 501, "Strings", "Strings") }) },
                                           { "delay", delaySeconds }, { "first", 1 } });
    const auto before = installation.requests ("getLibraries").size();

    kwtest::Answers<int> refreshes;
    auto callback = refreshes.callback();
    facade().refreshLibraries ([callback] { callback (1); });
    ASSERT_TRUE (kwtest::eventually ([&] { return installation.requests ("getLibraries").size() == before + 1; }, answerLimit));
    facade().refreshLibraries ([callback] { callback (2); });
    ASSERT_TRUE (kwtest::eventually ([&] { return refreshes.arguments().size() == 2; }, answerLimit));

    // The core's two request threads would have asked at once; the second waited in its before-hook until
    // the first, answered only after the stand-in's delay, had passed its after-hook.
    const auto sent = installation.requests ("getLibraries");
    ASSERT_EQ (sent.size(), before + 2);
    const double first = sent[before]["time"], second = sent[before + 1]["time"];
    EXPECT_GE (second - first, delaySeconds - 0.01);
}

TEST_F (FacadeTest, DestroyingTheFacadeDuringAStalledRefreshEndsAndTouchesNothingFreed)
{
    signInWith ({ libraryJson (11, 501, "Strings", "Strings") });
    installation.script ("getLibraries", { { "reply", librariesReply ({ libraryJson (11, 501, "Strings", "Strings") }) },
                                           { "delay", 2.0 } });
    const auto before = installation.requests ("getLibraries").size();
    kwtest::Answers<bool> refreshed;
    facade().refreshLibraries ([callback = refreshed.callback()] { callback (true); });
    // The refresh now holds the refresh mutex and waits for the stand-in.
    ASSERT_TRUE (kwtest::eventually ([&] { return installation.requests ("getLibraries").size() == before + 1; }, answerLimit));

    // The core waits for its refresh job, which ends with the stand-in's late answer; the job's after-hook
    // then runs on what the job still holds, while AddressSanitizer watches for anything freed.
    destroyFacade();
    EXPECT_TRUE (refreshed.waitUntilReleased());
    EXPECT_EQ (refreshed.arguments().size(), 1u) << "the refresh still ended with its callback";
}
} // namespace
