/*
 * Runs unzip tasks and checks their status, log lines and effect on disk. Some tests send JSON
 * requests to an in-process WinServer: a start request returns a token, and later requests use it
 * to poll or stop the task running in the background. Others construct a Zip::Task directly and
 * call run() themselves, so that the test can hold a target's mutex or inspect the result for a
 * damaged entry. As the tests show, status 2 means the task succeeded and 3 means it failed, a
 * stop included.
 */
#include "ZipTestSupport.h"

#include <VECore/PrivilegedHelper/Protocol.h>
#include <VECore/PrivilegedHelper/WinServer.h>
#include <VECore/Zip/Task.h>

#include <CoreLib/crash/CrashReporter.h>

#include <future>

using nlohmann::json;
using namespace VECore::PrivilegedHelper;
using namespace ziptest;

namespace
{
// Members are destroyed in reverse order, so dir goes before server. A test using this fixture
// must therefore wait for its tasks to end before it returns, or one could still be unzipping
// while dir is destroyed.
class HelperTask : public ::testing::Test
{
protected:
    vetest::LogCapture log;
    WinServer server;
    kwtest::TempDir dir { "helpertask" };
    fs::path dest = dir / "dest";

    int64_t start (const std::vector<Protocol::ZipItem>& items, bool deleteExisting)
    {
        const auto reply = server.handle (Protocol::makeZipStartRequest (items, deleteExisting));
        EXPECT_TRUE (Protocol::resultOf (reply)) << reply.dump();
        return Protocol::integerOf (reply, "value");
    }

    json status (int64_t token) { return server.handle (Protocol::makeTokenRequest ("zipStatus", token)); }

