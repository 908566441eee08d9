#include "RunFixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

using namespace kwcore;
using kwtest::library::LibraryRunTest;
namespace fs = std::filesystem;

namespace
{
struct KillPoint
{
    const char* what;
    bool throttleFirstFile; ///< slow the first file's parts (else only the last file's)
    const char* watchedFile;  ///< kill once this file of the install folder exists with some bytes
};

/** A library run in a process of its own (the runner program), killed part way and then run again. */
class KillTest : public LibraryRunTest, public ::testing::WithParamInterface<KillPoint>
{
protected:
    pid_t spawnRunner() const
    {
        const std::vector<std::string> args { KW_INSTALL_RUNNER,
                                              std::to_string (kwtest::StandIn::get().port ("https")),
                                              guid,
                                              std::to_string (mapId),
                                              (folder->path() / "Location").string(),
                                              (folder->path() / "settings").string() };
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back (const_cast<char*> (a.c_str()));
        argv.push_back (nullptr);
        pid_t pid = 0;
        EXPECT_EQ (::posix_spawn (&pid, KW_INSTALL_RUNNER, nullptr, nullptr, argv.data(), environ), 0);
        return pid;
    }

    /** The exit status of the runner, or -1 when it did not end in time (it is then killed). */
    static int waitForExit (pid_t pid, std::chrono::seconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (std::chrono::steady_clock::now() < end)
        {
            if (::waitpid (pid, &status, WNOHANG) == pid)
                return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        ::kill (pid, SIGKILL);
        ::waitpid (pid, &status, 0);
        return -1;
    }

    void throttleFile (size_t f, uint64_t bytesPerSecond) const
    {
        for (const auto& p : record["files"][f]["parts"])
        {
            nlohmann::json behaviour { { "body_size", p["bytes"] } };
            if (bytesPerSecond != 0)
                behaviour["throttle"] = bytesPerSecond;
            scriptContent ("cdn", p["amazon_key"], behaviour);
        }
    }

    fs::path downloadFolder() const { return folder->path() / "Location/Test"; }
};
} // namespace

TEST_P (KillTest, ARunKilledPartWayCompletesWhenStartedAgainWithoutFetchingFinishedParts)
{
    if (IsSkipped())
        return;
    const auto& point = GetParam();
    addLibrary ({ { 400000, 400000, 400000 }, { 300000 } });
    serveFullRecord();
    throttleFile (0, point.throttleFirstFile ? 400000 : 0);
    throttleFile (1, 100000);

    const auto first = spawnRunner();
    const auto watched = downloadFolder() / point.watchedFile;
    const bool reached = waitUntil ([&] {
        std::error_code e;
        return fs::exists (watched, e) && fs::file_size (watched, e) > 0;
    });
    ::kill (first, SIGKILL);
    int status = 0;
    ::waitpid (first, &status, 0);
    ASSERT_TRUE (reached) << point.watchedFile << " never appeared";
    ASSERT_TRUE (WIFSIGNALED (status));

    // What was finished when the process died: whole parts, and every part of a whole merged file.
    std::map<std::string, size_t> finished;
    for (size_t f = 0; f < record["files"].size(); ++f)
    {
        const auto& file = record["files"][f];
        std::error_code e;
        const auto merged = downloadFolder() / file["temporary_filename"].get<std::string>();
        const bool wholeFile = fs::exists (merged, e) && fs::file_size (merged, e) == fileBytes (f).size();
        for (const auto& p : file["parts"])
        {
            const auto partPath = downloadFolder() / p["temporary_filename"].get<std::string>();
            if (wholeFile || (fs::exists (partPath, e) && fs::file_size (partPath, e) == p["bytes"].get<uint64_t>()))
                finished[p["amazon_key"]] = fetchesOfPart (p["amazon_key"]);
        }
    }
    EXPECT_FALSE (finished.empty()) << "the kill came before any part was finished";

    throttleFile (0, 0);
    throttleFile (1, 0);
    const auto second = spawnRunner();
    EXPECT_EQ (waitForExit (second, std::chrono::seconds (120)), 0);

    EXPECT_EQ (kwtest::readFile (installed ("f1.bin")), fileBytes (0));
    EXPECT_EQ (kwtest::readFile (installed ("f2.bin")), fileBytes (1));
    for (const auto& [partKey, fetches] : finished)
        EXPECT_EQ (fetchesOfPart (partKey), fetches) << partKey << " was fetched again";
    for (const auto& entry : fs::directory_iterator (downloadFolder()))
        EXPECT_TRUE (entry.is_directory()) << entry.path() << " was left behind";
}

INSTANTIATE_TEST_SUITE_P (KillPoints, KillTest,
                          ::testing::Values (KillPoint { "duringTheDownloadOfASecondPart", true, "f1.2.part" },
                                             KillPoint { "duringTheMergeOfTheFirstFile", false, "f1.download" }),
                          [] (const auto& info) { return std::string (info.param.what); });
