/*
 * Checks how the shared properties table is read, changed, merged and written back, where the
 * settings folder and its files lie, and how library containers are found through the paths in
 * that table. The table maps a key to categories and each category to a sorted list of paths.
 * Table tests write raw text into a temporary directory, call the kwcore function, then compare
 * the returned table, the bytes on disk and, where it matters, the log. The scan tests fill a
 * table in memory and point it at real files. Some checks depend on state left by the call before
 * them, so the order of statements within a test matters.
 */
#include "LibraryTestSupport.h"
#include <Skips.h>
#include "SettingsTestSupport.h"

#include <ProcessProbe.h>
#include <Processes.h>
#include <TempDir.h>

#include <kwcore/api/GetTandrelSettingsResponse.h>
#include <kwcore/optimiser/OptimiserActivity.h>
#include <kwcore/properties/LibraryContainerScan.h>
#include <kwcore/properties/SettingsFolderFiles.h>
#include <kwcore/properties/SharedPropertiesFile.h>

#include <VECore/Logging/Logging.h>
#include <platform/FakeUserAccounts.h>
#include <platform/fakes/FakeShell.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <thread>

namespace
{
namespace fs = std::filesystem;

// Goes through fromUTF8 because juce::String expects plain ASCII when it is built straight from a
// char pointer, and paths may hold other bytes.
juce::File toFile (const fs::path& path) { return juce::File (juce::String::fromUTF8 (path.c_str())); }

// Gives the same type as a category's path list, so one EXPECT_EQ checks the order and the number
// of paths as well as their text.
std::vector<juce::String> paths (std::initializer_list<const char*> texts)
{
    std::vector<juce::String> result;
    for (const auto* text : texts)
        result.emplace_back (text);
    return result;
}

// Each pair is a category and its folder relative to the library root, such as "samples" and
// "Samples". An empty list gives a reply without settings, which the registration test uses as a
// case of its own.
kwcore::Api::GetTandrelSettingsResponse settingsReply (std::vector<std::pair<std::string, std::string>> entries)
{
    kwcore::Api::GetTandrelSettingsResponse reply;
    for (auto& [key, path] : entries)
        reply.addSetting (key, path);
    return reply;
}

// The file member is only a path: nothing exists there until a test writes it, which is what the
// missing-file case relies on. It must stay declared after dir, since members are initialised in
// declaration order and its initialiser uses dir.
class SharedPropertiesFileTest : public testing::Test
{
protected:
    kwtest::TempDir dir { "kw-properties" };
    kwtest::LogCapture log;
    fs::path file = dir / "Vestrane.properties";
};

// A file of zero bytes counts as an empty table, not as invalid content, so no copy is kept and
// nothing is logged. White space alone is treated differently, as the next test shows.
TEST_F (SharedPropertiesFileTest, EmptyAndMissingFilesAreEmptyTables)
{
    EXPECT_TRUE (kwcore::readSharedProperties (toFile (file)).empty());
    dir.write ("Vestrane.properties", "");
    EXPECT_TRUE (kwcore::readSharedProperties (toFile (file)).empty());
    EXPECT_FALSE (fs::exists (dir / "Vestrane.properties.bad"));
    EXPECT_TRUE (log.lines().empty());
}

// Invalid content must never be lost: loading gives an empty table, but the original bytes are
// first put aside under a free ".bad" name.
TEST_F (SharedPropertiesFileTest, InvalidFilesAreKeptAsBadAndNeverReplaceAnOlderCopy)
{
    const struct
    {
        const char* name;
        std::string content;
    } cases[] = {
        { "white space only", "  \r\n" },
        { "not JSON", "{ \"k\": " },
        { "comments", "// note\n{}" },
        { "a path that is not a string", R"({"k": {"samples": ["/a", 3]}})" },
        { "top level array", "[1, 2]" },
    };
    for (const auto& c : cases)
    {
        // A directory of its own for each case keeps the ".bad" name free. In a shared one the
        // second case would find it taken by the first case's copy and end up as ".bad.1".
        kwtest::TempDir caseDir ("kw-properties-case");
        const auto path = caseDir.write ("Vestrane.properties", c.content);
        const auto loaded = kwcore::loadSharedProperties (toFile (path));
        EXPECT_TRUE (loaded.table.empty()) << c.name;
        EXPECT_EQ (loaded.state, kwcore::SharedPropertiesReadState::invalid) << c.name;
        EXPECT_EQ (kwtest::readFile (path.string() + ".bad"), c.content) << c.name;
        EXPECT_TRUE (log.contains (spdlog::level::err, "settings file invalid, creating a new one")) << c.name;
        EXPECT_TRUE (log.contains (spdlog::level::err, "invalid settings file saved at " + path.string() + ".bad")) << c.name;
    }

    // An older copy stays; the new invalid content goes next to it, once.
    dir.write ("Vestrane.properties.bad", "older");
    dir.write ("Vestrane.properties", "{ broken");
    // The name ".bad" is taken by different content, so the copy moves on to ".bad.1".
    EXPECT_EQ (kwcore::loadSharedProperties (toFile (file)).keptCopy, toFile (dir / "Vestrane.properties.bad.1"));
    // The invalid file is still in place, so this load meets it again. It returns the copy that
    // already holds the same bytes instead of making ".bad.2"; without that, each read would add
    // another file.
    EXPECT_EQ (kwcore::loadSharedProperties (toFile (file)).keptCopy, toFile (dir / "Vestrane.properties.bad.1"));
    EXPECT_EQ (kwtest::readFile (dir / "Vestrane.properties.bad"), "older");
    EXPECT_EQ (kwtest::readFile (dir / "Vestrane.properties.bad.1"), "{ broken");
    EXPECT_FALSE (fs::exists (dir / "Vestrane.properties.bad.2"));

    // The next writer starts from an empty table; the invalid content survives in the copy.
    EXPECT_TRUE (kwcore::updateSharedPropertiesFile (toFile (file), [] (auto& table)
                                                     { kwcore::addSharedPropertiesPath (table, "k", "samples", "/s"); }));
    // Pins the exact bytes on disk: four-space indents, CR LF line ends and no line end after the
    // last brace.
    EXPECT_EQ (kwtest::readFile (file), "{\r\n    \"k\": {\r\n        \"samples\": [\r\n            \"/s\"\r\n        ]\r\n    }\r\n}");
}

TEST_F (SharedPropertiesFileTest, EntriesOfOtherProgramsAreWrittenBackExactlyAsTheyWere)
{
    // Other programs share the file: whatever shape their entries have, a write of ours keeps them.
    const auto original = nlohmann::json::parse (R"({
        "ours": {"samples": ["/old"], "extra": {"kept": true}},
        "number": 5, "nothing": null, "text": "x", "list": [1, {"a": 2}],
        "odd categories": {"single": "/not/a/list", "unsorted": ["z", "a", "a"], "deep": {"x": [1.5, "y"]}}
    })");
    dir.write ("Vestrane.properties", original.dump (4));

