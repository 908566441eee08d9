/*
 * Drives SynchronousDownloader, which performs one request, writes the body to an output stream
 * and reports each written block through a callback. The number given to makeMaker() selects curl,
 * JUCE's URL stream or the asio client, and the same expectations are run over all three. Each
 * test scripts the server, runs a Transfer and compares the outcome, the stream's content and the
 * journal. The stop tests run the transfer on one thread and call stop() from another once the
 * journal proves that the request has arrived. The last two cover the fallback from curl to asio.
 */
#include "TransferTestSupport.h"
#include <Waiting.h>

#include <kwcore/http/ResumableDownloader.h>
#include <kwcore/http/UrlParts.h>

#include <gtest/gtest.h>

#include <Waiting.h>
#include <ProcessProbe.h>

#include <atomic>
#include <future>
#include <sys/socket.h>
#include <thread>

using kwcore::Http::Outcome;
using kwcore::Http::SynchronousDownloader;
using kwtest::StandIn;

namespace
{
constexpr std::size_t resourceSize = 5000;

// Goes through the same URL parsing and endpoint as real requests, so the server's unusual port is
// carried along. An offset above zero becomes a Range header, for example 1000 gives
// "bytes=1000-".
kwcore::Http::Request requestFor (const std::string& path, uint64_t offset = 0)
{
    const auto parts = kwcore::Http::UrlParts::parse (StandIn::get().url ("http", path));
    return kwcore::Http::makeGetRequest (kwcore::Http::Endpoint::fromUrl (parts), parts.path, offset);
}

/** One downloader over a fresh engine, writing into a string stream that may already hold a prefix. */
struct Transfer
{
    explicit Transfer (int32_t choice, const std::string& proxy = {})
        : maker (kwtest::makeMaker (choice, proxy)), engine (maker.make()), downloader (*engine)
    {
        downloader.setTimeout (5000);
    }

    /** Runs the request the way the part transfer does: every block moves the resume offset on. */
    Outcome run (kwcore::Http::Request& request)
    {
        // The request is held by reference and its offset grows with each written block, so a
        // second attempt inside start() continues where the first broke off. Here n is the length
        // of one block, not a running total, which is why it is added up.
        return downloader.start (request, out,
                                 [&] (uint64_t n)
                                 {
                                     reported += n;
                                     request.setResumeOffset (request.resumeOffset() + n);
                                 });
    }

    // The order of declaration matters: the maker creates the engine, and the downloader refers to
    // the engine, so it has to be built after it and destroyed before it.
    kwcore::HttpMaker maker;
    std::unique_ptr<kwcore::Http::HttpInterface> engine;
    SynchronousDownloader downloader;
    std::ostringstream out;
    uint64_t reported = 0;
};

// A transport setting and the name of the transport that the server must see for it.
struct ChoiceCase
{
    int32_t choice;
    bool proxy;
    const char* transport;
};

// GoogleTest needs a unique name for each case. The transport alone is not enough, as curl is
// expected for several settings, so the number and the proxy mark are added, as in
// "curl_choice2_proxy".
std::string nameOf (const ::testing::TestParamInfo<ChoiceCase>& info)
{
    return std::string (info.param.transport) + "_choice" + std::to_string (info.param.choice) + (info.param.proxy ? "_proxy" : "");
}
} // namespace

class TransportChoice : public ::testing::TestWithParam<ChoiceCase>
{
};

TEST_P (TransportChoice, TheSettingsPickTheTransportWhichKeepsTheExplicitPort)
{
    const auto& c = GetParam();
    const auto path = kwtest::testPath ("/res");
    StandIn::get().script (path, { { "body_size", resourceSize } });
    // An empty address means no proxy.
    Transfer transfer (c.choice, c.proxy ? StandIn::get().newProxy().address() : std::string());
    auto request = requestFor (path);

    const auto outcome = transfer.run (request);
    ASSERT_TRUE (outcome.isCompleted()) << outcome.message();
    EXPECT_EQ (outcome.status(), 200);
    EXPECT_EQ (transfer.out.str(), kwtest::generatedBytes (0, resourceSize));
    EXPECT_EQ (transfer.reported, resourceSize);
    // The stand-in listens on a port that is not the scheme's default: a reply proves the port was kept.
    EXPECT_EQ (kwtest::transportsOf (StandIn::get().journal (path, "http")), std::vector<std::string> { c.transport });
}

