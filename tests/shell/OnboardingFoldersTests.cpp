/*
 * Checks which onboarding folder pages are proposed for a given set of stored paths, and what
 * choosing a folder does to the settings and the disk. Tests arrange state through the facade or
 * through a core that can offer an extra 32-bit folder, ask for the pages, then pass a page back
 * with a choice. Asking for pages is not read-only: it creates missing default folders, so
 * repeated calls within one test affect each other.
 */
#include <FacadeTestSupport.h>
#include <LogCapture.h>

#include <root/OnboardingFolders.h>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace kwtest;

namespace
{
/** The real facade in a fresh homeFolder, with the 32-bit VST2 folder offered when the test says so (this system
    has none). */
class FolderCore final : public ForwardingCore
{
public:
    using ForwardingCore::ForwardingCore;
    juce::File getPluginInstallPath (int type, bool is32Bit) override
    {
        // An empty optional falls through to the real lookup, so tests that leave it unset see the
        // system's own answer.
        if (is32Bit && type == 3 && offered32BitFolder.has_value())
            return *offered32BitFolder;
        return ForwardingCore::getPluginInstallPath (type, is32Bit);
    }
    std::optional<juce::File> offered32BitFolder;
};

using Kind = OnboardingFolders::Kind;

struct OnboardingFoldersTest : ::testing::Test, RealCore
{
    // The variable is cleared for the whole process before a test body runs, so a value inherited
    // from the shell cannot influence the expected .vst default.
    OnboardingFoldersTest() { ::unsetenv ("VST_PATH"); }

    // Wraps the shared facade, so paths set through facade() are also visible to code that is
    // handed this core.
    std::shared_ptr<FolderCore> core = std::make_shared<FolderCore> (sharedFacade());
    juce::File homeFolder = juce::File (juce::String (RealCore::home.path().string()));

    // Reduces pages to their kinds so that one comparison checks count and order together.
    static std::vector<Kind> kinds (const std::vector<OnboardingFolders::Page>& pages)
    {
        std::vector<Kind> result;
        for (const auto& page : pages)
            result.push_back (page.kind);
        return result;
    }
};
} // namespace

TEST_F (OnboardingFoldersTest, AFirstRunProposesTheContentAndThe64BitFoldersAndMakesThem)
{
    const auto pages = OnboardingFolders::pagesNeeded (*core);
    // Asserted rather than expected because the lines below index both pages.
    ASSERT_EQ (kinds (pages), (std::vector<Kind> { Kind::content, Kind::vst2Bit64 }));
    EXPECT_EQ (pages[0].defaultFolder->folder, homeFolder.getChildFile ("Vestrane"));
    EXPECT_EQ (pages[1].defaultFolder->folder, homeFolder.getChildFile (".vst"));
    EXPECT_EQ (pages[0].titleKey, "PREFERENCES_DEFAULT_CONTENT_PATH_TITLE");
    EXPECT_EQ (pages[1].subtitleKey, "PREFERENCES_VST2_64_INSTALL_PATH_SUB_TITLE");
    for (const auto& page : pages)
    {
        EXPECT_TRUE (page.defaultFolder->folder.isDirectory());
        EXPECT_TRUE (page.defaultFolder->createdHere);
        EXPECT_EQ (page.initialFolder, page.defaultFolder->folder);
    }
}

