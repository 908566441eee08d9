/*
 * Drives the relocator and the resetter with a fake API whose replies each test prepares, a fake
 * registry and a temporary folder. A relocation asks for the NKS file names, writes the content
 * folder to the registry, then asks for the settings and rewrites the shared properties file. The
 * tests prove that order from the recorded request names and from what is left behind when a step
 * fails. A reset picks its library out of the reply by map id. Log lines are compared word for
 * word, so rewording a message breaks tests here.
 */
#include "ControllerTestSupport.h"

#include <Processes.h>

#include <kwcore/controller/LibraryRelocator.h>
#include <kwcore/controller/LibraryResetter.h>
#include <kwcore/properties/SharedPropertiesFile.h>

#include <platform/fakes/FakeContentDirRegistry.h>

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sys/stat.h>

using namespace kwtest;
using namespace kwtest::controller;
using kwcore::LibraryRelocator;
using plat::ContentDirRegistry;
using View = plat::ContentDirRegistry::View;

namespace
{
// The target decides whether an entry counts: the tests give 82 to the one the relocator should
// take and 30 or 83 to those it has to pass over.
nlohmann::json nksEntry (const std::string& name, int target, uint64_t partId)
{
    return { { "filename", name }, { "part_id", partId }, { "installation_target", target } };
}

nlohmann::json settingsList()
{
    // The explicit array() keeps the outer list an array, while each inner list of string-led
    // pairs turns into an object.
    return nlohmann::json::array ({ { { "key", "samples" }, { "path", "Samples" } }, { { "key", "presets" }, { "path", "Presets" } } });
}

class RelocationTest : public ::testing::Test
{
protected:
    // The default replies describe a relocation that succeeds, with a target 30 entry placed first
    // so that taking the first entry would be noticed. A test replaces just the reply it is about.
    RelocationTest()
    {
        api.nksReply = reply ({ { "filename", nlohmann::json::array ({ nksEntry ("a.plist", 30, 1), nksEntry ("Lib.Name.reg", 82, 2) }) } }, true);
        api.settingsReply = reply ({ { "settings", settingsList() } }, true);
    }

    // Builds a new relocator for each call, so whatever carries over between two calls in one test
    // sits in the fixture: the registry values, the recorded requests, the log and the properties
    // file.
    void relocate (const kwcore::OwnedLibrary& library, bool is64Bit = true)
    {
        LibraryRelocator relocator (api, "map 42: ", registry, propertiesFile());
        relocator.relocate (library, location(), is64Bit);
    }

    juce::File propertiesFile() const { return fileOf (dir / "Vestrane.properties"); }
    juce::File location() const { return fileOf (dir / "New Place"); }
    // The tests create neither the new location nor this folder; it is the path text that is
    // compared with the registry value.
    std::string nksFolder() const { return location().getChildFile ("NKS").getFullPathName().toStdString(); }

    /** The lines of the library's own log, without the prefix. */
    std::vector<std::string> libraryLines (spdlog::level::level_enum level = spdlog::level::info) const
    {
        // The relocator is given "map 42: " and a second space precedes each message, so the
        // prefix is nine characters long and substr (9) leaves just the message. Lines of another
        // level or without the prefix are dropped, and the order is kept.
        std::vector<std::string> result;
        for (const auto& line : logs.lines())
            if (line.level == level && line.text.rfind ("map 42:  ", 0) == 0)
                result.push_back (line.text.substr (9));
        return result;
    }

