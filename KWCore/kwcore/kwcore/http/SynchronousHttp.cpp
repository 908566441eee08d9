/*
 * Turns an engine's transfer into a blocking call guarded by an inactivity watchdog. start runs
 * the engine in its own task, waits for the started signal, then compares byte counts once per
 * timeout period and stops the engine when they stand still. The timedOut and stopped flags tell
 * the watchdog's stop from a caller's.
 */
#include <kwcore/http/SynchronousHttp.h>

#include <chrono>
#include <future>

namespace kwcore::Http
{
SynchronousHttp::SynchronousHttp (HttpInterface& engineToUse) : engine (engineToUse) {}

Outcome SynchronousHttp::start (const Request& request, DataHandler onData, StartedHandler onStarted)
{
    timedOut = false;
    stopped = false;

    auto startedSignal = std::make_shared<std::promise<void>>();
    auto startedFuture = startedSignal->get_future();
    auto task = std::async (std::launch::async,
                            [this, request, onData, startedSignal]
                            {
                                bool started = false;
                                try
                                {
                                    // The engine must call this callback once or throw before it
                                    // returns, since startedFuture.get() waits for nothing else.
                                    return engine.start (request, onData,
                                                         [&]
                                                         {
                                                             started = true;
                                                             startedSignal->set_value();
                                                         });
                                }
                                catch (...)
                                {
                                    // A promise takes one result only; after the started signal
                                    // the exception travels through task.get() instead.
                                    if (! started)
                                        startedSignal->set_exception (std::current_exception());
                                    throw;
                                }
                            });

    startedFuture.get(); // passes an exception of the engine's set-up on
    if (stopped)
        engine.stop(); // a stop that came before the engine had cleared its flag
    if (onStarted)
        onStarted();

    for (;;)
    {
        const auto before = engine.bytesTransferred();
        if (task.wait_for (std::chrono::milliseconds (timeoutMs.load())) == std::future_status::ready)
            break;
        if (stopped)
            break;
        // With 5000 ms, 700 bytes at both ends of a period mean a stall; 701 at the end starts
        // another period.
        if (engine.bytesTransferred() == before)
        {
            timedOut = true;
            engine.stop();
            break;
        }
    }

    auto outcome = task.get();
    // A transfer that completed just as the watchdog fired keeps its own outcome.
    if (outcome.isStopped() && timedOut)
        return Outcome::timedOut();
    return outcome;
}

void SynchronousHttp::stop()
{
    if (timedOut)
        return;
    stopped = true;
    engine.stop();
}
} // namespace kwcore::Http
