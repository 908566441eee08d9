#include <StandIn.h>
#include "FullListener.h"

#include <kwcore/http/Http.h>
#include <kwcore/http/SynchronousHttp.h>
#include <kwcore/http/UrlParts.h>

#include <Waiting.h>
#include <asio/buffers_iterator.hpp>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <future>
#include <thread>
#include <unistd.h>

using namespace kwcore::Http;
using kwtest::StandIn;
using kwtest::testPath;
using Clock = std::chrono::steady_clock;

namespace
{
// What one transfer delivered, filled in by the handler from collectInto while it runs and by
// fetch once it has ended.
struct Received
{
    Outcome outcome;
    std::string body;
    // The count given with the first delivery only; later ones do not change it.
    uint64_t firstCount = 0;
    int calls = 0;
    Clock::time_point lastByte {};
};

// The handler keeps a reference, so the Received must live until the transfer has ended.
DataHandler collectInto (Received& into)
{
    return [&into] (StatusCode, uint64_t n, asio::streambuf* buffer)
    {
        if (into.calls++ == 0)
            into.firstCount = n;
        into.body.append (asio::buffers_begin (buffer->data()), asio::buffers_end (buffer->data()));
        // The handler has to take the bytes out of the buffer itself. Bytes left in it would be
        // appended again on the next call.
        buffer->consume (buffer->size());
        into.lastByte = Clock::now();
    };
}

Endpoint endpointOf (const std::string& listener)
{
    return Endpoint::fromUrl (UrlParts::parse (StandIn::get().url (listener, "/")));
}

// The call to start returns only when the transfer is over, so the body is complete when the
// outcome is known.
Received fetch (Http& engine, const Request& request)
{
    Received received;
    received.outcome = engine.start (request, collectInto (received), [] {});
    return received;
}

// The bytes at a given place in a generated body, which repeats every 251 bytes. Offset 1000
// starts with the value 247, so a resumed body that wrongly began at zero would differ from its
// first byte.
std::string generatedBytes (std::size_t offset, std::size_t count)
{
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i)
        bytes += static_cast<char> ((offset + i) % 251);
    return bytes;
}

void requireTrustedCa()
{
    KW_SKIP_UNLESS_TEST_CA_TRUSTED();
}

// ---- answers of the server, over plain HTTP and TLS ----------------------------------------------

struct AnswerCase
{
    std::string name;
    nlohmann::json behaviour;
    int32_t type;
    // Read as the HTTP status when the transfer completed and as the error code when it ended in
    // an error.
    int32_t statusOrCode;
    // Only the beginning of the error message is compared, so a row can leave out details that
    // follow it.
    std::string message;
    // An empty text means that the body is not checked, not that it must be empty.
    std::string body;
};

class AsioAnswers : public ::testing::TestWithParam<std::tuple<std::string, AnswerCase>>
{
};

TEST_P (AsioAnswers, EndAsExpected)
{
    const auto& [listener, c] = GetParam();
    if (listener == "https")
        requireTrustedCa();
    // The path belongs to this test alone, so the shared server's script and journal cannot mix
    // with those of other tests.
    const auto path = testPath ("/x");
    StandIn::get().script (path, c.behaviour);

    Http engine;
    const auto received = fetch (engine, makeGetRequest (endpointOf (listener), path, 0));
    EXPECT_EQ (received.outcome.type(), c.type) << received.outcome.message();
    if (c.type == Outcome::completedType)
    {
        EXPECT_EQ (received.outcome.status(), c.statusOrCode);
    }
    if (c.type == Outcome::errorType)
    {
        EXPECT_EQ (received.outcome.errorCode(), c.statusOrCode);
        EXPECT_EQ (received.outcome.message().substr (0, c.message.size()), c.message);
    }
    if (! c.body.empty())
    {
        EXPECT_EQ (received.body, c.body);
    }

    // Exactly one entry shows that the engine neither repeats a failed request nor follows the
    // redirect by itself.
    const auto journal = StandIn::get().journal (testPath ("/"));
    ASSERT_EQ (journal.size(), 1u);
    EXPECT_EQ (journal[0]["transport"], "asio");
    EXPECT_EQ (journal[0]["version"], "HTTP/1.0");
}

