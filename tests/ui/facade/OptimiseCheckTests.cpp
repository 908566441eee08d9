// A product's optimisation check on the real facade pool, with the core's answer held until the test gives it:
// what the check reads, where its answer goes, and what happens to a product or a job that goes away.

#include "FacadeTestSupport.h"
#include "ProductRecords.h"

#include <LogCapture.h>

namespace
{
using kwtest::HeldChecksCore;
using kwtest::productOf;
using kwtest::report;

class OptimiseCheck : public kwtest::FacadeTest
{
protected:
    void TearDown() override
    {
        if (core != nullptr)
        {
            EXPECT_TRUE (core->finishEveryJob()); // no call outlives the test
        }
    }

    /** One installed library and one that is not: the check starts at the first report that changes nothing. */
    static OwnedProduct twoLibraries()
    {
        return productOf ({ { .mapId = 1, .libraryId = 9, .version = 3, .installed = true, .stage = 7 },
                            { .mapId = 2, .libraryId = 9, .version = 5, .stage = 0 } });
    }

    /** A report that changes nothing for map id 1. */
    static kwcore::LibraryDownloaderStatus unchanged() { return report (7); }

    std::shared_ptr<HeldChecksCore> core = std::make_shared<HeldChecksCore> (sharedFacade());
};

TEST_F (OptimiseCheck, TheFirstUnchangedReportStartsOneCheckAndItsAnswerIsStored)
{
    auto product = twoLibraries();
    EXPECT_EQ (product.updateLibraryStatus (core, 1, unchanged()), ProductStatusChange::noChange);
    EXPECT_TRUE (product.isOptimiseCheckPending());
    ASSERT_TRUE (core->waitForCalls (1));
    EXPECT_EQ (product.updateLibraryStatus (core, 1, unchanged()), ProductStatusChange::noChange);
    EXPECT_EQ (core->numCalls(), 1u) << "no second check while one is pending";

    core->answerNext (true);
    ASSERT_TRUE (core->waitForFinishedJobs (1));
    EXPECT_FALSE (product.isOptimiseCheckPending());
    EXPECT_EQ (product.getOptimiseResult(), true);
    EXPECT_TRUE (product.needsOptimising());

    EXPECT_EQ (product.updateLibraryStatus (core, 1, unchanged()), ProductStatusChange::noChange);
    ASSERT_TRUE (kwtest::runPostedMessages());
    EXPECT_EQ (core->numCalls(), 1u) << "a known result starts nothing";
}

TEST_F (OptimiseCheck, AProductDestroyedBeforeTheAnswerIsNeverWritten)
{
    {
        auto product = std::make_unique<OwnedProduct> (twoLibraries());
        product->updateLibraryStatus (core, 1, unchanged());
        ASSERT_TRUE (core->waitForCalls (1));
    }
    // Under AddressSanitizer a write into the destroyed product would end the program here.
    core->answerNext (true);
    ASSERT_TRUE (core->waitForFinishedJobs (1));
}

TEST_F (OptimiseCheck, ACopyMadeWhileTheCheckIsPendingSeesItsResult)
{
    auto product = twoLibraries();
    product.updateLibraryStatus (core, 1, unchanged());
    ASSERT_TRUE (core->waitForCalls (1));
    const OwnedProduct copy (product);
    OwnedProduct assigned;
    assigned = product;
    EXPECT_TRUE (copy.isOptimiseCheckPending());

    core->answerNext (true);
    ASSERT_TRUE (core->waitForFinishedJobs (1));
    EXPECT_TRUE (copy.needsOptimising());
    EXPECT_TRUE (assigned.needsOptimising());
    EXPECT_TRUE (product.needsOptimising());
}

TEST_F (OptimiseCheck, AnInstallReportRestartsTheCheckWithTheLibraryInstalledAndTheOlderAnswerIsDropped)
{
    auto product = twoLibraries();
    product.updateLibraryStatus (core, 1, unchanged());
    ASSERT_TRUE (core->waitForCalls (1));
    core->answerNext (true);
    ASSERT_TRUE (core->waitForFinishedJobs (1));
    ASSERT_TRUE (product.needsOptimising());

    // Known true; library 2 becomes installed: the result is cleared and a new check runs on the new state.
    EXPECT_EQ (product.updateLibraryStatus (core, 2, report (7)), ProductStatusChange::statusChanged);
    EXPECT_FALSE (product.needsOptimising()) << "until the new answer";
    EXPECT_TRUE (product.isOptimiseCheckPending());
    ASSERT_TRUE (core->waitForCalls (2));
    const auto checked = core->librariesOfCall (1);
    ASSERT_EQ (checked.size(), 2u);
    EXPECT_TRUE (checked[1].is_installed) << "the check's list was copied after the library became installed";

    // A reinstall while that check runs starts a third; the second's answer must not be stored.
    EXPECT_EQ (product.updateLibraryStatus (core, 2, report (6)), ProductStatusChange::statusChanged);
    EXPECT_EQ (product.updateLibraryStatus (core, 2, report (7)), ProductStatusChange::statusChanged);
    ASSERT_TRUE (core->waitForCalls (3));
    core->answerNext (true);
    ASSERT_TRUE (core->waitForFinishedJobs (2));
    EXPECT_FALSE (product.getOptimiseResult().has_value()) << "an earlier start's answer";
    EXPECT_TRUE (product.isOptimiseCheckPending());

    core->answerNext (false);
    ASSERT_TRUE (core->waitForFinishedJobs (3));
    EXPECT_EQ (product.getOptimiseResult(), false);
    EXPECT_FALSE (product.isOptimiseCheckPending());
}

TEST_F (OptimiseCheck, AJobDiscardedByAPoolClearingLetsTheNextReportStartAgain)
{
    // Both pool threads busy, so the check's job waits in the queue until the clearing discards it.
    kwtest::PoolHolder holder;
    holder.holdOne (*core);
    holder.holdOne (*core);
    auto product = twoLibraries();
    product.updateLibraryStatus (core, 1, unchanged());
    ASSERT_TRUE (product.isOptimiseCheckPending());

    core->getOwnedProducts(); // clears the facade pool, as every refresh does
    ASSERT_TRUE (kwtest::runPostedMessages());
    EXPECT_FALSE (product.isOptimiseCheckPending());
    EXPECT_FALSE (product.getOptimiseResult().has_value());
    EXPECT_EQ (core->numCalls(), 0u);

    product.updateLibraryStatus (core, 1, unchanged());
    ASSERT_TRUE (core->waitForCalls (1)) << "the next report started the check again";
    core->answerNext (true);
    ASSERT_TRUE (core->waitForFinishedJobs (3)); // the two holding jobs ended too
    EXPECT_TRUE (product.needsOptimising());
}

TEST_F (OptimiseCheck, ACheckThatThrowsLogsOneErrorAndTheNextReportStartsAgain)
{
    kwtest::LogCapture log;
    auto product = twoLibraries();
    product.updateLibraryStatus (core, 1, unchanged());
    ASSERT_TRUE (core->waitForCalls (1));
    core->failNext ("Login first");
    ASSERT_TRUE (core->waitForFinishedJobs (1));

    EXPECT_FALSE (product.isOptimiseCheckPending());
    EXPECT_FALSE (product.getOptimiseResult().has_value());
    int errors = 0;
    for (const auto& line : log.lines())
        errors += line.level == spdlog::level::err ? 1 : 0;
    EXPECT_EQ (errors, 1);
    EXPECT_TRUE (log.contains (spdlog::level::err, "The optimise check of Solo Strings failed: Login first"));

    product.updateLibraryStatus (core, 1, unchanged());
    EXPECT_TRUE (core->waitForCalls (2));
}

TEST_F (OptimiseCheck, ATovikProductNeverNeedsOptimising)
{
    auto product = productOf ({ { .mapId = 1, .installed = true, .stage = 7, .tovik = true } });
    product.updateLibraryStatus (core, 1, unchanged());
    core->answerNext (true);
    ASSERT_TRUE (core->waitForFinishedJobs (1));
    EXPECT_EQ (product.getOptimiseResult(), true);
    EXPECT_FALSE (product.needsOptimising()) << "only the standard range is optimised";
}
/** Records on which thread it was destroyed. */
class DestructionThreadCore : public HeldChecksCore
{
public:
    DestructionThreadCore (std::shared_ptr<KestrowInterface> target, std::shared_ptr<std::atomic<int>> where)
        : HeldChecksCore (std::move (target)), destroyedWhere (std::move (where))
    {
    }
    ~DestructionThreadCore() override { *destroyedWhere = juce::MessageManager::existsAndIsCurrentThread() ? 1 : 2; }

private:
    std::shared_ptr<std::atomic<int>> destroyedWhere;
};

TEST_F (OptimiseCheck, ACoreLetGoWhileACheckRunsIsDestroyedOnTheMessageThread)
{
    // The pool belongs to the core: destroyed on one of the pool's threads, the core could not stop its pool.
    core.reset();
    const auto where = std::make_shared<std::atomic<int>> (0);
    auto recording = std::make_shared<DestructionThreadCore> (sharedFacade(), where);
    auto product = twoLibraries();
    product.updateLibraryStatus (recording, 1, unchanged());
    ASSERT_TRUE (recording->waitForCalls (1));

    auto* const held = recording.get();
    std::weak_ptr<DestructionThreadCore> watched = recording;
    recording.reset();
    releaseFacade(); // the running check holds the last reference now
    held->answerNext (false);
    EXPECT_TRUE (kwtest::runMessageLoopUntil ([&] { return watched.expired(); }, 60000));
    EXPECT_EQ (where->load(), 1) << "1: on the message thread, 2: elsewhere";
}
} // namespace
