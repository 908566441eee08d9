/*
 * Runs one I/O context on a group of threads, where the work guard keeps each thread waiting while
 * nothing is queued.
 */
#include <kwcore/http/IoService.h>
#include <kwcore/http/Log.h>

namespace kwcore::Http
{
IoService::IoService (unsigned threadCount) : work (asio::make_work_guard (io))
{
    for (unsigned i = 0; i < std::max (1u, threadCount); ++i)
        threads.emplace_back ([this] { run(); });
}

IoService::~IoService() { stop(); }

// Must not run on one of these threads, which would then join itself; a second call finds the list
// empty.
void IoService::stop()
{
    work.reset();
    io.stop();
    for (auto& thread : threads)
        if (thread.joinable())
            thread.join();
    threads.clear();
}

void IoService::run()
{
    for (;;)
    {
        try
        {
            httpLog()->debug ("running IO service on this thread");
            io.run();
            httpLog()->debug ("IO service stopped running on this thread");
            return;
        }
        catch (const std::exception& e)
        {
            // Looping re-enters run(), so a throwing handler doesn't cost the thread.
            httpLog()->error ("Unhandled exception in thread, what={}", e.what());
        }
    }
}
} // namespace kwcore::Http