    /** Polls until the task has ended (bounded). */
    json waitForEnd (int64_t token)
    {
        // 1000 polls with 10 ms between them give a task at least 10 seconds before the test
        // reports a failure.
        for (int i = 0; i < 1000; ++i)
        {
            auto s = status (token);
            if (s.value ("zipStatus", 0) >= 2)
                return s;
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        ADD_FAILURE() << "task " << token << " did not end";
        return status (token);
    }

    std::string p (const std::string& relative) const { return (dir / relative).string(); }

    bool logged (const std::string& text)
    {
        const auto texts = log.texts();
        return std::find (texts.begin(), texts.end(), text) != texts.end();
    }
};

} // namespace

TEST_F (HelperTask, StartStatusSequenceAndTokens)
{
    // 5 bytes in x.txt and 6 in y.txt make the 11 bytes expected below.
    pythonZip (dir / "a.zip", { { "Top/x.txt", "hello" }, { "Top/y.txt", "world!" } });
    const auto token = start ({ { p ("a.zip"), dest.string() } }, false);

    // From the moment the task exists: the first archive's name, and no failure yet.
    EXPECT_EQ (server.handle (Protocol::makeTokenRequest ("zipFileName", token)), Protocol::reply (true, "a.zip"));
    const auto early = status (token);
    // So small an archive may already be done by now, so 2 is accepted as well; only the failure
    // status 3 is ruled out.
    EXPECT_LE (early["zipStatus"].get<int>(), 2);
    EXPECT_EQ (early["zipFileName"], "");
    EXPECT_EQ (early["errorMessage"], "");

    const auto end = waitForEnd (token);
    EXPECT_EQ (end, Protocol::zipStatusReply (2, 11, "", ""));
    EXPECT_EQ (server.handle (Protocol::makeTokenRequest ("zipBytesUnzipped", token)), Protocol::reply (true, 11));
    EXPECT_EQ (contentOf (dest / "Top/y.txt"), "world!");
    EXPECT_TRUE (logged ("Unzipping " + p ("a.zip") + " to " + dest.string()));

    // The same first archive again: a new task with a new, larger token; the first keeps its own status.
    const auto again = start ({ { p ("a.zip"), dest.string() } }, false);
    EXPECT_GT (again, token);
    EXPECT_EQ (waitForEnd (again)["zipStatus"], 2);
    EXPECT_EQ (status (token)["zipBytesUnzipped"], 11);
}

TEST_F (HelperTask, MissingOrCorruptArchiveFailsTheTask)
{
    pythonZip (dir / "b.zip", { { "B/x.txt", "x" } });
    // The missing archive comes first, so the expected 0 bytes and the absent folder B show that
    // the task does not go on to b.zip after the failure.
    const auto token = start ({ { p ("missing.zip"), dest.string() }, { p ("b.zip"), dest.string() } }, false);
    EXPECT_EQ (waitForEnd (token), Protocol::zipStatusReply (3, 0, p ("missing.zip"), "archive not found"));
    EXPECT_FALSE (fs::exists (dest / "B"));

    dir.write ("bad.zip", std::string (3000, 'z'));
    // Here the good archive comes first: its one byte is unzipped and stays in the count when
    // bad.zip then fails, giving zipBytesUnzipped 1 with status 3.
    const auto bad = start ({ { p ("b.zip"), dest.string() }, { p ("bad.zip"), dest.string() } }, false);
    const auto end = waitForEnd (bad);
    EXPECT_EQ (end["zipStatus"], 3);
    EXPECT_EQ (end["zipFileName"], p ("bad.zip"));
    EXPECT_NE (end["errorMessage"], "");
    EXPECT_EQ (server.handle (Protocol::makeTokenRequest ("zipErrorMessage", bad)), Protocol::reply (true, end["errorMessage"]));
    EXPECT_EQ (end["zipBytesUnzipped"], 1);
}

TEST_F (HelperTask, DeleteExistingRemovesOnlyAPlainRootInsideTheDestination)
{
    // One top folder: the old folder goes before the unzip.
    dir.write ("dest/Top/stale.txt", "stale");
    pythonZip (dir / "top.zip", { { "Top/new.txt", "new" } });
    // Both names begin with the folder Top and part after it, at a and b, so the root to delete is
    // Top.
    pythonZip (dir / "top2.zip", { { "Top/a/1.txt", "1" }, { "Top/b/2.txt", "2" } });
    EXPECT_EQ (waitForEnd (start ({ { p ("top2.zip"), dest.string() } }, true))["zipStatus"], 2);
    // No archive holds stale.txt, so its absence shows that the folder itself was removed and not
    // merely written over.
    EXPECT_FALSE (fs::exists (dest / "Top/stale.txt"));
    EXPECT_TRUE (logged ("\tRemoving existing folder " + (dest / "Top").string()));

    // One file: its old copy goes ("file").
    dir.write ("dest/plugin.bin", "old plugin");
    pythonZip (dir / "file.zip", { { "plugin.bin", "new plugin" } });
    EXPECT_EQ (waitForEnd (start ({ { p ("file.zip"), dest.string() } }, true))["zipStatus"], 2);
    EXPECT_EQ (contentOf (dest / "plugin.bin"), "new plugin");
    EXPECT_TRUE (logged ("\tRemoving existing file " + (dest / "plugin.bin").string()));

    // Names that share only letters: nothing is deleted.
    dir.write ("dest/Lib/keep.txt", "keep");
    // The two names share the letters Lib but no whole folder. A root taken letter by letter would
    // match the existing dest/Lib and delete it.
    pythonZip (dir / "lib.zip", { { "LibA/a", "a" }, { "LibB/b", "b" } });
    EXPECT_EQ (waitForEnd (start ({ { p ("lib.zip"), dest.string() } }, true))["zipStatus"], 2);
    EXPECT_EQ (contentOf (dest / "Lib/keep.txt"), "keep");
    EXPECT_EQ (contentOf (dest / "plugin.bin"), "new plugin");

    // A root that climbs out: nothing is deleted and the unzip is refused.
    dir.write ("victim/keep.txt", "victim");
    // The shared root ../victim resolves from dest to the victim folder next to it, which exists,
    // so a delete without a check on the path would hit it.
    pythonZip (dir / "up.zip", { { "../victim/a", "a" }, { "../victim/b", "b" } });
    EXPECT_EQ (waitForEnd (start ({ { p ("up.zip"), dest.string() } }, true))["zipStatus"], 3);
    EXPECT_EQ (contentOf (dir / "victim/keep.txt"), "victim");
    EXPECT_FALSE (fs::exists (dir / "victim/a"));

    // A root that is a link to a folder outside: nothing is deleted there.
    fs::create_directory_symlink (dir / "victim", dest / "Linked");
    // The name Linked looks like a plain child of dest; only following the link shows that it
    // leads to victim.
    pythonZip (dir / "linked.zip", { { "Linked/a", "a" }, { "Linked/b", "b" } });
    EXPECT_EQ (waitForEnd (start ({ { p ("linked.zip"), dest.string() } }, true))["zipStatus"], 3);
    EXPECT_EQ (contentOf (dir / "victim/keep.txt"), "victim");
}

TEST_F (HelperTask, StopEndsARunningTaskBetweenEntries)
{
    const size_t total = 3000;
    pythonZipOfManyFiles (dir / "many.zip", "Many", total, 2048);
    const auto token = start ({ { p ("many.zip"), dest.string() } }, false);
    // Waiting for the first bytes makes sure the stop reaches a task that is already unzipping
    // rather than one that has yet to begin.
    kwtest::eventually ([&] { return Protocol::integerOf (status (token), "zipBytesUnzipped") != 0; });
    EXPECT_EQ (server.handle (Protocol::makeTokenRequest ("zipStop", token)), Protocol::reply (true));

    const auto end = waitForEnd (token);
    EXPECT_EQ (end["zipStatus"], 3);
    EXPECT_EQ (end["errorMessage"], "stopped");
    EXPECT_LT (vetest::listTree (dest / "Many").size(), total);
}

TEST (HelperTaskTargets, TasksOnOneTargetWaitForEachOtherWhileOthersGoOn)
{
    kwtest::TempDir dir { "targets" };
    pythonZip (dir / "a.zip", { { "Top/a.txt", "a" }, { "Top/z.txt", "z" } });
    pythonZip (dir / "b.zip", { { "Other/b.txt", "b" }, { "Other/c.txt", "c" } });
    const juce::File dest (vetest::js (dir / "dest"));
    auto locks = std::make_shared<VECore::Zip::TargetLocks>();

    // Another task holds the target "dest/Top".
    auto held = locks->forTarget (dest.getChildFile ("Top"));
    // The key is the archive's root inside the destination, not the destination itself, which is
    // why a task writing to dest/Other can run while dest/Top is held.
    std::unique_lock<std::mutex> holding (*held);

    VECore::Zip::Task waiting ({ { juce::File (vetest::js (dir / "a.zip")), dest } }, true, locks);
    auto waitingRun = std::async (std::launch::async, [&] { return waiting.run(); });

    // A task on another target is not held up (no convoy behind the waiting task).
    VECore::Zip::Task other ({ { juce::File (vetest::js (dir / "b.zip")), dest } }, false, locks);
    // This runs on the test's own thread, which still holds dest/Top, so a task that queued for
    // that target here would hang the test.
    EXPECT_TRUE (other.run().wasOk());
    EXPECT_EQ (contentOf (dir / "dest/Other/b.txt"), "b");

    EXPECT_EQ (waitingRun.wait_for (std::chrono::milliseconds (100)), std::future_status::timeout);
    EXPECT_EQ (waiting.snapshot().status, VECore::Zip::Task::running);
    EXPECT_FALSE (fs::exists (dir / "dest/Top"));

    holding.unlock();
    EXPECT_TRUE (waitingRun.get().wasOk());
    EXPECT_EQ (waiting.snapshot().status, VECore::Zip::Task::finished);
    EXPECT_EQ (contentOf (dir / "dest/Top/a.txt"), "a");

    // A stop asked while waiting for the target ends the task before it touches anything.
    holding.lock();
    VECore::Zip::Task stopped ({ { juce::File (vetest::js (dir / "a.zip")), dest } }, true, locks);
    auto stoppedRun = std::async (std::launch::async, [&] { return stopped.run(); });
    kwtest::quietPeriod (std::chrono::milliseconds (50)); // most likely waiting for the target by now; either way nothing is touched
    // The stop has to be requested before the unlock; the other way round the task could take the
    // target and finish first.
    stopped.requestStop();
    holding.unlock();
    EXPECT_EQ (stoppedRun.get().getErrorMessage(), "stopped");
    EXPECT_EQ (stopped.snapshot().status, VECore::Zip::Task::failed);
    // deleteExisting is true for this task, so a stop noticed only after the delete could have
    // left this file missing.
    EXPECT_EQ (contentOf (dir / "dest/Top/a.txt"), "a");
}

TEST (HelperTaskDamage, DamagedEntryIsReportedOnceAndFailsTheTask)
{
    kwtest::TempDir dir { "damaged" };
    // A directory of its own keeps the archive and its sources out of the scan for crash reports
    // below.
    kwtest::TempDir database { "crashdb" };
    ASSERT_NO_FATAL_FAILURE (startCrashReports (database.path()));

    // Info-ZIP stores the files as they are (-0); one byte of the second file's data is then flipped.
    const std::string marker = "0123456789-payload-of-a-stored-entry";
    dir.write ("src/Top/good.txt", "fine");
    dir.write ("src/Top/damaged.bin", marker);
    const auto archive = dir / "bad.zip";
    const auto zipped = runIn (dir / "src", "zip -q -0 -r '" + archive.string() + "' Top");
    ASSERT_EQ (zipped.exitCode, 0) << zipped.output;
    ASSERT_NO_FATAL_FAILURE (damageStoredData (archive, marker));

    vetest::LogCapture log;
    const juce::File dest (vetest::js (dir / "dest"));
    VECore::Zip::Task task ({ { juce::File (vetest::js (archive)), dest } }, false,
                            std::make_shared<VECore::Zip::TargetLocks>());
    const auto result = task.run();
    Tandrel::CrashReporter::instance().close();

    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains ("ZIP bad CRC")) << result.getErrorMessage();
    const auto snapshot = task.snapshot();
    EXPECT_EQ (snapshot.status, VECore::Zip::Task::failed);
    EXPECT_EQ (snapshot.fileName, vetest::js (archive));
    EXPECT_FALSE (fs::exists (dir / "dest/Top/damaged.bin"));

