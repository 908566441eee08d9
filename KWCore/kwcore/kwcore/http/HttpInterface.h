#pragma once

#include <kwcore/http/ConnectionSettings.h>
#include <kwcore/http/Outcome.h>
#include <kwcore/http/Request.h>

#include <asio/streambuf.hpp>

#include <cstdint>
#include <functional>

namespace kwcore::Http
{
/** The numeric HTTP status of a response. */
enum class StatusCode : int32_t
{
};

/** Receives body bytes on the engine's I/O thread: (status, count of new bytes, the receive buffer).
    The new bytes are the last `count` bytes in the buffer; the handler takes out what it uses. */
using DataHandler = std::function<void (StatusCode, uint64_t, asio::streambuf*)>;

/** Called once on the calling thread as soon as the transfer has been set in motion. */
using StartedHandler = std::function<void()>;

/** Abstract transfer engine. */
class HttpInterface
{
public:
    virtual ~HttpInterface() = default;

    /** Body bytes of the current or last transfer, including its resume offset. */
    virtual uint64_t bytesTransferred() const = 0;

    /** Runs one request to its end. */
    virtual Outcome start (const Request& request, DataHandler onData, StartedHandler onStarted) = 0;

    /** Asks the running transfer to end as stopped; callable from any thread. */
    virtual void stop() = 0;

    ConnectionSettings connectionSettings;
};
} // namespace kwcore::Http