// The settings 0 and 1 both lead to curl, and 7, beyond the last one listed, goes to asio. Setting
// 2 uses the JUCE stream only without a proxy; with one, curl takes over. The journal is compared
// with a list of one name, so a silent fallback to another transport fails the case.
INSTANTIATE_TEST_SUITE_P (Downloader, TransportChoice,
                          ::testing::Values (ChoiceCase { 0, false, "curl" }, ChoiceCase { 1, false, "curl" },
                                             ChoiceCase { 2, false, "juce" }, ChoiceCase { 3, false, "asio" },
                                             ChoiceCase { 7, false, "asio" }, ChoiceCase { 2, true, "curl" }),
                          nameOf);

// The port is left out only when it is the default of that scheme, 443 for https and 80 for http.
// Any other port has to stay in the URL, or the request would go to the wrong listener.
TEST (Downloader, UrlKeepsAPortThatIsNotTheSchemesDefault)
{
    using kwcore::Http::Endpoint;
    const auto at = [] (const Endpoint& e) { return SynchronousDownloader::urlOf (kwcore::Http::makeGetRequest (e, "/a?b=1", 0)); };
    EXPECT_EQ (at (Endpoint::makeSecure ("cdn.test", "8443")), "https://cdn.test:8443/a?b=1");
    EXPECT_EQ (at (Endpoint::makeSecure ("cdn.test", "443")), "https://cdn.test/a?b=1");
    EXPECT_EQ (at (Endpoint::makePlain ("cdn.test", "80")), "http://cdn.test/a?b=1");
    EXPECT_EQ (at (Endpoint::makePlain ("cdn.test", "8080")), "http://cdn.test:8080/a?b=1");
}

class PerTransport : public ::testing::TestWithParam<ChoiceCase>
{
};

TEST_P (PerTransport, ResumesAtTheOffsetAndAppends)
{
    const auto path = kwtest::testPath ("/res");
    StandIn::get().script (path, { { "body_size", resourceSize } });
    Transfer transfer (GetParam().choice);
    // Stands for the part already on disk. The downloader adds to the stream and does not look at
    // what it holds, so the offset in the request has to agree with these 1000 bytes.
    transfer.out << kwtest::generatedBytes (0, 1000);
    auto request = requestFor (path, 1000);

    const auto outcome = transfer.run (request);
    ASSERT_TRUE (outcome.isCompleted()) << outcome.message();
    EXPECT_EQ (outcome.status(), 206);
    EXPECT_EQ (transfer.out.str(), kwtest::generatedBytes (0, resourceSize));
    EXPECT_EQ (kwtest::rangesOf (StandIn::get().journal (path, "http")), std::vector<std::string> { "bytes=1000-" });
}

TEST_P (PerTransport, AServerThatIgnoresTheRangeWritesNothing)
{
    const auto path = kwtest::testPath ("/res");
    StandIn::get().script (path, { { "body_size", resourceSize }, { "ignore_range", true } });
    Transfer transfer (GetParam().choice);
    transfer.out << kwtest::generatedBytes (0, 1000);
    auto request = requestFor (path, 1000);

    const auto outcome = transfer.run (request);
    ASSERT_TRUE (outcome.isError());
    // The server answers with the whole body. Appending it to the 1000 bytes present would give
    // 6000 bytes with the start repeated, so the reply is refused before a byte is written. The
    // separate code lets the caller tell this from a network error and start again from zero.
    EXPECT_EQ (outcome.errorCode(), SynchronousDownloader::resumeRejectedCode);
    EXPECT_EQ (transfer.out.str().size(), 1000u);
    EXPECT_EQ (transfer.reported, 0u);
}

