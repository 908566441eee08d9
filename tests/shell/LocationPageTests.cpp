/*
 * Tests the folder check and the page that uses it to let the user pick a content folder. The
 * check is run as an unprivileged user against real permissions, while the page tests replace its
 * verdict for one folder. Page tests drive clicks through a scripted chooser and then compare the
 * caption, its colour, completeness, the paths reported to the host and the folder where the
 * chooser will next open.
 */
#include "PageTestSupport.h"

#include <FakeChooserLauncher.h>
#include <Processes.h>
#include <Skips.h>
#include <TempDir.h>

#include <pages/onboarding/FolderCheck.h>
#include <pages/onboarding/OB_LocationSelector.h>

#include <SvgViews/button/ButtonIds.h>
#include <SvgViews/text/LabelIds.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace kwtest;

namespace
{
// The selector's caption is red until a usable folder has been set, and red again after a bad one.
const juce::Colour white (0xffffffff), red (0xffff0000);

/** A tree of folders for the page: a usable folder, a second one, a folder the replaced test calls not
    writable, a file, and a name that does not exist. */
struct Folders
{
    // The temporary folder comes first because the paths below are initialised from it, in order
    // of declaration.
    TempDir temp { "kwlocation" };
    juce::String root = juce::String (temp.path().string());
    juce::String good = root + "/Sample Libraries", other = root + "/Other", locked = root + "/Locked",
                 file = root + "/notes.txt", missing = root + "/Gone/Deeper";

    Folders()
    {
        // The path in missing is deliberately not created, and neither is its parent.
        juce::File (good).createDirectory();
        juce::File (other).createDirectory();
        juce::File (locked).createDirectory();
        juce::File (file).replaceWithText ("not a folder");
    }

    /** The real test, except that "locked" cannot be written (the tests run as root, who may write anywhere). */
    OB_LocationSelector::FolderCheck check() const
    {
        // The locked path is copied into the function, so the check does not depend on this
        // object's lifetime.
        return [l = locked] (const juce::String& path) { return path == l ? FolderState::notWritable : checkFolder (path); };
    }
};

/** A location page as the host builds it, recording what the host hears. */
struct LocationPage
{
    // The handlers and the folder check must be set before setup, which judges the initial folder
    // and reports it at once. The start folder is set after setup, so it is the tree's root even
    // when the initial folder was usable. The handlers capture this, so the object must stay where
    // it was built.
    LocationPage (KestrowContext& context, const Folders& folders, const juce::String& initial, bool withDefault = true)
        : page (context, "Choose your content folder", "Where your libraries go", "Content folder", initial)
    {
        page.setLocationChangedHandler ([this] (const juce::String& path) { calls.add (path); });
        if (withDefault)
            page.setDefaultHandler ([this, good = folders.good]
                                    {
                                        // The press is noted before the path is set, so the log
                                        // reads "default" and then the reported folder.
                                        calls.add ("default");
                                        page.setSelectedFilePath (good);
                                    });
        page.setFolderCheck (folders.check());
        page.setup();
        page.setInitialPath (juce::File (folders.root));
    }

    Tandrel::SVGButton& selector() { return control<Tandrel::SVGButton> (page.getView(), "locationSelector"); }
    Tandrel::SVGLabel& caption() { return *selector().getLabel(); }
    juce::String initialPath() { return selector().propertyTree[Tandrel::ButtonIds::initialPath].toString(); }

    OB_LocationSelector page;
    juce::StringArray calls;
};
} // namespace

//======================================================================================================
// The folder test