TEST_F (OnboardingFoldersTest, ChoosingAnotherFolderRemovesTheMadeDefaultOnlyWhileItIsEmpty)
{
    LogCapture log;
    const auto chosen = homeFolder.getChildFile ("Elsewhere");
    ASSERT_TRUE (chosen.createDirectory().wasOk());

    auto pages = OnboardingFolders::pagesNeeded (*core);
    ASSERT_EQ (pages[0].kind, Kind::content);
    OnboardingFolders::folderChosen (*core, pages[0], chosen);
    EXPECT_EQ (core->getContentPath(), std::optional<juce::File> (chosen));
    EXPECT_FALSE (pages[0].defaultFolder->folder.exists()) << "the empty default made here goes";

    // The same with something in it: it stays, with one error line.
    facade().setPluginPathOverride (3, false, homeFolder.getChildFile ("gone"));
    // The folder must be absent for the next offer to create it again. If it were still there,
    // createdHere would be false and the failed-removal path would not be reached.
    ASSERT_TRUE (pages[1].defaultFolder->folder.deleteRecursively()); // made by the first offer, unchosen
    pages = OnboardingFolders::pagesNeeded (*core);
    // The content page is gone because its chosen folder exists; the 64-bit page returns because
    // the stored path "gone" does not.
    ASSERT_EQ (kinds (pages), (std::vector<Kind> { Kind::vst2Bit64 }));
    const auto made = pages[0].defaultFolder->folder;
    ASSERT_TRUE (made.getChildFile ("Synth.so").replaceWithText ("x"));
    OnboardingFolders::folderChosen (*core, pages[0], chosen);
    EXPECT_TRUE (made.getChildFile ("Synth.so").existsAsFile());
    EXPECT_TRUE (log.contains (spdlog::level::err, "Unable to remove directory: " + made.getFullPathName().toStdString()));
    // The choice is stored even though the old default could not be removed.
    EXPECT_EQ (core->getPluginPathOverride (3, false), std::optional<juce::File> (chosen));

    // A folder that was there before the wizard is never removed, and choosing the default removes nothing.
    ASSERT_TRUE (homeFolder.getChildFile ("Vestrane").createDirectory().wasOk());
    // A stored path that does not exist brings the content page back, this time with its default
    // already on disk.
    facade().setContentPath (homeFolder.getChildFile ("missing"));
    pages = OnboardingFolders::pagesNeeded (*core);
    ASSERT_EQ (pages[0].kind, Kind::content);
    EXPECT_FALSE (pages[0].defaultFolder->createdHere);
    OnboardingFolders::folderChosen (*core, pages[0], chosen);
    EXPECT_TRUE (homeFolder.getChildFile ("Vestrane").isDirectory());
    EXPECT_EQ (OnboardingFolders::defaultChosen (*core, pages[0]), homeFolder.getChildFile ("Vestrane"));
    EXPECT_EQ (core->getContentPath(), std::optional<juce::File> (homeFolder.getChildFile ("Vestrane")));
}

TEST_F (OnboardingFoldersTest, StoredFoldersThatWereDeletedBringTheirPageBackExceptThe32BitOne)
{
    const auto content = homeFolder.getChildFile ("Content"), vst64 = homeFolder.getChildFile ("Vst64"), vst32 = homeFolder.getChildFile ("Vst32");
    for (const auto& folder : { content, vst64, vst32 })
        ASSERT_TRUE (folder.createDirectory().wasOk());
    facade().setContentPath (content);
    facade().setPluginPathOverride (3, false, vst64);
    core->offered32BitFolder = homeFolder.getChildFile ("Offered32");

    // Content and 64-bit folders are stored and exist, which leaves one page for the offered
    // 32-bit folder.
    EXPECT_TRUE (OnboardingFolders::pagesNeeded (*core).size() == 1u) << "the 32-bit folder was never stored";
    facade().setPluginPathOverride (3, true, vst32);
    EXPECT_TRUE (OnboardingFolders::pagesNeeded (*core).empty());

    ASSERT_TRUE (vst64.deleteRecursively());
    ASSERT_TRUE (vst32.deleteRecursively());
    // Both stored plug-in folders are now missing, yet a stored 32-bit path still counts as
    // answered.
    EXPECT_EQ (kinds (OnboardingFolders::pagesNeeded (*core)), (std::vector<Kind> { Kind::vst2Bit64 }));
}

TEST_F (OnboardingFoldersTest, AThirtyTwoBitFolderOnOfferMakesThreePages)
{
    core->offered32BitFolder = homeFolder.getChildFile ("Vst32Default");
    const auto pages = OnboardingFolders::pagesNeeded (*core);
    ASSERT_EQ (kinds (pages), (std::vector<Kind> { Kind::content, Kind::vst2Bit32, Kind::vst2Bit64 }));
    EXPECT_TRUE (homeFolder.getChildFile ("Vst32Default").isDirectory());
    // Index 1 is the 32-bit page, which sits between content and 64-bit. The unused empty default
    // is removed although it lies inside the chosen folder.
    OnboardingFolders::folderChosen (*core, pages[1], homeFolder);
    EXPECT_EQ (core->getPluginPathOverride (3, true), std::optional<juce::File> (homeFolder));
    EXPECT_FALSE (homeFolder.getChildFile ("Vst32Default").exists());
}

TEST_F (OnboardingFoldersTest, TheChooserOpensAtTheNearestExistingFolderButNeverAtAVolumeRoot)
{
    const auto existing = homeFolder.getChildFile ("a");
    ASSERT_TRUE (existing.createDirectory().wasOk());
    struct Case
    {
        juce::File path, expected;
    };
    // For a/b/c the search climbs past the missing c and b to a. For /no-such-folder/below it
    // reaches only the root, so the home folder is used, as it is for an empty path.
    const Case cases[] = {
        { juce::File(), homeFolder },
        { existing, existing },
        { existing.getChildFile ("b/c"), existing },
        { juce::File ("/no-such-folder/below"), homeFolder },
        { juce::File ("/"), homeFolder },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path.getFullPathName());
        EXPECT_EQ (OnboardingFolders::nearestExistingFolder (c.path), c.expected);
    }
}
