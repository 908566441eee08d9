/*
 * Runs one HTTP transfer at a time and blocks the caller until it has an outcome. start resets the
 * shared state and posts a chain of asynchronous steps: resolve, connect, for TLS a handshake
 * (through a tunnel when there is a proxy), send, then read status line, headers and body until
 * the connection ends. The steps run inside guarded, which drops those of an older transfer and
 * turns exceptions into an error outcome; proceed decides whether to go on. complete settles the
 * promise that start waits on. stop sets a flag and closes the sockets through the io context.
 */
#include <kwcore/http/Http.h>
#include <kwcore/http/IoService.h>
#include <kwcore/http/Log.h>
#include <kwcore/http/ResponseParsing.h>
#include <kwcore/http/TextHelpers.h>
#include <kwcore/http/TlsContext.h>
#include <kwcore/http/UrlParts.h>

#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/read.hpp>
#include <asio/read_until.hpp>
#include <asio/ssl.hpp>
#include <asio/write.hpp>

#include <atomic>
#include <cerrno>
#include <future>
#include <mutex>
#include <ostream>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace kwcore::Http
{
namespace
{
using Iterator = asio::buffers_iterator<asio::streambuf::const_buffers_type>;

/** The end of a header block: an empty line at the front (no headers at all) or CR LF CR LF. */
std::pair<Iterator, bool> headerBlockEnd (Iterator begin, Iterator end)
{
    // A reply without headers has the bare CR LF right after its status line, which the search
    // below would miss.
    if (end - begin >= 2 && *begin == '\r' && *(begin + 1) == '\n')
        return { begin + 2, true };
    static const char pattern[] = "\r\n\r\n";
    const auto found = std::search (begin, end, pattern, pattern + 4);
    if (found != end)
        return { found + 4, true };
    // Handing back begin makes asio search from the front again after the next read. A CR LF CR LF
    // split over two reads is therefore found, and the test above keeps looking at the true front
    // of the block.
    return { begin, false };
}

constexpr std::size_t bodyPortion = 16384;
} // namespace

class Http::Impl
{
public:
    using Socket = asio::ip::tcp::socket;
    using TlsStream = asio::ssl::stream<Socket>;

    Impl() = default;

    ~Impl()
    {
        // The io service is stopped before the streams go, because pending handlers hold a bare
        // this and use tls and socket.
        io.stop();
        tls.reset();
        socket.reset();
    }

    Outcome start (const Request& requestToRun, DataHandler onData, StartedHandler onStarted)
    {
        state = 1;
        const auto& endpoint = requestToRun.endpoint();
        std::string resolveHost = endpoint.host();
        std::string resolvePort = endpoint.port();
        const bool proxied = ! endpoint.connection.proxyAddress.empty();
        if (proxied)
        {
            // Done before anything is posted: a proxy address whose scheme is neither http nor
            // https leaves start as std::logic_error, not as an Outcome. The port comes from this
            // URL, so an http proxy without one is reached on port 80.
            const auto proxy = Endpoint::fromUrl (UrlParts::parse (endpoint.connection.proxyAddress));
            resolveHost = proxy.host();
            resolvePort = proxy.port();
        }

        std::future<Outcome> outcome;
        uint64_t gen = 0;
        {
            std::lock_guard lock (mutex);
            // From here on, handlers left over from an earlier transfer carry an older number and
            // are ignored by guarded and complete.
            gen = ++generation;
            request = std::make_unique<Request> (requestToRun);
            handler = std::move (onData);
            stopped = false;
            // The count starts at the resume offset: after resuming at 1000 and receiving 500
            // bytes, bytesTransferred gives 1500.
            transferred = 0;
            if (request->resumeOffset() != 0)
                transferred = request->resumeOffset();
            promise = std::promise<Outcome>();
            outcome = promise.get_future();
            completed = false;
            headersRead = false;
            haveContentLength = false;
            throughProxy = proxied;
        }

        state = 2;
        // Posted so that the resolver and the sockets are used in the io context and not on the
        // caller's thread.
        asio::post (io.context(),
                    [this, gen, resolveHost, resolvePort]
                    {
                        guarded (gen,
                                 [&]
                                 {
                                     resolver.async_resolve (resolveHost, resolvePort,
                                                             [this, gen] (const asio::error_code& ec, asio::ip::tcp::resolver::results_type results)
                                                             { guarded (gen, [&] { onResolved (gen, ec, results); }); });
                                 });
                    });
        // Called after the stop flag was cleared, so a stop from inside onStarted counts for this
        // transfer.
        if (onStarted)
            onStarted();
        return outcome.get();
    }

    void stop()
    {
        std::lock_guard lock (mutex);
        if (stopped)
            return;
        stopped = true;
        // The number is taken now, so a stop that is carried out late does not close the sockets
        // of the next transfer.
        const auto gen = generation.load();
        asio::post (io.context(),
                    [this, gen]
                    {
                        if (gen != generation || completed)
                            return;
                        // Makes the pending operation finish with an error; its handler then
                        // reaches proceed, which sees the flag and reports the stop. Nothing is
                        // completed here.
                        resolver.cancel();
                        closeStreams();
                    });
    }

    uint64_t bytesTransferred() const { return transferred; }

private:
    template <typename Function>
    void guarded (uint64_t gen, Function&& function)
    {
        // Drops a late handler, for example that of an operation aborted by closeStreams after the
        // outcome was set.
        if (gen != generation || completed)
            return;
        try
        {
            // Exceptions from the caller's data handler land in the catch below as well and end
            // the transfer with code 0.
            function();
        }
        catch (const std::exception& e)
        {
            httpLog()->error ("Http transfer failed in request state {}: {}", state.load(), e.what());
            complete (gen, Outcome::error (0, std::string ("Http error: ") + e.what()));
        }
    }

    Socket& lowestLayer() { return tls != nullptr ? tls->next_layer() : *socket; }

    void closeStreams()
    {
        std::error_code ignored;
        if (tls != nullptr)
            tls->next_layer().close (ignored);
        if (socket != nullptr)
            socket->close (ignored);
    }

    // Each completion step passes its error through here; true means go on.
    bool proceed (uint64_t gen, asio::error_code ec)
    {
        // A stop is noticed even when the step itself succeeded.
        if (! ec && ! stopped)
            return true;
        // Tested before the error kinds, since closing the sockets for a stop shows up as
        // operation_aborted, which would otherwise count as a failure.
        if (stopped)
        {
            complete (gen, Outcome::stopped());
            return false;
        }
        // The peer closing the connection is the normal end of a body. It is a failure before the
        // headers are in or when Content-Length promised more; without a Content-Length the body
        // counts as whole.
        if (ec == asio::error::eof)
        {
            if (! headersRead)
            {
                httpLog()->error ("connection closed before the response header was complete");
                reportFailure (gen, ec, "Http error");
            }
            else if (bodyIsShort())
            {
                reportShortRead (gen, ec);
            }
            else
            {
                // Completed means the reply has ended properly, not that the server agreed: a 404
                // ends here too, with its status.
                complete (gen, Outcome::completed (status));
            }
            return false;
        }
        if (ec == asio::error::operation_aborted)
        {
            reportFailure (gen, ec, "Http operation was aborted without being stopped by the client");
            return false;
        }
        reportFailure (gen, ec, "Http error");
        return false;
    }

    /** Body bytes of this response compared with its Content-Length (a ranged response counts only
        the bytes after the resume offset). */
    bool bodyIsShort() const
    {
        if (! haveContentLength)
            return false;
        // Resumed at 1000 with Content-Length 500 and 1300 transferred: 300 is less than 500, so
        // the body is short. The subtraction cannot wrap, as start sets the count to the offset.
        return transferred - request->resumeOffset() < contentLength;
    }

    void logFailure (const asio::error_code& ec, const std::string& text)
    {
        auto log = httpLog();
        log->error ("{}", text);
        log->error ("ec: {}", ec.value());
        log->error ("message: {}", ec.message());
        log->error ("request state: {}", state.load());
        try
        {
            log->error ("ip: {}", peer.to_string());
        }
        catch (const std::exception&)
        {
        }
        log->error ("status: {}", status);
        log->error ("content length: {}", contentLength);
        log->error ("transferred: {}", transferred.load());
    }

    void reportShortRead (uint64_t gen, const asio::error_code& ec)
    {
        logFailure (ec, "Http error");
        httpLog()->error ("short read detected");
        httpLog()->error ("content length does not match bytes transferred");
        complete (gen, Outcome::error (2, "Http error"));
    }

    void reportFailure (uint64_t gen, const asio::error_code& ec, const std::string& text)
    {
        // Without a Content-Length a cut TLS stream cannot be told from a finished one, so it is
        // reported as short, unlike a clean close in proceed.
        if (ec == asio::ssl::error::stream_truncated && headersRead)
        {
            // A TLS stream that ended without close notification: complete only when the body is whole.
            if (haveContentLength && ! bodyIsShort())
            {
                complete (gen, Outcome::completed (status));
                return;
            }
            reportShortRead (gen, ec);
            return;
        }
        logFailure (ec, text);
        httpLog()->error ("unknown error");
        complete (gen, Outcome::error (0, text));
    }

    void complete (uint64_t gen, Outcome outcome)
    {
        // The mutex is not recursive, so this must not be called while it is held. The checks are
        // repeated under it because guarded made them without it.
        std::lock_guard lock (mutex);
        if (gen != generation || completed)
            return;
        completed = true;
        closeStreams();
        promise.set_value (std::move (outcome));
    }

    void onResolved (uint64_t gen, const asio::error_code& ec, const asio::ip::tcp::resolver::results_type& results)
    {
        state = 3;
        if (! proceed (gen, ec))
            return;
        state = 4;
        if (! results.empty())
            peer = results.begin()->endpoint().address();
        {
            // The block ends before connectTo, because a failure there leads to complete, which
            // takes the same mutex.
            std::lock_guard lock (mutex);
            if (request->endpoint().isSecure())
            {
                auto context = getTlsContext();
                auto stream = std::make_unique<TlsStream> (io.context(), *context);
                // The name is the target's host even behind a proxy: TLS runs with the target
                // through the tunnel, not with the proxy.
                setTlsPeerName (stream->native_handle(), request->endpoint().host());
                // Either branch clears the pointer it does not use, as later steps pick the stream
                // by testing tls.
                socket.reset();
                tls = std::move (stream);
            }
            else
            {
                tls.reset();
                socket = std::make_unique<Socket> (io.context());
            }
        }
        // not_found is what gets reported when the list of addresses is empty.
        connectTo (gen, results, results.begin(), asio::error::not_found);
    }

    /** Tries the resolved addresses in turn, as asio::async_connect does, but on sockets opened close-on-exec
        (asio opens its own without the flag), so that a program started by some other road than ours (which
        closes every descriptor) does not hold the connection open. */
    void connectTo (uint64_t gen, const asio::ip::tcp::resolver::results_type& results,
                    asio::ip::tcp::resolver::results_type::const_iterator next, asio::error_code last)
    {
        // No address is left: the error of the last attempt decides what is reported.
        if (next == results.end())
            return onConnected (gen, last);
        const auto endpoint = next->endpoint();
        auto& socket = lowestLayer();
        asio::error_code ec;
        // The socket may still be open from the previous address, and assign refuses an open one.
        socket.close (ec);
        const int fd = ::socket (endpoint.protocol().family(), SOCK_STREAM | SOCK_CLOEXEC, endpoint.protocol().protocol());
        if (fd < 0)
            return connectTo (gen, results, std::next (next), asio::error_code (errno, asio::error::get_system_category()));
        socket.assign (endpoint.protocol(), fd, ec);
        // After a failed assign the descriptor still belongs to this function, which has to close
        // it.
        if (ec)
        {
            ::close (fd);
            return connectTo (gen, results, std::next (next), ec);
        }
        socket.async_connect (endpoint,
                              [this, gen, results, next] (const asio::error_code& error)
                              {
                                  guarded (gen,
                                           [&]
                                           {
                                               // A stop ends the search here; otherwise the closed
                                               // socket would look like a bad address and the next
                                               // one would be tried.
                                               if (! error || stopped)
                                                   return onConnected (gen, error);
                                               connectTo (gen, results, std::next (next), error);
                                           });
                              });
    }

    void onConnected (uint64_t gen, const asio::error_code& ec)
    {
        state = 5;
        if (! proceed (gen, ec))
            return;
        // A plain request goes straight out, even to a proxy; the tunnel is for TLS.
        if (tls == nullptr)
            return sendRequest (gen);
        tls->next_layer().set_option (asio::ip::tcp::no_delay (true));
        if (throughProxy)
            return openTunnel (gen);
        handshake (gen);
    }

    /** Asks the proxy for a tunnel to the target (CONNECT host:port), with the proxy credentials when
        there are any; TLS then runs end to end through it. */
    void openTunnel (uint64_t gen)
    {
        const auto& endpoint = request->endpoint();
        std::ostream out (&tunnelBuffer);
        const auto target = endpoint.host() + ":" + endpoint.port();
        out << "CONNECT " << target << " HTTP/1.0\r\nHost: " << target << "\r\n";
        const auto& settings = endpoint.connection;
        // Either part alone is enough: the name "user" without a password sends the base64 form of
        // "user:".
        if (! settings.proxyUsername.empty() || ! settings.proxyPassword.empty())
            out << "Proxy-Authorization: Basic " << Text::base64 (settings.proxyUsername + ":" + settings.proxyPassword) << "\r\n";
        out << "\r\n";
        // Written to the socket below the TLS stream, as the handshake has to wait for the tunnel.
        // The write empties tunnelBuffer, which then takes the reply.
        asio::async_write (tls->next_layer(), tunnelBuffer,
                           [this, gen] (const asio::error_code& ec, std::size_t)
                           {
                               guarded (gen,
                                        [&]
                                        {
                                            if (! proceed (gen, ec))
                                                return;
                                            asio::async_read_until (tls->next_layer(), tunnelBuffer, "\r\n\r\n",
                                                                    [this, gen] (const asio::error_code& error, std::size_t n)
                                                                    { guarded (gen, [&] { onTunnelReply (gen, error, n); }); });
                                        });
                           });
    }

    void onTunnelReply (uint64_t gen, const asio::error_code& ec, std::size_t headerSize)
    {
        if (ec == asio::error::eof)
        {
            httpLog()->error ("the proxy closed the connection instead of opening a tunnel");
            return reportFailure (gen, ec, "Http error");
        }
        if (! proceed (gen, ec))
            return;
        StatusLine line;
        const bool valid = parseStatusLine (line, tunnelBuffer);
        tunnelBuffer.consume (tunnelBuffer.size());
        // A 2xx status opens the tunnel. A 407 ends the transfer with code 0 and 407 in the text,
        // an unreadable reply with the parser's own error there.
        if (! valid || line.status < 200 || line.status > 299)
        {
            const auto text = "Http error: the proxy refused the tunnel (" + (valid ? std::to_string (line.status) : line.error) + ")";
            httpLog()->error ("{}", text);
            (void) headerSize;
            return complete (gen, Outcome::error (0, text));
        }
        handshake (gen);
    }

    void handshake (uint64_t gen)
    {
        state = 6;
        tls->async_handshake (asio::ssl::stream_base::client,
                              [this, gen] (const asio::error_code& ec)
                              {
                                  guarded (gen,
                                           [&]
                                           {
                                               state = 7;
                                               if (proceed (gen, ec))
                                                   sendRequest (gen);
                                           });
                              });
    }

    // The stream is one of two unrelated types, so callers pass a generic lambda that is compiled
    // for both. Needs a stream made by onResolved.
    template <typename Function>
    void withStream (Function&& function)
    {
        if (tls != nullptr)
            function (*tls);
        else
            function (*socket);
    }

    void sendRequest (uint64_t gen)
    {
        state = 8;
        std::ostream out (&requestBuffer);
        writeRequest (out, *request);
        withStream ([&] (auto& stream)
                    {
                        asio::async_write (stream, requestBuffer,
                                           [this, gen] (const asio::error_code& ec, std::size_t n)
                                           {
                                               guarded (gen,
                                                        [&]
                                                        {
                                                            state = 9;
                                                            requestBuffer.consume (n);
                                                            if (proceed (gen, ec))
                                                                readStatusLine (gen);
                                                        });
                                           });
                    });
    }

    void readStatusLine (uint64_t gen)
    {
        state = 10;
        // Drops what an earlier transfer left, or its bytes would be parsed as this status line.
        response.consume (response.size());
        withStream ([&] (auto& stream)
                    {
                        asio::async_read_until (stream, response, "\r\n",
                                                [this, gen] (const asio::error_code& ec, std::size_t)
                                                { guarded (gen, [&] { onStatusLine (gen, ec); }); });
                    });
    }

    void onStatusLine (uint64_t gen, const asio::error_code& ec)
    {
        state = 11;
        if (! proceed (gen, ec))
            return;
        StatusLine line;
        if (! parseStatusLine (line, response))
        {
            const auto text = "Http status validation failed: " + line.error;
            httpLog()->error ("{}", text);
            return complete (gen, Outcome::error (1, text));
        }
        status = static_cast<int32_t> (line.status);
        state = 12;
        // The previous read may have taken in more than the status line; the surplus is still in
        // response, and this read searches it before it waits for more.
        withStream ([&] (auto& stream)
                    {
                        asio::async_read_until (stream, response, &headerBlockEnd,
                                                [this, gen] (const asio::error_code& error, std::size_t)
                                                { guarded (gen, [&] { onHeaders (gen, error); }); });
                    });
    }

    void onHeaders (uint64_t gen, const asio::error_code& ec)
    {
        state = 13;
        if (! proceed (gen, ec))
            return;
        ResponseHeaders headers;
        {
            std::istream in (&response);
            headers.parse (in);
        }
        // From now on the end of the connection is the end of the body and no longer a missing
        // reply.
        headersRead = true;
        // Kept beside the length because a missing header and a length of 0 are treated
        // differently in bodyIsShort and reportFailure.
        haveContentLength = ! headers.get ("Content-Length").empty();
        contentLength = headers.contentLength();
        logDiagnostics (headers);

        // A partial reply to a resumed request must start at the resume offset; any other bytes would
        // be written at the wrong place in the caller's file.
        const auto offset = request->resumeOffset();
        // With offset 1000, a 206 whose range starts at 0 ends here. A 200 passes, and the handler
        // is given that status to tell it apart.
        if (offset > 0 && status == 206 && Text::contentRangeStart (headers.get ("Content-Range")) != static_cast<int64_t> (offset))
        {
            const auto text = "Http error: the partial reply \"" + headers.get ("Content-Range")
                            + "\" does not start at byte " + std::to_string (offset);
            httpLog()->error ("{}", text);
            response.consume (response.size());
            return complete (gen, Outcome::error (Http::resumeMismatchCode, text));
        }

        // The header read may have brought in the first body bytes. They are delivered now, since
        // the count of a later read covers its new bytes alone.
        const auto n = response.size();
        if (n > 0)
        {
            transferred += n;
            if (handler)
                handler (static_cast<StatusCode> (status), n, &response);
        }
        readBody (gen);
    }

    void logDiagnostics (const ResponseHeaders& headers)
    {
        auto log = httpLog();
        if (headers.has ("Via") || headers.has ("X-Amz-Cf-Id"))
            log->info ("Response from {}", peer.to_string());
        if (headers.has ("Last-Modified"))
            log->info ("Last-Modified: {}", headers.get ("Last-Modified"));
        if (headers.has ("ETag"))
            log->info ("ETag: {}", headers.get ("ETag"));
        if (headers.has ("Via"))
            log->info ("Via: {}", headers.get ("Via"));
        if (headers.has ("X-Amz-Cf-Id"))
            log->info ("X-Amz-Cf-Id: {}", headers.get ("X-Amz-Cf-Id"));
        if (headers.has ("X-Cache"))
            log->info ("X-Cache: {}", headers.get ("X-Cache"));
    }

    void readBody (uint64_t gen)
    {
        state = 14;
        withStream ([&] (auto& stream)
                    {
                        // Reading goes on until the connection ends and does not stop at
                        // Content-Length, which is compared afterwards in proceed.
                        asio::async_read (stream, response, asio::transfer_at_least (bodyPortion),
                                          [this, gen] (const asio::error_code& ec, std::size_t n)
                                          { guarded (gen, [&] { onBody (gen, ec, n); }); });
                    });
    }

    void onBody (uint64_t gen, const asio::error_code& ec, std::size_t n)
    {
        state = 15;
        // The bytes are delivered before the error is looked at, because the last portion comes
        // with it: a body of 20000 bytes may arrive as 16384 and then 3616 together with eof.
        if (n > 0)
        {
            transferred += n;
            // The handler gets the buffer itself; what it does not consume stays in front of the
            // next portion.
            if (handler)
                handler (static_cast<StatusCode> (status), n, &response);
        }
        if (proceed (gen, ec))
            readBody (gen);
    }

    // First member, so it is built before the resolver that needs its context and destroyed after
    // the streams and buffers.
    IoService io { 1 };
    asio::ip::tcp::resolver resolver { io.context() };

    std::unique_ptr<Request> request;
    DataHandler handler;
    std::atomic<bool> stopped { false };
    std::atomic<uint64_t> transferred { 0 };
    std::promise<Outcome> promise;
    uint64_t contentLength = 0;
    bool haveContentLength = false;
    int32_t status = 400;
    asio::streambuf response;
    asio::streambuf requestBuffer;
    asio::streambuf tunnelBuffer;
    // At most one of tls and socket is set; for TLS, socket stays null because the TLS stream owns
    // its own.
    std::unique_ptr<TlsStream> tls;
    std::unique_ptr<Socket> socket;
    // Orders start, stop and complete against each other; handlers read the atomics without it.
    std::mutex mutex;
    asio::ip::address peer;
    // Number of the step reached, used for the log. It is set before a result is checked, so a
    // failed handshake is logged as 7.
    std::atomic<int32_t> state { 0 };

    std::atomic<uint64_t> generation { 0 };
    // True while no transfer runs, which makes a stop at that time close nothing.
    std::atomic<bool> completed { true };
    bool headersRead = false;
    bool throughProxy = false;
};

Http::Http() : impl (std::make_unique<Impl>()) {}

// Defined here, where Impl is a complete type that the pointer can delete.
Http::~Http() = default;

uint64_t Http::bytesTransferred() const { return impl->bytesTransferred(); }

Outcome Http::start (const Request& request, DataHandler onData, StartedHandler onStarted)
{
    return impl->start (request, std::move (onData), std::move (onStarted));
}

void Http::stop() { impl->stop(); }
} // namespace kwcore::Http