// Every answer is run once over plain HTTP and once over TLS, 28 tests from 14 rows. An error
// status such as 404 still counts as a completed transfer, while a body shorter than its announced
// length is an error, even with lower-case headers or an orderly TLS close. A whole body is
// accepted without that close, because the length was reached. Chunk framing is handed over
// undecoded. The last argument builds names such as http_WholeBody, which GoogleTest needs to be
// unique and free of punctuation.
INSTANTIATE_TEST_SUITE_P (
    Transports, AsioAnswers,
    ::testing::Combine (
        ::testing::Values ("http", "https"),
        ::testing::Values (
            AnswerCase { "NotFoundWithBody", { { "status", 404 }, { "body", "no such page" } }, 1, 404, "", "no such page" },
            AnswerCase { "ServerError", { { "status", 500 }, { "body", "broken" } }, 1, 500, "", "broken" },
            AnswerCase { "WholeBody", { { "body_size", 70000 } }, 1, 200, "", generatedBytes (0, 70000) },
            AnswerCase { "RedirectIsNotFollowed", { { "redirect", "/elsewhere" } }, 1, 302, "", "" },
            AnswerCase { "LowerCaseContentLength", { { "body", "0123456789" }, { "lowercase_headers", true } }, 1, 200, "", "0123456789" },
            AnswerCase { "ChunkedBodyIsDeliveredRaw", { { "body", "abc" }, { "chunked", true } }, 1, 200, "", "3\r\nabc\r\n0\r\n\r\n" },
            AnswerCase { "ClosedBeforeStatusLine", { { "close_before_status", true } }, 4, 0, "Http error", "" },
            AnswerCase { "GarbageStatusLine", { { "garbage_status", "FOO 200 OK" }, { "body", "x" } }, 4, 1,
                         "Http status validation failed: Invalid version FOO", "" },
            AnswerCase { "StatusWithoutNumber", { { "garbage_status", "HTTP/1.1 OK" } }, 4, 1,
                         "Http status validation failed: Invalid response", "" },
            AnswerCase { "NonDecimalContentLength", { { "body", "hello" }, { "content_length", "12abc" } }, 4, 0, "Http error", "" },
            AnswerCase { "ClosedEarly", { { "body_size", 5000 }, { "close_after", 3000 } }, 4, 2, "Http error", "" },
            AnswerCase { "ClosedEarlyWithLowerCaseHeaders",
                         { { "body_size", 5000 }, { "close_after", 3000 }, { "lowercase_headers", true } }, 4, 2, "Http error", "" },
            AnswerCase { "ClosedEarlyWithCloseNotify", { { "body_size", 5000 }, { "close_after", 3000 }, { "close_notify", true } }, 4, 2,
                         "Http error", "" },
            AnswerCase { "WholeBodyWithoutCloseNotify", { { "body_size", 5000 }, { "close_notify", false } }, 1, 200, "",
                         generatedBytes (0, 5000) })),
    [] (const auto& info) { return std::get<0> (info.param) + "_" + std::get<1> (info.param).name; });

TEST (AsioClient, BodyBytesThatCameWithTheHeadersArriveFirst)
{
    const auto path = testPath ("/x");
    // The server sends 300 body bytes together with the headers. They reach the engine in the read
    // that looks for the end of the headers and have to be delivered before anything read later.
    StandIn::get().script (path, { { "body_size", 1000 }, { "head_with_body", 300 }, { "throttle", 7000 } });
    Http engine;
    const auto received = fetch (engine, makeGetRequest (endpointOf ("http"), path, 0));
    EXPECT_TRUE (received.outcome.isCompleted());
    // The first delivery is exactly those early bytes, and the full comparison below shows that
    // none is lost or repeated.
    EXPECT_EQ (received.firstCount, 300u);
    EXPECT_EQ (received.body, generatedBytes (0, 1000));
}

