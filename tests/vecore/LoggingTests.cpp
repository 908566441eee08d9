/*
 * Sets up the process log and checks what reaches its file, its one backup and standard output.
 * Most tests call initialise, log through spdlog or the framework adapter, then call shutdown
 * before reading the files, because lines are written by a worker thread and may lag behind the
 * call. parseLines turns the output back into thread id, level and message and fails on a line
 * that breaks the pattern. The logger is global to the process, so the ProcessLog fixture shuts it
 * down after each test. The last tests cover file and level names and lines held back per thread.
 */
#include "VecoreTestSupport.h"
#include <Skips.h>

#include <VECore/Logging/HeldLines.h>
#include <VECore/Logging/Logging.h>
#include <VECore/Logging/TandrelToVELogger.h>
#include <CoreLib/logging/LogLine.h>

#include <TempDir.h>
#include <Waiting.h>
#include <Processes.h>
#include <ProcessProbe.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <regex>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
namespace L = VECore::Logging;
using vetest::js;

namespace
{
struct Line
{
    std::string threadId, level, message;
};

/** Splits log output into lines; every line must match the pattern and end with CR LF. */
std::vector<Line> parseLines (const std::string& text)
{
    // Captures 1 to 3 are the decimal thread id, the level letter and the message. The dot does
    // not match CR in this grammar, so the message ends before the CR and a stray CR within it
    // makes the line fail.
    static const std::regex pattern (R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{6} \[(\d+)\] \[([TDIWECO])\] (.*)\r$)");
    std::vector<Line> lines;
    size_t start = 0;
    while (start < text.size())
    {
        const auto end = text.find ('\n', start);
        // Text that does not end in a newline is a failure, but its last piece is still parsed.
        // Empty text yields no lines and no failure, so callers check the count themselves.
        EXPECT_NE (end, std::string::npos) << "unterminated last line";
        const auto raw = text.substr (start, end == std::string::npos ? std::string::npos : end - start);
        std::smatch match;
        if (std::regex_match (raw, match, pattern))
            lines.push_back ({ match[1], match[2], match[3] });
        else
            ADD_FAILURE() << "line does not match the pattern: " << raw;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> messages (const std::vector<Line>& lines)
{
    std::vector<std::string> result;
    for (const auto& line : lines)
        result.push_back (line.message);
    return result;
}

std::string currentThreadId() { return std::to_string (::syscall (SYS_gettid)); }

class ProcessLog : public ::testing::Test
{
protected:
    // Runs even when an ASSERT left the test early, and before dir is destroyed, so no logger
    // outlives the directory it writes to.
    void TearDown() override { L::shutdown(); }

    std::vector<Line> fileLines (const std::string& name = "kw.log") { return parseLines (kwtest::readFile (dir / name)); }

    kwtest::TempDir dir;
    const juce::String logFile = js (dir / "kw.log");
};
} // namespace

TEST_F (ProcessLog, EveryLineFollowsThePatternInFileAndOnStandardOutput)
{
    testing::internal::CaptureStdout();
    L::initialise (logFile, "info", 0);
    // The literal is split before the e because a hex escape takes all hex digits that follow, and
    // e is one.
    spdlog::info ("hello {}", juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f" "e"));
    spdlog::warn ("[{:>6}|{:<4}]", juce::String ("ab"), juce::String ("c"));
    L::shutdown();
    const auto standardOutput = testing::internal::GetCapturedStdout();

    const auto lines = fileLines();
    const std::vector<std::string> expected { "Operating System: " + juce::SystemStats::getOperatingSystemName().toStdString(),
                                              "hello Gr\xc3\xbc\xc3\x9f" "e", "[    ab|c   ]" };
    EXPECT_EQ (messages (lines), expected);
    ASSERT_EQ (lines.size(), 3u);
    EXPECT_EQ (lines[0].level, "I");
    EXPECT_EQ (lines[2].level, "W");
    for (const auto& line : lines)
        EXPECT_EQ (line.threadId, currentThreadId()); // the writer's id, not the log worker's
    EXPECT_EQ (messages (parseLines (standardOutput)), expected);
    EXPECT_EQ (juce::SystemStats::getOperatingSystemName(), "Linux");
}

TEST_F (ProcessLog, RotatesIntoExactlyOneBackupAfterTheSizeLimit)
{
    testing::internal::CaptureStdout();
    L::initialise (logFile, "info", 0); // limit (0 + 1) MiB
    const std::string filler (1000, 'x');
    // The filler alone comes to 3,072,000 bytes, more than twice the limit of 1,048,576, so the
    // log rotates at least twice and the second rotation has to replace the first backup instead
    // of adding kw.2.log.
    constexpr int count = 3 * 1024;
    for (int i = 0; i < count; ++i)
        spdlog::info ("{} {}", i, filler);
    L::shutdown();
    testing::internal::GetCapturedStdout();

    ASSERT_TRUE (fs::exists (dir / "kw.log"));
    ASSERT_TRUE (fs::exists (dir / "kw.1.log"));
    EXPECT_FALSE (fs::exists (dir / "kw.2.log"));
    EXPECT_LE (fs::file_size (dir / "kw.log"), 1048576u);
    EXPECT_LE (fs::file_size (dir / "kw.1.log"), 1048576u);
    // A line is a little over 1000 bytes and a file is rotated when the next line would not fit,
    // so a full backup ends less than 1100 bytes short of the limit.
    EXPECT_GT (fs::file_size (dir / "kw.1.log"), 1048576u - 1100);

    const auto current = fileLines();
    ASSERT_FALSE (current.empty());
    EXPECT_EQ (current.back().message, std::to_string (count - 1) + " " + filler);
    // the backup continues straight into the current file
    const auto backup = fileLines ("kw.1.log");
    ASSERT_FALSE (backup.empty());
    // stoi stops at the space after the counter, so this compares the two line numbers: no line
    // was lost or repeated at the rotation.
    EXPECT_EQ (std::stoi (backup.back().message) + 1, std::stoi (current.front().message));
}

TEST_F (ProcessLog, TheLogFileIsCloseOnExecAlsoAfterARotation)
{
    testing::internal::CaptureStdout();
    L::initialise (logFile, "info", 0); // limit (0 + 1) MiB
    const auto first = kwtest::descriptorOf (dir / "kw.log");
    ASSERT_GE (first, 0);
    EXPECT_TRUE (kwtest::isCloseOnExec (first));

    const std::string filler (1000, 'x');
    // At least 1,200,000 bytes pass the limit of 1,048,576 once but stay below twice that, so
    // there is one rotation.
    for (int i = 0; i < 1200; ++i)
        spdlog::info ("{} {}", i, filler);
    L::flush();
    // The backup's existence alone does not show that the new kw.log is open yet, so both are
    // awaited.
    const bool rotated = kwtest::eventually ([&] { return fs::exists (dir / "kw.1.log") && kwtest::descriptorOf (dir / "kw.log") >= 0; });
    // The flag is set just after the file opens, on the logger's thread: wait for it, a file left without it
    // fails at the guard.
    const bool closedOnExec = kwtest::eventually ([&] {
        const auto reopened = kwtest::descriptorOf (dir / "kw.log");
        return reopened >= 0 && kwtest::isCloseOnExec (reopened);
    });
    L::shutdown();
    testing::internal::GetCapturedStdout();

    // Checked only after the capture has ended, since a fatal assertion before that would leave
    // standard output captured.
    ASSERT_TRUE (rotated);
    EXPECT_TRUE (closedOnExec);
}

TEST_F (ProcessLog, PreviousRunIsKeptAsTheBackup)
{
    dir.write ("kw.log", "previous run\r\n");
    dir.write ("kw.1.log", "older run\r\n");

    L::initialise (logFile, "info", 0);
    EXPECT_EQ (kwtest::readFile (dir / "kw.1.log"), "previous run\r\n"); // the older backup is replaced
    spdlog::info ("first start");
    L::initialise (logFile, "info", 0); // a second set-up replaces the logger and keeps the first one's log
    spdlog::info ("second start");
    L::shutdown();

    const auto backup = messages (fileLines ("kw.1.log"));
    // Index 0 is the operating system line that each set-up writes here, so the test's own line is
    // at index 1.
    ASSERT_EQ (backup.size(), 2u);
    EXPECT_EQ (backup[1], "first start");
    const auto current = messages (fileLines());
    ASSERT_EQ (current.size(), 2u);
    EXPECT_EQ (current[1], "second start");
    EXPECT_FALSE (fs::exists (dir / "kw.2.log"));
}

TEST_F (ProcessLog, SetUpAgainWhileAnotherThreadLogsLosesNoLine)
{
    // Standard output goes to a file meanwhile: every logger writes each line there at once, the
    // replaced loggers too, so every line can be counted.
    const auto captured = dir / "stdout.txt";
    // Empties the C library's buffer so that earlier output does not end up in the captured file
    // once descriptor 1 is redirected.
    std::fflush (stdout);
    const int savedOutput = ::dup (STDOUT_FILENO);
    const int output = ::open (captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE (savedOutput, 0);
    ASSERT_GE (output, 0);
    ASSERT_GE (::dup2 (output, STDOUT_FILENO), 0);
    ::close (output);

    L::initialise (logFile, "info", 0);
    std::atomic<bool> stop { false };
    std::atomic<int> logged { 0 };
    std::thread writer ([&] {
        for (int i = 0; ! stop; ++i)
        {
            spdlog::info ("tick {}", i);
            logged = i + 1;
            std::this_thread::sleep_for (std::chrono::microseconds (50)); // a steady stream, not a flood
        }
    });
    constexpr int setUps = 6;
    for (int round = 1; round <= setUps; ++round)
    {
        // The thresholds 300, 600 up to 1800 spread the set-ups over the stream, so a logger is
        // replaced while the other thread is using it.
        while (logged < round * 300)
            std::this_thread::yield();
        L::initialise (logFile, "info", 0);
    }
    stop = true;
    writer.join();
    const int total = logged;

    // Lines of a replaced logger may still be on their way: wait until every tick has arrived.
    std::vector<int> seen;
    const auto countTicks = [&] {
        // Counted afresh on each call because the file is read again from its start. A line caught
        // half written, such as tick 12 of tick 1234, is then put right by the next call.
        seen.assign ((size_t) total, 0);
        const auto text = kwtest::readFile (captured);
        static const std::string marker = "] [I] tick ";
        for (auto at = text.find (marker); at != std::string::npos; at = text.find (marker, at + 1))
        {
            const int tick = std::atoi (text.c_str() + at + marker.size());
            if (tick >= 0 && tick < total)
                ++seen[(size_t) tick];
        }
        // True when each tick was seen exactly once; a duplicate fails just as a missing line
        // does.
        return std::count (seen.begin(), seen.end(), 1) == total;
    };
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    while (! countTicks() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    L::shutdown();
    // Buffered output must reach the captured file before descriptor 1 goes back to the real
    // standard output.
    std::fflush (stdout);
    ::dup2 (savedOutput, STDOUT_FILENO);
    ::close (savedOutput);

    EXPECT_GE (total, setUps * 300);
    for (int tick = 0; tick < total; ++tick)
        ASSERT_EQ (seen[(size_t) tick], 1) << "tick " << tick << " of " << total;
}

TEST_F (ProcessLog, FirstStartMakesTheFolderAndHasNoBackup)
{
    L::initialise (js (dir / "settings/app/kw.log"), "info", 0);
    L::shutdown();
    EXPECT_TRUE (fs::exists (dir / "settings/app/kw.log"));
    EXPECT_FALSE (fs::exists (dir / "settings/app/kw.1.log"));
}

struct LevelCase
{
    std::string name;
    std::string written; // level letters of the lines that reach the file
    // Tells off from an unknown name: both write nothing, but an unknown name also draws a message
    // on standard error.
    bool known;
};

class LogLevels : public ProcessLog, public ::testing::WithParamInterface<LevelCase>
{
};

TEST_P (LogLevels, FilterByExactName)
{
    const auto& c = GetParam();
    testing::internal::CaptureStderr();
    L::initialise (logFile, c.name, 0);
    const auto errorOutput = testing::internal::GetCapturedStderr();
    spdlog::trace ("m");
    spdlog::debug ("m");
    spdlog::info ("m");
    spdlog::warn ("m");
    spdlog::error ("m");
    spdlog::critical ("m");
    L::shutdown();

    // The letters are joined in logging order, so warn gives WEC; comparing with m leaves out the
    // operating system line.
    std::string written;
    for (const auto& line : fileLines())
        if (line.message == "m")
            written += line.level;
    EXPECT_EQ (written, c.written);

    if (c.known)
        EXPECT_EQ (errorOutput, "");
    else
    {
        EXPECT_EQ (std::count (errorOutput.begin(), errorOutput.end(), '\n'), 1) << errorOutput;
        EXPECT_NE (errorOutput.find ("\"" + c.name + "\""), std::string::npos) << errorOutput;
        EXPECT_TRUE (fileLines().empty()); // not even the operating system line
    }
}

INSTANTIATE_TEST_SUITE_P (ProcessLog, LogLevels,
                          ::testing::Values (LevelCase { "trace", "TDIWEC", true }, LevelCase { "debug", "DIWEC", true },
                                             LevelCase { "info", "IWEC", true }, LevelCase { "warning", "WEC", true },
                                             LevelCase { "warn", "WEC", true }, LevelCase { "error", "EC", true },
                                             LevelCase { "err", "EC", true }, LevelCase { "critical", "C", true },
                                             LevelCase { "off", "", true }, LevelCase { "Info", "", false },
                                             LevelCase { "verbose", "", false }, LevelCase { "", "", false }),
                          [] (const auto& info) { return info.param.name.empty() ? std::string ("empty") : info.param.name; });

TEST_F (ProcessLog, FrameworkLinesArriveWithThePrefixAtInfoLevel)
{
    L::initialise (logFile, "info", 0);
    VECore::TandrelToVELogger adapter;
    // The framework keeps a bare pointer to the adapter, so it is reset below before the adapter
    // goes out of scope.
    juce::Logger::setCurrentLogger (&adapter);
    juce::Logger::writeToLog ("[12:00:00.123] (tid: 7) framework line");
    juce::Logger::setCurrentLogger (nullptr);
    L::shutdown();

    const auto lines = fileLines();
    ASSERT_EQ (lines.size(), 2u);
    EXPECT_EQ (lines[1].level, "I");
    EXPECT_EQ (lines[1].message, "[M] [12:00:00.123] (tid: 7) framework line");
}

TEST_F (ProcessLog, FrameworkLogLineReachesTheFileWithTheSameThreadId)
{
    L::initialise (logFile, "info", 0);
    VECore::TandrelToVELogger adapter;
    juce::Logger::setCurrentLogger (&adapter);
    Tandrel::writeLogLine (juce::String ("framework says hello"));
    juce::Logger::setCurrentLogger (nullptr);
    L::shutdown();

    const auto lines = fileLines();
    ASSERT_EQ (lines.size(), 2u);
    EXPECT_EQ (lines[1].level, "I");
    EXPECT_EQ (lines[1].message.rfind ("[M] [", 0), 0u) << lines[1].message;
    EXPECT_NE (lines[1].message.find (") framework says hello"), std::string::npos) << lines[1].message;

    // The framework's "(tid:" field and the log's "[%t]" name the same kernel thread.
    const auto tid = std::stoull (lines[1].threadId);
    char hex[32];
    // The framework prints the id as 16 hex digits: 4660 in the log's own field is
    // 0000000000001234 here.
    std::snprintf (hex, sizeof (hex), "(tid:%016llx)", static_cast<unsigned long long> (tid));
    EXPECT_NE (lines[1].message.find (hex), std::string::npos) << lines[1].message;
}

TEST_F (ProcessLog, StandardOutputStillWorksWhenTheLogFolderIsNotWritable)
{
    KW_SKIP_UNLESS_ROOT ("needs root to switch to an unprivileged user");

    fs::permissions (dir.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::create_directory (dir / "locked"); // owned by root, mode 0755
    const auto captured = dir / "stdout.txt";
    // Opened while still root; the descriptor stays usable after the switch of user.
    const int output = ::open (captured.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666);
    ASSERT_GE (output, 0);

    const auto lockedLog = js (dir / "locked/kw.log");
    const bool ok = kwtest::runAsNobody ([&] {
        std::fflush (stdout);
        if (::dup2 (output, STDOUT_FILENO) < 0)
            return false;
        L::initialise (lockedLog, "info", 0);
        spdlog::info ("still here");
        // L::flush comes before fflush, so that lines still queued are in the C library's buffer
        // by the time it is emptied.
        L::flush();
        std::fflush (stdout);
        return true;
    });
    ::close (output);
    ASSERT_TRUE (ok);

    EXPECT_FALSE (fs::exists (dir / "locked/kw.log"));
    const auto lines = parseLines (kwtest::readFile (captured));
    ASSERT_EQ (lines.size(), 2u);
    EXPECT_EQ (lines[0].message, "Operating System: Linux");
    EXPECT_EQ (lines[1].message, "still here");
}

TEST (ProcessLogNames, RotatedLogFileName)
{
    // The number goes before the extension, or at the end when there is none.
    EXPECT_EQ (L::rotatedLogFileName (juce::File ("/s/kw.log"), 1).getFullPathName(), "/s/kw.1.log");
    EXPECT_EQ (L::rotatedLogFileName (juce::File ("/s/app.txt"), 3).getFullPathName(), "/s/app.3.txt");
    EXPECT_EQ (L::rotatedLogFileName (juce::File ("/s/log"), 1).getFullPathName(), "/s/log.1");
}

TEST (ProcessLogNames, LevelNames)
{
    bool known = true;
    EXPECT_EQ (L::levelFromName ("warn", &known), spdlog::level::warn);
    EXPECT_TRUE (known);
    // Names are case-sensitive, and an unknown one turns logging off rather than falling back to a
    // default level.
    EXPECT_EQ (L::levelFromName ("ERROR", &known), spdlog::level::off);
    EXPECT_FALSE (known);
}

TEST (HeldLines, LinesHeldOnAThreadReachTheLogOnlyWhenWrittenOut)
{
    vetest::LogCapture log;
    L::HeldLines outer, inner;
    // Holding applies to the thread that creates it. The join ends that thread before the main
    // thread reads the held lines.
    std::thread ([&] {
        const L::HeldLines::Holding holding (outer);
        L::info ("outer {}", 1);
        {
            // The innermost holder takes the lines; when it ends, the outer one takes over again,
            // so "outer 2" joins "outer 1".
            const L::HeldLines::Holding nested (inner);
            L::error ("inner");
        }
        L::info ("outer {}", 2);
    }).join();
    L::info ("not held");
    EXPECT_EQ (log.texts(), std::vector<std::string> { "not held" });

    // Written out in this order, inner comes before both outer lines in the log although it was
    // logged between them.
    inner.writeOut();
    outer.writeOut();
    const auto lines = log.lines();
    ASSERT_EQ (lines.size(), 4u);
    EXPECT_EQ (log.texts(), (std::vector<std::string> { "not held", "inner", "outer 1", "outer 2" }));
    EXPECT_EQ (lines[1].level, spdlog::level::err);
    EXPECT_EQ (lines[2].level, spdlog::level::info);
    EXPECT_TRUE (outer.lines().empty()) << "written lines are forgotten";

    // Written out while the thread holds other lines, they join those.
    L::HeldLines later;
    later.add (spdlog::level::info, "later");
    {
        // writeOut logs through the same path as other lines, so on a holding thread the line
        // moves to inner and the log stays at 4 lines.
        const L::HeldLines::Holding holding (inner);
        later.writeOut();
    }
    ASSERT_EQ (inner.lines().size(), 1u);
    EXPECT_EQ (inner.lines().front().text, "later");
    EXPECT_EQ (log.lines().size(), 4u);
}