    FakeApi api;
    plat::fakes::FakeContentDirRegistry registry;
    TempDir dir { "kw-relocate" };
    LogCapture logs;
};

TEST_F (RelocationTest, LibraryWithoutSettingsKeyIsLeftAlone)
{
    auto library = makeLibrary();
    // Without the key the relocator stops before its first request, which is why even the NKS part
    // leaves no trace.
    library.tandrel_settings_key = {};
    relocate (library);
    EXPECT_TRUE (api.recorded().empty());
    EXPECT_TRUE (registry.values.empty());
    EXPECT_FALSE (propertiesFile().exists());
}

TEST_F (RelocationTest, RegistersContentFolderAndSettingsWithTheLogSequence)
{
    // The "other" group has to survive the rewrite, while the old path under "strings" has to go.
    dir.write ("Vestrane.properties", R"({"other": {"samples": ["/x/Other"]}, "strings": {"samples": ["/old/Strings/Samples"]}})");

    relocate (makeLibrary());

    // "Lib" is what remains of "Lib.Name.reg" before its first dot. Exactly two values means one
    // for each view and none for the target 30 entry.
    const std::string key = "SOFTWARE\\Native Instruments\\Lib";
    EXPECT_EQ (registry.values.size(), 2u);
    EXPECT_EQ (registry.getValue (View::bits32, key, "ContentDir"), nksFolder());
    EXPECT_EQ (registry.getValue (View::bits64, key, "ContentDir"), nksFolder());

    const auto file = propertiesFile().getFullPathName().toStdString();
    const auto samples = location().getChildFile ("Samples").getFullPathName().toStdString();
    // The whole list is compared, so an extra, missing or reordered line fails. The "removing"
    // line belongs here because the file already held a "strings" group.
    EXPECT_EQ (libraryLines(), (std::vector<std::string> { "registering settings with key strings in " + file, "loading existing settings",
                                                            "removing settings for strings", "adding path strings.samples = " + samples,
                                                            "saving settings", "saved settings" }));
    EXPECT_TRUE (libraryLines (spdlog::level::err).empty());
    // The NKS names are asked for first; FailedRequestsRaiseTheirTexts relies on the same order.
    EXPECT_EQ (api.recorded(), (std::vector<std::string> { "getNksMacRegFileName 42", "getTandrelSettings 42" }));

    auto table = kwcore::readSharedProperties (propertiesFile());
    // One path, not two: the new one replaces the old one instead of joining it.
    EXPECT_EQ (table["strings"]["samples"], std::vector<juce::String> { juce::String (samples) });
    EXPECT_EQ (table["other"]["samples"], std::vector<juce::String> { "/x/Other" });
    // The text written at the start had no line break at all, so a CR LF found now comes from the
    // rewrite.
    EXPECT_NE (readFile (dir / "Vestrane.properties").find ("\r\n"), std::string::npos);
}

TEST_F (RelocationTest, NksNameIsThePartBeforeTheFirstDotAndGoesToTheViewsOfTheSystem)
{
    struct Case
    {
        std::string fileName;
        bool is64Bit;
        std::string expectedName; ///< empty: refused by the store
    };
    // The last two names begin with a dot, so the part before the first dot is empty, and an empty
    // name must not be registered. The slash in "..evil/x.reg" does not matter, as it lies behind
    // that dot.
    for (const auto& c : { Case { "Lib.Name.reg", false, "Lib" }, Case { "NoDot", true, "NoDot" }, Case { "Two Words.x.y", true, "Two Words" },
                           Case { ".reg", true, "" }, Case { "..evil/x.reg", true, "" } })
    {
        SCOPED_TRACE (c.fileName);
        // Emptied for each name, so that the counts below cover this turn alone.
        registry.values.clear();
        api.nksReply = reply ({ { "filename", nlohmann::json::array ({ nksEntry (c.fileName, 82, 9) }) } }, true);
        // The log is not emptied between turns, so the errors are counted as a difference.
        const auto errorsBefore = libraryLines (spdlog::level::err).size();
        relocate (makeLibrary(), c.is64Bit);

        if (c.expectedName.empty())
        {
            EXPECT_TRUE (registry.values.empty());
            // One error for the library, although a 64-bit system has two views to write.
            EXPECT_EQ (libraryLines (spdlog::level::err).size(), errorsBefore + 1);
            continue;
        }
        const auto key = ContentDirRegistry::nksContentPrefix + c.expectedName;
        EXPECT_EQ (registry.getValue (View::bits32, key, "ContentDir"), nksFolder());
        // A 32-bit system gets the 32-bit view and one value in total; a 64-bit system gets both
        // views and two values.
        EXPECT_EQ (registry.getValue (View::bits64, key, "ContentDir").has_value(), c.is64Bit);
        EXPECT_EQ (registry.values.size(), c.is64Bit ? 2u : 1u);
    }
}

TEST_F (RelocationTest, RegistryProblemsAreLoggedAndTheSettingsStillRegistered)
{
    struct Case
    {
        const char* name;
        nlohmann::json entries;
        std::set<View> failing;
        std::vector<std::string> errors;
    };
    const std::string notFound = "Unable to find Mac NKS Reg File in web response - NKS content won't be relocated";
    const std::string notWritten = "Unable to write NKS registry entry - Some NKS content may not be found";
    // An empty list is no error: the library simply has no NKS content. Entries without a target
    // 82 among them are an error. One failing view and two failing views give the same single
    // message.
    const std::vector<Case> cases {
        { "no target 82", nlohmann::json::array ({ nksEntry ("a.plist", 30, 1), nksEntry ("b.plist", 83, 2) }), {}, { notFound } },
        { "no entries", nlohmann::json::array(), {}, {} },
        { "64-bit view fails", nlohmann::json::array ({ nksEntry ("Lib.reg", 82, 1) }), { View::bits64 }, { notWritten } },
        { "both views fail", nlohmann::json::array ({ nksEntry ("Lib.reg", 82, 1) }), { View::bits32, View::bits64 }, { notWritten } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A capture of its own for each case keeps the errors of earlier cases out of the
        // comparison.
        LogCapture caseLogs;
        registry.values.clear();
        registry.failingViews = c.failing;
        api.nksReply = reply ({ { "filename", c.entries } }, true);
        (void) propertiesFile().deleteFile();

        relocate (makeLibrary());

        std::vector<std::string> errors;
        // Gathers error lines with or without the library's prefix, so an unexpected error from
        // elsewhere fails the case too.
        for (const auto& line : caseLogs.lines())
            if (line.level == spdlog::level::err)
                errors.push_back (line.text);
        std::vector<std::string> expected;
        for (const auto& e : c.errors)
            expected.push_back ("map 42:  " + e);
        EXPECT_EQ (errors, expected);
        EXPECT_TRUE (caseLogs.contains (spdlog::level::info, "map 42:  saved settings"));
        // The file was deleted before this run, so it can only come from the run itself, whatever
        // became of the registry.
        EXPECT_TRUE (propertiesFile().existsAsFile());
    }
}

TEST_F (RelocationTest, FailedRequestsRaiseTheirTexts)
{
    api.nksReply = reply ({ { "filename", nlohmann::json::array() } }, false, "service down");
    try
    {
        relocate (makeLibrary());
        FAIL();
    }
    catch (const std::runtime_error& e)
    {
        // The message of the API follows a fixed text: "service down" ends up behind "API Request
        // failed - ". The settings request below has a different fixed text.
        EXPECT_STREQ (e.what(), "Library Relocate: API Request failed - service down");
    }
    // The second request is missing, so the failure ended the relocation at the first step.
    EXPECT_EQ (api.recorded(), std::vector<std::string> { "getNksMacRegFileName 42" });
    EXPECT_TRUE (registry.values.empty());

    api.nksReply = reply ({ { "filename", nlohmann::json::array ({ nksEntry ("Lib.reg", 82, 1) }) } }, true);
    api.settingsReply = reply ({ { "settings", nlohmann::json::array() } }, false, "no settings");
    try
    {
        relocate (makeLibrary());
        FAIL();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ (e.what(), "LibraryRelocate: no settings");
    }
    EXPECT_FALSE (registry.values.empty()); // written before the settings were asked for
    EXPECT_FALSE (propertiesFile().exists());
}

TEST_F (RelocationTest, EmptySettingsListLeavesThePropertiesFileUntouched)
{
    // The odd blanks and the two trailing spaces would not survive parsing and writing, so equal
    // text shows that the file was not rewritten.
    const std::string original = "{ \"strings\" : { \"samples\" : [ \"/old/Samples\" ] } }  ";
    dir.write ("Vestrane.properties", original);
    api.settingsReply = reply ({ { "settings", nlohmann::json::array() } }, true);
    relocate (makeLibrary());
    EXPECT_EQ (readFile (dir / "Vestrane.properties"), original);
    EXPECT_FALSE (logs.mentions ("registering settings"));
}

TEST_F (RelocationTest, UnreadablePropertiesFileRaisesBeforeAnythingIsWritten)
{
    std::filesystem::create_directory (dir / "Vestrane.properties"); // exists, cannot be read as a file
    try
    {
        relocate (makeLibrary());
        FAIL();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_NE (std::string (e.what()).find ("Unable to read"), std::string::npos) << e.what();
    }
    EXPECT_TRUE (std::filesystem::is_directory (dir / "Vestrane.properties"));
    EXPECT_FALSE (logs.mentions ("saving settings"));
    // One entry, the folder itself: no temporary file and no copy was left beside it.
    EXPECT_EQ (std::distance (std::filesystem::directory_iterator (dir.path()), std::filesystem::directory_iterator()), 1);
}

TEST_F (RelocationTest, FailedWriteRaisesInsteadOfReportingSuccess)
{
    // The file gets a folder of its own, so that write permission can be taken from that folder
    // alone.
    const auto folder = dir / "shared";
    std::filesystem::create_directory (folder);
    const std::string original = R"({"strings": {"samples": ["/old/Samples"]}})";
    std::ofstream (folder / "Vestrane.properties") << original;
    ::chmod (dir.path().c_str(), 0755);
    ::chmod (folder.c_str(), 0555); // readable, but no file can be made beside it
    ::chmod ((folder / "Vestrane.properties").c_str(), 0644);

    const auto file = fileOf (folder / "Vestrane.properties");
    // Root ignores permission bits, so the save has to run as another user to fail. The log is
    // checked inside the lambda too, and a single bool carries the result out.
    const bool raisedWithoutSuccessLine = runAsNobody ([&] {
        LogCapture childLogs;
        LibraryRelocator relocator (api, "map 42: ", registry, file);
        try
        {
            relocator.relocate (makeLibrary(), location(), true);
        }
        catch (const std::runtime_error& e)
        {
            return std::string (e.what()).find ("Unable to save") != std::string::npos
                && childLogs.contains (spdlog::level::info, "map 42:  saving settings")
                && ! childLogs.mentions ("saved settings");
        }
        // Reached when no exception came, which counts as a failure of the test.
        return false;
    });
    ::chmod (folder.c_str(), 0755);
    // The folder has its write permission back by now; without it a user other than root could not
    // remove the file inside.
    EXPECT_TRUE (raisedWithoutSuccessLine);
    EXPECT_EQ (readFile (folder / "Vestrane.properties"), original);
}

// Takes the fake API, the temporary folder and the log from the relocation fixture and adds what a
// controller needs.
class ResetterTest : public RelocationTest
{
protected:
    // The library goes in as installed, so a later is_installed of false is the work of the reset.
    // The controller gets a registry of its own, not the fixture's.
    std::unique_ptr<kwcore::LibraryController> controller()
    {
        kwcore::LibraryControllerServices services;
        services.contentDirs = std::make_shared<plat::fakes::FakeContentDirRegistry>();
        services.sharedPropertiesFile = propertiesFile();
        return std::make_unique<kwcore::LibraryController> (makeLibrary (42, true), api, maker, settings, folders, services);
    }

    EmptyHome home;
    TestFolders folders;
    // Built from folders, which therefore has to be declared before it.
    kwcore::AppData settings { "7.0.0-test", folders };
    // Hands out no HTTP client: a reset talks to the fake API, so none is needed.
    kwcore::HttpMaker maker { []() -> std::unique_ptr<kwcore::Http::HttpInterface> { return nullptr; } };
};

TEST_F (ResetterTest, KeepsTheLibrarysRecordMarkedNotInstalled)
{
    // Library 41 comes first, so a resetter that took the first record instead of matching the id
    // would return the wrong one.
    api.resetReply = reply ({ { "libraries", nlohmann::json::array ({ libraryJsonFor (41, true), libraryJsonFor (42, true) }) } }, true);
    const auto owner = controller();
    kwcore::LibraryResetter resetter (api, owner->getLogPrefix());
    resetter.reset (*owner, true);
    EXPECT_EQ (resetter.getLibrary().download_library_map_id, 42u);
    EXPECT_FALSE (resetter.getLibrary().is_installed);
    EXPECT_EQ (libraryLines(), (std::vector<std::string> { "resetting entire library", "resetting succeeded" }));
    // The word "entire" stems from the true passed to reset.
    EXPECT_EQ (api.recorded(), std::vector<std::string> { "resetLibrary 42 entire" });
}

TEST_F (ResetterTest, ReplyWithoutTheLibraryOrAFailedReplyRaises)
{
    struct Case
    {
        const char* name;
        kwcore::Api::Response reply;
        std::string logged, raised;
    };
    // A reply without the library logs a detailed reason but raises a short text for the user. A
    // refused reset logs and raises the text of the API unchanged.
    const std::vector<Case> cases {
        { "only other libraries", reply ({ { "libraries", nlohmann::json::array ({ libraryJsonFor (41) }) } }, true),
          "resetting failed because although the API response indicated success, it did not include the updated library data",
          "There was a problem, please refresh libraries" },
        { "failed", reply ({ { "libraries", nlohmann::json::array() } }, false, "Reset refused"), "Reset refused", "Reset refused" },
    };
    const auto owner = controller();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        api.resetReply = c.reply;
        LogCapture caseLogs;
        // A new resetter for each case, so that getLibrary() cannot return a result of an earlier
        // one.
        kwcore::LibraryResetter resetter (api, owner->getLogPrefix());
        try
        {
            resetter.reset (*owner, false);
            // ADD_FAILURE lets the test go on, where FAIL would leave it and skip the next case.
            ADD_FAILURE() << "no exception";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_EQ (std::string (e.what()), c.raised);
        }
        EXPECT_TRUE (caseLogs.contains (spdlog::level::info, "map 42:  resetting library to latest version"));
        // The reason is logged at info level, not as an error.
        EXPECT_TRUE (caseLogs.contains (spdlog::level::info, "map 42:  " + c.logged));
        EXPECT_FALSE (caseLogs.mentions ("resetting succeeded"));
        // After a failed reset there is no record to hand out, and asking for one throws instead
        // of returning an empty library.
        EXPECT_THROW (resetter.getLibrary(), std::logic_error);
    }
}
} // namespace