TEST (AsioClient, ResumeAsksForTheRestAndCountsFromTheOffset)
{
    const auto path = testPath ("/x");
    StandIn::get().script (path, { { "body_size", 5000 } });
    Http engine;
    const auto received = fetch (engine, makeGetRequest (endpointOf ("http"), path, 1000));
    EXPECT_EQ (received.outcome.status(), 206);
    EXPECT_EQ (received.body, generatedBytes (1000, 4000));
    // The count includes the part that was there before: 1000 bytes skipped and 4000 received. A
    // progress display can therefore compare it with the full size.
    EXPECT_EQ (engine.bytesTransferred(), 5000u);
    const auto journal = StandIn::get().journal (testPath ("/"));
    ASSERT_EQ (journal.size(), 1u);
    EXPECT_EQ (journal[0]["range"], "bytes=1000-");
}

TEST (AsioClient, NoStatusLineAfterAGoodTransferIsStillAnError)
{
    const auto good = testPath ("/good");
    const auto bad = testPath ("/bad");
    StandIn::get().script (good, { { "body", "fine" } });
    StandIn::get().script (bad, { { "close_before_status", true } });
    // One engine serves both requests on purpose: the 200 of the first must not be left behind as
    // the status of the second, which never received one.
    Http engine;
    EXPECT_EQ (fetch (engine, makeGetRequest (endpointOf ("http"), good, 0)).outcome.status(), 200);
    const auto second = fetch (engine, makeGetRequest (endpointOf ("http"), bad, 0));
    EXPECT_TRUE (second.outcome.isError());
    EXPECT_FALSE (second.outcome.status().has_value());
}

TEST (AsioClient, PostSendsTheFormAndHostWithItsPort)
{
    const auto path = testPath ("/api/");
    StandIn::get().script (path, { { "body", "{}" } });
    Http engine;
    auto request = makePostRequest (endpointOf ("http"), path, "request=hello&data=%7B%7D");
    request.addHeader ({ "X-Extra", "1" });
    const auto received = fetch (engine, request);
    EXPECT_EQ (received.outcome.status(), 200);
    const auto journal = StandIn::get().journal (testPath ("/"));
    ASSERT_EQ (journal.size(), 1u);
    EXPECT_EQ (journal[0]["form"]["request"], "hello");
    // The server decodes the form, so %7B%7D arriving as {} shows that the engine passed the
    // encoded body on unchanged.
    EXPECT_EQ (journal[0]["form"]["data"], "{}");
    // The Host value must carry the port, since the listener is not on the standard one.
    EXPECT_EQ (journal[0]["headers"][0][1], "127.0.0.1:" + std::to_string (StandIn::get().port ("http")));
}

TEST (AsioClient, AFailingDataHandlerEndsTheTransferWithAnError)
{
    const auto path = testPath ("/x");
    StandIn::get().script (path, { { "body_size", 100000 } });
    Http engine;
    const auto outcome = engine.start (makeGetRequest (endpointOf ("http"), path, 0),
                                       [] (StatusCode, uint64_t, asio::streambuf*) { throw std::runtime_error ("disk full"); }, [] {});
    EXPECT_TRUE (outcome.isError());
    EXPECT_NE (outcome.message().find ("disk full"), std::string::npos);
}

TEST (AsioClient, UnreachablePortIsAnError)
{
    int probe = ::socket (AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    // The port stays zero, so the system picks a free one at bind. It is read back with
    // getsockname, and closing the socket leaves a port number at which a connection is refused.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    ASSERT_EQ (::bind (probe, reinterpret_cast<sockaddr*> (&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname (probe, reinterpret_cast<sockaddr*> (&address), &length);
    ::close (probe); // nothing listens there now
    Http engine;
    const auto received = fetch (engine, makeGetRequest (Endpoint::makePlain ("127.0.0.1", std::to_string (ntohs (address.sin_port))), "/", 0));
    EXPECT_EQ (received.outcome.errorCode(), 0);
    EXPECT_EQ (received.outcome.message(), "Http error");
}

// ---- the synchronous wrapper and its inactivity timeout -------------------------------------------

TEST (SynchronousHttp, SilentServerTimesOutAfterOnePeriod)
{
    const auto path = testPath ("/x");
    StandIn::get().script (path, { { "never_answer", true } });
    Http engine;
    SynchronousHttp sync (engine);
    sync.setTimeout (300);
    Received received;
    const auto begin = Clock::now();
    const auto outcome = sync.start (makeGetRequest (endpointOf ("http"), path, 0), collectInto (received), [] {});
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - begin).count();
    EXPECT_TRUE (outcome.isTimeout()); // without the watchdog the stand-in would keep silent for a minute
    // Allows ten milliseconds less than the timeout, since the elapsed time is cut down to whole
    // milliseconds and timers are not exact.
    EXPECT_GE (elapsed, 290);
}

