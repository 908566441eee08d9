#include <StandIn.h>
#include "FullListener.h"

#include <kwcore/http/URLConnector.h>

#include <TempDir.h>
#include <Waiting.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace kwcore::Http;
using kwtest::StandIn;
using kwtest::testPath;

namespace
{
/** An owner that writes downloaded bytes into a string stream, as the downloader writes into its file. */
struct Sink
{
    std::ostringstream out;
    static size_t write (Sink* owner, const char* data, size_t count)
    {
        // Unformatted output with an explicit length keeps zero bytes, which generatedBytes also
        // produces; the data need not end in a null.
        owner->out.write (data, static_cast<std::streamsize> (count));
        return count;
    }
};

using Connector = CURLConnector<Sink>;

// The connector gets a plain pointer to the sink, so the sink must outlive it; the tests declare
// the sink first, which destroys it last. The write function is set after construction and has to
// be in place before a download starts.
std::unique_ptr<Connector> connectorFor (Sink& sink, const std::string& url, ConnectionSettings settings = {},
                                         Connector::HeaderMap headers = {})
{
    auto connector = std::make_unique<Connector> (&sink, juce::String (url), settings, std::move (headers));
    connector->writeFunction = &Sink::write;
    return connector;
}

/** A transfer that a stop ended: the stop shuts the connector's sockets down, so libcurl reports what it
    saw of the shut socket, or the progress callback's abort when that came first; the owner tells a stop
    by the flag. */
bool endedByStop (const Connector& connector) { return connector.stopped && connector.errorCode != CURLE_OK; }

std::string generatedBytes (std::size_t offset, std::size_t count)
{
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i)
        bytes += static_cast<char> ((offset + i) % 251);
    return bytes;
}

/** A server fault and the libcurl code it must end in: never success with partial data, never a hang. */
struct FaultCase
{
    std::string name;
    std::string listener;
    nlohmann::json behaviour;
    // Expected from both download and get, so a fault must be reported alike whichever way the
    // reply is read.
    CURLcode code;
    std::string text = {}; ///< a part of the error text, when the connector words it
};

class CurlServerFaults : public ::testing::TestWithParam<FaultCase>
{
};

TEST_P (CurlServerFaults, EndInAFailureWithoutTheFullBody)
{
    const auto& c = GetParam();
    // Without trust in the test CA the TLS handshake would fail first, and the case would end with
    // a certificate error in place of the fault's own code.
    if (c.listener == "https")
    {
        KW_SKIP_UNLESS_TEST_CA_TRUSTED();
    }
    const auto path = testPath ("/fault");
    StandIn::get().script (path, c.behaviour);

    // Both ways a reply is read: through the owner's write function (download) and into the body (get).
    Sink sink;
    auto downloading = connectorFor (sink, StandIn::get().url (c.listener, path));
    downloading->setStallTimeout (5); // a fault taken for a stall would end as a timeout, not with the fault's code
    EXPECT_FALSE (downloading->download (0));
    EXPECT_EQ (downloading->errorCode, c.code) << downloading->errorText;
    EXPECT_FALSE (downloading->errorText.empty());
    // Searching for an empty text succeeds at position 0, so the cases that give no text pass
    // here.
    EXPECT_NE (downloading->errorText.find (c.text), std::string::npos) << downloading->errorText;
    // The truncated cases have a body of 5000 bytes and close after 3000, so the sink may hold a
    // part but not the whole.
    EXPECT_LT (sink.out.str().size(), 5000u);

    Sink unused;
    auto getting = connectorFor (unused, StandIn::get().url (c.listener, path));
    getting->setStallTimeout (5);
    EXPECT_FALSE (getting->get());
    EXPECT_EQ (getting->errorCode, c.code) << getting->errorText;

    // One entry for the download and one for the get: the connector reports a fault without
    // sending the request again.
    EXPECT_EQ (StandIn::get().journal (testPath ("/")).size(), 2u);
}

// Used over both plain HTTP and TLS; over TLS it is the variant without the close_notify alert,
// next to a case that sends it.
const nlohmann::json closedEarly = { { "body_size", 5000 }, { "close_after", 3000 } };

