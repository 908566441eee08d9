/*
 * Checks that the system is kept awake exactly as long as something holds it awake, first in the
 * Linux policy, which runs an inhibitor process, then in the guards that take holds on a policy.
 * Most policy tests swap in a small command for the system's inhibitor and follow it through a pid
 * file or the policy's notes. Processes start and end in their own time, so an expected change is
 * polled for, and an unwanted one is ruled out after a quiet period.
 */
#include "AppTestSupport.h"

#include <kwcore/pools/SleepPreventer.h>
#include <platform/LinuxPowerPolicy.h>

#include <csignal>
#include <mutex>

namespace
{
using kwtest::eventually;

// The sink keeps a pointer to this object, so each test declares its Notes before the policy,
// which is then destroyed first. The lock lets a note arrive from another thread while the test
// polls count().
struct Notes
{
    std::mutex lock;
    std::vector<std::string> lines;

    plat::LinuxPowerPolicy::Note sink()
    {
        return [this] (const std::string& text)
        {
            std::lock_guard guard (lock);
            lines.push_back (text);
        };
    }

    size_t count()
    {
        std::lock_guard guard (lock);
        return lines.size();
    }
};

// Signal 0 delivers nothing and only checks that the pid exists. Zero and negative pids are
// refused first because kill() takes them for groups of processes. An ended child still counts as
// alive until its parent has waited for it.
bool processAlive (pid_t pid) { return pid > 0 && ::kill (pid, 0) == 0; }

/** A stand-in inhibitor that writes its pid to a file and, like the real one, lives until its input ends. */
std::vector<std::string> recordingInhibitor (const std::filesystem::path& pidFile)
{
    // The exec keeps the shell's pid, so the number written is that of the cat which then waits on
    // its input.
    return { "sh", "-c", "echo $$ > '" + pidFile.string() + "'; exec cat" };
}

pid_t readPid (const std::filesystem::path& file)
{
    std::ifstream in (file);
    // Stays -1 while the file is missing or still empty, which is why callers poll for a value
    // above 0.
    pid_t pid = -1;
    in >> pid;
    return pid;
}

TEST (KeepAwake, OneInhibitorRunsWhileAnyHolderRemains)
{
    kwtest::TempDir dir ("keepawake");
    const auto pidFile = dir / "pid";
    Notes notes;
    plat::LinuxPowerPolicy policy (notes.sink(), recordingInhibitor (pidFile));

    policy.keepAwake();
    policy.keepAwake();
    ASSERT_TRUE (eventually ([&] { return readPid (pidFile) > 0; }));
    const auto first = readPid (pidFile);
    EXPECT_TRUE (processAlive (first));
    EXPECT_EQ (policy.holders(), 2);

    policy.allowSleep();
    kwtest::quietPeriod(); // an inhibitor ended by mistake would be gone by now
    EXPECT_TRUE (processAlive (first)) << "one holder is left";

    policy.allowSleep();
    EXPECT_TRUE (eventually ([&] { return ! processAlive (first); }));
    EXPECT_FALSE (policy.isInhibiting());

    policy.allowSleep(); // unbalanced: ignored
    EXPECT_EQ (policy.holders(), 0);

    // Without this the wait below would be satisfied at once by the first inhibitor's pid.
    std::filesystem::remove (pidFile);
    policy.keepAwake(); // a new inhibitor for the next holder
    ASSERT_TRUE (eventually ([&] { return readPid (pidFile) > 0; }));
    EXPECT_NE (readPid (pidFile), first);
    policy.allowSleep();
    EXPECT_EQ (notes.count(), 0u);
}

TEST (KeepAwake, AFailingInhibitorIsReportedOnceAndThenLeftAlone)
{
    // The first command starts and exits with an error, the second cannot be started at all.
    for (const auto& command : std::vector<std::vector<std::string>> { { "false" }, { "kw-no-such-inhibitor" } })
    {
        Notes notes;
        plat::LinuxPowerPolicy policy (notes.sink(), command);
        policy.keepAwake();
        ASSERT_TRUE (eventually ([&] { return notes.count() == 1; })) << command.front();
        EXPECT_FALSE (policy.isAvailable());
        policy.allowSleep();
        policy.keepAwake();
        policy.allowSleep();
        kwtest::quietPeriod(); // a second note would have come by now
        EXPECT_EQ (notes.count(), 1u) << command.front();
        EXPECT_NE (notes.lines.front().find ("Keep-awake is not available"), std::string::npos);
    }
}

TEST (KeepAwake, TheSystemInhibitorEitherHoldsOrSaysSoOnce)
{
    Notes notes;
    plat::LinuxPowerPolicy policy (notes.sink());
    policy.keepAwake();
    // The outcome depends on the machine: a note within three seconds means failure, a timeout
    // means that the inhibitor holds.
    const bool failed = eventually ([&] { return notes.count() == 1; }, std::chrono::seconds (3));
    EXPECT_TRUE (policy.isInhibiting() != failed) << "inhibiting, or one note saying why not";
    policy.allowSleep();
    EXPECT_FALSE (policy.isInhibiting());
    EXPECT_LE (notes.count(), 1u);
}

TEST (KeepAwake, SleepGuardsHoldOnceEachAndReleaseFromAnyThread)
{
    auto counting = std::make_shared<plat::fakes::CountingPowerPolicy>();
    {
        kwcore::SleepPreventer a (counting);
        kwcore::SleepPreventer b (counting);
        a.preventSleep();
        // A repeated call on the same guard adds no hold, so the count below is 2, not 3.
        a.preventSleep();
        b.preventSleep();
        EXPECT_EQ (counting->holders(), 2);
        std::thread ([&] { a.allowSleep(); }).join();
        EXPECT_EQ (counting->holders(), 1);
    } // b lets go at destruction
    EXPECT_EQ (counting->holders(), 0);
}
} // namespace
