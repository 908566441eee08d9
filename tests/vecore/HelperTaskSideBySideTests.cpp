/*
 * Checks that unzipping several archives side by side leaves the same result, files and log as
 * unzipping them one after another. Later archives may be unzipped ahead of their turn, and when
 * an earlier one fails or the task is stopped, what they wrote has to disappear again. Some tests
 * run the same items with one thread and with four and compare the outcomes; others hold a folder
 * lock from the shared TargetLocks, so that archive 0 is stuck while the rest go ahead. The last
 * test looks at UnzipPlan alone, which tells for each archive whether it may run ahead.
 */
#include "ZipTestSupport.h"

#include <VECore/Zip/Task.h>
#include <VECore/Zip/UnzipPlan.h>

#include <functional>
#include <future>
#include <map>

using namespace ziptest;
using VECore::Zip::Task;

namespace
{
// Stands for "no archive fails". It is the largest size_t, so adding 1 wraps to 0; code that
// starts behind the failing archive must test for it separately.
constexpr size_t none = static_cast<size_t> (-1);

/** Everything below a folder: a file's bytes, a link's target, "<folder>" for a folder. */
std::map<std::string, std::string> filesBelow (const fs::path& folder)
{
    std::map<std::string, std::string> files;
    std::error_code error;
    // The overloads taking an error code do not throw. A folder that does not exist gives an empty
    // map, and an error on the way ends the loop with what was found until then.
    for (fs::recursive_directory_iterator entry (folder, error), end; ! error && entry != end; entry.increment (error))
    {
        const auto name = entry->path().lexically_relative (folder).string();
        // Links are tested first because is_directory follows them and would list a link to a
        // folder as a folder.
        if (entry->is_symlink())
            files[name] = "-> " + fs::read_symlink (entry->path()).string();
        else if (entry->is_directory())
            files[name] = "<folder>";
        else
            files[name] = kwtest::readFile (entry->path());
    }
    return files;
}

/** What a run left: its result, status, bytes, files and log lines. */
struct RunOutcome
{
    int32_t status = 0;
    std::string fileName, error;
    int64_t bytes = 0;
    std::map<std::string, std::string> files;
    std::vector<std::string> log;
};

void expectSame (const RunOutcome& inOrder, const RunOutcome& sideBySide)
{
    // Separate checks instead of one comparison, so that a failure names the field that differs.
    EXPECT_EQ (sideBySide.status, inOrder.status);
    EXPECT_EQ (sideBySide.fileName, inOrder.fileName);
    EXPECT_EQ (sideBySide.error, inOrder.error);
    EXPECT_EQ (sideBySide.bytes, inOrder.bytes);
    EXPECT_EQ (sideBySide.files, inOrder.files);
    EXPECT_EQ (sideBySide.log, inOrder.log);
}

/** Lets go of a held folder lock when a check ends the test early, before the run that waits for it is
    waited for. */
struct HeldUntilTheEnd
{
    // Refers to the test's own lock. An object of this type has to be declared after the future of
    // the run: locals are destroyed in reverse order, and the future's destructor waits for a run
    // that may itself be waiting for this lock.
    std::unique_lock<std::mutex>& holding;
    ~HeldUntilTheEnd()
    {
        // On the normal path the test has already unlocked, and unlocking a lock that is not owned
        // throws, which must not happen in a destructor.
        if (holding.owns_lock())
            holding.unlock();
    }
};

/** The archives of one zip task: each "Set<i>.zip" holds the folder "Set<i>/" and goes into dest. */
class SideBySide : public ::testing::Test
{
public:
    kwtest::TempDir dir { "sidebyside" };
    fs::path dest = dir / "dest";
    // The list order is the order the outcome has to look like. Sets are added from 0 upwards, so
    // items[i] belongs to archive (i).
    std::vector<Task::Item> items;

    fs::path archive (size_t i) const { return dir / ("Set" + std::to_string (i) + ".zip"); }