    ASSERT_TRUE (kwcore::updateSharedPropertiesFile (toFile (file), [] (auto& table)
                                                     { kwcore::addSharedPropertiesPath (table, "ours", "samples", "/new"); }));
    auto written = nlohmann::json::parse (kwtest::readFile (file));
    // None of these values has the shape of key, category and path list. They must survive a write
    // that only touches "ours", although the parsed table has no place for them.
    for (const char* key : { "number", "nothing", "text", "list", "odd categories" })
        EXPECT_EQ (written[key], original[key]) << key;
    // "/new" comes first because the list is sorted, not because it was added last.
    EXPECT_EQ (written["ours"]["samples"], (nlohmann::json { "/new", "/old" }));
    EXPECT_EQ (written["ours"]["extra"], original["ours"]["extra"]) << "a member that is no category of ours stays";

    // Merging keeps the shapes of the keys it brings over, and of those already there.
    const auto source = dir.write ("source.properties", R"({"brought": {"single": "/s"}, "number": 7})");
    // "number" is in both files, as 7 in the source and 5 in the destination, so it shows that the
    // destination wins. "brought" is only in the source and has a plain string where a list is
    // expected, so it shows that the raw JSON is carried over.
    ASSERT_TRUE (kwcore::mergeSharedPropertiesFile (toFile (source), toFile (file)));
    written = nlohmann::json::parse (kwtest::readFile (file));
    EXPECT_EQ (written["brought"], (nlohmann::json { { "single", "/s" } }));
    EXPECT_EQ (written["number"], 5);
}

