#include "RunFixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <random>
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
    uint64_t archiveRate; ///< bytes per second of each part of the archive (f1); 0 for full speed
    uint64_t plainRate;   ///< the same for the plain file (f2)
    const char* watched;  ///< below the library's folder: the kill comes once this file has some bytes
    bool unzipping;       ///< the kill must find the archive whole and its content partly unzipped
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
        for (size_t p = 0; p < record["files"][f]["parts"].size(); ++p)
        {
            nlohmann::json behaviour { { "body_file", servedPartFile (f, p) } };
            if (bytesPerSecond != 0)
                behaviour["throttle"] = bytesPerSecond;
            for (const char* source : { "cdn", "s3" })
                scriptContent (source, key (f, p), behaviour);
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
    // A content archive of many small files in three parts (its unzip takes a while), and a plain file.
    constexpr size_t entryCount = 3000;
    const auto entries = contentEntries (entryCount, 1024);
    std::string plain (300000, '\0');
    std::mt19937 random (7);
    for (auto& c : plain)
        c = static_cast<char> (random());
    addServedLibrary ({ { entries, {}, 1100000 }, { {}, plain, 300000 } });
    ASSERT_EQ (record["files"][0]["parts"].size(), 3u);
    serveFullRecord();
    throttleFile (0, point.archiveRate);
    throttleFile (1, point.plainRate);

    const auto first = spawnRunner();
    const auto watched = downloadFolder() / point.watched;
    bool reached = false;
    bool ended = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (120);
    while (! reached && ! ended && std::chrono::steady_clock::now() < end)
    {
        ended = ::waitpid (first, nullptr, WNOHANG) == first;
        std::error_code e;
        reached = fs::exists (watched, e) && fs::file_size (watched, e) > 0;
        if (! reached)
            std::this_thread::sleep_for (std::chrono::microseconds (500));
    }
    ASSERT_FALSE (ended) << "the first run ended before " << point.watched << " appeared";
    ::kill (first, SIGKILL);
    int status = 0;
    ::waitpid (first, &status, 0);
    ASSERT_TRUE (reached) << point.watched << " never appeared";
    ASSERT_TRUE (WIFSIGNALED (status));

    // What was finished when the process died: whole parts, and every part of a whole merged file.
    std::map<std::string, size_t> finished;
    for (size_t f = 0; f < record["files"].size(); ++f)
    {
        const auto& file = record["files"][f];
        std::error_code e;
        const auto merged = downloadFolder() / file["temporary_filename"].get<std::string>();
        const bool wholeFile = fs::exists (merged, e) && fs::file_size (merged, e) == servedBytes[f].size();
        for (const auto& p : file["parts"])
        {
            const auto partPath = downloadFolder() / p["temporary_filename"].get<std::string>();
            if (wholeFile || (fs::exists (partPath, e) && fs::file_size (partPath, e) == p["bytes"].get<uint64_t>()))
                finished[p["amazon_key"]] = fetchesOfPart (p["amazon_key"]);
        }
    }
    EXPECT_FALSE (finished.empty()) << "the kill came before any part was finished";
    if (point.unzipping)
    {
        EXPECT_EQ (kwtest::readFile (downloadFolder() / "f1.download"), servedBytes[0]);
        const auto unzipped = installedTree().size();
        EXPECT_LT (unzipped, entryCount) << "the kill came after the unzip";
        EXPECT_GT (unzipped, 0u);
    }

    throttleFile (0, 0);
    throttleFile (1, 0);
    const auto second = spawnRunner();
    EXPECT_EQ (waitForExit (second, std::chrono::seconds (400)), 0);

    EXPECT_EQ (installedTree().size(), expectedFiles.size());
    EXPECT_EQ (treeDifferences(), "");
    for (const auto& [partKey, fetches] : finished)
        EXPECT_EQ (fetchesOfPart (partKey), fetches) << partKey << " was fetched again";
    for (const auto& entry : fs::directory_iterator (downloadFolder()))
        EXPECT_TRUE (entry.is_directory()) << entry.path() << " was left behind";
}

INSTANTIATE_TEST_SUITE_P (
    KillPoints, KillTest,
    ::testing::Values (KillPoint { "duringTheDownloadOfASecondPart", 1100000, 100000, "f1.2.part", false },
                       KillPoint { "duringTheMergeOfTheFirstFile", 0, 100000, "f1.download", false },
                       KillPoint { "duringTheUnzip", 0, 0, "Samples/Kit00/take0000.wav", true }),
    [] (const auto& info) { return std::string (info.param.what); });