    /** count small files, the last one named "last.bin" (the entries travel as one argument of at most 128 KiB). */
    void addSet (size_t i, int count, const fs::path& destination)
    {
        std::vector<Entry> entries;
        // With a count of 20 the names run from f0.bin to f18.bin and end with last.bin. Each file
        // holds 16 times one letter, chosen by (i + f) % 26: file 2 of set 3 is filled with 'f'.
        for (int f = 0; f < count; ++f)
            entries.push_back ({ "Set" + std::to_string (i) + "/" + (f + 1 == count ? std::string ("last") : "f" + std::to_string (f)) + ".bin",
                                 std::string (16, static_cast<char> ('a' + (i + f) % 26)) });
        pythonZip (archive (i), entries);
        items.emplace_back (juce::File (vetest::js (archive (i))), juce::File (vetest::js (destination)));
    }

    // Unzips the items once into an emptied dest and collects what is left. One thread gives the
    // run in order that the side by side run is measured against.
    RunOutcome run (unsigned threads, bool deleteExisting, const std::function<void()>& prepare)
    {
        fs::remove_all (dest);
        // Comes after the emptying of dest, which would otherwise delete what the preparation puts
        // there.
        if (prepare)
            prepare();
        RunOutcome outcome;
        vetest::LogCapture log;
        // Each run gets its own lock table, so no folder lock carries over from an earlier one.
        Task task (items, deleteExisting, std::make_shared<VECore::Zip::TargetLocks>(), threads);
        const auto result = task.run();
        const auto snapshot = task.snapshot();
        outcome.status = snapshot.status;
        outcome.fileName = snapshot.fileName.toStdString();
        outcome.error = result.getErrorMessage().toStdString();
        // The returned result and the snapshot must report the same error, whichever of the two a
        // caller reads.
        EXPECT_EQ (outcome.error, snapshot.result.getErrorMessage().toStdString());
        outcome.bytes = task.getBytesUnzipped();
        // Covers the whole temporary folder and not just dest, because destinations such as
        // New/Deep lie beside dest, and so would a file that climbed out of it.
        outcome.files = filesBelow (dir.path());
        outcome.log = log.texts();
        return outcome;
    }
};
} // namespace