TEST (FolderCheck, OnlyAFolderTheUserCanWriteIntoAndSearchIsUsable)
{
    KW_SKIP_UNLESS_ROOT ("the folder test runs as nobody, which needs root to switch to");
    TempDir temp ("kwfoldercheck");
    const auto base = temp.path();
    // The other user must be able to pass through the base folder, or the folders inside could not
    // be reached whatever their own modes.
    ASSERT_EQ (::chmod (base.c_str(), 0755), 0);
    const auto folder = [&] (const char* name, mode_t mode, bool nobodyOwns)
    {
        const auto path = base / name;
        std::filesystem::create_directory (path);
        // The mode is set in a separate step because the process's umask would trim bits from a
        // mode given at creation.
        EXPECT_EQ (::chmod (path.c_str(), mode), 0);
        if (nobodyOwns)
        {
            EXPECT_EQ (::chown (path.c_str(), nobodyUid(), nobodyGid()), 0);
        }
        return juce::String (path.string());
    };
    juce::File (juce::String ((base / "file").string())).replaceWithText ("x");

    // The folders are created while the table is being filled, still as root. Mode 0666 grants
    // writing but no search, so nothing can be created inside. A plain file counts as missing, and
    // so does "own": the folder exists under the base, but a relative path is not accepted.
    const struct
    {
        const char* name;
        juce::String path;
        FolderState expected;
    } cases[] = {
        { "a folder nobody owns", folder ("own", 0755, true), FolderState::usable },
        { "root's folder, 0755", folder ("roots", 0755, false), FolderState::notWritable },
        { "root's folder, 0777", folder ("open", 0777, false), FolderState::usable },
        { "no search bit", folder ("unsearchable", 0666, false), FolderState::notWritable },
        { "a file", juce::String ((base / "file").string()), FolderState::missing },
        { "a missing path", juce::String ((base / "none").string()), FolderState::missing },
        { "a path below a file", juce::String ((base / "file" / "x").string()), FolderState::missing },
        { "a relative path", "own", FolderState::missing },
        { "an empty text", "", FolderState::missing },
    };
    // The comparison is made inside the call, so just a yes or no has to come back from the other
    // user's run.
    for (const auto& c : cases)
        EXPECT_TRUE (runAsNobody ([&] { return checkFolder (c.path) == c.expected; })) << c.name;
}

//======================================================================================================
// The location page

struct LocationPageTest : ::testing::Test
{
    PageContext pc;
    Folders folders;
    FakeLauncher launcher;

    /** A click on the chooser, answered from the script once the click has returned. */
    void choose (LocationPage& p, std::optional<juce::String> answer)
    {
        const auto before = launcher.requests.size();
        // The answer is queued before the click, and an empty optional stands for a cancelled
        // chooser.
        launcher.script.push_back (answer ? std::optional<juce::File> (juce::File (*answer)) : std::nullopt);
        press (p.selector());
        // The count is taken relative to earlier clicks because one launcher serves all rows of a
        // table. A fatal failure here leaves only this helper, not the calling test.
        ASSERT_EQ (launcher.requests.size(), before + 1);
        ASSERT_TRUE (runPostedMessages());
    }
};

// A usable folder is reported, completes the page and turns the caption white. A bad one changes
// the caption and colour but is not reported and does not undo completeness: after good and then
// missing, the page is red yet complete, with good as its one report. An empty selection restores
// the prompt but leaves the colour and completeness alone.
TEST_F (LocationPageTest, TheInitialFolderAndEachAnswerOfTheChooserShowAndReportAsTheyShould)
{
    enum Action
    {
        chooseFolder,
        cancelChooser,
        selectPath,
        pressDefault
    };
    struct Step
    {
        // The path has no effect when cancelling or pressing the default button.
        Action action;
        juce::String path;
    };
    struct Case
    {
        const char* name;
        juce::String initial;
        std::vector<Step> steps;
        bool withDefault;
        juce::String caption;
        juce::Colour colour;
        bool complete;
        juce::StringArray calls;
        // Where the chooser would open next. A usable choice moves it there; a refused or
        // cancelled one leaves it as it was.
        juce::String initialPath;
    };
    const auto& f = folders;
    const Case cases[] = {
        { "initial folder usable", f.good, {}, true, f.good, white, true, { f.good }, f.root },
        { "initial folder missing", f.missing, {}, true, f.missing + " [DOES NOT EXIST]", red, false, {}, f.root },
        { "initial folder empty", "", {}, true, "Click here to select location", red, false, {}, f.root },
        { "initial folder not writable", f.locked, {}, true, f.locked + " [NOT WRITABLE]", red, false, {}, f.root },
        { "a usable folder chosen", "", { { chooseFolder, f.good } }, true, f.good, white, true, { f.good }, f.good },
        { "a missing folder chosen", "", { { chooseFolder, f.missing } }, true, f.missing + " [DOES NOT EXIST]", red, false, {}, f.root },
        { "a file chosen", "", { { chooseFolder, f.file } }, true, f.file + " [DOES NOT EXIST]", red, false, {}, f.root },
        { "a folder that cannot be written chosen", f.good, { { chooseFolder, f.locked } }, true, f.locked + " [NOT WRITABLE]", red,
          true, { f.good }, f.root },
        { "an empty selection", f.good, { { selectPath, "" } }, true, "Click here to select location", white, true, { f.good }, f.root },
        { "a cancelled chooser", f.missing, { { cancelChooser } }, true, f.missing + " [DOES NOT EXIST]", red, false, {}, f.root },
        { "a missing folder after a usable one", "", { { chooseFolder, f.good }, { chooseFolder, f.missing } }, true,
          f.missing + " [DOES NOT EXIST]", red, true, { f.good }, f.good },
        { "a second usable folder", f.good, { { chooseFolder, f.other } }, true, f.other, white, true, { f.good, f.other }, f.other },
        { "DEFAULT with a handler", "", { { pressDefault } }, true, f.good, white, true, { "default", f.good }, f.good },
        { "DEFAULT without a handler", "", { { pressDefault } }, false, "Click here to select location", red, false, {}, f.root },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each row gets a new page, so completeness and recorded calls start afresh, while the
        // folders are shared and stay unchanged.
        LocationPage p (pc.context, folders, c.initial, c.withDefault);
        for (const auto& step : c.steps)
        {
            if (step.action == chooseFolder)
                choose (p, step.path);
            else if (step.action == cancelChooser)
                choose (p, std::nullopt);
            else if (step.action == selectPath)
                p.page.setSelectedFilePath (step.path);
            else
                press (control<Tandrel::SVGButton> (p.page.getView(), "defaultButton"));
        }
        EXPECT_EQ (valueOf (&p.caption()), c.caption);
        EXPECT_EQ (p.caption().findColour (juce::Label::textColourId), c.colour);
        EXPECT_EQ (p.page.isComplete(), c.complete);
        EXPECT_EQ (p.calls, c.calls);
        EXPECT_EQ (p.initialPath(), c.initialPath);
    }
}