// The expected code follows from where the reply breaks: an unusable status line, nothing received
// at all, a body cut short, or a refused Content-Length. The last ends as CURLE_WRITE_ERROR
// because the header callback returns 0, which libcurl treats as a failed write. "3abc" and
// "12abc" start with numbers below and above the 5 bytes of "hello", and the twenty nines exceed
// even an unsigned 64-bit integer. The names become parts of test names, so they must be unique
// and without spaces.
INSTANTIATE_TEST_SUITE_P (
    Answers, CurlServerFaults,
    ::testing::Values (
        FaultCase { "GarbageStatusLine", "http", { { "garbage_status", "FOO 200 OK" }, { "body", "x" } }, CURLE_UNSUPPORTED_PROTOCOL },
        FaultCase { "StatusWithoutNumber", "http", { { "garbage_status", "HTTP/1.1 OK" }, { "body", "x" } }, CURLE_UNSUPPORTED_PROTOCOL },
        FaultCase { "ClosedBeforeStatusLine", "http", { { "close_before_status", true } }, CURLE_GOT_NOTHING },
        FaultCase { "ClosedEarly", "http", closedEarly, CURLE_PARTIAL_FILE },
        FaultCase { "ClosedEarlyOverTlsWithCloseNotify", "https", { { "body_size", 5000 }, { "close_after", 3000 }, { "close_notify", true } },
                    CURLE_PARTIAL_FILE },
        FaultCase { "ClosedEarlyOverTlsWithoutCloseNotify", "https", closedEarly, CURLE_PARTIAL_FILE },
        // libcurl alone would read "3abc" as 3 and end with success and a body cut short.
        FaultCase { "NonDecimalContentLengthBelowTheBody", "http", { { "body", "hello" }, { "content_length", "3abc" } }, CURLE_WRITE_ERROR,
                    "The reply's Content-Length is not a number: 3abc" },
        FaultCase { "NonDecimalContentLengthAboveTheBody", "http", { { "body", "hello" }, { "content_length", "12abc" } }, CURLE_WRITE_ERROR,
                    "The reply's Content-Length is not a number: 12abc" },
        FaultCase { "ContentLengthTooLarge", "http", { { "body", "hello" }, { "content_length", "99999999999999999999" } }, CURLE_WRITE_ERROR,
                    "The reply's Content-Length is too large" }),
    [] (const auto& info) { return info.param.name; });

TEST (CurlConnector, StopWhileConnectingEndsTheTransfer)
{
    const FullListener listener;
    Sink sink;
    auto connector = connectorFor (sink, "http://127.0.0.1:" + listener.port() + "/x");
    // The connect cannot finish (the listener's queue is full), so a stop lands while connecting whenever
    // it comes; it is repeated until the call returns in case one comes before the transfer began.
    std::atomic<bool> returned { false };
    std::thread stopper ([&] { while (! kwtest::eventually ([&] { return returned.load(); }, std::chrono::milliseconds (20))) connector->stop(); });
    EXPECT_FALSE (connector->download (0));
    // Must come before the join: the stopper loops, calling stop about every 20 ms, until it sees
    // this flag, so joining first would wait forever.
    returned = true;
    stopper.join();
    EXPECT_TRUE (endedByStop (*connector)) << connector->errorCode << " " << connector->errorText;
    // No connection was made, so there is neither a status nor a byte of body.
    EXPECT_EQ (connector->statusCode(), 0);
    EXPECT_TRUE (sink.out.str().empty());
}

TEST (CurlConnector, ResumePastFourGibibytesAsksForExactlyThatOffset)
{
    const auto path = testPath ("/big");
    // This is 2^32 + 10. Cut to 32 bits it would become 10, and the request would ask for nearly
    // the whole resource.
    const uint64_t offset = 4294967306ull;
    StandIn::get().script (path, { { "virtual_size", offset + 1000 } });
    Sink sink;
    auto connector = connectorFor (sink, StandIn::get().url ("http", path));
    ASSERT_TRUE (connector->download (offset)) << connector->errorText;
    EXPECT_EQ (connector->statusCode(), 206);
    // For a resumed transfer this is the length of the part still to come, not of the whole
    // resource: offset + 1000 minus offset leaves 1000.
    EXPECT_EQ (connector->contentLength, 1000);
    EXPECT_EQ (sink.out.str(), generatedBytes (offset, 1000));

    const auto small = testPath ("/small");
    StandIn::get().script (small, { { "body_size", 10 } });
    auto whole = connectorFor (sink, StandIn::get().url ("http", small));
    ASSERT_TRUE (whole->download (0));
    const auto journal = StandIn::get().journal (testPath ("/"));
    ASSERT_EQ (journal.size(), 2u);
    EXPECT_EQ (journal[0]["range"], "bytes=4294967306-");
    // An offset of zero sends no Range header at all, not "bytes=0-", so the server answers with
    // the plain resource.
    EXPECT_TRUE (journal[1]["range"].is_null());
    EXPECT_EQ (journal[0]["transport"], "curl");
}

