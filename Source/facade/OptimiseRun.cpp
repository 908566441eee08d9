/*
 * Counts container starts against the expected number to tell a complete run from a cut-off one,
 * and sends every ending through one gate that lets the first pass.
 */
#include <facade/OptimiseRun.h>

OptimiseRun::OptimiseRun (KestrowInterface::OptimiseProgress progressCallback, KestrowInterface::OptimiseCompletion completionCallback,
                          std::shared_ptr<PoolGate> poolGate)
    : progress (std::move (progressCallback)), completion (std::move (completionCallback)), gate (std::move (poolGate))
{
}

void OptimiseRun::expectContainers (int count) { expected = count; }

void OptimiseRun::containerStarting (int index, int count)
{
    // Counted even without a progress callback, since coreFinished compares the total: 3 started
    // of 5 expected turns code 0 into optimiseCancelled.
    ++started;
    if (progress)
        progress (index, count);
}

void OptimiseRun::coreFinished (kwcore::Tandrel::VestraneOptimiseResult result)
{
    // The core reports 0 also when the rest of its jobs were discarded unrun.
    if (result.code == 0 && started < expected)
        result = { {}, KestrowInterface::optimiseCancelled };
    finish (std::move (result));
}

void OptimiseRun::cancel() { finish ({ {}, KestrowInterface::optimiseCancelled }); }

void OptimiseRun::finish (kwcore::Tandrel::VestraneOptimiseResult result)
{
    if (finished.exchange (true) || ! completion)
        return;
    // The lambda owns its callback and result, so delivery does not need this run to exist still.
    gate->deliver ([callback = completion, result = std::move (result)] { callback (result); });
}