TEST (SynchronousHttp, StallAfterSomeBytesTimesOutAfterAPeriodWithoutBytes)
{
    const auto path = testPath ("/x");
    // The server sends 20000 of the announced 100000 bytes and then falls silent, so the timeout
    // has to catch a transfer that had already begun well.
    StandIn::get().script (path, { { "body_size", 100000 }, { "stall_after", 20000 } });
    Http engine;
    SynchronousHttp sync (engine);
    sync.setTimeout (300);
    Received received;
    const auto begin = Clock::now();
    const auto outcome = sync.start (makeGetRequest (endpointOf ("http"), path, 0), collectInto (received), [] {});
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - begin).count();
    EXPECT_TRUE (outcome.isTimeout());
    EXPECT_EQ (received.body, generatedBytes (0, 20000)); // bytes read before the stop are still handed over
    EXPECT_GE (elapsed, 290);

    sync.stop(); // after the watchdog fired: nothing changes, nothing breaks
    EXPECT_TRUE (outcome.isTimeout());
}

TEST (SynchronousHttp, CompletesWhileBytesKeepComing)
{
    const auto path = testPath ("/x");
    StandIn::get().script (path, { { "body_size", 60000 }, { "throttle", 60000 } });
    Http engine;
    SynchronousHttp sync (engine);
    // The 400 milliseconds limit the silence between bytes and not the whole transfer, so a slowed
    // body that keeps arriving must be received to its end.
    sync.setTimeout (400);
    Received received;
    const auto outcome = sync.start (makeGetRequest (endpointOf ("http"), path, 0), collectInto (received), [] {});
    EXPECT_EQ (outcome.status(), 200);
    EXPECT_EQ (received.body.size(), 60000u);
}

TEST (SynchronousHttp, StopDuringConnectEndsAsStopped)
{
    const FullListener listener;
    Http engine;
    SynchronousHttp sync (engine);
    sync.setTimeout (10000);
    // The connect cannot finish (the listener's queue is full): a stop once the transfer is in motion lands
    // while connecting. Without it the call would end at the ten-second timeout, as a timeout.
    std::promise<void> inMotion;
    // The future is taken while the thread is being created, so a signal given before the thread
    // first runs is not lost. The thread then waits for the third callback of start, which may
    // fire only once because a promise can be set a single time.
    std::thread stopper ([&, started = inMotion.get_future()] { started.wait(); sync.stop(); });
    Received received;
    const auto outcome = sync.start (makeGetRequest (Endpoint::makePlain ("127.0.0.1", listener.port()), "/", 0),
                                     collectInto (received), [&] { inMotion.set_value(); });
    // Joined before the result is checked, and before the wrapper and the promise that the thread
    // uses go out of scope.
    stopper.join();
    EXPECT_TRUE (outcome.isStopped()) << outcome.message();
}

TEST (SynchronousHttp, MalformedProxyAddressThrowsInsteadOfHanging)
{
    auto endpoint = endpointOf ("http");
    // One address lacks its scheme and the other has one that is not supported. Both are rejected
    // with an exception instead of an outcome, so a caller has to be ready for it.
    for (const std::string proxy : { "proxy.example:3128", "socks5://127.0.0.1:1080" })
    {
        endpoint.connection.proxyAddress = proxy;
        Http engine;
        SynchronousHttp sync (engine);
        bool started = false;
        try
        {
            sync.start (makeGetRequest (endpoint, "/", 0), collectInto (*std::make_unique<Received>()), [&] { started = true; });
            ADD_FAILURE() << "no exception for " << proxy;
        }
        catch (const std::logic_error& e)
        {
            EXPECT_STREQ (e.what(), "Malformed URL");
        }
        // The third callback must not have run, which shows that the address was rejected before
        // the transfer was set in motion.
        EXPECT_FALSE (started);
    }
}

