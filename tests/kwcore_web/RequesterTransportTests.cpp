#include "ApiTestSupport.h"

#include <Waiting.h>

#include <kwcore/api/ResponseDecoding.h>
#include <kwcore/api/SynchronousRequester.h>

#include <gtest/gtest.h>

#include <chrono>

using namespace kwcore;
using namespace kwcore::Api;
using kwtest::ApiTest;
using kwtest::StandIn;

namespace
{
// Holds no "{", so there is no JSON object to find. Such a reply sends the requester on to its
// next transport, whereas broken JSON such as "{abc" ends the call at the first one.
const std::string noBrace = "<html>Service unavailable</html>";

struct OrderCase
{
    // 0 tries curl, then JUCE, then asio; 1 tries curl, then asio; 2 tries JUCE, then asio; 3 uses
    // asio alone, and so does the unlisted value 7.
    int downloader;
    std::vector<std::string> failing;  // transports the stand-in answers without JSON
    std::vector<std::string> expected; // transports seen by the stand-in, in order
    // Parts of the log lines, in the order they must appear; their number must also equal the
    // number of all fallback lines logged.
    std::vector<std::string> fallbackLines;
};

// ApiTest is already a GoogleTest fixture, so only the parameter interface is added; TestWithParam
// would bring in the fixture base a second time.
class RequesterTransportOrder : public ApiTest, public ::testing::WithParamInterface<OrderCase>
{
};

TEST_P (RequesterTransportOrder, FallsBackByTheDownloaderChoice)
{
    const auto& c = GetParam();
    if (! c.failing.empty())
        script ("hello", { { "body", noBrace }, { "transports", c.failing } });
    const auto chosen = makeClient (c.downloader);

    kwtest::LogCapture log;
    const auto reply = chosen->hello();
    EXPECT_TRUE (reply.isSuccess()) << reply.errorMessage() << "\n" << log.all();
    EXPECT_EQ (reply.outcome().status(), 200);
    EXPECT_EQ (transports(), c.expected);

    // find() gives -1 for a missing line, so starting from -1 makes the one comparison catch both
    // a missing line and one out of order.
    int last = -1;
    for (const auto& line : c.fallbackLines)
    {
        const auto at = log.find (line, spdlog::level::info);
        EXPECT_GT (at, last) << line << "\n" << log.all();
        last = at;
    }
    EXPECT_EQ (log.count ("falling back to"), static_cast<int> (c.fallbackLines.size())) << log.all();
    // Where asio is expected it comes last, so the newest journal entry is its request; HTTP/1.0
    // is the version that transport writes.
    if (std::find (c.expected.begin(), c.expected.end(), "asio") != c.expected.end())
    {
        EXPECT_EQ (requests().back().at ("version"), "HTTP/1.0");
    }
}

INSTANTIATE_TEST_SUITE_P (
    Choices, RequesterTransportOrder,
    ::testing::Values (
        OrderCase { 0, {}, { "curl" }, {} },
        OrderCase { 0, { "curl", "juce" }, { "curl", "juce", "asio" }, { "falling back to JUCE request system", "falling back to Asio request system" } },
        OrderCase { 0, { "curl" }, { "curl", "juce" }, { "falling back to JUCE request system" } },
        OrderCase { 1, { "curl" }, { "curl", "asio" }, { "falling back to Asio request system" } },
        OrderCase { 2, {}, { "juce" }, {} },
        OrderCase { 2, { "juce" }, { "juce", "asio" }, { "falling back to Asio request system" } },
        OrderCase { 3, {}, { "asio" }, {} },
        OrderCase { 7, {}, { "asio" }, {} }));

/** How a scripted reply decodes on each transport: curl and the URL streams trim text around the JSON
    object, the asio transport delivers the body as it came. */
struct ReplyCase
{
    // Also becomes the test's name, once the generator below has replaced the characters
    // GoogleTest does not accept.
    const char* name;
    nlohmann::json behaviour;
    int downloader;
    bool status;
    std::string message;
    std::optional<int32_t> httpStatus;
    size_t attempts;
};

class RequesterReplies : public ApiTest, public ::testing::WithParamInterface<ReplyCase>
{
};

TEST_P (RequesterReplies, DecodeAsTheTransportDeliversThem)
{
    const auto& c = GetParam();
    script ("getLibraryFilePartUrl", c.behaviour);
    const auto reply = makeClient (c.downloader)->getLibraryFilePartUrl (5001, 7001, 10);
    EXPECT_EQ (reply.isSuccess(), c.status);
    EXPECT_EQ (reply.errorMessage(), c.message);
    EXPECT_EQ (reply.outcome().status(), c.httpStatus);
    EXPECT_EQ (requests().size(), c.attempts);
}

// The notice comes ahead of a valid object: the transports that trim find the object, while asio
// hands over the whole text and decoding fails.
const nlohmann::json prefixed = { { "reply", { { "status", true }, { "url", "https://x/p" } } }, { "prefix", "Notice: x\n" } };
const nlohmann::json serverError = { { "status", 500 }, { "reply", { { "status", false }, { "error_message", "boom" } } } };

// The rows do not limit the behaviour to one transport, so the asio fallback meets the same empty
// body or 404 page and the call still fails. A "status" of "yes" is rejected when the reply is
// decoded, after the transport has done its work, hence one attempt even with downloader 0.
INSTANTIATE_TEST_SUITE_P (
    PerTransport, RequesterReplies,
    ::testing::Values (
        ReplyCase { "prefix over curl", prefixed, 1, true, "", 200, 1 },
        ReplyCase { "prefix over url streams", prefixed, 2, true, "", 200, 1 },
        ReplyCase { "prefix over asio", prefixed, 3, false, invalidJsonMessage, 200, 1 },
        ReplyCase { "broken JSON over curl", { { "body", "{abc" } }, 1, false, invalidJsonMessage, 200, 1 },
        ReplyCase { "500 with JSON over curl", serverError, 1, false, "boom", 500, 1 },
        ReplyCase { "500 with JSON over url streams", serverError, 2, false, "boom", 500, 1 },
        ReplyCase { "500 with JSON over asio", serverError, 3, false, "boom", 500, 1 },
        ReplyCase { "empty 200 over curl then asio", { { "body", "" } }, 1, false, invalidJsonMessage, 200, 2 },
        ReplyCase { "404 page over url streams then asio", { { "status", 404 }, { "body", noBrace } }, 2, false, invalidJsonMessage, 404, 2 },
        ReplyCase { "status of the wrong type", { { "reply", { { "status", "yes" } } } }, 0, false, invalidJsonMessage, 200, 1 }),
    [] (const auto& info)
    {
        // Test names may hold only letters, digits and underscores, so "500 with JSON over curl"
        // becomes "500_with_JSON_over_curl". Names must still differ after that. The cast is
        // needed because isalnum() is undefined for negative char values.
        std::string name = info.param.name;
        for (auto& ch : name)
            if (! std::isalnum (static_cast<unsigned char> (ch)))
                ch = '_';
        return name;
    });

using Requester = ApiTest;

TEST_F (Requester, UrlStreamsReportTheRealStatus)
{
    script ("hello", { { "status", 503 }, { "reply", { { "status", false }, { "error_message", "maintenance" } } } });
    // No engine is passed: the URL streams bring back a JSON reply themselves, so the call does
    // not fall back to asio.
    SynchronousRequester requester (nullptr, makeClient (2)->getEndpoint());
    const auto outcome = requester.request ("hello", makeHelloRequest (appData, {}).data.dump());
    EXPECT_TRUE (outcome.isCompleted());
    EXPECT_EQ (outcome.status(), 503);
    EXPECT_EQ (nlohmann::json::parse (requester.responseBody()), (nlohmann::json { { "status", false }, { "error_message", "maintenance" } }));
}

TEST_F (Requester, AnErrorPageFromTheServiceIsLoggedWithItsStatus)
{
    script ("hello", { { "status", 500 }, { "body", noBrace } });
    kwtest::LogCapture log;
    const auto reply = client->hello(); // every transport gets the page; the last one hands it on
    EXPECT_FALSE (reply.isSuccess());
    EXPECT_EQ (reply.errorMessage(), invalidJsonMessage);
    // The caller's message stays the general one; the log line adds the status.
    EXPECT_GE (log.find (invalidJsonMessage + " (HTTP status 500)", spdlog::level::err), 0) << log.all();
}

TEST_F (Requester, EmptyCurlReplyNamesItsStatusAndFallsBack)
{
    // Only curl gets the empty body, so the asio attempt receives the normal answer.
    script ("hello", { { "body", "" }, { "transports", { "curl" } } });
    // The requester is given a plain pointer, so the engine is declared first and outlives it.
    auto engine = maker.make();
    auto endpoint = makeClient (1)->getEndpoint();
    SynchronousRequester requester (engine.get(), endpoint);
    kwtest::LogCapture log;
    const auto outcome = requester.request ("hello", makeHelloRequest (appData, {}).data.dump());
    EXPECT_TRUE (outcome.isCompleted());
    EXPECT_EQ (transports(), (std::vector<std::string> { "curl", "asio" }));
    EXPECT_EQ (log.count ("falling back to Asio request system"), 1);
    EXPECT_EQ (nlohmann::json::parse (requester.responseBody()).at ("status"), true);
}

TEST_F (Requester, NamesAndDataWithAwkwardCharactersArriveIntact)
{
    const std::string name = "odd name&x=1+2 \xc3\xa9";
    const std::string data = R"({"instance_guid":")" + guid + R"(","text":"a&b=c+d e \u00e9 %20"})";
    for (const int downloader : { 1, 2, 3 })
    {
        auto engine = maker.make();
        SynchronousRequester requester (engine.get(), makeClient (downloader)->getEndpoint());
        requester.request (name, data);
    }
    const auto journal = requests();
    // Exactly three entries for three downloaders: no call fell back and was sent twice.
    ASSERT_EQ (journal.size(), 3u);
    for (const auto& entry : journal)
    {
        EXPECT_EQ (entry.at ("form").at ("request"), name) << entry.at ("transport");
        EXPECT_EQ (entry.at ("form").at ("data"), data) << entry.at ("transport");
    }
}

TEST_F (Requester, CertificateFailureIsLoggedAsAnErrorBeforeFallingBack)
{
    struct CertificateCase
    {
        int downloader;
        std::string listener;
        // True where the certificate itself is the obstacle. The asio fallback then meets the same
        // listener and fails too, so the whole call ends as not connected.
        bool refused;
    };
    const CertificateCase cases[] = {
        { 1, "untrusted", true },
        { 2, "untrusted", true },
        { 2, "wrongname", true },
        { 2, "https", false }, // the connection fails for another reason: no certificate line
    };
    // Limited to JUCE, this matters for the "https" row: the connection breaks before a status
    // arrives, and the asio fallback then succeeds.
    script ("hello", { { "close_before_status", true }, { "transports", { "juce" } } });
    for (const auto& c : cases)
    {
        kwtest::LogCapture log;
        const auto reply = makeClient (c.downloader, c.listener)->hello();
        const auto what = std::to_string (c.downloader) + " " + c.listener + "\n" + log.all();
        const auto certificate = log.find ("TLS certificate of https://localhost:" + std::to_string (StandIn::get().port (c.listener))
                                               + "/api/ was not accepted",
                                           spdlog::level::err);
        const auto fallback = log.find ("falling back to Asio request system");
        EXPECT_GE (fallback, 0) << what;
        if (c.refused)
        {
            EXPECT_FALSE (reply.isSuccess()) << what;
            EXPECT_EQ (reply.errorMessage(), notConnectedMessage) << what;
            EXPECT_GE (certificate, 0) << what;
            // The reason must be logged before the fallback it causes.
            EXPECT_GT (fallback, certificate) << what;
        }
        else
        {
            EXPECT_TRUE (reply.isSuccess()) << what; // the asio transport is not scripted to fail
            EXPECT_EQ (log.count ("was not accepted"), 0) << what;
        }
    }
}

TEST_F (Requester, AProxyAddressWithoutASchemeIsTakenAsAnHttpProxy)
{
    for (const int downloader : { 1, 3 })
    {
        // A new proxy for each downloader keeps its journal down to the one tunnel of this round.
        const auto proxy = StandIn::get().newProxy();
        auto endpoint = Http::Endpoint::makeSecure ("localhost", std::to_string (StandIn::get().port ("https")));
        endpoint.connection.downloader = downloader;
        endpoint.connection.proxyAddress = "127.0.0.1:" + std::to_string (proxy.port);
        Client viaProxy (&appData, &maker, endpoint);
        // The client has already completed the address with its scheme when it is constructed,
        // before any call.
        EXPECT_EQ (viaProxy.getEndpoint().connection.proxyAddress, proxy.address());

        const auto reply = viaProxy.hello();
        EXPECT_TRUE (reply.isSuccess()) << downloader << ": " << reply.errorMessage();
        // The tunnel may be marked closed only after hello() has returned, so the journal is
        // awaited rather than read at once.
        const auto seen = StandIn::get().waitForJournal ("", proxy.name, [] (const auto& j) { return ! j.empty() && j[0]["tunnel_closed"] == true; });
        ASSERT_EQ (seen.size(), 1u) << downloader;
        EXPECT_EQ (seen[0]["method"], "CONNECT");
        // The proxy sees just the target's host and port, as a secure endpoint is reached through
        // a tunnel.
        EXPECT_EQ (seen[0]["path"], "localhost:" + std::to_string (StandIn::get().port ("https")));
    }
    EXPECT_EQ (transports(), (std::vector<std::string> { "curl", "asio" }));

    // The engines of the transfers get the same address.
    HttpMaker engines ([] { return std::make_unique<Http::Http>(); });
    engines.connectionSettings.proxyAddress = "127.0.0.1:3128";
    EXPECT_EQ (engines.make()->connectionSettings.proxyAddress, "http://127.0.0.1:3128");
    // An address that already names a scheme passes through unchanged.
    engines.connectionSettings.proxyAddress = "https://proxy.test:8443";
    EXPECT_EQ (engines.make()->connectionSettings.proxyAddress, "https://proxy.test:8443");
}

// Milliseconds are rounded up to whole seconds, with a floor of 30: 3000 gives 30, and 300001
// gives 301. Rounding down would let the transport give up before the request's own timeout.
TEST_F (Requester, TransportTimeoutsAreNeverShorterThanTheRequest)
{
    EXPECT_EQ (SynchronousRequester::transportTimeoutSeconds (3000), 30);
    EXPECT_EQ (SynchronousRequester::transportTimeoutSeconds (30000), 30);
    EXPECT_EQ (SynchronousRequester::transportTimeoutSeconds (60000), 60);
    EXPECT_EQ (SynchronousRequester::transportTimeoutSeconds (300001), 301);
    EXPECT_EQ (SynchronousRequester::transportTimeoutSeconds (3600000), 3600);
    EXPECT_EQ (SynchronousRequester::apiUrl (Http::Endpoint::makeSecure ("h", "443")), "https://h:443/api/");
    // An empty port drops the colon too, while a given port is written even when it is the default
    // 443.
    EXPECT_EQ (SynchronousRequester::apiUrl (Http::Endpoint::makeSecure ("h", "")), "https://h/api/");
}

/** The repeat of a timed-out call, on the asio transport. An attempt times out because the stand-in never
    answers it, not because it answers late, so the outcome does not depend on the machine's speed. */
using CallRepeat = ApiTest;

TEST_F (CallRepeat, AnAttemptThatTimesOutIsRepeatedOnce)
{
    // "first" limits the silence to one request, so the repeat is answered.
    script ("getLibraries", { { "never_answer", true }, { "first", 1 } });
    kwtest::LogCapture log;
    const auto signedIn = LoginCredentials::fromToken ("tok-user-8c1f0e");
    // Long enough for the repeat's answer to come in time on a loaded machine.
    const auto reply = makeClient (3)->send (makeGetLibrariesRequest (appData, signedIn), 8000);
    EXPECT_TRUE (reply.isSuccess()) << reply.errorMessage();
    EXPECT_TRUE (reply.outcome().isCompleted());
    EXPECT_EQ (requests().size(), 2u);
    // A timeout that the repeat makes good leaves no error in the log.
    EXPECT_EQ (log.find ("Request Timed out"), -1);
}

TEST_F (CallRepeat, TwoTimeoutsEndTheCall)
{
    // Without "first" the silence covers every attempt.
    script ("getLibraries", { { "never_answer", true } });
    kwtest::LogCapture log;
    // Long enough for each attempt's connection and request to reach the stand-in on a loaded machine.
    const auto reply = makeClient (3)->send (makeGetLibrariesRequest (appData, {}), 8000);
    EXPECT_FALSE (reply.isSuccess());
    EXPECT_TRUE (reply.outcome().isTimeout());
    EXPECT_EQ (reply.errorMessage(), notConnectedMessage);
    // The stand-in journals an attempt once it has read it, which may come after the attempt timed out.
    EXPECT_TRUE (kwtest::eventually ([&] { return requests().size() >= 2; }));
    // Leaves time for an unwanted third attempt to show up before the count is checked again.
    kwtest::quietPeriod();
    EXPECT_EQ (requests().size(), 2u) << "no third attempt";
    EXPECT_GE (log.find ("Request Timed out: getLibraries", spdlog::level::err), 0) << log.all();
}

TEST_F (CallRepeat, AFailureOtherThanATimeoutIsNotRepeated)
{
    // A connection closed before the status line counts as an error, not a timeout, so the call
    // ends after one attempt.
    script ("getLibraries", { { "close_before_status", true } });
    kwtest::LogCapture log;
    // The stand-in closes at once; the timeout only has to be longer than that takes on a loaded machine.
    const auto reply = makeClient (3)->send (makeGetLibrariesRequest (appData, {}), 8000);
    EXPECT_FALSE (reply.isSuccess());
    EXPECT_TRUE (reply.outcome().isError());
    EXPECT_EQ (reply.errorMessage(), notConnectedMessage);
    EXPECT_EQ (requests().size(), 1u);
    EXPECT_EQ (log.find ("Request Timed out"), -1);
}

TEST_F (CallRepeat, TheCatalogueTimeoutReachesTheTransport)
{
    // getTandrelSettings has the catalogue's shortest timeout (3000 ms); the transports' own is at least
    // 30 s. The first attempt is never answered: it must end by the catalogue's timeout (not earlier, and
    // not by the transport's), and the repeat is answered.
    ASSERT_TRUE (client->loginFromToken ("tok-user-8c1f0e").isSuccess());
    script ("getTandrelSettings", { { "never_answer", true }, { "first", 1 } });
    const auto began = std::chrono::steady_clock::now();
    const auto reply = makeClient (3)->getTandrelSettings (5001);
    const auto took = std::chrono::steady_clock::now() - began;
    EXPECT_FALSE (reply.isSuccess()); // a fresh client is not signed in, but the answer arrived
    EXPECT_TRUE (reply.outcome().isCompleted());
    EXPECT_EQ (requests().size(), 3u) << "the sign-in and two attempts";
    // The measured time covers both attempts. The unanswered one accounts for at least 3 s; had
    // the transport's limit ended it, the total would have reached 30 s, which is the upper bound
    // below.
    EXPECT_GE (took, std::chrono::milliseconds (3000));
    EXPECT_LT (took, std::chrono::seconds (SynchronousRequester::transportTimeoutSeconds (3000)));
}
} // namespace