TEST_F (SharedPropertiesFileTest, TextNestedTooDeeplyOrNotUtf8IsInvalidAndKept)
{
    // In the first case the brackets balance, so the text is well-formed JSON, but code that
    // recurses once per level would need 10,000 frames for it. In the second, the byte E0 opens a
    // three-byte UTF-8 sequence and is followed directly by the closing quote, so the sequence is
    // broken.
    const struct
    {
        const char* name;
        std::string content;
    } cases[] = {
        { "nested 10,000 levels", R"({"k": {"samples": )" + std::string (10000, '[') + std::string (10000, ']') + "}}" },
        { "a path that is not UTF-8", "{\"k\": {\"samples\": [\"/a\xE0\"]}}" },
    };
    for (const auto& c : cases)
    {
        kwtest::TempDir caseDir ("kw-properties-case");
        const auto path = caseDir.write ("Vestrane.properties", c.content);
        const auto loaded = kwcore::loadSharedProperties (toFile (path));
        EXPECT_EQ (loaded.state, kwcore::SharedPropertiesReadState::invalid) << c.name;
        EXPECT_EQ (kwtest::readFile (path.string() + ".bad"), c.content) << c.name;
    }
}

// A category whose value is not an array is logged and skipped, while the rest of the text is
// still used. This is milder than a non-string inside a path array, which makes the whole file
// invalid.
TEST_F (SharedPropertiesFileTest, ParsingSortsAndSkipsNonArrays)
{
    const kwcore::SharedProperties table (R"({"k": {"samples": "/single", "patches": ["b", "a", "b"]}, "empty": null})");
    EXPECT_TRUE (log.contains (spdlog::level::err, "Found a value in Vestrane.properties that isn't an array - k - samples"));
    ASSERT_EQ (table.count ("k"), 1u);
    // The skipped category is absent, not present with an empty list.
    EXPECT_EQ (table.at ("k").count ("samples"), 0u);
    // The input b, a, b becomes a, b: sorted, with the duplicate dropped.
    EXPECT_EQ (table.at ("k").at ("patches"), paths ({ "a", "b" }));
    EXPECT_TRUE (table.at ("empty").empty());
}

TEST_F (SharedPropertiesFileTest, WritingFormat)
{
    // A table without keys is written as the word null, not as an empty object.
    EXPECT_EQ (kwcore::writeSharedProperties ({}), "null");

    kwcore::SharedProperties table;
    // The subscript alone creates the key. With no categories it is written as null, and reading
    // null gives the same empty key again, which the round trip below depends on.
    table["k"];
    kwcore::addSharedPropertiesPath (table, "b", "samples", juce::String::fromUTF8 ("/Lib/Ch\xc3\xb6re"));
    kwcore::addSharedPropertiesPath (table, "b", "samples", "/Lib/A");
    kwcore::addSharedPropertiesPath (table, "b", "samples", "/Lib/A");
    kwcore::addSharedPropertiesPath (table, "b", "config", "/Lib/Config");
    // The paths were added as Chöre, A, A and come out as A, Chöre, with keys and categories in
    // order too. The text has bare LF line ends here; CR LF appears only once it is written to a
    // file.
    EXPECT_EQ (kwcore::writeSharedProperties (table),
               juce::String::fromUTF8 ("{\n    \"b\": {\n        \"config\": [\n            \"/Lib/Config\"\n        ],\n"
                                       "        \"samples\": [\n            \"/Lib/A\",\n            \"/Lib/Ch\xc3\xb6re\"\n        ]\n    },\n"
                                       "    \"k\": null\n}"));

    ASSERT_TRUE (kwcore::updateSharedPropertiesFile (toFile (file), [&] (auto& t) { t = table; }));
    const auto written = kwtest::readFile (file);
    // The file begins with a brace, CR and LF, so LF is at index 2 and the CR LF pair at 1, and 1
    // + 1 matches. With bare LF the pair would not be found, npos + 1 would wrap to 0, and the
    // check would fail against 1.
    EXPECT_EQ (written.find ('\n'), written.find ("\r\n") + 1) << "CR LF line ends";
    EXPECT_EQ (kwcore::readSharedProperties (toFile (file)), table);

    kwcore::removeSharedPropertiesKey (table, "b");
    // Removing a key that is not there does nothing, so of "b" and "k" only "k" is left.
    kwcore::removeSharedPropertiesKey (table, "absent");
    EXPECT_EQ (table.size(), 1u);
}

