// A product's sample containers checked and optimised through the facade, over containers on disk and a
// Vestrane.properties that registers their folders.

#include "FacadeTestSupport.h"

#include <VestraneFixtures.h>

#include <kwcore/optimiser/VestraneContainer.h>

#include <algorithm>
#include <filesystem>
#include <map>

namespace
{
using kwtest::Answers;
using kwtest::libraryJson;
using kwtest::PoolHolder;
using Result = kwcore::Tandrel::VestraneOptimiseResult;
namespace fs = std::filesystem;

// Three members in the layout that the optimiser reports as needing work; Layout::packed is its
// counterpart.
std::string scattered() { return kwtest::makeContainer (kwtest::makeMembers (3), kwtest::Layout::scattered); }

// Eight bytes replace eight, so the length and everything after the header stay as in a valid
// container and only the header can cause the failure.
std::string corrupt()
{
    auto bytes = scattered();
    bytes.replace (0, 8, "Vestrano"); // a header that is not the format's
    return bytes;
}

// Asks the optimiser about the file on disk without going through the facade, so the answer does
// not depend on the session or the pool.
bool needsOptimising (const fs::path& container)
{
    return kwcore::Tandrel::isVestraneOptimisationNeeded (juce::File (juce::String::fromUTF8 (container.c_str())));
}

/** Two installed libraries of one product whose containers sit in folders of their own. */
class Optimisation : public kwtest::FacadeTest
{
public:
    void SetUp() override
    {
        // Both libraries carry the product name "Strings", which makes them one product. Their own
        // names put 11 before 22, an order the case about the first library's folder relies on.
        signInWith ({ libraryJson (11, 501, "Strings", "Strings", 20, 1000, true),
                      libraryJson (22, 502, "Strings", "Strings Extra", 20, 1000, true) });
    }

    /** content/Library <id>/Samples below the home folder. */
    fs::path samplesFolder (int libraryId) const { return home.path() / "content" / ("Library " + std::to_string (libraryId)) / "Samples"; }

    fs::path container (int libraryId, const std::string& name, const std::string& content) const
    {
        // home.write takes a path relative to the home folder, so the absolute path is shortened
        // first: "a.vestrane" of library 11 becomes content/Library 11/Samples/a.vestrane. An
        // existing container of that name is written anew.
        return home.write ((samplesFolder (libraryId) / name).lexically_relative (home.path()).string(), content);
    }

    /** Registers the samples folder of each library under its settings key. */
    void registerSamples (const std::vector<int>& libraryIds) const
    {
        // The table starts empty and replaces the whole file, so a library left out of the list is
        // no longer registered. For { 11 } it holds the single entry Key11, whose "samples" is an
        // array with one folder.
        nlohmann::json table = nlohmann::json::object();
        for (const auto id : libraryIds)
            table["Key" + std::to_string (id)] = { { "samples", { samplesFolder (id).string() } } };
        // The parent folder must exist before the text can be written, and the short-circuit keeps
        // that order.
        const auto file = kwcore::getSharedPropertiesFile (false);
        if (! file.getParentDirectory().createDirectory() || ! file.replaceWithText (table.dump()))
            throw std::runtime_error ("Vestrane.properties could not be written");
    }

    /** Three scattered containers of library 11, registered. */
    std::vector<fs::path> threeContainers()
    {
        registerSamples ({ 11 });
        return { container (11, "a.vestrane", scattered()), container (11, "b.vestrane", scattered()),
                 container (11, "c.vestrane", scattered()) };
    }

    // Collects what one run reports. Use a new one for each run, because the recorded calls add
    // up.
    struct Run
    {
        Answers<std::pair<int, int>> progress;
        Answers<Result> completion;

        // True once the run has let go of both callbacks; from then on the recorded calls are
        // final and "exactly one completion" can be checked.
        bool ended() const { return completion.waitUntilReleased() && progress.waitUntilReleased(); }