TEST (CurlConnector, FollowsRedirectsOnlyToHttpAndHttps)
{
    const auto final = testPath ("/final");
    const auto moved = testPath ("/moved");
    const auto toFtp = testPath ("/to-ftp");
    StandIn::get().script (final, { { "body", "arrived" } });
    StandIn::get().script (moved, { { "status", 301 }, { "redirect", StandIn::get().url ("http", final) } });
    StandIn::get().script (toFtp, { { "redirect", "ftp://127.0.0.1/file" } });

    Sink sink;
    auto connector = connectorFor (sink, StandIn::get().url ("http", moved));
    ASSERT_TRUE (connector->get());
    // Status and body belong to the last reply of the chain; the 301 in between does not show.
    EXPECT_EQ (connector->statusCode(), 200);
    EXPECT_EQ (connector->responseBody(), "arrived");

    auto refused = connectorFor (sink, StandIn::get().url ("http", toFtp));
    EXPECT_FALSE (refused->get());
    // libcurl refuses the scheme itself before it connects, so the test needs no FTP server at
    // that address.
    EXPECT_EQ (refused->errorCode, CURLE_UNSUPPORTED_PROTOCOL);
}

TEST (CurlConnector, HttpErrorStatusIsNoTransferFailure)
{
    const auto path = testPath ("/missing");
    StandIn::get().script (path, { { "status", 404 }, { "body", "not here" } });
    Sink sink;
    auto connector = connectorFor (sink, StandIn::get().url ("http", path));
    // Zero stands for "no reply yet", so a caller can tell it from any real HTTP status.
    EXPECT_EQ (connector->statusCode(), 0);
    // The return value speaks only of the transfer. A caller that needs a successful reply must
    // also look at statusCode, since a 404 gives true here and leaves errorCode at 0.
    EXPECT_TRUE (connector->get());
    EXPECT_EQ (connector->statusCode(), 404);
    EXPECT_EQ (connector->responseBody(), "not here");
    EXPECT_EQ (connector->errorCode, 0);
}

TEST (CurlConnector, ContentLengthIsReadInAnyCaseAndStaysZeroWithoutOne)
{
    const auto lower = testPath ("/lower");
    const auto none = testPath ("/none");
    StandIn::get().script (lower, { { "body_size", 1234 }, { "lowercase_headers", true } });
    StandIn::get().script (none, { { "body_size", 1234 }, { "no_content_length", true } });
    Sink sink;
    auto first = connectorFor (sink, StandIn::get().url ("http", lower));
    ASSERT_TRUE (first->download (0));
    EXPECT_EQ (first->contentLength, 1234);

    auto second = connectorFor (sink, StandIn::get().url ("http", none));
    ASSERT_TRUE (second->download (0));
    // Zero therefore means "not announced" and says nothing about the body, which has 1234 bytes
    // here.
    EXPECT_EQ (second->contentLength, 0);

    // The header callback itself, with the lower-case names of HTTP/2.
    char line[] = "content-length: 5\r\n";
    // This connector runs no transfer and only receives what the callback stores, so its host need
    // not exist.
    Connector direct (&sink, "http://unused", {});
    // The arguments follow libcurl's header callback: data, item size, item count, user pointer.
    // The length leaves out the array's closing null, as libcurl passes a length and promises no
    // terminator.
    Connector::readContentLength (line, 1, sizeof line - 1, &direct);
    EXPECT_EQ (direct.contentLength, 5);
    char bad[] = "Content-Length: 5x\r\n";
    // Returning fewer bytes than were handed over makes libcurl abort the transfer; this is how
    // the Content-Length cases above come to CURLE_WRITE_ERROR.
    EXPECT_EQ (Connector::readContentLength (bad, 1, sizeof bad - 1, &direct), 0u);
    // A refused value leaves the earlier length in place.
    EXPECT_EQ (direct.contentLength, 5);
}