TEST_F (SideBySide, AFailureLeavesWhatTheRunInOrderLeaves)
{
    // Archive 0 is the largest, so that the later ones are done ahead of it; the failing archive k is large
    // too and fails late, after the archives behind it have been unzipped ahead of their turn.
    struct Case
    {
        const char* name;
        size_t failing;
        std::function<void (SideBySide&)> breakIt; ///< spoils the failing archive after the others are made
        bool deleteExisting = false;
        std::function<void (SideBySide&)> prepare = {}; ///< what lies in dest before the unzip
        std::map<size_t, std::string> destinations = {}; ///< other destinations than dest, below dir
    };
    // Rebuilds archive k with 200 good entries in front of one that is then damaged, so the
    // failure comes late, when the archive's other files have had their turn.
    const auto damageLast = [] (SideBySide& t, size_t k) {
        std::vector<Entry> entries;
        for (int f = 0; f < 200; ++f)
            entries.push_back ({ "Set" + std::to_string (k) + "/f" + std::to_string (f) + ".bin", std::string (16, 'x') });
        entries.push_back ({ "Set" + std::to_string (k) + "/last.bin", "the-marker-of-a-damaged-entry" });
        pythonZip (t.archive (k), entries);
        damageStoredData (t.archive (k), "the-marker-of-a-damaged-entry");
    };
    const Case cases[] = {
        { "none fails", none, {} },
        // A quarter: the entries take the first half, the central directory the second.
        { "the first is cut short", 0, [] (SideBySide& t) { fs::resize_file (t.archive (0), fs::file_size (t.archive (0)) / 4); } },
        { "a middle one has a damaged last entry", 2, [=] (SideBySide& t) { damageLast (t, 2); } },
        { "a middle one is missing", 2, [] (SideBySide& t) { fs::remove (t.archive (2)); } },
        { "the last climbs out", 4, [] (SideBySide& t) { pythonZip (t.archive (4), { { "Set4/a", "a" }, { "../escape.txt", "x" } }); } },
        { "later ones go to new nested folders and to a folder that exists", 1, [=] (SideBySide& t) { damageLast (t, 1); }, false,
          [] (SideBySide& t) { t.dir.write ("dest/Set4/mine.txt", "the user's"); }, { { 3, "New/Deep" } } },
        { "one ahead makes read-only folders", 1, [=] (SideBySide& t) {
              damageLast (t, 1);
              // Archive 3 becomes a tar although its name still ends in .zip, which lets the test
              // give folder modes. Undoing it means deleting a.txt from a folder of mode 0555,
              // which an ordinary user cannot do until that folder is writable again.
              pythonTar (t.archive (3), { { "Set3/", "", 0755 }, { "Set3/ro/", "", 0555 }, { "Set3/ro/a.txt", "a", 0444 } });
          } },
        { "the existing folder is replaced first", 2, [=] (SideBySide& t) { damageLast (t, 2); }, true,
          [] (SideBySide& t) { t.dir.write ("dest/Set0/old.txt", "old"); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The fixture's list outlives a case; without this the second case would unzip ten items
        // instead of five.
        items.clear();
        for (size_t i = 0; i < 5; ++i)
        {
            const auto found = c.destinations.find (i);
            addSet (i, i == 0 ? 400 : 20, found == c.destinations.end() ? dest : dir / found->second);
        }
        // Done once, after the sets are written and before either run, so both runs unzip the very
        // same archives.
        if (c.breakIt)
            c.breakIt (*this);
        const auto prepare = [&] {
            // New lies beside dest, so emptying dest does not touch it. Anything the first run
            // left there would stop it from being a new folder in the second.
            fs::remove_all (dir / "New");
            if (c.prepare)
                c.prepare (*this);
        };

        const auto inOrder = run (1, c.deleteExisting, prepare);
        const auto sideBySide = run (4, c.deleteExisting, prepare);
        expectSame (inOrder, sideBySide);

        // The run in order is checked against the expected outcome as well, since two equally
        // wrong runs would pass the comparison.
        EXPECT_EQ (inOrder.status, static_cast<int32_t> (c.failing == none ? Task::finished : Task::failed));
        if (c.failing != none)
        {
            EXPECT_EQ (inOrder.fileName, archive (c.failing).string());
        }
        // Archives behind the failing one must not appear in the log, even if they were unzipped
        // ahead: with 2 failing, the lines for 3 and 4 are looked for. The test for none in the
        // condition keeps the wrapped index from starting at 0.
        for (size_t later = c.failing + 1; c.failing != none && later < 5; ++later)
            EXPECT_EQ (sideBySide.log.end(), std::find (sideBySide.log.begin(), sideBySide.log.end(),
                                                        "Unzipping " + archive (later).string() + " to " + items[later].second.getFullPathName().toStdString()));
    }
}

TEST_F (SideBySide, ArchivesUnzippedAheadOfAFailingOneLeaveNothing)
{
    for (size_t i = 0; i < 4; ++i)
        addSet (i, 30, dest);
    // Archive 2 goes below two folders that do not exist yet, so undoing it has to remove New and
    // New/Deep as well as its own files.
    items[2].second = juce::File (vetest::js (dir / "New/Deep"));
    auto locks = std::make_shared<VECore::Zip::TargetLocks>();
    // Archive 0 waits for its folder, which another task holds, while the others are unzipped ahead of it;
    // it is damaged meanwhile.
    auto held = locks->forTarget (juce::File (vetest::js (dest / "Set0")));
    // Taken before the task starts; otherwise archive 0 could get its folder first and nothing
    // would run ahead of it.
    std::unique_lock<std::mutex> holding (*held);

    vetest::LogCapture log;
    Task task (items, false, locks, 4);
    auto running = std::async (std::launch::async, [&] { return task.run(); });
    const HeldUntilTheEnd release { holding };
    // last.bin is the final entry of each set and contentOf gives "<missing>" until it is there,
    // so this waits until archives 1 to 3 have come to their last file.
    ASSERT_TRUE (kwtest::eventually ([&] {
        return contentOf (dest / "Set1/last.bin") != "<missing>" && contentOf (dir / "New/Deep/Set2/last.bin") != "<missing>"
               && contentOf (dest / "Set3/last.bin") != "<missing>";
    }));
    // Cut while archive 0 is still waiting: it was intact when the task started, and the failure
    // appears only when its turn comes.
    fs::resize_file (archive (0), 20); // not even one entry's header
    holding.unlock();

    const auto result = running.get();
    EXPECT_TRUE (result.failed());
    EXPECT_EQ (task.snapshot().fileName, vetest::js (archive (0)));
    // The bytes of the archives that were undone are taken back from the count too.
    EXPECT_EQ (task.getBytesUnzipped(), 0);
    EXPECT_FALSE (fs::exists (dest / "Set1"));
    EXPECT_FALSE (fs::exists (dest / "Set3"));
    EXPECT_FALSE (fs::exists (dir / "New")) << "the folders made on the way go too";
    const auto texts = log.texts();
    ASSERT_FALSE (texts.empty());
    // The log reads as if archive 0 had been the first and only one tried, although the others
    // were on disk before it.
    EXPECT_EQ (texts.front(), "Unzipping " + archive (0).string() + " to " + dest.string());
    for (const auto& line : texts)
        EXPECT_EQ (line.find ("Set1.zip"), std::string::npos) << line;
}

TEST_F (SideBySide, AStopEndsTheRunAtTheFirstUnfinishedArchive)
{
    addSet (0, 10, dest);
    for (size_t i = 1; i < 4; ++i)
    {
        // With 1500 entries each against 10 in archive 0, these have far more to do, so the stop
        // can reach them half way.
        pythonZipOfManyFiles (archive (i), "Set" + std::to_string (i), 1500, 16);
        items.emplace_back (juce::File (vetest::js (archive (i))), juce::File (vetest::js (dest)));
    }
    auto locks = std::make_shared<VECore::Zip::TargetLocks>();
    auto held = locks->forTarget (juce::File (vetest::js (dest / "Set0")));
    std::unique_lock<std::mutex> holding (*held);

    Task task (items, false, locks, 4);
    auto running = std::async (std::launch::async, [&] { return task.run(); });
    const HeldUntilTheEnd release { holding };
    // Archive 0 waits for its folder; the others are being unzipped ahead of it.
    ASSERT_TRUE (kwtest::eventually ([&] { return task.getBytesUnzipped() > 0; }));
    // The stop has to come before the unlock; the other way round archive 0 could finish, and the
    // run would end at a later archive.
    task.requestStop();
    holding.unlock();

    // A stop is reported as a failure with this text, and the snapshot names archive 0, the first
    // in the list that was not finished.
    EXPECT_EQ (running.get().getErrorMessage(), "stopped");
    const auto snapshot = task.snapshot();
    EXPECT_EQ (snapshot.status, static_cast<int32_t> (Task::failed));
    EXPECT_EQ (snapshot.fileName, vetest::js (archive (0)));
    EXPECT_EQ (task.getBytesUnzipped(), 0);
    EXPECT_EQ (vetest::listTree (dest), std::vector<std::string> {}) << "nothing of the archives after the stopped one";
}

TEST_F (SideBySide, ArchivesThatMeetRunInListOrder)
{
    // The first archive is large and writes "same.txt" last; the second, small, writes it too and must win.
    // Unzipped side by side, the small one would be done first and then overwritten.
    struct Case
    {
        const char* name;
        // Kept with the trailing slash, so that it can be put straight in front of a file name.
        std::string firstTop, secondTop; ///< the entries' first folder ("" for none)
        fs::path firstDestination, secondDestination;
    };
    fs::create_directories (dir / "linked");
    // Two different paths lead to one folder, so comparing the paths as text would not reveal that
    // the archives meet.
    fs::create_directory_symlink (dir / "linked", dir / "alias");
    const Case cases[] = {
        { "the same top folder", "Top/", "Top/", dest, dest },
        { "no top folder, then one inside", "", "Top/", dest / "Top", dest },
        { "a folder holding the other's", "", "", dest, dest / "Top" },
        { "the same folder through a link", "", "", dir / "linked", dir / "alias" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        fs::remove_all (dest);
        // The linked folder lies outside dest and is shared by the cases, so its file is removed
        // on its own and the link stays usable.
        fs::remove_all (dir / "linked/same.txt");
        // Both archives have to write one and the same file. In the third case the first goes to
        // dest and the second to dest/Top, so the first needs the entry Top/same.txt. In the
        // second case the first already goes to dest/Top, so plain same.txt is right.
        const auto firstSame = c.secondDestination == dest / "Top" ? "Top/same.txt" : c.firstTop + "same.txt";
        std::vector<Entry> first;
        for (int f = 0; f < 600; ++f)
            first.push_back ({ c.firstTop + "f" + std::to_string (f) + ".bin", std::string (16, 'f') });
        first.push_back ({ firstSame, "first" });
        pythonZip (dir / "first.zip", first);
        pythonZip (dir / "second.zip", { { c.secondTop + "same.txt", "second" } });

        Task task ({ { juce::File (vetest::js (dir / "first.zip")), juce::File (vetest::js (c.firstDestination)) },
                     { juce::File (vetest::js (dir / "second.zip")), juce::File (vetest::js (c.secondDestination)) } },
                   false, std::make_shared<VECore::Zip::TargetLocks>(), 4);
        ASSERT_TRUE (task.run().wasOk());
        // Looked up through the second archive's path, which in the link case is the alias and not
        // the folder the first archive was given.
        EXPECT_EQ (contentOf (c.secondDestination / (c.secondTop + "same.txt")), "second");
    }
}

TEST (UnzipPlan, AnArchiveRunsAheadOnlyWhereItCanBeUndone)
{
    kwtest::TempDir dir { "unzipplan" };
    const auto dest = dir / "dest";
    fs::create_directories (dest / "Exists");
    dir.write ("dest/AFile", "file");
    // The link's target does not exist. A check that follows links would report nothing at this
    // path, although the name is taken.
    fs::create_symlink (dir / "nowhere", dest / "Dangling");
    pythonZip (dir / "top.zip", { { "Top/a", "a" } });
    pythonZip (dir / "other.zip", { { "Other/a", "a" } });
    pythonZip (dir / "exists.zip", { { "Exists/a", "a" }, { "Exists/b", "b" } });
    pythonZip (dir / "loose.zip", { { "a", "a" }, { "b", "b" } });
    // The second entry is a hard link to the first and has no content of its own.
    pythonTar (dir / "hardlink.tar", { { "Linked/a", "a" }, { "Linked/b", "", 0644, "", "Linked/a" } });

    struct Case
    {
        const char* name;
        std::vector<std::pair<std::string, fs::path>> items; ///< archive below dir, destination
        std::vector<bool> mayRunAhead;
    };
    // The answer depends on the items before as well as on the item itself. loose.zip may go ahead
    // into a new folder, but not into dest/M once top.zip makes a folder in there. An existing
    // folder holds back just its own archive, giving true, false, true, whereas a dangling link or
    // hard links hold back the archives after them too.
    const Case cases[] = {
        { "distinct new folders", { { "top.zip", dest }, { "other.zip", dest }, { "loose.zip", dest / "New" } }, { true, true, true } },
        { "a folder that exists", { { "top.zip", dest }, { "exists.zip", dest }, { "other.zip", dest } }, { true, false, true } },
        { "a new destination holding an earlier folder", { { "top.zip", dest / "M" }, { "loose.zip", dest / "M" } }, { true, false } },
        { "an earlier destination holding a later folder", { { "loose.zip", dest / "N" }, { "top.zip", dest / "N" } }, { true, false } },
        { "through a dangling link, and after it", { { "top.zip", dest }, { "other.zip", dest / "Dangling" }, { "loose.zip", dest / "New" } },
          { true, false, false } },
        { "a file in the way", { { "top.zip", dest }, { "other.zip", dest / "AFile" } }, { true, false } },
        { "hard links, and after them", { { "top.zip", dest }, { "hardlink.tar", dest }, { "other.zip", dest } }, { true, false, false } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<VECore::Zip::UnzipPlan::Item> items;
        for (const auto& [archive, destination] : c.items)
            items.emplace_back (juce::File (vetest::js (dir / archive)), juce::File (vetest::js (destination)));
        // Planning has to leave the disk as it is: top.zip goes to dest in several cases and must
        // find no Top there each time.
        const VECore::Zip::UnzipPlan plan (items);
        std::vector<bool> mayRunAhead;
        for (size_t i = 0; i < plan.size(); ++i)
            mayRunAhead.push_back (plan[i].mayRunAhead);
        // Compared as whole lists, so a plan with too few or too many entries fails as well.
        EXPECT_EQ (mayRunAhead, c.mayRunAhead);
    }
}