        // Container jobs may start in any order on the pool's threads, so the indexes are sorted
        // before they are compared.
        std::vector<int> startedIndexes() const
        {
            std::vector<int> indexes;
            for (const auto& [index, count] : progress.arguments())
                indexes.push_back (index);
            std::sort (indexes.begin(), indexes.end());
            return indexes;
        }
    };

    /** Starts a run; with holdFirstContainer, the first container's progress call waits until a clearing of
        the pool asks its job to stop. */
    void optimise (const std::vector<kwcore::OwnedLibrary>& libraries, Run& run, bool holdFirstContainer = false)
    {
        auto note = run.progress.callback();
        // The callback may be copied, and an atomic cannot be; through the shared pointer all
        // copies use the same flag.
        auto first = std::make_shared<std::atomic<bool>> (holdFirstContainer);
        facade().optimiseLibraries (
            libraries,
            [note, first] (int index, int count)
            {
                // Recorded before the wait, so that a test can see that the first container has
                // started while it is still held.
                note ({ index, count });
                // exchange hands out true at most once, so a single container waits even if two
                // start together; without holdFirstContainer none does.
                if (first->exchange (false))
                {
                    // The progress call runs inside a pool job, whose shouldExit() turns true when
                    // the pool is cleared. The time limit keeps a clearing that never comes from
                    // blocking the thread for good.
                    auto* job = juce::ThreadPoolJob::getCurrentThreadPoolJob();
                    kwtest::eventually ([job] { return job->shouldExit(); }, kwtest::RealCore::answerLimit);
                }
            },
            run.completion.callback());
    }

