/*
 * Exercises how an owned library's record checks its registered content folders and keeps the
 * outcome as warnings. A test writes folder paths for a category into a properties file in a
 * temporary directory, names the category on the record, and calls refreshContentWarnings, which
 * looks at the disk and fills the record's warning map. The results are then read back through
 * contentWarnings, hasContentWarnings and the captured log. Paths and categories have to be in
 * place before the refresh, because a later change shows up after another refresh. The last test
 * calls the folder search directly, without a record.
 */
#include "SettingsTestSupport.h"

#include <TempDir.h>

#include <kwcore/library/ContentKinds.h>
#include <kwcore/library/OwnedLibrary.h>
#include <kwcore/properties/SharedPropertiesFile.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
namespace fs = std::filesystem;

juce::String text (const fs::path& path) { return juce::String::fromUTF8 (path.c_str()); }

class ContentWarningsTest : public testing::Test
{
protected:
    kwtest::TempDir dir { "kw-warnings" };
    kwtest::LogCapture log;
    // Built from dir, so dir has to stay declared above it: members are initialised in declaration
    // order.
    juce::File propertiesFile { text (dir / "Vestrane.properties") };
    kwcore::OwnedLibrary library;

    void SetUp() override
    {
        // Together with a category, the sampler, installed flag and map id let a refresh do its
        // work; RecordsThatAreLeftUntouched spoils them one at a time.
        library.sampler = 20;
        library.is_installed = true;
        library.download_library_map_id = 7;
        library.tandrel_settings_key = "k";
        library.title_without_version_number = "Strings";
    }

    // Replaces the category's whole folder list under the key "k". A failed ASSERT_TRUE leaves
    // this helper but not the calling test.
    void registerPaths (const juce::String& category, std::vector<juce::String> folders)
    {
        ASSERT_TRUE (kwcore::updateSharedPropertiesFile (propertiesFile, [&] (auto& table)
                                                         { kwcore::getSharedPropertiesPaths (table, "k", category) = folders; }));
    }

    // Keeps three outcomes apart: "<no list>" when the category has no entry, "<not checked>" when
    // the folder is not in its entry, and an empty string when the folder was checked and passed.
    juce::String warningFor (const juce::String& category, const juce::String& folder)
    {
        const auto checks = library.contentWarnings->get (category);
        if (! checks)
            return "<no list>";
        for (const auto& check : *checks)
            if (check.folder == folder)
                return check.warning;
        return "<not checked>";
    }
};

TEST_F (ContentWarningsTest, FolderChecksOfTheCategoryTable)
{
    dir.write ("lib/Samples/Sub/x.DB", "");
    dir.write ("lib/Readme/readme.txt", "");
    dir.write ("lib/Documents/manual.pdf", "");
    dir.write ("lib/Patches/a.vemulti", "");
    dir.write ("lib/Presets/.hidden.preset", "");
    dir.write ("lib/afile", "");
    // An empty "gone" gives gone/Config an existing parent, so its absence earns a warning.
    // Nothing creates "unplugged", so a folder below a missing parent passes without one.
    fs::create_directories (dir / "gone");

    // The samples folder passes on a file one level down with an upper-case extension. A lone
    // .hidden.preset does not satisfy "presets", and a plain file in place of a folder has its own
    // text.
    const struct
    {
        const char* category;
        fs::path folder;
        const char* warning; // after the quoted path; empty for a folder that passes
    } cases[] = {
        { "samples", dir / "lib/Samples", "" },
        { "samples", dir / "lib/Readme", "does not contain any expected filetypes" },
        { "patches", dir / "lib/Patches", "" },
        { "documents", dir / "lib/Documents", "does not contain any expected filetypes" },
        { "presets", dir / "lib/Presets", "does not contain any expected filetypes" },
        { "config", dir / "lib/afile", "is not a directory" },
        { "config", dir / "gone/Config", "does not exist" },
        { "config", dir / "unplugged/drive/Config", "" },
    };

    // Grouped first because registerPaths overwrites: called per case, "samples" would keep
    // lib/Readme and lose lib/Samples.
    std::map<juce::String, std::vector<juce::String>> registered;
    for (const auto& c : cases)
        registered[c.category].push_back (text (c.folder));
    for (const auto& [category, folders] : registered)
    {
        registerPaths (category, folders);
        library.contentCategories.addIfNotAlreadyThere (category);
    }

    library.refreshContentWarnings (propertiesFile);

    for (const auto& c : cases)
    {
        // For gone/Config this gives: Warning: k/config: "<dir>/gone/Config" does not exist. A
        // passing folder expects an empty string.
        const juce::String expected = std::string (c.warning).empty()
                                          ? juce::String()
                                          : "Warning: k/" + juce::String (c.category) + ": \"" + text (c.folder) + "\" " + c.warning;
        EXPECT_EQ (warningFor (c.category, text (c.folder)), expected) << c.folder;
        if (expected.isNotEmpty())
        {
            EXPECT_TRUE (log.contains (spdlog::level::info, expected.toStdString()));
        }
    }
    // "samples" and "patches" have a good folder; "documents", "presets" and "config" have none.
    EXPECT_TRUE (library.hasContentWarnings());
}