TEST (CurlConnector, PostSendsTheFormFieldsAndHeaders)
{
    const auto path = testPath ("/api/");
    StandIn::get().script (path, { { "body", "{\"status\":true}" } });
    Sink sink;
    // The empty value matters because libcurl takes a header line "Name:" with nothing after it as
    // an order to leave that header out; one that is to be sent empty has to be written "Name;".
    auto connector = connectorFor (sink, StandIn::get().url ("http", path), {}, { { "X-Empty", "" }, { "X-Kind", "form" } });
    {
        // The form text is a temporary: the connector must not depend on it after the call.
        ASSERT_TRUE (connector->post (juce::String ("request=hello&data=") + juce::String ("%7B%22a%22%3A1%7D"), 5));
    }
    EXPECT_EQ (connector->responseBody(), "{\"status\":true}");
    const auto journal = StandIn::get().journal (testPath ("/"));
    ASSERT_EQ (journal.size(), 1u);
    EXPECT_EQ (journal[0]["form"]["request"], "hello");
    // The percent-encoded text arrives decoded exactly once, so the connector sends the form as
    // given; encoding it again would leave %7B and the like in this field.
    EXPECT_EQ (journal[0]["form"]["data"], "{\"a\":1}");
    bool sawEmpty = false;
    // The journal keeps headers as name and value pairs, so an empty header that arrived differs
    // from one that was dropped.
    for (const auto& header : journal[0]["headers"])
        sawEmpty = sawEmpty || (header[0] == "X-Empty" && header[1] == "");
    EXPECT_TRUE (sawEmpty);
}

TEST (CurlConnector, UploadSendsTheFileAndRefusesAnEmptyOne)
{
    const auto path = testPath ("/upload");
    StandIn::get().script (path, { { "body", "stored" } });
    kwtest::TempDir dir;
    const auto empty = dir.write ("empty.bin", "");
    const auto full = dir.write ("full.bin", std::string (100000, 'z'));
    Sink sink;
    auto connector = connectorFor (sink, StandIn::get().url ("http", path));
    // An empty and a missing file are both refused before anything is sent, as the empty journal
    // below shows. The same connector then uploads the full file, so a refusal does not use it up.
    EXPECT_FALSE (connector->upload (juce::File (empty.string())));
    EXPECT_FALSE (connector->upload (juce::File ((dir / "missing.bin").string())));
    EXPECT_TRUE (StandIn::get().journal (testPath ("/")).empty());

    ASSERT_TRUE (connector->upload (juce::File (full.string())));
    EXPECT_EQ (connector->statusCode(), 200);
    const auto journal = StandIn::get().journal (testPath ("/"));
    ASSERT_EQ (journal.size(), 1u);
    EXPECT_EQ (journal[0]["method"], "PUT");
    EXPECT_EQ (journal[0]["body_size"], 100000);
}

TEST (CurlConnector, StopEndsAThrottledDownloadPromptly)
{
    const auto path = testPath ("/slow");
    StandIn::get().script (path, { { "body_size", 1000000 }, { "throttle", 20000 } });
    Sink sink;
    auto connector = connectorFor (sink, StandIn::get().url ("http", path));
    // The whole body would take fifty seconds; the stop comes once the stand-in has the request.
    std::thread stopper ([&] { kwtest::eventually ([&] { return ! StandIn::get().journal (path).empty(); }); connector->stop(); });
    EXPECT_FALSE (connector->download (0));
    stopper.join();
    EXPECT_TRUE (endedByStop (*connector)) << connector->errorCode << " " << connector->errorText;
    // The stop may land before the first body byte or after some, so only the upper limit is
    // certain: the body must not be complete.
    EXPECT_LT (sink.out.str().size(), 1000000u);
}

TEST (CurlConnector, StopDuringAStallEndsTheTransfer)
{
    const auto path = testPath ("/stall");
    // After 1000 bytes the server falls silent with the connection open, so no further data
    // arrives to wake the transfer; the stop has to end it without help from the server.
    StandIn::get().script (path, { { "body_size", 100000 }, { "stall_after", 1000 } });
    Sink sink;
    auto connector = connectorFor (sink, StandIn::get().url ("http", path));
    std::thread stopper ([&] { kwtest::eventually ([&] { return ! StandIn::get().journal (path).empty(); }); connector->stop(); });
    EXPECT_FALSE (connector->get());
    stopper.join();
    EXPECT_TRUE (endedByStop (*connector)) << connector->errorCode << " " << connector->errorText;
}

TEST (CurlConnector, AStalledTransferFailsAfterTheStallTime)
{
    const auto path = testPath ("/stall");
    StandIn::get().script (path, { { "body_size", 100000 }, { "stall_after", 0 } });
    Sink sink;
    auto connector = connectorFor (sink, StandIn::get().url ("http", path));
    connector->setStallTimeout (1);
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_FALSE (connector->download (0));
    const auto elapsed = std::chrono::steady_clock::now() - begin;
    EXPECT_EQ (connector->errorCode, CURLE_OPERATION_TIMEDOUT); // the stand-in keeps a stall up for a minute
    // The lower limit shows that the transfer really waited; 900 ms for a limit of 1 s leaves a
    // little room for timer rounding.
    EXPECT_GE (elapsed, std::chrono::milliseconds (900));
}