TEST_P (PerTransport, APartialReplyThatStartsElsewhereWritesNothing)
{
    // JUCE 7's URL stream drops the first header line after the status line; a header ahead of
    // Content-Range keeps the range visible to every transport.
    const auto path = kwtest::testPath ("/res");
    // The reply is partial, but its range is moved by 500 bytes from the one asked for. Checking
    // the status alone would let it through; the start named in Content-Range has to be compared
    // with the requested offset.
    StandIn::get().script (path, { { "body_size", resourceSize }, { "range_shift", -500 }, { "headers", nlohmann::json::array ({ nlohmann::json::array ({ "X-Served-By", "test" }) }) } });
    Transfer transfer (GetParam().choice);
    transfer.out << kwtest::generatedBytes (0, 1000);
    auto request = requestFor (path, 1000);

    const auto outcome = transfer.run (request);
    ASSERT_TRUE (outcome.isError());
    EXPECT_EQ (outcome.errorCode(), SynchronousDownloader::resumeRejectedCode);
    EXPECT_EQ (transfer.out.str(), kwtest::generatedBytes (0, 1000));
    EXPECT_EQ (transfer.reported, 0u);
}

TEST_P (PerTransport, TheBodyOfAnErrorStatusIsNeverWritten)
{
    const auto path = kwtest::testPath ("/missing");
    StandIn::get().script (path, { { "status", 404 }, { "body", "<html>no such object</html>" } });
    Transfer transfer (GetParam().choice);
    auto request = requestFor (path);

    const auto outcome = transfer.run (request);
    // A reply with an error status still counts as a completed exchange, so callers must look at
    // status() as well as isCompleted(). The error page must stay out of the stream, where it
    // would pass for file content.
    ASSERT_TRUE (outcome.isCompleted()) << outcome.message();
    EXPECT_EQ (outcome.status(), 404);
    EXPECT_EQ (transfer.out.str(), "");
}

TEST_P (PerTransport, AStreamThatCannotBeWrittenEndsWithAnError)
{
    const auto path = kwtest::testPath ("/res");
    StandIn::get().script (path, { { "body_size", resourceSize } });
    Transfer transfer (GetParam().choice);
    // With badbit set every write to the stream fails. Bytes that were not written must not be
    // reported either, since the callback moves the resume offset on and a later attempt would
    // then skip them.
    transfer.out.setstate (std::ios::badbit);
    auto request = requestFor (path);

    const auto outcome = transfer.run (request);
    ASSERT_TRUE (outcome.isError());
    EXPECT_EQ (outcome.errorCode(), SynchronousDownloader::writeFailedCode);
    EXPECT_EQ (transfer.reported, 0u);
}

TEST_P (PerTransport, StopEndsARunningTransfer)
{
    const auto path = kwtest::testPath ("/slow");
    StandIn::get().script (path, { { "body_size", 1000000 }, { "throttle", 20000 } });
    Transfer transfer (GetParam().choice);
    auto request = requestFor (path);

    // The whole body would take fifty seconds; the stop comes once the stand-in has the request.
    std::thread stopper ([&]
                         {
                             kwtest::eventually ([&] { return ! StandIn::get().journal (path).empty(); });
                             transfer.downloader.stop();
                         });
    const auto outcome = transfer.run (request);
    stopper.join();
    EXPECT_TRUE (outcome.isStopped()) << outcome.type();
    // Shows that the transfer was cut short and did not merely end with a stopped outcome after
    // the full body.
    EXPECT_LT (transfer.out.str().size(), 1000000u);
}

