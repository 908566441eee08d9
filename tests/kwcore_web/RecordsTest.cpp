/*
 * Checks the HTTP building blocks on their own, without a network: text goes in, and the resulting
 * records or exact bytes are compared. The URL table runs each address through the parser and then
 * turns the parts into an endpoint; later tests build requests from endpoints and write them out
 * as HTTP/1.0 text. The parsing tests go the other way, from a filled stream buffer to a status
 * line or headers. The staging credential is a setting shared by later POST requests, so the test
 * that sets it also clears it.
 */
#include <kwcore/http/Endpoint.h>
#include <kwcore/http/HttpMaker.h>
#include <kwcore/http/Outcome.h>
#include <kwcore/http/Request.h>
#include <kwcore/http/ResponseParsing.h>
#include <kwcore/http/UrlParts.h>

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <stdexcept>
#include <thread>

using namespace kwcore::Http;

namespace
{
// The expected split is compared for each row, but secure and port only where endpointOk is true;
// rows that are refused leave them at false and empty.
struct UrlCase
{
    std::string url;
    UrlParts parts;
    bool endpointOk;
    bool secure;
    std::string port;
};

class UrlTable : public ::testing::TestWithParam<UrlCase>
{
};

TEST_P (UrlTable, ParsesIntoPartsAndEndpoint)
{
    const auto& c = GetParam();
    const auto parts = UrlParts::parse (c.url);
    EXPECT_EQ (parts.scheme, c.parts.scheme);
    EXPECT_EQ (parts.user, c.parts.user);
    EXPECT_EQ (parts.password, c.parts.password);
    EXPECT_EQ (parts.host, c.parts.host);
    EXPECT_EQ (parts.port, c.parts.port);
    EXPECT_EQ (parts.path, c.parts.path);
    EXPECT_EQ (parts.query, c.parts.query);
    EXPECT_EQ (parts.fragment, c.parts.fragment);
    if (c.endpointOk)
    {
        const auto endpoint = Endpoint::fromUrl (parts);
        EXPECT_EQ (endpoint.isSecure(), c.secure);
        EXPECT_EQ (endpoint.isPlain(), ! c.secure);
        EXPECT_EQ (endpoint.host(), c.parts.host);
        EXPECT_EQ (endpoint.port(), c.port);
    }
    else
    {
        // Without an exception FAIL() ends the test; one that is not a std::logic_error passes the
        // handler and GoogleTest reports it as a failure.
        try
        {
            Endpoint::fromUrl (parts);
            FAIL() << "no exception for " << c.url;
        }
        catch (const std::logic_error& e)
        {
            EXPECT_STREQ (e.what(), "Malformed URL");
        }
    }
}

// Parsing itself does not refuse the odd rows, only the endpoint step does. "h:80" has no "//", so
// h becomes the scheme and 80 the path. "HTTPS" keeps its capitals and is then refused, as schemes
// are matched in lower case.
INSTANTIATE_TEST_SUITE_P (
    Urls, UrlTable,
    ::testing::Values (
        UrlCase { "https://api.example.com/a/b?x=1#f", { "https", "", "", "api.example.com", "", "/a/b", "x=1", "f" }, true, true, "443" },
        UrlCase { "http://u:p@h:8080/p", { "http", "u", "p", "h", "8080", "/p", "", "" }, true, false, "8080" },
        UrlCase { "http://u@h/", { "http", "u", "", "h", "", "/", "", "" }, true, false, "80" },
        UrlCase { "http://a@b@c/", { "http", "a", "", "b", "", "/", "", "" }, true, false, "80" },
        UrlCase { "HTTPS://h/", { "HTTPS", "", "", "h", "", "/", "", "" }, false, false, "" },
        UrlCase { "ftp://h/file", { "ftp", "", "", "h", "", "/file", "", "" }, false, false, "" },
        UrlCase { "h:80", { "h", "", "", "", "", "80", "", "" }, false, false, "" },
        UrlCase { "/only/path", { "", "", "", "", "", "/only/path", "", "" }, false, false, "" },
        // A bracketed IPv6 literal is not recognised: the host is cut at its first colon.
        UrlCase { "http://[::1]:80/", { "http", "", "", "[", ":1]:80", "/", "", "" }, true, false, ":1]:80" }));

TEST (Request, PostCarriesTheStagingCredentialOnlyToTheStagingHost)
{
    setStagingAccess ({ "staging.example.test", "dXNlcjpwYXNz" });
    const auto staging = makePostRequest (Endpoint::makeSecure ("staging.example.test", "443"), "/api/", "a=1");
    const auto live = makePostRequest (Endpoint::makeSecure ("live.example.test", "443"), "/api/", "a=1");
    // This host begins with the full staging name, so a comparison by prefix would hand it the
    // credential.
    const auto similar = makePostRequest (Endpoint::makeSecure ("staging.example.test.evil", "443"), "/api/", "a=1");
    // Cleared before the checks, because a failing ASSERT_EQ leaves the test at once and would
    // carry the credential into later tests. The requests built above keep the headers they were
    // given.
    setStagingAccess ({});

    ASSERT_EQ (staging.headers().size(), 1u);
    EXPECT_EQ (staging.headers()[0], (Header { "Authorization", "Basic dXNlcjpwYXNz" }));
    EXPECT_TRUE (live.headers().empty());
    EXPECT_TRUE (similar.headers().empty());
    EXPECT_EQ (staging.body(), "a=1");
    EXPECT_EQ (staging.method(), Request::post);

    const auto noCredential = makePostRequest (Endpoint::makeSecure ("staging.example.test", "443"), "/api/", "a=1");
    EXPECT_TRUE (noCredential.headers().empty());
}

TEST (Request, CopiesTheWholeEndpoint)
{
    auto endpoint = Endpoint::makePlain ("h", "8080");
    endpoint.connection = { "http://proxy:3128", 3128, 3, "u", "p" };
    const auto request = makeGetRequest (endpoint, "/x?y=1", 0);
    EXPECT_EQ (request.endpoint().connection, endpoint.connection);
    // The query stays part of the path; a request does not split it off.
    EXPECT_EQ (request.path(), "/x?y=1");
    EXPECT_EQ (request.resumeOffset(), 0u);
    EXPECT_TRUE (request.body().empty());
}

// Status and error code are optional, so "not set" differs from zero. The type is compared as a
// bare number (0 for a default outcome, 1 completed, 3 timed out), so renumbering the types breaks
// this test.
TEST (Outcome, NamedConstructorsFillOnlyTheirFields)
{
    const auto done = Outcome::completed (206);
    EXPECT_EQ (done.type(), 1);
    EXPECT_EQ (done.status(), 206);
    EXPECT_FALSE (done.errorCode().has_value());
    EXPECT_TRUE (done.message().empty());
    EXPECT_TRUE (done.isCompleted());

    const auto timeout = Outcome::timedOut();
    EXPECT_EQ (timeout.type(), 3);
    EXPECT_FALSE (timeout.status().has_value());
    EXPECT_FALSE (timeout.errorCode().has_value());

    const auto failed = Outcome::error (2, "Http error");
    EXPECT_TRUE (failed.isError());
    EXPECT_EQ (failed.errorCode(), 2);
    EXPECT_FALSE (failed.status().has_value());
    EXPECT_EQ (failed.message(), "Http error");
    EXPECT_TRUE (Outcome::stopped().isStopped());
    EXPECT_EQ (Outcome().type(), 0);
}

// The least an engine must provide: start() reports success at once and calls neither handler.
// That is enough here, as the maker test looks only at the settings placed on each engine.
struct FakeEngine : HttpInterface
{
    uint64_t bytesTransferred() const override { return 0; }
    Outcome start (const Request&, DataHandler, StartedHandler) override { return Outcome::completed (200); }
    void stop() override {}
};

TEST (HttpMaker, CopiesItsSettingsIntoEveryEngineAndPassesFactoryErrorsOn)
{
    kwcore::HttpMaker maker ([] { return std::make_unique<FakeEngine>(); });
    EXPECT_EQ (maker.make()->connectionSettings, ConnectionSettings {});
    // Changed before the threads start; from then on they only read it, so the comparison needs no
    // lock.
    maker.connectionSettings = { "http://p:1", 1, 3, "user", "secret" };

    std::vector<std::thread> threads;
    std::atomic<int> matching { 0 };
    for (int i = 0; i < 4; ++i)
        threads.emplace_back ([&]
                              {
                                  for (int j = 0; j < 50; ++j)
                                      if (maker.make()->connectionSettings == maker.connectionSettings)
                                          ++matching;
                              });
    for (auto& t : threads)
        t.join();
    // Four threads making 50 engines each give 200 matches; a single engine with missing or
    // half-copied settings lowers the count.
    EXPECT_EQ (matching, 200);

    // The return type is spelled out because a lambda that only throws would be deduced as
    // returning void and would not fit the factory.
    kwcore::HttpMaker failing ([]() -> std::unique_ptr<HttpInterface> { throw std::runtime_error ("no engine"); });
    EXPECT_THROW (failing.make(), std::runtime_error);
}

// Collects what writeRequest() sends to a stream, so that tests can compare the request byte for
// byte.
std::string requestText (const Request& request)
{
    std::ostringstream out;
    writeRequest (out, request);
    return out.str();
}

// An offset of 1000 gives the open-ended range "bytes=1000-", and 0 leaves the header out. Host
// shows no port here because 80 and 443 are the defaults of their endpoints.
TEST (RequestText, ResumedGet)
{
    EXPECT_EQ (requestText (makeGetRequest (Endpoint::makePlain ("h", "80"), "/p", 1000)),
               "GET /p HTTP/1.0\r\nHost: h\r\nAccept: */*\r\nRange: bytes=1000-\r\nConnection: close\r\n\r\n");
    EXPECT_EQ (requestText (makeGetRequest (Endpoint::makeSecure ("h", "443"), "/p", 0)),
               "GET /p HTTP/1.0\r\nHost: h\r\nAccept: */*\r\nConnection: close\r\n\r\n");
}

// Port 8443 is not the secure default, so Host names it. Content-Length is 7, the length of
// "a=1&b=2". Added headers follow the fixed ones, and the repeated X-B is neither merged nor
// sorted.
TEST (RequestText, PostWithHeadersInInsertionOrderAndPortInHost)
{
    auto request = makePostRequest (Endpoint::makeSecure ("h", "8443"), "/api/", "a=1&b=2");
    request.addHeader ({ "X-B", "2" });
    request.addHeader ({ "X-A", "1" });
    request.addHeader ({ "X-B", "3" });
    request.setResumeOffset (50); // never used by a POST
    EXPECT_EQ (requestText (request), "POST /api/ HTTP/1.0\r\nHost: h:8443\r\nAccept: */*\r\nConnection: close\r\n"
                                      "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 7\r\n"
                                      "X-B: 2\r\nX-A: 1\r\nX-B: 3\r\n\r\na=1&b=2");
}

TEST (RequestText, ThroughAProxy)
{
    auto plain = Endpoint::makePlain ("h", "8080");
    plain.connection.proxyAddress = "http://127.0.0.1:3128";
    EXPECT_EQ (requestText (makeGetRequest (plain, "/p", 0)),
               "GET http://h:8080/p HTTP/1.0\r\nHost: h:8080\r\nAccept: */*\r\nConnection: close\r\n\r\n");

    // 443 is the default only for secure endpoints, so a plain one must keep it in the absolute
    // URL. The 30 characters compared reach just past the line end.
    auto plainOn443 = Endpoint::makePlain ("h", "443");
    plainOn443.connection.proxyAddress = "http://127.0.0.1:3128";
    EXPECT_EQ (requestText (makeGetRequest (plainOn443, "/p", 0)).substr (0, 30), "GET http://h:443/p HTTP/1.0\r\nH");

    // A secure endpoint is reached through a tunnel: the request inside it is in origin form.
    auto secure = Endpoint::makeSecure ("h", "443");
    secure.connection.proxyAddress = "http://127.0.0.1:3128";
    EXPECT_EQ (requestText (makePostRequest (secure, "/api/", "")).substr (0, 22), "POST /api/ HTTP/1.0\r\nH");
}

void fill (asio::streambuf& buffer, const std::string& text) { std::ostream (&buffer) << text; }

TEST (StatusLine, ParsesVersionStatusAndReason)
{
    // For a row with ok false, only the return value and the error text are compared.
    struct Case
    {
        std::string text;
        bool ok;
        uint32_t status;
        // Major and minor digit side by side: HTTP/1.1 is 11 and HTTP/1.0 is 10.
        int32_t version;
        std::string reason;
        std::string error;
    };
    const Case cases[] = {
        { "HTTP/1.1 206 Partial Content\r\n", true, 206, 11, "Partial Content", "" },
        { "HTTP/1.0 404 \r\n", true, 404, 10, "", "" },
        { "FOO 200 OK\r\n", false, 200, 0, "OK", "Invalid version FOO" },
        { "HTTP/1.1 abc\r\n", false, 0, 11, "", "Invalid response" },
    };
    for (const auto& c : cases)
    {
        asio::streambuf buffer;
        fill (buffer, c.text);
        StatusLine line;
        EXPECT_EQ (parseStatusLine (line, buffer), c.ok) << c.text;
        EXPECT_EQ (line.error, c.error) << c.text;
        if (c.ok)
        {
            EXPECT_EQ (line.status, c.status);
            EXPECT_EQ (line.version, c.version);
            EXPECT_EQ (line.reason, c.reason);
        }
    }
}

TEST (ResponseHeaders, NamesMatchInAnyCaseAndTheFirstOccurrenceWins)
{
    asio::streambuf buffer;
    // "bare" has no colon: it must be passed over without ending the header block, which only the
    // empty line does.
    fill (buffer, "content-length: 42\r\nETag: \"a\"\r\nETAG: \"b\"\r\nbare\r\n\r\nbody");
    std::istream in (&buffer);
    ResponseHeaders headers;
    headers.parse (in);
    EXPECT_EQ (headers.contentLength(), 42u);
    EXPECT_EQ (headers.get ("ETag"), "\"a\"");
    EXPECT_EQ (headers.get ("Missing"), "");
    // The body follows in the same buffer, so parse() may consume nothing beyond the empty line.
    std::string rest ((std::istreambuf_iterator<char> (in)), {});
    EXPECT_EQ (rest, "body");
}

TEST (ResponseHeaders, ContentLengthMustBeDecimal)
{
    // A bare std::stoull would take all three: it reads 12 from "12abc", wraps "-1" round to a
    // huge number and reads 0 from "0x10". The value therefore needs a stricter check, made in
    // contentLength() and not while parsing.
    const std::pair<std::string, std::string> bad[] = { { "12abc", "invalid stoull argument" },
                                                        { "-1", "invalid stoull argument" },
                                                        { "0x10", "invalid stoull argument" } };
    for (const auto& [value, text] : bad)
    {
        asio::streambuf buffer;
        fill (buffer, "Content-Length: " + value + "\r\n\r\n");
        std::istream in (&buffer);
        ResponseHeaders headers;
        headers.parse (in);
        EXPECT_THROW (headers.contentLength(), std::invalid_argument) << value;
    }
    // All digits, yet beyond 64 bits, so this is reported as out of range rather than as an
    // invalid argument.
    asio::streambuf huge;
    fill (huge, "Content-Length: 99999999999999999999999\r\n\r\n");
    std::istream in (&huge);
    ResponseHeaders headers;
    headers.parse (in);
    EXPECT_THROW (headers.contentLength(), std::out_of_range);

    // A missing header counts as length 0 and does not throw.
    ResponseHeaders none;
    EXPECT_EQ (none.contentLength(), 0u);
}
} // namespace
