#pragma once

#include <facade/KestrowInterface.h>
#include <facade/PoolGate.h>

#include <atomic>
#include <memory>

/** One call of `optimiseLibraries`, from its job on the facade pool to its one completion.

    The core completes a run once all its container jobs are gone, whether they ran or were discarded by a
    clearing of the pool; a run whose containers did not all start was cut off and ends with
    `KestrowInterface::optimiseCancelled`, unless a container had already failed, whose code it keeps. A run
    that ends before the core had it (its job discarded or refused) is cancelled the same way. Whatever comes
    after the first ending is dropped.

    Threads: any. The caller's callbacks never run on the message thread (see PoolGate::deliver). */
class OptimiseRun
{
public:
    OptimiseRun (KestrowInterface::OptimiseProgress progress, KestrowInterface::OptimiseCompletion completion,
                 std::shared_ptr<PoolGate> gate);

    /** The number of containers about to be handed to the core. */
    void expectContainers (int count);
    /** The core starts a container: counted, then passed on. */
    void containerStarting (int index, int count);
    /** The core's completion. */
    void coreFinished (kwcore::Tandrel::VestraneOptimiseResult result);
    /** Ends the run that the core never got. */
    void cancel();

private:
    void finish (kwcore::Tandrel::VestraneOptimiseResult result);

    const KestrowInterface::OptimiseProgress progress;
    const KestrowInterface::OptimiseCompletion completion;
    const std::shared_ptr<PoolGate> gate;
    std::atomic<int> expected { 0 };
    std::atomic<int> started { 0 };
    std::atomic<bool> finished { false };
};