TEST_P (PerTransport, StopReachesATransferThatWaitsForBytes)
{
    // The bound of a stop: curl and the asio client return within milliseconds on an idle machine, the
    // framework's stream within its own wait of about a second; below the 10 s of an uncut wait for bytes,
    // the rest is margin for a machine busy far beyond its cores.
    constexpr auto promptly = std::chrono::seconds (8);
    // Two kinds of silence: no reply at all, and a body that halts after 1000 of 5000 bytes. In
    // both the transport is blocked waiting for data, so a stop that is looked at only when a
    // block arrives would not be noticed.
    const struct
    {
        const char* name;
        nlohmann::json behaviour;
    } faults[] = { { "a server that never answers", { { "never_answer", true } } },
                   { "a body that stalls", { { "body_size", resourceSize }, { "stall_after", 1000 } } } };
    for (const auto& fault : faults)
    {
        SCOPED_TRACE (fault.name);
        // Each fault has its own path, so the journal wait of the second round is not satisfied by
        // the request of the first.
        const auto path = kwtest::testPath (std::string ("/silent-") + (fault.behaviour.contains ("never_answer") ? "1" : "2"));
        StandIn::get().script (path, fault.behaviour);
        Transfer transfer (GetParam().choice);
        transfer.downloader.setTimeout (60000); // no timeout of its own ends the wait
        auto request = requestFor (path);
        // launch::async forces a real thread. A deferred task would not start until get(), and
        // wait_for() would report it as deferred instead of ready.
        auto running = std::async (std::launch::async, [&] { return transfer.run (request); });
        StandIn::get().waitForJournal (path, "http", [] (const nlohmann::json& j) { return ! j.empty(); }, std::chrono::seconds (20));

        const auto stoppedAt = std::chrono::steady_clock::now();
        transfer.downloader.stop();
        ASSERT_EQ (running.wait_for (promptly), std::future_status::ready);
        EXPECT_LT (std::chrono::steady_clock::now() - stoppedAt, promptly);
        EXPECT_TRUE (running.get().isStopped());
        // A stopped curl transfer must not be taken for a failed one, which would set off the
        // fallback and a second request.
        EXPECT_EQ (StandIn::get().journal (path, "http").size(), 1u); // no other transport was tried
    }
}

TEST_P (PerTransport, AStopConditionThatHoldsEndsTheTransferBeforeItBegins)
{
    const auto path = kwtest::testPath ("/res");
    StandIn::get().script (path, { { "body_size", resourceSize } });
    Transfer transfer (GetParam().choice);
    // The condition is supplied by the caller and asked before a connection is made, so the
    // journal stays empty. It covers a stop requested before start() was entered.
    transfer.downloader.setStopCondition ([] { return true; });
    auto request = requestFor (path);
    EXPECT_TRUE (transfer.run (request).isStopped());
    EXPECT_TRUE (StandIn::get().journal (path, "http").empty());
}

INSTANTIATE_TEST_SUITE_P (Downloader, PerTransport,
                          ::testing::Values (ChoiceCase { 1, false, "curl" }, ChoiceCase { 2, false, "juce" }, ChoiceCase { 3, false, "asio" }),
                          nameOf);

namespace
{
// A transport together with the listener it talks to, plain or TLS, because a TLS connection may
// open its socket by another route.
struct SocketCase
{
    const char* name;
    int32_t choice;
    const char* listener;
};

/** The network sockets of this process (unix-domain ones, such as libcurl's internal wake-up pair, left out). */
std::vector<int> networkSockets()
{
    std::vector<int> found;
    // Each entry in this folder is a symbolic link named after a descriptor number, and for a
    // socket the link text begins with "socket:".
    for (const auto& entry : std::filesystem::directory_iterator ("/proc/self/fd"))
    {
        // A descriptor may be closed between the listing and the reading of its link. The error
        // then yields an empty path, which fails the prefix test and is skipped instead of
        // throwing.
        std::error_code ignored;
        if (std::filesystem::read_symlink (entry.path(), ignored).string().rfind ("socket:", 0) != 0)
            continue;
        const int fd = std::stoi (entry.path().filename().string());
        // sockaddr_storage is large enough for any address family, which is not known until
        // getsockname() has filled it in.
        sockaddr_storage address {};
        socklen_t size = sizeof address;
        if (::getsockname (fd, reinterpret_cast<sockaddr*> (&address), &size) == 0 && (address.ss_family == AF_INET || address.ss_family == AF_INET6))
            found.push_back (fd);
    }
    return found;
}
} // namespace

class ConnectionSockets : public ::testing::TestWithParam<SocketCase>
{
};