// ---- through a forward proxy ----------------------------------------------------------------------

TEST (AsioProxy, PlainRequestGoesInAbsoluteForm)
{
    const auto path = testPath ("/x");
    StandIn::get().script (path, { { "body", "via proxy" } });
    const auto proxy = StandIn::get().newProxy();
    auto endpoint = endpointOf ("http");
    endpoint.connection.proxyAddress = proxy.address();
    Http engine;
    const auto received = fetch (engine, makeGetRequest (endpoint, path, 0));
    EXPECT_EQ (received.outcome.status(), 200);
    EXPECT_EQ (received.body, "via proxy");
    const auto seen = StandIn::get().journal ("", proxy.name);
    ASSERT_EQ (seen.size(), 1u);
    // A proxy learns the target from the request line, so it must hold the full URL with host and
    // port, not just the path that a server is sent directly.
    EXPECT_EQ (seen[0]["request_line"], "GET http://127.0.0.1:" + std::to_string (StandIn::get().port ("http")) + path + " HTTP/1.0");
}

TEST (AsioProxy, PostToASecureEndpointTunnelsAndThePoxyNeverSeesTheForm)
{
    requireTrustedCa();
    const auto path = testPath ("/api/");
    StandIn::get().script (path, { { "body", "{\"status\":true}" } });
    // Both the user name and the password contain a colon, the character that also separates them
    // in Basic authentication, so this checks that they are joined without being altered.
    const auto proxy = StandIn::get().newProxy ("us:er", "p:w", true);
    auto endpoint = endpointOf ("https");
    endpoint.connection.proxyAddress = proxy.address();
    endpoint.connection.proxyUsername = "us:er";
    endpoint.connection.proxyPassword = "p:w";
    Http engine;
    const auto received = fetch (engine, makePostRequest (endpoint, path, "request=login&data=secret-password-123"));
    EXPECT_EQ (received.outcome.status(), 200) << received.outcome.message();

    // The proxy can still be closing the tunnel when fetch returns. Waiting for the closed mark
    // makes sure that the relay figures read below are final.
    const auto seen = StandIn::get().waitForJournal ("", proxy.name, [] (const auto& j) { return ! j.empty() && j[0]["tunnel_closed"] == true; });
    ASSERT_EQ (seen.size(), 1u);
    EXPECT_EQ (seen[0]["method"], "CONNECT");
    EXPECT_EQ (seen[0]["path"], "localhost:" + std::to_string (StandIn::get().port ("https")));
    EXPECT_EQ (seen[0]["proxy_authorization"], "Basic dXM6ZXI6cDp3");
    // Shows that traffic did pass through the tunnel; without it, the search for the form text
    // could succeed on an empty sample.
    EXPECT_GT (seen[0]["relayed_bytes"].get<int>(), 0);
    EXPECT_EQ (seen[0]["relayed_sample"].get<std::string>().find ("secret-password-123"), std::string::npos);

    // The server did receive the form in full, so its absence from the proxy's sample is due to
    // the TLS inside the tunnel and not to a request that was never sent.
    const auto atServer = StandIn::get().journal (testPath ("/"));
    ASSERT_EQ (atServer.size(), 1u);
    EXPECT_EQ (atServer[0]["form"]["data"], "secret-password-123");
}

TEST (AsioProxy, RefusedTunnelIsAnError)
{
    const auto proxy = StandIn::get().newProxy ("user", "right", true);
    auto endpoint = endpointOf ("https");
    endpoint.connection.proxyAddress = proxy.address();
    endpoint.connection.proxyUsername = "user";
    endpoint.connection.proxyPassword = "wrong";
    Http engine;
    const auto received = fetch (engine, makeGetRequest (endpoint, testPath ("/x"), 0));
    EXPECT_TRUE (received.outcome.isError());
    // The proxy's refusal comes before any answer from the server, so its status appears in the
    // error message and the transfer does not count as completed.
    EXPECT_NE (received.outcome.message().find ("407"), std::string::npos);
}
} // namespace
