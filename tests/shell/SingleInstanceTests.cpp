/*
 * Claims one instance folder several times over and checks which claim becomes primary, what the
 * others are told and what reaches the primary. Each instance gets the sinks of a Received, which
 * append handovers and warnings under a mutex while the test polls their count. A claim comes
 * first, and listen follows only where the answer was primary. The raw socket helper then talks to
 * the listening socket directly, so that messages a second instance would not send can be tried as
 * well.
 */
#include <Processes.h>
#include <TempDir.h>
#include <Waiting.h>

#include <platform/LinuxSingleInstance.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace kwtest;
using Claim = plat::SingleInstance::Claim;

namespace
{
/** One instance's record of what reached it. */
struct Received
{
    // Guards both vectors, as the sinks may append while the test is polling.
    std::mutex lock;
    std::vector<std::vector<std::string>> handovers;
    std::vector<std::string> warnings;

    // The returned function points at this record, so the record must outlive the instance holding
    // it. The tests declare the record first, since locals are destroyed in reverse order.
    plat::LinuxSingleInstance::WarningSink warningSink()
    {
        return [this] (const std::string& line)
        {
            std::lock_guard guard (lock);
            warnings.push_back (line);
        };
    }
    plat::SingleInstance::LinksCallback linksSink()
    {
        return [this] (std::vector<std::string> links)
        {
            std::lock_guard guard (lock);
            handovers.push_back (std::move (links));
        };
    }
    // Counts both outcomes together, so one wait serves accepted and refused messages; which of
    // the two came has to be checked separately.
    size_t count()
    {
        std::lock_guard guard (lock);
        return handovers.size() + warnings.size();
    }
};

/** Connects to the socket and sends the bytes; the answer (empty when refused). */
std::string sendRaw (const std::filesystem::path& socketFile, const std::string& bytes)
{
    const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::snprintf (address.sun_path, sizeof (address.sun_path), "%s", socketFile.c_str());
    if (::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0)
    {
        ::close (fd);
        // Differs from the empty answer on purpose: a test expecting a refusal fails if nobody was
        // listening at all.
        return "no connection";
    }
    size_t sent = 0;
    while (sent < bytes.size())
    {
        // One send may take only part of the bytes. MSG_NOSIGNAL turns a peer that closed early
        // into an error return, where SIGPIPE would end the test program.
        const auto n = ::send (fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += static_cast<size_t> (n);
    }
    ::shutdown (fd, SHUT_WR);
    // The shutdown above marks the end of the message while the reading side stays open for the
    // answer.
    std::string answer;
    char buffer[64];
    for (ssize_t n; (n = ::recv (fd, buffer, sizeof (buffer), 0)) > 0;)
        answer.append (buffer, static_cast<size_t> (n));
    ::close (fd);
    return answer;
}

struct SingleInstanceTest : ::testing::Test
{
    TempDir folder { "instance" };
    // Built from the member above, so the order of the two matters. The folder does not exist yet;
    // the claim has to create it.
    std::filesystem::path instanceFolder = folder.path() / "vaduzevureviv";
};
} // namespace

TEST_F (SingleInstanceTest, ALaterStartHandsItsLinksToTheFirstAndACommandLineRunIsRefused)
{
    Received first;
    plat::LinuxSingleInstance primary (instanceFolder, first.warningSink());
    ASSERT_EQ (primary.claim ({}, false), Claim::primary);
    primary.listen (first.linksSink());
    EXPECT_EQ (std::filesystem::status (instanceFolder).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all);

    Received second;
    plat::LinuxSingleInstance later (instanceFolder, second.warningSink());
    EXPECT_EQ (later.claim ({ "vaduzevureviv://a", "vaduzevureviv://b" }, false), Claim::handedOver);
    // The handover is waited for, not assumed to be recorded by the time the later claim returns.
    ASSERT_TRUE (eventually ([&] { return first.count() == 1; }));
    EXPECT_EQ (first.handovers.at (0), (std::vector<std::string> { "vaduzevureviv://a", "vaduzevureviv://b" }));

    plat::LinuxSingleInstance commandLine (instanceFolder, second.warningSink());
    EXPECT_EQ (commandLine.claim ({}, true), Claim::alreadyRunning);
    EXPECT_EQ (first.count(), 1u);
}

TEST_F (SingleInstanceTest, AStaleSocketFileIsReplacedAndACommandLineRunHoldsTheLockWithoutListening)
{
    std::filesystem::create_directories (instanceFolder);
    std::ofstream (instanceFolder / "instance.sock") << "left by a crashed run";

    Received first;
    {
        // The lock lasts as long as this instance, so the inner scope decides when the next claim
        // can become primary.
        plat::LinuxSingleInstance commandLine (instanceFolder, first.warningSink());
        ASSERT_EQ (commandLine.claim ({}, true), Claim::primary);
        // It listens on nothing: a later start finds nobody and gives up.
        plat::LinuxSingleInstance later (instanceFolder, first.warningSink());
        later.setLimits (std::chrono::milliseconds (300), std::chrono::milliseconds (500));
        EXPECT_EQ (later.claim ({ "vaduzevureviv://x" }, false), Claim::noListener);
    }
    plat::LinuxSingleInstance primary (instanceFolder, first.warningSink());
    ASSERT_EQ (primary.claim ({}, false), Claim::primary);
    primary.listen (first.linksSink());
    // A plain file cannot be connected to, so the answer proves that a listening socket has taken
    // its place.
    EXPECT_EQ (sendRaw (primary.socketFile(), R"(["vaduzevureviv://y"])"), "ok");
}

TEST_F (SingleInstanceTest, PeersOfAnotherUserOversizedAndMalformedMessagesAreRefused)
{
    Received first;
    plat::LinuxSingleInstance primary (instanceFolder, first.warningSink());
    ASSERT_EQ (primary.claim ({}, false), Claim::primary);
    primary.listen (first.linksSink());

    // Over 64 KiB.
    const std::string big = "[\"vaduzevureviv://" + std::string (plat::LinuxSingleInstance::maxMessageBytes, 'x') + "\"]";
    // The limit's worth of x plus 20 bytes of scheme, quotes and brackets: just too long.
    EXPECT_EQ (sendRaw (primary.socketFile(), big), "");
    // Not a list of texts.
    EXPECT_EQ (sendRaw (primary.socketFile(), R"({"links": 1})"), "");
    EXPECT_EQ (sendRaw (primary.socketFile(), "[1, 2]"), "");
    ASSERT_TRUE (eventually ([&] { return first.count() == 3; }));

    if (canDropPrivileges())
    {
        // Open the folder and the socket to everyone: only the peer check is left to refuse.
        ::chmod (instanceFolder.c_str(), 0777);
        ::chmod (folder.path().c_str(), 0777);
        ::chmod (primary.socketFile().c_str(), 0777);
        const auto socketFile = primary.socketFile();
        // The empty answer means that the connection was made and then refused.
        EXPECT_TRUE (runAsNobody ([&] { return sendRaw (socketFile, R"(["vaduzevureviv://nobody"])") == ""; }));
        ASSERT_TRUE (eventually ([&] { return first.count() == 4; }));
        EXPECT_NE (first.warnings.back().find ("uid " + std::to_string (nobodyUid())), std::string::npos) << first.warnings.back();
    }
    // The count reached its target through warnings alone only if no handover is found here.
    std::lock_guard guard (first.lock);
    EXPECT_TRUE (first.handovers.empty());
}

TEST_F (SingleInstanceTest, TwoStartsAtOnceGiveOnePrimary)
{
    for (int round = 0; round < 5; ++round)
    {
        // Each round has its own folder, one level below a folder that does not exist in the first
        // round.
        const auto path = instanceFolder / std::to_string (round);
        Received a, b;
        plat::LinuxSingleInstance one (path, a.warningSink()), two (path, b.warningSink());
        std::atomic<int> ready { 0 };
        Claim claims[2];
        auto start = [&] (plat::LinuxSingleInstance& instance, Received& received, Claim& result)
        {
            // Both threads count themselves in and spin until the count is two, so that the claims
            // overlap as closely as possible.
            ++ready;
            while (ready.load() < 2)
                std::this_thread::yield();
            result = instance.claim ({ "vaduzevureviv://" + std::to_string (round) }, false);
            if (result == Claim::primary)
                instance.listen (received.linksSink());
        };
        std::thread t1 ([&] { start (one, a, claims[0]); });
        std::thread t2 ([&] { start (two, b, claims[1]); });
        t1.join();
        t2.join();
        const int primaries = (claims[0] == Claim::primary) + (claims[1] == Claim::primary);
        EXPECT_EQ (primaries, 1) << round;
        // True when exactly one side handed over. A primary beside a start that found no listener
        // gives false != false, and fails.
        EXPECT_TRUE ((claims[0] == Claim::handedOver) != (claims[1] == Claim::handedOver)) << round;
    }
}