// A descriptor without the close-on-exec flag would be inherited by a program started during a
// transfer and keep the connection open there. The check covers all the network sockets of this
// process, not just the one of the transfer.
TEST_P (ConnectionSockets, AreCloseOnExecWhileTheTransferRuns)
{
    const auto& c = GetParam();
    if (std::string (c.listener) == "https" && ! StandIn::get().caTrusted())
        KW_SKIP_GROUP ("TLS with the trusted test CA", kwtest::StandIn::get().whyCaIsNotTrusted());
    const auto path = kwtest::testPath ("/stalls");
    // The body halts after 1000 of 5000 bytes, so the connection is still open while the
    // descriptors are examined.
    StandIn::get().script (path, { { "body_size", resourceSize }, { "stall_after", 1000 } });
    Transfer transfer (c.choice);
    const auto parts = kwcore::Http::UrlParts::parse (StandIn::get().url (c.listener, path));
    auto request = kwcore::Http::makeGetRequest (kwcore::Http::Endpoint::fromUrl (parts), parts.path, 0);
    std::thread running ([&] { transfer.downloader.start (request, transfer.out, [] (uint64_t) {}); });

    // The stand-in keeps the connection open and silent once it has answered part of the request.
    const bool connected = kwtest::eventually ([&] { return ! StandIn::get().journal (path).empty(); }, std::chrono::seconds (20));
    std::vector<std::pair<int, bool>> sockets; // checked while the connection is open
    for (const int fd : networkSockets())
        sockets.emplace_back (fd, kwtest::isCloseOnExec (fd));
    transfer.downloader.stop();
    running.join();

    // The assertions come after the join on purpose: a failed ASSERT returns at once, and
    // destroying a thread that is still joinable terminates the program. The check for an empty
    // list keeps the loop below from passing without having examined anything.
    ASSERT_TRUE (connected);
    ASSERT_FALSE (sockets.empty());
    for (const auto& [fd, closedOnExec] : sockets)
        EXPECT_TRUE (closedOnExec) << "socket descriptor " << fd;
}

INSTANTIATE_TEST_SUITE_P (Downloader, ConnectionSockets,
                          ::testing::Values (SocketCase { "curl", 1, "http" }, SocketCase { "curl_tls", 1, "https" },
                                             SocketCase { "asio", 3, "http" }, SocketCase { "asio_tls", 3, "https" }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (Downloader, ACurlTransferDroppedPartWayIsResumedByTheAsioClient)
{
    kwtest::LogCapture log;
    const auto path = kwtest::testPath ("/res");
    // The server closes after 3000 of 5000 bytes. By then the callback has moved the request's
    // offset from 0 to 3000, so the asio client asks for bytes=3000- and adds the missing 2000
    // bytes to the same stream.
    StandIn::get().script (path, { { "body_size", resourceSize }, { "close_after", 3000 } });
    Transfer transfer (1);
    auto request = requestFor (path);

    const auto outcome = transfer.run (request);
    ASSERT_TRUE (outcome.isCompleted()) << outcome.message();
    EXPECT_EQ (transfer.out.str(), kwtest::generatedBytes (0, resourceSize));
    EXPECT_EQ (log.count ("falling back to older request system"), 1);
    const auto journal = StandIn::get().journal (path, "http");
    EXPECT_EQ (kwtest::transportsOf (journal), (std::vector<std::string> { "curl", "asio" }));
    EXPECT_EQ (kwtest::rangesOf (journal), (std::vector<std::string> { "", "bytes=3000-" }));
}

// With setting 0 curl goes first, and its 404 with a body leads to a second try over asio. That
// client receives the 404 as well and notes it in asioError(), so the status remains available
// both from the outcome and from that record.
TEST (Downloader, A404WithABodyOnCurlFallsBackAndTheAsioRecordKeepsTheStatus)
{
    kwtest::LogCapture log;
    const auto path = kwtest::testPath ("/missing");
    StandIn::get().script (path, { { "status", 404 }, { "body", "not here" } });
    Transfer transfer (0);
    auto request = requestFor (path);

    const auto outcome = transfer.run (request);
    EXPECT_EQ (outcome.status(), 404);
    EXPECT_EQ (log.count ("falling back to older request system"), 1);
    EXPECT_EQ (transfer.downloader.asioError().code, 404);
    EXPECT_EQ (transfer.downloader.asioError().message, "Error during ASIO data_handler");
}