// An existing key keeps its own categories and each gets a single path under the new root; only a
// new key takes its categories from the reply.
TEST_F (SharedPropertiesFileTest, RegisterLibraryPaths)
{
    kwcore::SharedProperties table;
    getSharedPropertiesPaths (table, "k", "samples") = paths ({ "/A/Lib/Samples", "/B/Samples", "/Other" });
    // The call creates the category with an empty list, even though its result is ignored. That
    // sets up the case with no earlier path to take a folder name from.
    getSharedPropertiesPaths (table, "k", "patches");
    getSharedPropertiesPaths (table, "x", "presets") = paths ({ "/X/Alpha", "/Y/Beta" });

    std::vector<juce::String> lines;
    const auto reply = settingsReply ({ { "config", "Config" } });
    kwcore::registerLibraryPaths (table, "k", juce::File ("/New"), reply, [&] (const juce::String& line) { lines.push_back (line); });
    // All three old paths are replaced by one, made of the new root and the folder name "Samples".
    EXPECT_EQ (table["k"]["samples"], paths ({ "/New/Samples" }));
    // With no old path to go by, the folder follows the category name with a capital first letter.
    // The reply only lists "config", so it cannot be the source.
    EXPECT_EQ (table["k"]["patches"], paths ({ "/New/Patches" }));
    EXPECT_EQ (table["k"].count ("config"), 0u) << "categories of the reply are not added to an existing key";
    EXPECT_NE (std::find (lines.begin(), lines.end(), "adding path k.samples = /New/Samples"), lines.end());

    kwcore::registerLibraryPaths (table, "x", juce::File ("/New"), reply, nullptr);
    // Of the old folders Alpha and Beta, the first one's name is used. The null callback in this
    // call shows that the log function is optional.
    EXPECT_EQ (table["x"]["presets"], paths ({ "/New/Alpha" }));

    // Replies may use backslashes as separators, so "Sub\Patches" must become two folder levels,
    // not one name containing a backslash.
    kwcore::registerLibraryPaths (table, "n", juce::File ("/Root"), settingsReply ({ { "samples", "Samples" }, { "patches", "Sub\\Patches" } }), nullptr);
    EXPECT_EQ (table["n"]["samples"], paths ({ "/Root/Samples" }));
    EXPECT_EQ (table["n"]["patches"], paths ({ "/Root/Sub/Patches" }));

    // A reply without settings must not leave an empty key behind.
    kwcore::registerLibraryPaths (table, "none", juce::File ("/Root"), settingsReply ({}), nullptr);
    EXPECT_EQ (table.count ("none"), 0u);

    const auto before = table;
    // Every entry here would leave the library root. In "Samples\..\..\x" the first step up only
    // returns to the root and the second goes above it, so the check has to follow the whole path
    // and treat backslashes as separators.
    for (const char* hostile : { "../../etc", "/etc", "Samples\\..\\..\\x", "C:\\Windows" })
    {
        EXPECT_THROW (kwcore::registerLibraryPaths (table, "bad", juce::File ("/Root"),
                                                    settingsReply ({ { "samples", "Samples" }, { "patches", hostile } }), nullptr),
                      std::invalid_argument)
            << hostile;
        // The valid "samples" entry comes before the refused one, so an unchanged table proves
        // that nothing is added until all entries have passed.
        EXPECT_EQ (table, before) << hostile;
    }
}

