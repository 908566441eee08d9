#include <StandIn.h>

#include <kwcore/http/Http.h>
#include <kwcore/http/URLConnector.h>
#include <kwcore/http/UrlParts.h>

#include <Processes.h>
#include <asio/buffers_iterator.hpp>
#include <gtest/gtest.h>

using namespace kwcore::Http;
using kwtest::StandIn;
using kwtest::testPath;

namespace
{
// The curl fields matter to the connector test alone; the Asio engine reports the same error for
// each refused row.
struct TlsCase
{
    std::string listener;
    bool accepted;
    int curlError = 0;
    std::string curlText = {}; ///< what libcurl's text names as the reason of a refusal
};

// The refusing rows prove something only beside the accepting ones: a client that refuses everything
// passes them. So each client goes through the whole table in one test, the accepting rows first.
const std::vector<TlsCase> tlsCases {
    { "https", true },
    { "wildcard", true }, // a wildcard for the whole left-most label is fine, so the partial one is refused for being partial
    { "untrusted", false, CURLE_PEER_FAILED_VERIFICATION, "unable to get local issuer certificate" },
    { "wrongname", false, CURLE_PEER_FAILED_VERIFICATION, "no alternative certificate subject name matches" },
    { "partialwildcard", false, CURLE_PEER_FAILED_VERIFICATION, "no alternative certificate subject name matches" },
    { "tls11", false, CURLE_SSL_CONNECT_ERROR },
};

class TlsTable : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KW_SKIP_UNLESS_TEST_CA_TRUSTED();
        // A fatal failure in here returns from proveTls11 only, but GoogleTest then leaves out the
        // test body because SetUp has failed.
        proveTls11();
    }

    /** The TLS 1.1 row tests nothing unless the server really answers TLS 1.1. */
    static void proveTls11()
    {
        ASSERT_TRUE (kwtest::haveProgram ("openssl"));
        const auto port = std::to_string (StandIn::get().port ("tls11"));
        // The shell is needed for the redirection: empty input ends s_client after the handshake,
        // and timeout stops a hang. Security level 0 is set because OpenSSL may refuse to offer
        // TLS 1.1 at higher levels.
        const auto result = kwtest::runCommand ({ "sh", "-c",
                                                  "timeout 10 openssl s_client -connect 127.0.0.1:" + port
                                                      + " -tls1_1 -cipher 'DEFAULT:@SECLEVEL=0' </dev/null" });
        // The negotiated protocol is read from the output, spaced as s_client prints it.
        ASSERT_NE (result.output.find ("Protocol  : TLSv1.1"), std::string::npos) << result.output;
    }
};

TEST_F (TlsTable, AsioClientAcceptsOnlyWhatTheSystemTrusts)
{
    for (const auto& c : tlsCases)
    {
        SCOPED_TRACE (c.listener);
        const auto path = testPath ("/" + c.listener + "/x");
        StandIn::get().script (path, { { "body", "secret" } });
        Http engine;
        std::string body;
        const auto outcome = engine.start (makeGetRequest (Endpoint::fromUrl (UrlParts::parse (StandIn::get().url (c.listener, "/"))), path, 0),
                                           [&] (StatusCode, uint64_t, asio::streambuf* buffer)
                                           {
                                               // The bytes are copied out and then consumed, so
                                               // that a later call does not append them a second
                                               // time.
                                               body.append (asio::buffers_begin (buffer->data()), asio::buffers_end (buffer->data()));
                                               buffer->consume (buffer->size());
                                           },
                                           [] {});
        if (c.accepted)
        {
            EXPECT_EQ (outcome.status(), 200) << outcome.message();
            EXPECT_EQ (body, "secret");
        }
        else
        {
            // The engine gives no reason for a refusal, so an untrusted issuer and a wrong name
            // look alike here; the libcurl test below tells them apart.
            EXPECT_TRUE (outcome.isError());
            EXPECT_EQ (outcome.errorCode(), 0);
            EXPECT_EQ (outcome.message(), "Http error");
            EXPECT_TRUE (body.empty());
            EXPECT_TRUE (StandIn::get().journal (testPath ("/" + c.listener + "/")).empty()); // no request ever left
        }
    }
}

struct Sink
{
    // Returning the full count reports the data as taken; by libcurl's convention a smaller number
    // aborts the transfer.
    static size_t write (Sink*, const char*, size_t count) { return count; }
};

TEST_F (TlsTable, CurlConnectorAcceptsOnlyWhatTheSystemTrusts)
{
    for (const auto& c : tlsCases)
    {
        SCOPED_TRACE (c.listener);
        const auto path = testPath ("/" + c.listener + "/x");
        StandIn::get().script (path, { { "body", "secret" } });
        Sink sink;
        CURLConnector<Sink> connector (&sink, juce::String (StandIn::get().url (c.listener, path)), {});
        const bool ok = connector.get();
        EXPECT_EQ (ok, c.accepted) << connector.errorText;
        if (c.accepted)
        {
            EXPECT_EQ (connector.responseBody(), "secret");
        }
        else
        {
            // Three refused rows share one error code, so the text is compared as well to separate
            // a bad issuer from a bad name.
            EXPECT_EQ (connector.errorCode, c.curlError) << connector.errorText;
            EXPECT_NE (connector.errorText.find (c.curlText), std::string::npos) << connector.errorText;
            EXPECT_TRUE (connector.responseBody().empty());
            EXPECT_TRUE (StandIn::get().journal (testPath ("/" + c.listener + "/")).empty());
        }
    }
}
} // namespace
