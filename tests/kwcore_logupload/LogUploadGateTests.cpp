#include "LogUploadSupport.h"

#include <functional>
#include <thread>

using namespace kwtest;

class LogUploadGate : public LogUploadTest
{
protected:
    int exchanges() const
    {
        int n = 0;
        for (const auto& entry : requests())
            n += entry.value ("operation", std::string()) == "exchange" ? 1 : 0;
        return n;
    }
};

TEST_F (LogUploadGate, StartsAChainOnlyWhenAllowedAndOncePerRun)
{
    struct Case
    {
        const char* name;
        std::function<void()> prepare;         // before the first sign-in
        std::function<void()> signIn;          // the sign-in(s) under test
        int chainsAfterSignIn;                 // AuthJobs queued by them
        std::function<void()> later = nullptr; // a later sign-in in the same run, if any
        int chainsInTheEnd = -1;               // AuthJobs queued in all (-1: as after the sign-in)
    };
    const auto signInOnce = [this] { uploader->startForPerson (personId); };
    // Signs in again on the same uploader: a sign-in turned away for lack of consent must not use
    // up the run's one start.
    const auto agreeAndSignIn = [this] {
        store.crashReportConsent = 1;
        uploader->startForPerson (personId);
    };
    const Case cases[] = {
        { "consent never answered", [this] { store.crashReportConsent = -1; }, signInOnce, 0, agreeAndSignIn, 1 },
        { "consent refused", [this] { store.crashReportConsent = 0; }, signInOnce, 0, agreeAndSignIn, 1 },
        { "log folder missing", [this] { std::filesystem::remove_all (logFolder()); }, signInOnce, 0 },
        { "a file where the folder should be",
          [this] {
              // The file gets the same time the folder had, so only the kind of path differs. The
              // stream is a temporary that closes at the end of its statement, so its write cannot
              // alter the time set next.
              std::filesystem::remove_all (logFolder());
              std::ofstream (logFolder()) << "not a folder";
              setModificationTime (logFolder(), folderTime);
          },
          signInOnce, 0 },
        { "folder time equal to the stored time", [this] { store.setLogsModified (folderTime, -1); }, signInOnce, 0 },
        { "folder time a millisecond later", [this] { store.setLogsModified (folderTime - 1, -1); }, signInOnce, 1 },
        { "a second sign-in after a chain", nullptr, signInOnce, 1,
          [this] {
              // With the first chain finished, the second sign-in meets an idle pool and must
              // still queue nothing.
              waitForChainEnd();
              uploader->startForPerson (personId);
          },
          1 },
        { "two sign-ins at the same moment", nullptr,
          [this] {
              // Each thread spins until the other has arrived, so that the two calls overlap
              // closely. The counter lives in this stack frame, which the joins keep alive until
              // both threads are done.
              std::atomic<int> ready { 0 };
              auto signIn = [this, &ready] {
                  ++ready;
                  while (ready < 2)
                      std::this_thread::yield();
                  uploader->startForPerson (personId);
              };
              std::thread first (signIn), second (signIn);
              first.join();
              second.join();
          },
          1 },
    };

    for (const auto& c : cases)
    {
        startRow (c.name);
        writeLog ("vaduzevureviv-app.log", "app log\n", 1700000200000);
        setFolderTime (folderTime);
        // Runs after setFolderTime, which throws for a missing path, so a row may delete or
        // replace the folder here.
        if (c.prepare)
            c.prepare();
        makeUploader();

        c.signIn();
        // The checks and the queueing happen inside the call: what it queued is known now.
        const auto queued = jobNames();
        EXPECT_EQ (std::count (queued.begin(), queued.end(), "AuthJob"), c.chainsAfterSignIn) << c.name;
        if (c.later)
            c.later();
        waitForChainEnd();

        const auto names = jobNames();
        const auto expected = c.chainsInTheEnd >= 0 ? c.chainsInTheEnd : c.chainsAfterSignIn;
        EXPECT_EQ (std::count (names.begin(), names.end(), "AuthJob"), expected) << c.name;
        EXPECT_EQ (exchanges(), expected) << c.name;
        if (expected == 0)
        {
            EXPECT_TRUE (requests().empty()) << c.name;
            EXPECT_EQ (store.latestFileModified.get(), -1) << c.name;
        }
    }
}
