/*
 * Exercises the helper clients from the caller's side: small file requests that come back as plain
 * values, and unzip, which starts a task with one request and then polls its status until the task
 * is over. ScriptedClient overrides send, so a test can count requests and replace single answers
 * while the rest of the client stays real. Timing is steered through pollInterval, which is short
 * where a test wants polls and an hour where only a wake-up may end the wait. The token comes back
 * through a reference and stays usable for queries after the task has ended.
 */
#include "ZipTestSupport.h"

#include <VECore/PrivilegedHelper/CurrentUserClient.h>
#include <VECore/PrivilegedHelper/Protocol.h>
#include <VECore/PrivilegedHelper/WinClient.h>
#include <VECore/PrivilegedHelper/WinServer.h>

#include <sys/stat.h>

#include <chrono>
#include <future>
#include <utility>

using nlohmann::json;
using namespace VECore::PrivilegedHelper;
using namespace ziptest;
using VECore::Filesystem::Path;

namespace
{
Path path (const fs::path& p)
{
    return Path (vetest::js (p));
}

/** A client over a service of its own whose answers a test can cut off or replace. */
class ScriptedClient : public Client
{
public:
    ScriptedClient() { pollInterval = std::chrono::milliseconds (20); }

    // Records the request before anything answers it, so that a refused or unanswered one counts
    // too. Without a scripted answer it goes straight to the server member, on the calling thread.
    Reply send (const json& request, uint32_t) override
    {
        requests.push_back (request);
        if (answer)
            return answer (request);
        return server.handle (request);
    }

    // Public so that a scripted answer can pass chosen requests on to it and replace just the
    // others.
    WinServer server;
    // Returning nullopt stands for a service that gives no reply at all, which is different from a
    // failure reply.
    std::function<Reply (const json&)> answer;
    std::vector<json> requests;
};
} // namespace

TEST (HelperClient, SmallRequestsReturnTheServicesResult)
{
    kwtest::TempDir dir { "client" };
    WinClient privileged (helperName);
    CurrentUserClient normal;
    // Both clients work in the same folder one after the other, so each round has to remove what
    // it made; a leftover "renamed" or "made" would change what the second client meets.
    for (Client* client : { static_cast<Client*> (&privileged), static_cast<Client*> (&normal) })
    {
        // The start value differs from the expected one, so a call that returned true without
        // writing its out parameter would be caught.
        juce::String version = "unchanged";
        EXPECT_TRUE (client->version (version));
        EXPECT_EQ (version, "3.4.18");
        // The result is false, and the calls below show that requests are still answered
        // afterwards.
        EXPECT_FALSE (client->shutdown());

        EXPECT_TRUE (client->removeAll (path (dir / "does-not-exist")));
        EXPECT_FALSE (client->removeAll (Path ("/")));
        EXPECT_FALSE (client->copyFile (path (dir / "missing"), path (dir / "copy")));
        EXPECT_TRUE (client->createDirectories (path (dir / "made/deep")));
        dir.write ("made/deep/f.txt", "f");
        // "copied" does not exist yet, so the folder's content lands directly under that name:
        // made/deep/f.txt becomes copied/deep/f.txt.
        EXPECT_TRUE (client->copyFile (path (dir / "made"), path (dir / "copied")));
        EXPECT_EQ (contentOf (dir / "copied/deep/f.txt"), "f");
        EXPECT_TRUE (client->rename (path (dir / "copied"), path (dir / "renamed")));
        // The line before moved the source away, so this rename has nothing to move.
        EXPECT_FALSE (client->rename (path (dir / "copied"), path (dir / "again")));
        EXPECT_TRUE (client->setWritable (path (dir / "renamed/deep/f.txt")));
        EXPECT_TRUE (client->setExecute (path (dir / "renamed/deep/f.txt")));
        EXPECT_FALSE (client->setExecute (path (dir / "nothing-here")));
        EXPECT_FALSE (client->installUpdate (path (dir / "renamed")));
        EXPECT_FALSE (client->crashReportInit (path (dir / "handler"), path (dir.path()), "", 1));
        EXPECT_TRUE (client->removeAll (path (dir / "renamed")));
        EXPECT_TRUE (client->removeAll (path (dir / "made")));

        // A token that no task has.
        const int64_t unknown = 1LL << 60;
        // These queries answer an unknown token with neutral values, 0 or empty text; the status
        // reply is the one that says false.
        EXPECT_EQ (client->zipBytesUnzipped (unknown), 0);
        EXPECT_EQ (client->zipErrorMessage (unknown), "");
        EXPECT_EQ (client->zipFileName (unknown), "");
        EXPECT_FALSE (client->zipStop (unknown));
        EXPECT_FALSE (Protocol::resultOf (client->zipStatus (unknown)));
    }
    EXPECT_NE (makeClient(), nullptr);
}

/** A client of this process's service whose polls are an hour apart: only the end of the task can wake it. */
template <typename Base>
class PatientClient : public Base
{
public:
    template <typename... Args>
    explicit PatientClient (Args&&... args) : Base (std::forward<Args> (args)...)
    {
        // Reached through this-> because the base class depends on the template argument.
        this->pollInterval = std::chrono::hours (1);
    }
};