// One log collects label changes and the host's call, which makes their order visible. The host
// hears of the folder while the title is still empty, before its own texts are written.
TEST_F (LocationPageTest, SetUpEmptiesTheTitleShowsThePlaceholderAndReportsTheInitialFolderBeforeTheHostsTexts)
{
    struct Recorder final : juce::ValueTree::Listener
    {
        // JUCE ties a listener to the ValueTree object it was added to, not to the shared data, so
        // the recorder keeps its own copy for as long as it listens.
        Recorder (juce::StringArray& l, const char* n, juce::ValueTree t) : log (l), name (n), tree (t) { tree.addListener (this); }
        ~Recorder() override { tree.removeListener (this); }
        void valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& property) override
        {
            if (property == Tandrel::Ids::value)
                log.add (name + t[property].toString());
        }
        juce::StringArray& log;
        juce::String name;
        juce::ValueTree tree;
    };

    OB_LocationSelector page (pc.context, "Title", "Subtitle", "Text", folders.good);
    juce::StringArray log;
    page.setLocationChangedHandler ([&] (const juce::String& path) { log.add ("host:" + path); });
    const auto label = [&] (const char* id) { return control<Tandrel::SVGLabel> (page.getView(), id).propertyTree; };
    // The recorders are attached after construction and before setup, so the log starts with what
    // setup does. They refer to the log, which is declared earlier and outlives them.
    Recorder title (log, "title:", label ("titleLabel")), subtitle (log, "subtitle:", label ("subtitleLabel")),
        location (log, "location:", label ("locationLabel"));
    EXPECT_FALSE (page.isComplete()) << "nothing happens before set-up";
    EXPECT_TRUE (log.isEmpty());

    page.setup();
    const juce::StringArray expected { "title:", "subtitle:Please select a location to install ", "host:" + folders.good,
                                       "title:Title", "subtitle:Subtitle", "location:Text" };
    EXPECT_EQ (log, expected);
    EXPECT_TRUE (page.isComplete());
}

TEST_F (LocationPageTest, TheChooserOpensAtTheStartFolderOrItsNearestExistingAncestor)
{
    LocationPage p (pc.context, folders, folders.missing);
    // Replaces the root that the helper had set. Neither Deeper nor Gone exists, so the search
    // climbs two levels to the root.
    p.page.setInitialPath (juce::File (folders.missing));
    choose (p, folders.good);
    ASSERT_EQ (launcher.requests.size(), 1u);
    EXPECT_EQ (launcher.requests[0].startFolder, juce::File (folders.root)) << "Gone/Deeper starts at the tree";
    // The cancelled answer changes nothing; this click is made to record where the chooser opens
    // after a good choice.
    choose (p, std::nullopt);
    ASSERT_EQ (launcher.requests.size(), 2u);
    EXPECT_EQ (launcher.requests[1].startFolder, juce::File (folders.good)) << "the good choice renewed the start";
}