TEST (CurlConnector, ProxyCredentialsWithColonsReachTheProxyUnchanged)
{
    const auto path = testPath ("/x");
    StandIn::get().script (path, { { "body", "through" } });
    const auto proxy = StandIn::get().newProxy ("us:er", "p:w", true);
    Sink sink;
    ConnectionSettings settings;
    settings.proxyAddress = proxy.address();
    // Basic authentication joins name and password with a colon, and both hold one here. They are
    // given as separate settings so that nothing has to guess where the name ends.
    settings.proxyUsername = "us:er";
    settings.proxyPassword = "p:w";
    auto connector = connectorFor (sink, StandIn::get().url ("http", path), settings);
    ASSERT_TRUE (connector->get()) << connector->errorText;
    EXPECT_EQ (connector->statusCode(), 200);
    EXPECT_EQ (connector->responseBody(), "through");
    // Reads the proxy's own journal, not the server's: its single entry proves that the request
    // took the way through the proxy.
    const auto seen = StandIn::get().journal ("", proxy.name);
    ASSERT_EQ (seen.size(), 1u);
    EXPECT_EQ (seen[0]["proxy_authorization"], "Basic dXM6ZXI6cDp3");
    EXPECT_EQ (seen[0]["authorized"], true);
}

TEST (CurlConnector, EnvironmentProxyIsNotAppliedBehindOurBack)
{
    const auto path = testPath ("/x");
    StandIn::get().script (path, { { "body", "direct" } });
    ::setenv ("http_proxy", "http://127.0.0.1:9", 1);
    Sink sink;
    auto connector = connectorFor (sink, StandIn::get().url ("http", path));
    // The result is kept and asserted only once the variable is gone again: a failed ASSERT
    // returns from the test at once and would leave the proxy set for the later tests in this
    // process.
    const bool ok = connector->get();
    ::unsetenv ("http_proxy");
    ASSERT_TRUE (ok) << connector->errorText;
    EXPECT_EQ (connector->responseBody(), "direct");
}

TEST (CurlConnector, PostToASecureEndpointThroughAProxyTunnels)
{
    KW_SKIP_UNLESS_TEST_CA_TRUSTED();
    const auto path = testPath ("/api/");
    StandIn::get().script (path, { { "body", "{}" } });
    const auto proxy = StandIn::get().newProxy();
    Sink sink;
    ConnectionSettings settings;
    settings.proxyAddress = proxy.address();
    auto connector = connectorFor (sink, StandIn::get().url ("https", path), settings);
    ASSERT_TRUE (connector->post ("request=login&data=secret-password-456", 10)) << connector->errorText;
    EXPECT_EQ (connector->statusCode(), 200);
    // The proxy handles the tunnel in its own time, so the test waits until the entry is marked as
    // closed before it reads the relayed sample. The predicate tests for an empty journal first,
    // because j[0] must not be read from an empty array.
    const auto seen = StandIn::get().waitForJournal ("", proxy.name, [] (const auto& j) { return ! j.empty() && j[0]["tunnel_closed"] == true; });
    ASSERT_EQ (seen.size(), 1u);
    EXPECT_EQ (seen[0]["method"], "CONNECT");
    // The proxy's sample of the relayed bytes lacks the password, while the server's journal below
    // has it in the decoded form: the post crossed the proxy encrypted.
    EXPECT_EQ (seen[0]["relayed_sample"].get<std::string>().find ("secret-password-456"), std::string::npos);
    EXPECT_EQ (StandIn::get().journal (testPath ("/"))[0]["form"]["data"], "secret-password-456");
}

TEST (CurlConnector, EscapesCredentialsWithUpperCaseHex)
{
    // Colon, at sign and space become %3A, %40 and %20, since the first two would act as
    // separators in the user part of a URL. The é is two bytes in UTF-8 and is escaped byte by
    // byte as %C3%A9, while the punctuation from the comma to the closing bracket stays as it is.
    EXPECT_EQ (curl::escapeCredential ("a:b@c d,$_-.*!'()é"), "a%3Ab%40c%20d,$_-.*!'()%C3%A9");
}
} // namespace