TEST_F (SharedPropertiesFileTest, MergeAddsMissingKeysOnly)
{
    const auto source = dir.write ("elevated/Vestrane.properties", R"({"A": {"samples": ["/elevated/A"]}, "B": {"samples": ["/B"]}})");
    const auto destination = dir / "user/Vestrane.properties";

    fs::create_directories (destination.parent_path());
    ASSERT_TRUE (kwcore::mergeSharedPropertiesFile (toFile (source), toFile (destination)));
    // The source is not in the writer's layout, so equal bytes show a plain copy and not a parse
    // followed by a rewrite.
    EXPECT_EQ (kwtest::readFile (destination), kwtest::readFile (source)) << "copied when the user has none";

    dir.write ("user/Vestrane.properties", R"({"A": {"samples": ["/user/A"]}})");
    ASSERT_TRUE (kwcore::mergeSharedPropertiesFile (toFile (source), toFile (destination)));
    const auto merged = kwcore::readSharedProperties (toFile (destination));
    // Key A is in both files and the user's path stays; the lists are not joined. Key B is only in
    // the source and is added.
    EXPECT_EQ (merged.at ("A").at ("samples"), paths ({ "/user/A" }));
    EXPECT_EQ (merged.at ("B").at ("samples"), paths ({ "/B" }));

    // Taken before both failing merges: a missing source returns false and an invalid one throws,
    // and neither may alter a byte of the destination.
    const auto before = kwtest::readFile (destination);
    EXPECT_FALSE (kwcore::mergeSharedPropertiesFile (toFile (dir / "missing"), toFile (destination)));
    const auto invalid = dir.write ("bad.properties", "{");
    EXPECT_THROW (kwcore::mergeSharedPropertiesFile (toFile (invalid), toFile (destination)), nlohmann::json::parse_error);
    EXPECT_EQ (kwtest::readFile (destination), before);
}

// The check takes nothing but the file, so the time it compares with is remembered from call to
// call. Each expectation below therefore depends on the ones before it.
TEST_F (SharedPropertiesFileTest, ChangeCheckFollowsTheModificationTime)
{
    const auto f = toFile (file);
    // Has to return void, because ASSERT_TRUE contains a plain return statement. A failure leaves
    // the lambda only, not the test.
    const auto at = [&] (juce::int64 ms) { ASSERT_TRUE (f.setLastModificationTime (juce::Time (ms))); };
    dir.write ("Vestrane.properties", "{}");
    // This many milliseconds after 1970 falls in the year 2096, later than the time of a file
    // written normally, so the first call sees a newer time whatever was remembered earlier.
    at (4'000'000'000'000);
    EXPECT_TRUE (kwcore::propertiesFileChanged (f));
    EXPECT_FALSE (kwcore::propertiesFileChanged (f));
    dir.write ("Vestrane.properties", "{ }");
    // One full second later, so the step also shows on file systems that store whole seconds.
    at (4'000'000'001'000);
    EXPECT_TRUE (kwcore::propertiesFileChanged (f));
    fs::remove (file);
    EXPECT_FALSE (kwcore::propertiesFileChanged (f));
    dir.write ("Vestrane.properties", "{}");
    // About the year 2065: still ahead of the clock but older than the remembered time, so the
    // comparison must be with the latter.
    at (3'000'000'000'000);
    EXPECT_FALSE (kwcore::propertiesFileChanged (f)) << "an older file is no change";
}