TEST (HelperClient, UnzipPollsUntilTheTaskHasEndedWithProgress)
{
    kwtest::TempDir dir { "client" };
    kwtest::TempDir content { "content" };
    // 5000 and 300 bytes make the 5300 that the last progress report and the byte query must give.
    content.write ("Lib/a.bin", std::string (5000, 'a'));
    content.write ("Lib/b.bin", std::string (300, 'b'));
    infoZip (content.path(), dir / "lib.zip", "Lib");

    // The service is this process's: the client polls as soon as the task has ended, not a poll later.
    PatientClient<CurrentUserClient> client;
    std::vector<int64_t> progress;
    int64_t token = 0;
    // unzip blocks, so it runs on a thread of its own while the test waits with a limit. 120
    // seconds is far below the hour between polls, so a missed wake-up shows as a timeout.
    auto unzipping = std::async (std::launch::async, [&] {
        return client.unzip ({ { path (dir / "lib.zip"), path (dir / "dest") } }, false, token,
                             [&] (int64_t bytes) { progress.push_back (bytes); });
    });
    ASSERT_EQ (unzipping.wait_for (std::chrono::seconds (120)), std::future_status::ready) << "the end of the task was not noticed";
    // get() returns after the lambda is done, so progress and token can be read without a lock
    // from here on.
    const auto result = unzipping.get();
    EXPECT_EQ (result.status, 2);
    EXPECT_EQ (result.archive, Path());
    ASSERT_GE (progress.size(), 2u);
    EXPECT_EQ (progress.front(), 0);
    EXPECT_EQ (progress.back(), 5300);
    EXPECT_EQ (client.zipBytesUnzipped (token), 5300);
    EXPECT_EQ (client.zipFileName (token), "lib.zip");
    EXPECT_EQ (contentOf (dir / "dest/Lib/b.bin"), std::string (300, 'b'));
}

TEST (HelperClient, CorruptArchiveEndsWithStatusThreeAndItsErrorText)
{
    kwtest::TempDir dir { "client" };
    // The file exists but holds nothing except one repeated letter, so the start is accepted and
    // the task is what fails.
    dir.write ("bad.zip", std::string (4000, 'q'));
    WinClient client (helperName);
    int64_t token = 0;
    // A failure wakes the poll too.
    PatientClient<WinClient> patient (helperName);
    int64_t patientToken = 0;
    auto failing = std::async (std::launch::async, [&] {
        return patient.unzip ({ { path (dir / "bad.zip"), path (dir / "dest") } }, true, patientToken, {});
    });
    ASSERT_EQ (failing.wait_for (std::chrono::seconds (120)), std::future_status::ready) << "the end of the task was not noticed";
    EXPECT_EQ (failing.get().status, 3);

    const auto result = client.unzip ({ { path (dir / "bad.zip"), path (dir / "dest") } }, true, token, {});
    EXPECT_EQ (result.status, 3);
    // The archive stays empty here although the unzip failed on bad.zip; the name has to be asked
    // for with the token, as below.
    EXPECT_EQ (result.archive, Path());
    EXPECT_NE (token, 0);
    EXPECT_FALSE (client.zipErrorMessage (token).empty());
    EXPECT_EQ (client.zipFileName (token), "bad.zip");
}

TEST (HelperClient, RequestsWithoutANameAreNotSent)
{
    ScriptedClient client;
    // The result is nullopt rather than a failure reply, and the empty request list shows that
    // send was not reached. An array has no keys at all and ends the same way.
    EXPECT_FALSE (client.sendRequest (json { { "srcFile", "/x" } }).has_value());
    EXPECT_FALSE (client.sendRequest (json::array()).has_value());
    EXPECT_TRUE (client.requests.empty());
    EXPECT_TRUE (client.sendRequest (Protocol::makeRequest ("version")).has_value());
    EXPECT_EQ (client.requests.size(), 1u);
}

TEST (HelperClient, UnzipEndsWhenTheServiceStopsAnsweringOrRefuses)
{
    kwtest::TempDir dir { "client" };
    pythonZipOfManyFiles (dir / "many.zip", "Many", 500, 1024);
    const Client::Items items { { path (dir / "many.zip"), path (dir / "dest") } };

    // The service answers the start and then nothing: the loop ends at the first silent poll.
    {
        ScriptedClient client;
        client.answer = [&] (const json& r) -> Client::Reply {
            // The start still reaches the real server, so the client gets a genuine token and goes
            // on to poll.
            if (r["request"] == "zipStart")
                return client.server.handle (r);
            return std::nullopt;
        };
        int64_t token = 0;
        EXPECT_EQ (client.unzip (items, false, token, {}).status, 3);
        // One start and one poll make 2; a client that went on polling after the silence would
        // send more.
        EXPECT_EQ (client.requests.size(), 2u);
    }
    // A refused start, and a failing status reply naming the archive.
    {
        ScriptedClient client;
        client.answer = [] (const json& r) -> Client::Reply {
            if (r["request"] == "zipStart")
                return Protocol::failure ("no");
            return Protocol::reply (true);
        };
        int64_t token = 0;
        EXPECT_EQ (client.unzip (items, false, token, {}).status, 3);
        // The refusal ends the call before any poll, so the scripted answer for other requests is
        // not used.
        EXPECT_EQ (client.requests.size(), 1u);

        client.answer = [] (const json& r) -> Client::Reply {
            if (r["request"] == "zipStart")
                return Protocol::reply (true, 42);
            return json { { "result", false }, { "zipFileName", "/data/x.zip" }, { "errorMessage", "broken" } };
        };
        const auto result = client.unzip (items, false, token, {});
        // The token comes from the start reply and is handed out even though the first poll then
        // fails.
        EXPECT_EQ (token, 42);
        EXPECT_EQ (result.status, 3);
        EXPECT_EQ (result.archive, Path ("/data/x.zip"));
    }
}