TEST_F (ContentWarningsTest, OneGoodFolderClearsTheCategory)
{
    // lib2 exists but lib2/Samples does not, so the second folder gets a warning while the first
    // passes. One passing folder is enough for the category, and the size of 2 shows that both
    // checks are still kept.
    dir.write ("lib/Samples/a.vestrane", "");
    fs::create_directories (dir / "lib2");
    registerPaths ("samples", { text (dir / "lib/Samples"), text (dir / "lib2/Samples") });
    library.contentCategories.add ("samples");
    library.refreshContentWarnings (propertiesFile);
    EXPECT_FALSE (library.hasContentWarnings());
    EXPECT_EQ (library.contentWarnings->get ("samples")->size(), 2);
}

TEST_F (ContentWarningsTest, MissingCategoryAndRebuilds)
{
    library.contentCategories.add ("samples");
    // Copied before the first refresh. The copy shares the warning map through its pointer, so a
    // refresh has to fill that map in place; giving the record a new map would leave copies with
    // old results.
    const kwcore::OwnedLibrary uiCopy (library);
    EXPECT_FALSE (uiCopy.hasContentWarnings()) << "no warnings while the map is empty";

    library.refreshContentWarnings (propertiesFile);
    EXPECT_TRUE (log.contains (spdlog::level::warn, "Warning: k/samples: No paths found"));
    EXPECT_TRUE (uiCopy.hasContentWarnings()) << "copies see the rebuilt warnings";

    // Without this parent, lib/Samples would count as being on an absent drive and give no
    // warning.
    fs::create_directories (dir / "lib");
    registerPaths ("samples", { text (dir / "lib/Samples") });
    library.refreshContentWarnings (propertiesFile);
    EXPECT_TRUE (uiCopy.hasContentWarnings()) << "deleted from an existing parent";
    dir.write ("lib/Samples/a.vestrane", "");
    library.refreshContentWarnings (propertiesFile);
    EXPECT_FALSE (uiCopy.hasContentWarnings()) << "restoring the folder clears the warning";
}

TEST_F (ContentWarningsTest, RecordsThatAreLeftUntouched)
{
    library.contentCategories.add ("samples");
    // Copying the record also copies the pointer to the warning map, so the copy gets a map of its
    // own; otherwise entries from one case could leak into the next.
    const auto untouched = [&] (auto change)
    {
        auto record = library;
        record.contentWarnings = std::make_shared<kwcore::ContentWarnings>();
        change (record);
        record.refreshContentWarnings (propertiesFile);
        return record.contentWarnings->size() == 0;
    };
    EXPECT_TRUE (untouched ([] (auto& r) { r.sampler = 10; }));
    EXPECT_TRUE (untouched ([] (auto& r) { r.is_installed = false; }));
    EXPECT_TRUE (untouched ([] (auto& r) { r.contentCategories.clear(); }));
    EXPECT_TRUE (untouched ([] (auto& r) { r.download_library_map_id = 0; }));
    // The control case: with nothing spoiled the refresh does add an entry, so the empty maps
    // above come from the changes.
    EXPECT_FALSE (untouched ([] (auto&) {}));
}

TEST_F (ContentWarningsTest, ExemptTitlesKeepNoSamplesList)
{
    fs::create_directories (dir / "lib");
    // lib exists and lib/Samples does not, so a title that is not exempt would get a "samples"
    // entry with a warning. The "patches" entry shows that the exemption covers one category, not
    // the whole record.
    registerPaths ("samples", { text (dir / "lib/Samples") });
    registerPaths ("patches", { text (dir / "lib") });
    library.contentCategories.add ("samples");
    library.contentCategories.add ("patches");

    for (const char* title : { "Harlowen Choir", "Harlowen Choir Morva Grid" })
    {
        library.title_without_version_number = title;
        // A fresh map per title, so that a "patches" entry left by the first title cannot satisfy
        // the check for the second.
        library.contentWarnings = std::make_shared<kwcore::ContentWarnings>();
        library.refreshContentWarnings (propertiesFile);
        EXPECT_FALSE (library.contentWarnings->get ("samples").has_value()) << title;
        EXPECT_TRUE (library.contentWarnings->get ("patches").has_value()) << title;
    }
    EXPECT_FALSE (kwcore::isContentWarningExempt ("harlowen choir", "samples"));
}

// "back" leads to an ancestor and "self" to its own folder, so a walk that followed links without
// remembering visited folders would not end. The later link to "linked" shows that links are still
// followed: the matching file is reachable through it alone.
TEST_F (ContentWarningsTest, WalkEndsInLinkCycles)
{
    fs::create_directories (dir / "lib/Samples/a");
    fs::create_directory_symlink (dir / "lib/Samples", dir / "lib/Samples/a/back");
    fs::create_directory_symlink (dir / "lib/Samples/a", dir / "lib/Samples/a/self");
    EXPECT_FALSE (kwcore::folderHasExpectedFiles ("samples", juce::File (text (dir / "lib/Samples"))));
    dir.write ("linked/Deep/z.vestrane", "");
    fs::create_directory_symlink (dir / "linked", dir / "lib/Samples/a/link");
    EXPECT_TRUE (kwcore::folderHasExpectedFiles ("samples", juce::File (text (dir / "lib/Samples"))));
    EXPECT_FALSE (kwcore::folderHasExpectedFiles ("Samples", juce::File (text (dir / "lib/Samples")))) << "category names compare exactly";
}
} // namespace
