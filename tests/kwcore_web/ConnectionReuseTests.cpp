#include "ApiTestSupport.h"

#include <Waiting.h>
#include <StandIn.h>

#include <kwcore/http/URLConnector.h>
#include <kwcore/http/curl/HandlePool.h>

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

using namespace kwcore::Http;
using kwtest::ApiTest;
using kwtest::eventually;
using kwtest::StandIn;
using kwtest::testPath;

namespace
{
/** Counts the bytes a transfer delivers, readable from another thread while it runs. */
struct CountingSink
{
    std::atomic<size_t> received { 0 };
    static size_t write (CountingSink* owner, const char*, size_t count)
    {
        // Atomic because the stopper thread polls the counter while the transfer's thread adds to
        // it.
        owner->received += count;
        return count;
    }
};

using Connector = CURLConnector<CountingSink>;

/** The numbers of the connections that carried the journal's entries. */
std::set<int> connectionsOf (const nlohmann::json& entries)
{
    // The set drops duplicates, so size 1 means that all entries shared one connection. An empty
    // journal gives size 0, so the caller checks the journal's length first.
    std::set<int> numbers;
    for (const auto& entry : entries)
        numbers.insert (entry.at ("connection").get<int>());
    return numbers;
}

bool fetch (const std::string& url)
{
    // The connector lives only for this call, so a connection that two fetches share must have
    // been kept outside it. The status is tested as well because an HTTP error reply does not make
    // a transfer fail.
    CountingSink sink;
    Connector connector (&sink, juce::String (url), {});
    connector.writeFunction = &CountingSink::write;
    return connector.download (0) && connector.statusCode() == 200;
}

using ConnectionReuse = ApiTest;

TEST_F (ConnectionReuse, TheCallsOfARunShareOneTlsConnection)
{
    ASSERT_TRUE (client->login ("user@example.test", "correct horse & battery=staple").isSuccess());
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE (client->getLibraries().isSuccess()) << i;
    const auto journal = requests();
    // One login and ten getLibraries calls make 11 entries; a repeated request would raise the
    // number.
    ASSERT_EQ (journal.size(), 11u);
    EXPECT_EQ (connectionsOf (journal).size(), 1u) << journal.dump();
}

TEST_F (ConnectionReuse, AConnectionTheServerClosedIsReopenedWithoutAFailure)
{
    kwtest::LogCapture log;
    script ("hello", { { "drop_kept", true }, { "first", 1 } });
    ASSERT_TRUE (client->hello().isSuccess());
    const auto second = client->hello();
    EXPECT_TRUE (second.isSuccess()) << second.errorMessage();
    const auto third = client->hello();
    EXPECT_TRUE (third.isSuccess()) << third.errorMessage();

    const auto journal = requests();
    ASSERT_EQ (journal.size(), 3u) << "each call sent once: " << journal.dump();
    // The first and second call differ and the second and third agree: the connection was replaced
    // once and the new one was then kept.
    EXPECT_NE (journal[0].at ("connection"), journal[1].at ("connection"));
    EXPECT_EQ (journal[1].at ("connection"), journal[2].at ("connection"));
    for (const auto& line : log.lines())
        EXPECT_LT (line.level, spdlog::level::warn) << line.text;
    EXPECT_EQ (log.find ("falling back"), -1) << log.all();
    EXPECT_EQ (transports(), (std::vector<std::string> { "curl", "curl", "curl" }));
}

TEST (ConnectionPool, ContentTransfersKeepTheirConnectionUntilAStopShutsItDown)
{
    curl::HandlePool::shared().clear();
    const auto quick = testPath ("/quick");
    const auto slow = testPath ("/slow");
    StandIn::get().script (quick, { { "body", "kept" }, { "keep_alive", true } });
    StandIn::get().script (slow, { { "body_size", 1000000 }, { "throttle", 20000 }, { "keep_alive", true } });

    ASSERT_TRUE (fetch (StandIn::get().url ("http", quick)));
    ASSERT_TRUE (fetch (StandIn::get().url ("http", quick)));
    // The second fetch took the idle handle and gave it back; had it opened its own beside it, the
    // count would be 2.
    EXPECT_EQ (curl::HandlePool::shared().idleCount(), 1u);

    CountingSink sink;
    {
        // The inner block destroys the connector before the idle count is read below, so the count
        // shows what is left once the stopped transfer is wholly over.
        Connector connector (&sink, juce::String (StandIn::get().url ("http", slow)), {});
        connector.writeFunction = &CountingSink::write;
        std::thread stopper ([&] {
            // Waiting for the first byte makes the stop land in the middle of the body, when the
            // connection is certainly in use.
            eventually ([&] { return sink.received > 0; });
            connector.stop();
        });
        const auto begin = std::chrono::steady_clock::now();
        EXPECT_FALSE (connector.download (0));
        // The thread uses the connector and the sink by reference, so it must be joined before the
        // block ends.
        stopper.join();
        EXPECT_LT (std::chrono::steady_clock::now() - begin, std::chrono::seconds (10)); // the whole body takes 50 s
        EXPECT_TRUE (connector.stopped);
    }
    EXPECT_EQ (curl::HandlePool::shared().idleCount(), 0u) << "the stopped transfer's connection is not kept";

    ASSERT_TRUE (fetch (StandIn::get().url ("http", quick)));
    const auto journal = StandIn::get().journal (testPath ("/"));
    ASSERT_EQ (journal.size(), 4u);
    EXPECT_EQ (journal[0].at ("connection"), journal[1].at ("connection"));
    EXPECT_EQ (journal[1].at ("connection"), journal[2].at ("connection")) << "the slow transfer ran on the kept connection";
    // The entries are quick, quick, slow, quick: the first three share a connection, and the
    // fourth needs a new one because the stop ended the old.
    EXPECT_NE (journal[2].at ("connection"), journal[3].at ("connection"));
}

TEST (ConnectionPool, OtherConnectionSettingsGetOtherHandles)
{
    auto& pool = curl::HandlePool::shared();
    pool.clear();
    ConnectionSettings direct;
    ConnectionSettings proxied;
    // Nothing is transferred in this test, so no proxy has to listen here; the address only makes
    // the two settings differ.
    proxied.proxyAddress = "http://127.0.0.1:9";
    pool.giveBack (pool.take (direct));
    EXPECT_EQ (pool.idleCount(), 1u);
    // Both handles stay held to the end of the test, so the idle count goes 1, 1, 0: the proxied
    // take leaves the direct handle alone, and the direct take then removes it.
    auto other = pool.take (proxied);
    EXPECT_EQ (pool.idleCount(), 1u) << "the handle of the direct connections stays for direct transfers";
    auto same = pool.take (direct);
    EXPECT_EQ (pool.idleCount(), 0u);
    EXPECT_EQ (other->settings, proxied);
    EXPECT_EQ (same->settings, direct);
}
} // namespace