    // One damaged entry, one report: one crash-report message and one reading error in the log.
    int events = 0;
    for (const auto& entry : fs::recursive_directory_iterator (database.path()))
        if (entry.is_regular_file() && kwtest::readFile (entry.path()).find ("Corrupt Zip - bad.zip") != std::string::npos)
            ++events;
    EXPECT_EQ (events, 1);
    const auto texts = log.texts();
    EXPECT_EQ (std::count_if (texts.begin(), texts.end(),
                              [] (const std::string& text) {
                                  // rfind with position 0 is a starts-with test, so whatever
                                  // follows the fixed text in the log line does not matter.
                                  return text.rfind ("Error reading unzip data block ZIP bad CRC", 0) == 0;
                              }),
               1)
        << ::testing::PrintToString (texts);
}

TEST (HelperTaskShutdown, DestroyingAServiceWithARunningTaskIsSafe)
{
    kwtest::TempDir dir { "shutdown" };
    pythonZipOfManyFiles (dir / "many.zip", "Many", 2000, 4096);
    {
        WinServer server;
        // The test does not wait after the start, so the server is normally destroyed while the
        // task is queued or still unzipping.
        const auto reply = server.handle (Protocol::makeZipStartRequest ({ { (dir / "many.zip").string(), (dir / "dest").string() } }, false));
        ASSERT_TRUE (Protocol::resultOf (reply));
    } // the task is asked to stop and the pool is gone before the tables
    EXPECT_LT (vetest::listTree (dir / "dest/Many").size(), 2000u) << "the task was stopped, not run to its end";
}