// An update reads, changes and rewrites the whole file. If two of them overlapped, the later write
// would drop the key the other had just added, so all 40 updates surviving shows that they take
// turns.
TEST_F (SharedPropertiesFileTest, EightThreadsRegisteringKeepEveryKey)
{
    std::vector<std::thread> threads;
    // The workers only count failures; the expectation is checked on the main thread after the
    // joins.
    std::atomic<int> failures { 0 };
    for (int i = 0; i < 8; ++i)
        threads.emplace_back ([&, i]
        {
            for (int round = 0; round < 5; ++round)
                if (! kwcore::updateSharedPropertiesFile (toFile (file), [&] (auto& table)
                    { kwcore::addSharedPropertiesPath (table, "lib" + juce::String (i), "samples", "/s/" + juce::String (round)); }))
                    ++failures;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ (failures.load(), 0);
    const auto table = kwcore::readSharedProperties (toFile (file));
    ASSERT_EQ (table.size(), 8u);
    // Each thread adds "/s/0" to "/s/4" under its own key, hence five paths.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (table.at ("lib" + juce::String (i)).at ("samples").size(), 5u);
    // The one entry allowed is the properties file itself.
    EXPECT_EQ (std::distance (fs::directory_iterator (dir.path()), fs::directory_iterator()), 1) << "no temporary file left";
}

TEST_F (SharedPropertiesFileTest, WriterRefusesAFileItCannotRead)
{
    KW_SKIP_UNLESS_ROOT ("needs root to switch to nobody");
    const std::string content = R"({"other": {"samples": ["/keep"]}})";
    dir.write ("Vestrane.properties", content);
    // Nobody owns the directory and could therefore replace the file by a rename, even without
    // access to its content. A writer that took an unreadable file for an empty one would succeed
    // here and lose the "other" key.
    ASSERT_EQ (::chown (dir.path().c_str(), kwtest::nobodyUid(), kwtest::nobodyGid()), 0);
    fs::permissions (file, fs::perms::owner_read | fs::perms::owner_write); // root's, unreadable for nobody

    const bool refused = kwtest::runAsNobody ([&]
    {
        return ! kwcore::updateSharedPropertiesFile (toFile (file), [] (auto& table) { kwcore::addSharedPropertiesPath (table, "k", "samples", "/x"); });
    });
    EXPECT_TRUE (refused);
    EXPECT_EQ (kwtest::readFile (file), content);
}

TEST (SettingsFolderFiles, NamesAndTheSessionUsersCopy)
{
    kwtest::EmptyHome home;
    const auto folder = kwcore::getSettingsFolder();
    EXPECT_EQ (folder, home.file (".config/Vestrane Audio/Settings"));
    EXPECT_EQ (kwcore::getProductsManifestFile(), folder.getChildFile ("Products.manifest"));
    EXPECT_EQ (kwcore::getSharedPropertiesFile (false), folder.getChildFile ("Vestrane.properties"));

    // Elevated through sudo: the session user's copy is used when it exists.
    kwtest::TempDir sessionHome ("kw-session");
    // Root's home and alice's are separate directories, so the result shows whose copy was chosen.
    kwcore::setUserAccounts (std::make_shared<plat::FakeUserAccounts> ("root", home.path(), "alice", sessionHome.path()));
    // Alice has no properties file yet, so the path falls back to the running user's folder.
    EXPECT_EQ (kwcore::getSharedPropertiesFile (false), folder.getChildFile ("Vestrane.properties"));
    const auto sessionCopy = sessionHome.write (".config/Vestrane Audio/Settings/Vestrane.properties", "{}");
    EXPECT_EQ (kwcore::getSharedPropertiesFile (false), toFile (sessionCopy));
    // Passing true selects the running user's own file even though the session copy now exists.
    EXPECT_EQ (kwcore::getSharedPropertiesFile (true), folder.getChildFile ("Vestrane.properties"));
}

TEST (SettingsFolderFiles, OpenShowsExistingFilesInsideTheFolderOnly)
{
    kwtest::EmptyHome home;
    plat::fakes::FakeShell shell;
    const auto folder = kwcore::getSettingsFolder();
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (folder.getChildFile ("kw.log").replaceWithText ("x"));
    // This file really exists, so the request for it below can only be refused because of where it
    // is.
    ASSERT_TRUE (folder.getParentDirectory().getChildFile ("outside.txt").replaceWithText ("x"));

    kwcore::openSettingsFolderFile ("./kw.log", shell);
    kwcore::openSettingsFolderFile ("./kw.conf", shell);
    kwcore::openSettingsFolderFile ("../outside.txt", shell);
    // Of the three requests only the first counts: kw.conf is inside the folder but missing, and
    // outside.txt exists but lies above it.
    ASSERT_EQ (shell.revealedFiles.size(), 1u);
    EXPECT_EQ (shell.revealedFiles[0], fs::path (folder.getChildFile ("kw.log").getFullPathName().toStdString()));
}

// Checks what the started program inherits. The log, a socket and a file are open in this process,
// and none of them may reach the child.
TEST (SettingsFolderFiles, ShowingAFileStartsXdgOpenWithNothingOfOurs)
{
    kwtest::EmptyHome home;
    const auto folder = kwcore::getSettingsFolder();
    ASSERT_TRUE (folder.createDirectory());
    const auto log = fs::path (folder.getChildFile ("kw.log").getFullPathName().toStdString());
    VECore::Logging::initialise (folder.getChildFile ("kw.log").getFullPathName(), "info", 0);
    ASSERT_GE (kwtest::descriptorOf (log), 3) << "the process log is open";

    // A recording xdg-open found first on PATH; the process holds a socket and a file a child could inherit.
    kwtest::TempDir bin ("kw-bin");
    kwtest::ProcessProbe xdgOpen (bin.path(), "xdg-open");
    const char* path = std::getenv ("PATH");
    // The old PATH stays at the end so that other programs are still found. The new value is fully
    // built before the variable is set, which matters because setting it can invalidate the
    // pointer from getenv.
    home.env.set ("PATH", bin.path().string() + ":" + (path != nullptr ? path : "/usr/bin:/bin"));
    kwtest::InheritableDescriptors held (bin.path());
    kwtest::SilentStandardInput input;

    kwcore::openSettingsFolderFile ("kw.log");
    const bool reported = xdgOpen.waitForReport();
    // Comes before the assertions, since a failing ASSERT leaves the test at once and would skip
    // the shutdown.
    VECore::Logging::shutdown();

    ASSERT_TRUE (reported) << "xdg-open was not started, or waited on our standard input";
    // The argument is the folder, not the log file: xdg-open would open a file given to it instead
    // of showing where it is.
    EXPECT_EQ (xdgOpen.arguments(), (std::vector<std::string> { folder.getFullPathName().toStdString() }));
    EXPECT_EQ (xdgOpen.descriptorNumbers(), (std::vector<int> { 0, 1, 2 }));
    EXPECT_EQ (xdgOpen.descriptors().at (0), "/dev/null");
    // Reading from /dev/null ends at once, so the child cannot block on or consume this process's
    // input.
    EXPECT_EQ (xdgOpen.input(), "eof");
}

// The key "strings" has to be the same in the library and the table, as it links the two. SetUp
// describes an installed library with sampler 20, the state in which optimising can be needed, and
// the tests change one condition at a time. The Samples folder itself only appears once a test
// writes into it.
class ContainerScan : public testing::Test
{
protected:
    kwtest::TempDir dir { "kw-scan" };
    kwcore::SharedProperties table;
    kwcore::OwnedLibrary library;

    void SetUp() override
    {
        library.tandrel_settings_key = "strings";
        library.sampler = 20;
        library.is_installed = true;
        getSharedPropertiesPaths (table, "strings", "samples") = { toFile (dir / "Samples").getFullPathName() };
    }
};

// A leading dot together with "_temp" marks a leftover. The first file has only "_temp" and is a
// normal container; ".hidden.vestrane" has only the dot and is neither returned nor deleted.
TEST_F (ContainerScan, FindsContainersAndRemovesLeftoverTemporaryFiles)
{
    const auto kept = dir.write ("Samples/Strings_temp.vestrane", "x");
    const auto nested = dir.write ("Samples/Sub/Violins.vestrane", "x");
    const auto leftover = dir.write ("Samples/.Strings_temp.vestrane", "x");
    dir.write ("Samples/.hidden.vestrane", "x");
    dir.write ("Samples/readme.txt", "x");
    // Read-only, so that removal is also tested on a file without write permission.
    fs::permissions (leftover, fs::perms::owner_read);
    // The link leads back to its own ancestor. Following it would find the same containers again
    // under longer paths, or never end, so the count of two below covers this as well.
    fs::create_directory_symlink (dir / "Samples", dir / "Samples/Sub/loop");

    const auto found = kwcore::LibraryContainerScan (library, table).findContainerFiles();
    EXPECT_EQ (found.size(), 2);
    EXPECT_TRUE (found.contains (toFile (kept)));
    EXPECT_TRUE (found.contains (toFile (nested)));
    EXPECT_FALSE (fs::exists (leftover));
    EXPECT_TRUE (fs::exists (dir / "Samples/.hidden.vestrane"));
}

// A temporary file may belong to a rewrite still in progress, and deleting it would break that
// run. Either kind of activity, on one container or on the whole library, must hold the clean-up
// back.
TEST_F (ContainerScan, LeavesTemporaryFilesOfARunningOptimiser)
{
    const auto leftover = dir.write ("Samples/.Strings_temp1234.vestrane", "x");
    {
        // Lasts until the closing brace, which ends the activity before the next case begins.
        const kwcore::Tandrel::OptimiserActivity::ContainerScope rewrite (toFile (dir / "Samples/Strings.vestrane"));
        (void) kwcore::LibraryContainerScan (library, table).findContainerFiles();
        EXPECT_TRUE (fs::exists (leftover));
    }
    {
        const kwcore::Tandrel::OptimiserActivity::LibraryScope run ("strings");
        (void) kwcore::LibraryContainerScan (library, table).findContainerFiles();
        EXPECT_TRUE (fs::exists (leftover));
    }
    (void) kwcore::LibraryContainerScan (library, table).findContainerFiles();
    // With both scopes gone the same scan deletes the file, so it was the scopes that protected it
    // and not its name with the digits.
    EXPECT_FALSE (fs::exists (leftover));
}

TEST_F (ContainerScan, NeedsOptimisingOnlyForInstalledSampler20WithScatteredContainers)
{
    // A two-file container whose headers are 80 bytes apart.
    std::string scattered = "Vestrane";
    // The explicit length of 8 is needed because the text contains zero bytes, and a plain literal
    // would be cut at the first one.
    scattered += std::string ("\x01\0\0\0\x02\0\0\0", 8);
    scattered += std::string (64, '\0');
    // The name and the two numbers take 16 bytes and are followed by two 32-byte entries. Byte 24
    // of each entry, at offsets 40 and 72, receives 80 and 160: the first position directly after
    // the entries (16 + 64) and one 80 bytes further on. The resize to 240 leaves 80 bytes for the
    // second as well.
    scattered[16 + 24] = static_cast<char> (80);
    scattered[16 + 32 + 24] = static_cast<char> (160);
    scattered.resize (240, '\0');
    dir.write ("Samples/Strings.vestrane", scattered);
    EXPECT_TRUE (kwcore::LibraryContainerScan (library, table).needsOptimising());

    auto other = library;
    other.sampler = 10;
    EXPECT_FALSE (kwcore::LibraryContainerScan (other, table).needsOptimising());
    // Starts again from the full library, so that the changed sampler does not carry over and only
    // the installed flag differs.
    other = library;
    other.is_installed = false;
    EXPECT_FALSE (kwcore::LibraryContainerScan (other, table).needsOptimising());
    // Comes last because it changes the table that the earlier checks share. A folder that does
    // not exist yields no containers and so nothing to optimise.
    getSharedPropertiesPaths (table, "strings", "samples") = { toFile (dir / "Missing").getFullPathName() };
    EXPECT_FALSE (kwcore::LibraryContainerScan (library, table).needsOptimising());
}
} // namespace
