#pragma once

#include <kwcore/http/HttpInterface.h>

#include <atomic>
#include <cstdint>

namespace kwcore::Http
{
/** One blocking transfer on an engine with an inactivity timeout: the transfer is stopped, and
    reported as timed out, when no body bytes arrive within one timeout period (a stall is noticed
    between one and two periods after the last byte). */
class SynchronousHttp
{
public:
    explicit SynchronousHttp (HttpInterface& engine);

    void setTimeout (uint64_t milliseconds) { timeoutMs = milliseconds; }

    /** Runs the request; an exception of the engine before the transfer was set in motion (a
        malformed proxy address) passes to the caller. */
    Outcome start (const Request& request, DataHandler onData, StartedHandler onStarted);

    /** Stops the running transfer unless the watchdog has already timed it out. */
    void stop();

    uint64_t bytesTransferred() const { return engine.bytesTransferred(); }

private:
    std::atomic<bool> timedOut { false };
    std::atomic<bool> stopped { false };
    std::atomic<uint64_t> timeoutMs { 5000 };
    HttpInterface& engine;
};
} // namespace kwcore::Http