    // getOwnedProducts() rebuilds the products and clears the pool, so this must be called before
    // a run starts; during a run it would cancel it.
    std::vector<kwcore::OwnedLibrary> product() { return facade().getOwnedProducts().at (0).getLibraries(); }
};

TEST_F (Optimisation, WithoutRegisteredFoldersTheRunEndsOnceWithCode1)
{
    // The container exists on disk but no settings file names its folder, so the run finds nothing
    // to work on.
    container (11, "a.vestrane", scattered());
    Run run;
    optimise (product(), run);
    ASSERT_TRUE (run.ended());
    ASSERT_EQ (run.completion.arguments().size(), 1u);
    EXPECT_EQ (run.completion.arguments()[0].code, 1);
    EXPECT_TRUE (run.progress.arguments().empty());
    EXPECT_EQ (run.completion.callsOnMessageThread(), 0);
}

TEST_F (Optimisation, EveryContainerIsPackedWithProgressForEachAndOneCompletion)
{
    const auto containers = threeContainers();
    Run run;
    optimise ({ facade().getLibrary (11) }, run);
    ASSERT_TRUE (run.ended());

    // Indexes count from 0 while the second argument is the total: three containers give 0, 1 and
    // 2, each with a count of 3.
    EXPECT_EQ (run.startedIndexes(), (std::vector<int> { 0, 1, 2 }));
    for (const auto& [index, count] : run.progress.arguments())
        EXPECT_EQ (count, 3);
    ASSERT_EQ (run.completion.arguments().size(), 1u);
    EXPECT_EQ (run.completion.arguments()[0].code, 0);
    for (const auto& path : containers)
        EXPECT_FALSE (needsOptimising (path)) << path;
    // Neither count can be negative, so a sum of 0 means that both are 0.
    EXPECT_EQ (run.progress.callsOnMessageThread() + run.completion.callsOnMessageThread(), 0);
    // holders() is the present number and most() the peak, so together they show that sleep was
    // held off during the run and allowed again after it.
    EXPECT_EQ (power->holders(), 0);
    EXPECT_GE (power->most(), 1) << "the machine was kept awake meanwhile";
}

TEST_F (Optimisation, ACorruptContainerEndsTheRunWithItsCodeAndPath)
{
    registerSamples ({ 11 });
    container (11, "a.vestrane", scattered());
    const auto bad = container (11, "b.vestrane", corrupt());
    container (11, "c.vestrane", scattered());

    Run run;
    optimise ({ facade().getLibrary (11) }, run);
    ASSERT_TRUE (run.ended());
    ASSERT_EQ (run.completion.arguments().size(), 1u);
    // The failure is told by code 3 and the path of the bad file. How many of its neighbours had
    // started by then is left open, so progress is not checked.
    EXPECT_EQ (run.completion.arguments()[0].code, 3);
    EXPECT_EQ (run.completion.arguments()[0].path, juce::String (bad.string()));
    EXPECT_EQ (power->holders(), 0);
}

TEST_F (Optimisation, OnlyContainersBelowTheFirstLibrarysFolderAreOptimised)
{
    registerSamples ({ 11, 22 });
    // The braces deduce a std::initializer_list, whose paths live as long as the variable itself.
    const auto own = { container (11, "a.vestrane", scattered()), container (11, "b.vestrane", scattered()) };
    const auto others = container (22, "x.vestrane", scattered());

    Run run;
    // Fetched before the run, since the rebuild inside product() would cancel one under way; the
    // size check guards the index below it.
    const auto libraries = product();
    ASSERT_EQ (libraries.size(), 2u);
    ASSERT_EQ (libraries[0].library_version_id, 11u) << "Strings comes before Strings Extra";
    optimise (libraries, run);
    ASSERT_TRUE (run.ended());

    // Three containers are registered but two are reported: the container of library 22 is neither
    // optimised nor counted.
    EXPECT_EQ (run.startedIndexes(), (std::vector<int> { 0, 1 }));
    ASSERT_EQ (run.completion.arguments().size(), 1u);
    EXPECT_EQ (run.completion.arguments()[0].code, 0);
    for (const auto& path : own)
        EXPECT_FALSE (needsOptimising (path)) << path;
    EXPECT_TRUE (needsOptimising (others)) << "outside the first library's folder";
}

TEST_F (Optimisation, OnlyHiddenTemporaryLeftoversAreDeletedByTheCheckAndTheRun)
{
    registerSamples ({ 11 });
    // The check and the run clean up in the same way, so both go through the same three files.
    const struct
    {
        const char* name;
        std::function<void (Optimisation&)> operation;
    } cases[] = {
        { "check", [] (Optimisation& t) { EXPECT_TRUE (t.facade().librariesNeedOptimising ({ t.facade().getLibrary (11) })); } },
        { "run", [] (Optimisation& t)
          {
              Run run;
              t.optimise ({ t.facade().getLibrary (11) }, run);
              // A failed assertion leaves only this lambda; the file checks in the loop below
              // still run.
              ASSERT_TRUE (run.ended());
              EXPECT_EQ (run.completion.arguments().at (0).code, 0);
              // Of the three files only two are containers to optimise, so the indexes end at 1
              // and the leftover gets no progress call.
              EXPECT_EQ (run.startedIndexes(), (std::vector<int> { 0, 1 }));
          } },
    };
    for (const auto& c : cases)
    {
        // The first name merely contains "_temp", the second ends in it but has no leading dot,
        // and the third has both marks. The files are written again for each case because the
        // operation before has deleted or packed them.
        const auto tempo = container (11, "Piano_tempo.vestrane", scattered());
        const auto named = container (11, "Strings_temp.vestrane", scattered());
        const auto leftover = container (11, ".Strings_temp.vestrane", "the rest of an interrupted rewrite");

        c.operation (*this);

        EXPECT_TRUE (fs::exists (tempo)) << c.name;
        EXPECT_TRUE (fs::exists (named)) << c.name;
        EXPECT_FALSE (fs::exists (leftover)) << c.name;
    }
}

TEST_F (Optimisation, TheCheckAsksEachLibraryUntilOneNeedsIt)
{
    registerSamples ({ 11, 22 });
    container (11, "a.vestrane", kwtest::makeContainer (kwtest::makeMembers (3), kwtest::Layout::packed));
    container (22, "x.vestrane", scattered());

    // Library 11 is packed and answers false alone. With 22 behind it the answer is true, so a
    // false from one library does not end the search.
    EXPECT_FALSE (facade().librariesNeedOptimising ({ facade().getLibrary (11) }));
    EXPECT_TRUE (facade().librariesNeedOptimising ({ facade().getLibrary (11), facade().getLibrary (22) }));

    // The record is copied while the user is still signed in, because signing out empties the
    // products.
    const auto library = facade().getLibrary (22);
    facade().logout();
    EXPECT_FALSE (facade().librariesNeedOptimising ({})) << "an empty list needs no signed-in user";
    EXPECT_EQ (kwtest::thrownText ([&] { facade().librariesNeedOptimising ({ library }); }), "Login first");
}

TEST_F (Optimisation, ARunThatIsCutOffEndsOnceAsCancelled)
{
    const struct
    {
        const char* name;
        // Two held threads fill the pool and keep the run's own job queued. One leaves a single
        // free thread, so a held first container blocks all the others.
        int heldThreads;          // pool threads busy before the run is queued
        bool holdFirstContainer;  // the first container job waits for the cut, the others stay queued
        // Here the sign-out comes before the run is started, so the cut itself has nothing to do.
        bool signedOutFirst;
        std::function<void (Optimisation&)> cut;
    } cases[] = {
        { "a product rebuild before the run's job starts", 2, false, false, [] (Optimisation& t) { (void) t.facade().getOwnedProducts(); } },
        { "a product rebuild while container jobs wait", 1, true, false, [] (Optimisation& t) { (void) t.facade().getOwnedProducts(); } },
        { "a refresh while container jobs wait", 1, true, false, [] (Optimisation& t) { t.refresh(); } },
        { "a sign-out before the run", 0, false, true, [] (Optimisation&) {} },
    };
    for (const auto& c : cases)
    {
        // Written anew in each round, so that every run starts with scattered containers. The
        // sign-out case must stay last: nothing signs in again, and a later round could not fetch
        // library 11.
        const auto containers = threeContainers();
        const auto libraries = std::vector<kwcore::OwnedLibrary> { facade().getLibrary (11) };
        if (c.signedOutFirst)
            facade().logout();
        PoolHolder holder;
        for (int i = 0; i < c.heldThreads; ++i)
            holder.holdOne (facade());

        Run run;
        optimise (libraries, run, c.holdFirstContainer);
        if (c.holdFirstContainer)
        {
            // Without this wait the cut could come before the first container starts, which is the
            // situation the first case covers.
            ASSERT_TRUE (run.progress.waitForCall()) << c.name;
        }
        c.cut (*this);

        ASSERT_TRUE (run.ended()) << c.name;
        ASSERT_EQ (run.completion.arguments().size(), 1u) << c.name;
        EXPECT_EQ (run.completion.arguments()[0].code, KestrowInterface::optimiseCancelled) << c.name;
        EXPECT_EQ (run.completion.callsOnMessageThread(), 0) << c.name;
        // A held first container reports once before it waits; in the other cases no container
        // gets that far.
        EXPECT_LE (run.progress.arguments().size(), 1u) << c.name;
        EXPECT_EQ (power->holders(), 0) << c.name << ": the machine may sleep again";
        // The jobs that kept threads busy have to end after the cut as well, before the holder
        // goes out of scope.
        EXPECT_TRUE (kwtest::eventually ([&] { return holder.holdingThreads() == 0; }, kwtest::RealCore::answerLimit)) << c.name;
    }
}

TEST_F (Optimisation, ARunThatEndedBeforeAProductRebuildGetsNoSecondCompletion)
{
    threeContainers();
    Run run;
    optimise ({ facade().getLibrary (11) }, run);
    // Waits for the completion call but not for its release, so the rebuild follows as closely as
    // possible on the end of the run.
    ASSERT_TRUE (run.completion.waitForCall());
    (void) facade().getOwnedProducts();

    // Only after the release is the count final: a late cancellation would show here as a second
    // completion.
    ASSERT_TRUE (run.ended());
    ASSERT_EQ (run.completion.arguments().size(), 1u);
    EXPECT_EQ (run.completion.arguments()[0].code, 0);
}
} // namespace
