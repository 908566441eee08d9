#pragma once

#include <kwcore/http/HttpInterface.h>

#include <memory>

namespace kwcore::Http
{
/** The built-in HTTP/1.0 client over asio and OpenSSL: one request per connection, with its own I/O
    thread for the engine's whole life. A secure endpoint reached through a proxy goes through a
    CONNECT tunnel, and TLS is verified for the target host.

    Error codes of its error outcomes: 0 transport failure ("Http error", also for a response without
    a status line or header block, and for a handler that failed), 1 a status line that is not HTTP
    ("Http status validation failed: ..."), 2 a body shorter than its Content-Length ("Http error"),
    3 a resumed request answered with a 206 whose Content-Range does not start at the resume offset
    (nothing of its body reaches the data handler). */
class Http : public HttpInterface
{
public:
    static constexpr int32_t resumeMismatchCode = 3;

    Http();
    ~Http() override;

    uint64_t bytesTransferred() const override;

    /** Runs one transfer and blocks until it has ended. Throws std::logic_error before the started
        handler runs when the proxy address is not an absolute http or https URL. */
    Outcome start (const Request& request, DataHandler onData, StartedHandler onStarted) override;
    void stop() override;

    class Impl;

private:
    std::unique_ptr<Impl> impl;
};
} // namespace kwcore::Http
