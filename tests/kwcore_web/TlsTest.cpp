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
struct TlsCase
{
    std::string listener;
    bool accepted;
    int curlError;
};

class TlsTable : public ::testing::TestWithParam<TlsCase>
{
protected:
    void SetUp() override
    {
        if (GetParam().accepted && ! StandIn::get().caTrusted())
            GTEST_SKIP() << "The test CA is not trusted by the system store; run the tests as root once to install it.";
        if (GetParam().listener == "tls11")
            proveTls11();
    }

    /** The TLS 1.1 case tests nothing unless the server really answers TLS 1.1. */
    static void proveTls11()
    {
        ASSERT_TRUE (kwtest::haveProgram ("openssl"));
        const auto port = std::to_string (StandIn::get().port ("tls11"));
        const auto result = kwtest::runCommand ({ "sh", "-c",
                                                  "timeout 10 openssl s_client -connect 127.0.0.1:" + port
                                                      + " -tls1_1 -cipher 'DEFAULT:@SECLEVEL=0' </dev/null" });
        ASSERT_NE (result.output.find ("Protocol  : TLSv1.1"), std::string::npos) << result.output;
    }
};

TEST_P (TlsTable, AsioClientAcceptsOnlyWhatTheSystemTrusts)
{
    const auto& c = GetParam();
    const auto path = testPath ("/x");
    StandIn::get().script (path, { { "body", "secret" } });
    Http engine;
    std::string body;
    const auto outcome = engine.start (makeGetRequest (Endpoint::fromUrl (UrlParts::parse (StandIn::get().url (c.listener, "/"))), path, 0),
                                       [&] (StatusCode, uint64_t, asio::streambuf* buffer)
                                       {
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
        EXPECT_TRUE (outcome.isError());
        EXPECT_EQ (outcome.errorCode(), 0);
        EXPECT_EQ (outcome.message(), "Http error");
        EXPECT_TRUE (body.empty());
        EXPECT_TRUE (StandIn::get().journal (testPath ("/")).empty()); // no request ever left
    }
}

struct Sink
{
    static size_t write (Sink*, const char*, size_t count) { return count; }
};

TEST_P (TlsTable, CurlConnectorAcceptsOnlyWhatTheSystemTrusts)
{
    const auto& c = GetParam();
    const auto path = testPath ("/x");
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
        EXPECT_EQ (connector.errorCode, c.curlError) << connector.errorText;
        EXPECT_TRUE (connector.responseBody().empty());
        EXPECT_TRUE (StandIn::get().journal (testPath ("/")).empty());
    }
}

INSTANTIATE_TEST_SUITE_P (Certificates, TlsTable,
                          ::testing::Values (TlsCase { "https", true, 0 },
                                             TlsCase { "untrusted", false, CURLE_PEER_FAILED_VERIFICATION },
                                             TlsCase { "wrongname", false, CURLE_PEER_FAILED_VERIFICATION },
                                             TlsCase { "partialwildcard", false, CURLE_PEER_FAILED_VERIFICATION },
                                             TlsCase { "tls11", false, CURLE_SSL_CONNECT_ERROR }),
                          [] (const auto& info) { return info.param.listener; });
} // namespace
