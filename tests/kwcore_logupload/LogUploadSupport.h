#pragma once

#include <EmptyHome.h>
#include <Waiting.h>
#include <LogCapture.h>
#include <Processes.h>
#include <StandIn.h>
#include <TempDir.h>

#include <kwcore/folders/LocalSystemFolders.h>
#include <kwcore/logupload/LogUploader.h>
#include <kwcore/pools/ThreadPoolHandlerBase.h>
#include <kwcore/settings/AppData.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kwtest
{
/** A job pool of two threads that records the names of the jobs added to it, so a test can see the chain's
    steps and wait until the chain has ended (a job queues its successor before it ends, so the pool is
    empty only after the last step). */
class ObservedPool final : public kwcore::ThreadPoolHandlerBase
{
public:
    struct Record
    {
        std::mutex lock;
        std::vector<std::string> names;
    };

    explicit ObservedPool (std::shared_ptr<Record> target) : record (std::move (target)) {}

    void addJob (juce::ThreadPoolJob* job, bool deleteJobWhenFinished) override
    {
        {
            std::lock_guard guard (record->lock);
            record->names.push_back (job->getJobName().toStdString());
        }
        pool.addJob (job, deleteJobWhenFinished);
    }

    bool removeAllJobs (bool interruptRunningJobs, int32_t timeoutMs) override
    {
        return pool.removeAllJobs (interruptRunningJobs, timeoutMs);
    }

    bool isIdle() const { return pool.getNumJobs() == 0; }

private:
    std::shared_ptr<Record> record;
    juce::ThreadPool pool { 2 };
};

/** Gives a path a modification time in milliseconds since 1970 (plus extra nanoseconds below the millisecond,
    which the uploader must ignore). */
inline void setModificationTime (const std::filesystem::path& path, int64_t ms, long extraNanoseconds = 0)
{
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t> (ms / 1000);
    times[1].tv_nsec = static_cast<long> (ms % 1000) * 1000000 + extraNanoseconds;
    if (::utimensat (AT_FDCWD, path.c_str(), times, 0) != 0)
        throw std::runtime_error ("cannot set the time of " + path.string());
}

/** An uploader over a settings store of its own, with a log folder, a private temporary folder and its own
    token and logs services on the stand-in (https, bases unique to the test). */
class LogUploadTest : public ::testing::Test
{
protected:
    static constexpr uint64_t personId = 1234;
    static constexpr int64_t folderTime = 1700000500250;
    static constexpr const char* accessToken = "AT-7f3e9c";

    LogUploadTest()
    {
        for (const char* name : { "HTTP_PROXY", "ALL_PROXY", "no_proxy", "NO_PROXY" })
            home.env.clear (name);
        home.env.set ("TMPDIR", temporary.path().string());
        store.loginToken = juce::String ("login-token-5b1d");
        startRow ("r0");
    }

    ~LogUploadTest() override { uploader.reset(); }

    /** A fresh start for one row of a table: no uploader, an empty log folder, consent 1, no stored times,
        a new log capture and service bases of the row's own. */
    void startRow (const std::string& name)
    {
        uploader.reset();
        jobs = std::make_shared<ObservedPool::Record>();
        pool = nullptr;
        std::filesystem::remove_all (logFolder());
        std::filesystem::create_directories (logFolder());
        store.crashReportConsent = 1;
        store.setLogsModified (-1, -1);
        store.removeAdminValue ("use_staging");
        log.reset();
        log = std::make_unique<LogCapture>();
        // The row's name becomes a path segment of its service bases.
        row = name;
        std::replace_if (row.begin(), row.end(), [] (char ch) { return ! std::isalnum (static_cast<unsigned char> (ch)); }, '-');
    }

    std::filesystem::path logFolder() const { return home.path() / ".config" / "com.vestrane.kestrow"; }

    std::string base (const std::string& service, bool staging) const
    {
        return testPath ("/" + row + "/" + service + "/" + (staging ? "staging" : "live"));
    }

    kwcore::LogServices services() const
    {
        const auto url = [this] (const std::string& service, bool staging) {
            return juce::String (StandIn::get().url ("https", base (service, staging)));
        };
        kwcore::LogServices result;
        result.tokenBase = url ("token", false);
        result.logsBase = url ("logs", false);
        result.stagingTokenBase = url ("token", true);
        result.stagingLogsBase = url ("logs", true);
        return result;
    }

    void makeUploader() { makeUploader (services()); }

    void makeUploader (const kwcore::LogServices& bases)
    {
        auto observed = std::make_unique<ObservedPool> (jobs);
        pool = observed.get();
        uploader = std::make_unique<kwcore::LogUploader> (store, juce::File (logFolder().string()), std::move (observed), bases);
    }

    /** Writes a file below the log folder with the given time; the folder's own time is set afterwards. */
    std::filesystem::path writeLog (const std::string& relative, const std::string& content, int64_t ms) const
    {
        const auto path = logFolder() / relative;
        std::filesystem::create_directories (path.parent_path());
        std::ofstream (path, std::ios::binary) << content;
        setModificationTime (path, ms, 999999);
        return path;
    }

    void setFolderTime (int64_t ms) const { setModificationTime (logFolder(), ms, 999999); }

    std::vector<std::string> jobNames() const
    {
        std::lock_guard guard (jobs->lock);
        return jobs->names;
    }

    /** Waits until the chain that was started has ended (or nothing was started). */
    void waitForChainEnd()
    {
        ASSERT_TRUE (eventually ([this] { return pool->isIdle(); }, std::chrono::seconds (30))) << "the chain did not end";
    }

    /** The requests the test's services received, oldest first. */
    nlohmann::json requests() const { return StandIn::get().journal (testPath ("/" + row + "/")); }

    static std::vector<std::string> operations (const nlohmann::json& entries)
    {
        std::vector<std::string> result;
        for (const auto& entry : entries)
            result.push_back (entry.value ("operation", std::string()));
        return result;
    }

    static std::string zipEntry (const std::string& zipFile, const std::string& name)
    {
        return runCommand ({ "unzip", "-p", zipFile, name }).output;
    }

    /** True when no captured line holds the text. */
    bool logNeverShows (const std::string& secret) const { return ! log->mentions (secret); }

    /** The captured lines of the row at error level. */
    std::vector<std::string> errorLines() const
    {
        std::vector<std::string> result;
        for (const auto& line : log->lines())
            if (line.level == spdlog::level::err)
                result.push_back (line.text);
        return result;
    }

    EmptyHome home;
    TempDir temporary { "kw-upload-tmp" };
    kwcore::Tandrel::LocalSystemFolders folders;
    kwcore::AppData store { "1.0.0", folders };
    std::unique_ptr<LogCapture> log;
    std::string row;
    std::shared_ptr<ObservedPool::Record> jobs;
    ObservedPool* pool = nullptr; // owned by the uploader
    std::unique_ptr<kwcore::LogUploader> uploader;
};
} // namespace kwtest
