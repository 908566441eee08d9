/*
 * Checks that a launched process gets descriptors 0, 1 and 2 and no others from a parent that
 * holds more open. The fixture opens the extra descriptors first. Each test then starts a
 * ProcessProbe program through the launcher or the power policy, waits for its report and compares
 * the reported descriptors with the expected ones. The wait must come first, because the
 * descriptors and arguments are read from that report.
 */
#include "VecoreTestSupport.h"

#include <VECore/Logging/Logging.h>
#include <platform/LinuxPowerPolicy.h>
#include <platform/LinuxProcessLauncher.h>

#include <ProcessProbe.h>
#include <TempDir.h>

#include <gtest/gtest.h>

#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// The map is ordered, so a failure message lists the descriptors in ascending number, for example
// "0 -> /dev/null" before "5 -> /tmp/x".
std::string listing (const std::map<int, std::string>& descriptors)
{
    std::string text;
    for (const auto& [fd, target] : descriptors)
        text += std::to_string (fd) + " -> " + target + "\n";
    return text;
}

/** A process that holds what a child must not inherit: the process log, a listening socket and an open
    temporary file (the last two without close-on-exec), with a standard input that never ends. */
class ChildDescriptors : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The fixture's members are constructed before SetUp runs, so the socket, the file and the
        // silent input are already in place when the log opens.
        VECore::Logging::initialise (vetest::js (dir / "kw.log"), "info", 0);
        // A log on descriptor 0, 1 or 2 would not show up as a leak in the comparisons with { 0,
        // 1, 2 }.
        ASSERT_GE (kwtest::descriptorOf (dir / "kw.log"), 3) << "the process log is open";
        ASSERT_FALSE (kwtest::isCloseOnExec (held.socket()));
        ASSERT_FALSE (kwtest::isCloseOnExec (held.file()));
    }

    void TearDown() override { VECore::Logging::shutdown(); }

    // Declared first because held is built from its path; members are destroyed in reverse, so the
    // folder outlives what lies in it.
    kwtest::TempDir dir { "kw-children" };
    kwtest::InheritableDescriptors held { dir.path() };
    kwtest::SilentStandardInput input;
};
} // namespace

TEST_F (ChildDescriptors, ALaunchedProgramHoldsOnlyStandardDescriptorsAndReadsNoInput)
{
    kwtest::ProcessProbe probe (dir.path(), "probe");
    ASSERT_FALSE (plat::LinuxProcessLauncher::instance().launch ({ probe.program().string(), "one argument" }));

    ASSERT_TRUE (probe.waitForReport()) << "the child waited on our standard input";
    const auto descriptors = probe.descriptors();
    EXPECT_EQ (probe.descriptorNumbers(), (std::vector<int> { 0, 1, 2 })) << listing (descriptors);
    EXPECT_EQ (descriptors.at (0), "/dev/null");
    EXPECT_EQ (probe.input(), "eof");
    EXPECT_EQ (probe.arguments(), (std::vector<std::string> { "one argument" }));
}

TEST_F (ChildDescriptors, TheSleepInhibitorHoldsOnlyItsPipeAndDiscardedOutput)
{
    // The program stays alive until its input ends, so isInhibiting() is asked while the inhibitor
    // still runs.
    kwtest::ProcessProbe probe (dir.path(), "inhibitor", { .readInput = false, .holdUntilInputEnds = true });
    // Declared before the policy, whose callback refers to it, so it is destroyed after the
    // policy.
    std::vector<std::string> notes;
    plat::LinuxPowerPolicy policy ([&] (const std::string& note) { notes.push_back (note); }, { probe.program().string() });
    policy.keepAwake();

    ASSERT_TRUE (probe.waitForReport());
    const auto descriptors = probe.descriptors();
    EXPECT_EQ (probe.descriptorNumbers(), (std::vector<int> { 0, 1, 2 })) << listing (descriptors);
    // Searching backwards from position 0 makes this a prefix test: "pipe:[123]" gives 0, another
    // target gives npos.
    EXPECT_EQ (descriptors.at (0).rfind ("pipe:", 0), 0u) << descriptors.at (0);
    EXPECT_EQ (descriptors.at (2), "/dev/null");
    EXPECT_TRUE (policy.isInhibiting());

    policy.allowSleep(); // closes the pipe: the inhibitor reads end-of-file and ends
    EXPECT_TRUE (notes.empty());
}
