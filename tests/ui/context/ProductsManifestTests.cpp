// The products manifest registry on real files in a home folder of the test's own: the lookups and changes,
// damaged and unreadable files, deleting a product's folders on a real tree, and the guard on what may go.

#include <context/ProductsManifest.h>

#include <EmptyHome.h>
#include <LogCapture.h>
#include <Processes.h>
#include <TempDir.h>

#include <kwcore/properties/SettingsFolderFiles.h>
#include <kwcore/properties/SharedPropertiesFile.h>

#include <platform/MountTable.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

namespace
{
namespace fs = std::filesystem;
using ProductsManifest::ProductPaths;

/** The registry's starting document, as a file a first registration would have left had its entry failed. */
const char* const placeholderOnly = R"({"Products": [{"Name": "Empty", "Paths": {"Content": "", "Patches": "", "Presets": "",
    "Settings": "", "Documents": "", "AUComponent": "", "AAXComponent": "", "VST_64": "", "VST3_64": "", "VST_32": "",
    "VST3_32": ""}},]})";

// Works on the manifest file below the test's own home folder. The functions under test take no
// file argument, so the tests reach the same file through manifest(). The helpers are public
// because the steps in the case tables are plain functions that use the fixture from outside.
class ProductsManifestTest : public ::testing::Test
{
public:
    juce::File manifest() const { return kwcore::getProductsManifestFile(); }
    // The raw bytes, for checks on line ends and on a file staying untouched, which parsing would
    // hide.
    std::string manifestBytes() const { return kwtest::readFile (manifest().getFullPathName().toStdString()); }
    juce::var document() const { return juce::JSON::parse (manifest().loadFileAsString()); }
    // Gives 0 for an empty list and also for a file that cannot be parsed, so tests that must tell
    // these apart compare the bytes.
    int numEntries() const { return document()["Products"].size(); }

    // Replaces the whole file. A failed ASSERT leaves this helper but not the calling test, which
    // goes on and is marked as failed.
    void writeManifest (const std::string& bytes) const
    {
        ASSERT_TRUE (manifest().getParentDirectory().createDirectory());
        ASSERT_TRUE (manifest().replaceWithData (bytes.data(), bytes.size()));
    }

    // Names a path below the home folder without creating anything there.
    juce::File at (const std::string& relative) const { return home.file (relative); }

    /** Eleven distinct paths below the home folder, named after their members. */
    ProductPaths elevenPaths (const std::string& product) const
    {
        const auto p = [&] (const char* member) { return at ("content/" + product + "/" + member); };
        // Filled by position, so the order must follow the struct, where Documents comes before
        // Settings. In the file it is the other way round, and the distinct names make a mix-up of
        // the two visible.
        return { p ("Content"), p ("Patches"), p ("Presets"), p ("Documents"), p ("Settings"), p ("AUComponent"), p ("AAXComponent"),
                 p ("VST_64"), p ("VST3_64"), p ("VST_32"), p ("VST3_32") };
    }

    kwtest::EmptyHome home;
};

// Runs each case on a manifest of its own, with the steps calling the registry and then reading
// the file behind it.
TEST_F (ProductsManifestTest, RegistrationsLookUpsAndRemovals)
{
    struct Case
    {
        const char* name;
        const char* startingFile; ///< nullptr: no file
        std::function<void (ProductsManifestTest&)> steps;
    };
    // A null starting file means that the steps begin without a manifest, so the first addProduct
    // has to create it.
    const Case cases[] = {
        { "the first registration replaces the placeholder", nullptr,
          [] (ProductsManifestTest& t)
          {
              EXPECT_FALSE (ProductsManifest::exists());
              ProductsManifest::addProduct ("Strings", { .content = t.at ("c/Strings") });
              EXPECT_TRUE (ProductsManifest::exists());
              ASSERT_EQ (t.numEntries(), 1);
              EXPECT_EQ (t.document()["Products"][0]["Name"].toString(), "Strings");
              // With false the result has three paths, content, patches and presets, and a path
              // not given comes back as an empty string. With true it has eleven.
              EXPECT_EQ (ProductsManifest::getProductPaths ("Strings", false),
                         juce::StringArray (t.at ("c/Strings").getFullPathName(), "", ""));
          } },
        { "registering again keeps the earlier paths where the new ones are empty", nullptr,
          [] (ProductsManifestTest& t)
          {
              ProductsManifest::addProduct ("Strings", { .content = t.at ("c/old"), .patches = t.at ("p/old") });
              ProductsManifest::addProduct ("Brass", { .content = t.at ("c/brass") });
              // Merges into the first entry: content becomes c/new, presets s/new, and patches
              // stays p/old because the new value is empty.
              ProductsManifest::addProduct ("Strings", { .content = t.at ("c/new"), .presets = t.at ("s/new") });
              EXPECT_EQ (t.numEntries(), 2);
              EXPECT_EQ (ProductsManifest::getProductPaths ("Strings", false),
                         juce::StringArray (t.at ("c/new").getFullPathName(), t.at ("p/old").getFullPathName(),
                                             t.at ("s/new").getFullPathName()));
              EXPECT_EQ (t.document()["Products"][0]["Name"].toString(), "Strings") << "replaced in place";
          } },
        { "eleven distinct paths go to their own members and come back", nullptr,
          [] (ProductsManifestTest& t)
          {
              const auto paths = t.elevenPaths ("Strings");
              ProductsManifest::addProduct ("Strings", paths);
              const auto stored = t.document()["Products"][0]["Paths"];
              const std::pair<const char*, juce::File> members[] = {
                  { "Content", paths.content },       { "Patches", paths.patches },   { "Presets", paths.presets },
                  { "Settings", paths.settings },     { "Documents", paths.documents }, { "AUComponent", paths.auComponent },
                  { "AAXComponent", paths.aaxComponent }, { "VST_64", paths.vst64 },  { "VST3_64", paths.vst3_64 },
                  { "VST_32", paths.vst32 },          { "VST3_32", paths.vst3_32 },
              };
              juce::StringArray inFileOrder;
              for (const auto& [member, file] : members)
              {
                  EXPECT_EQ (stored[member].toString(), file.getFullPathName()) << member;
                  inFileOrder.add (file.getFullPathName());
              }
              // The list follows the order of the members in the file, not that of the struct, and
              // callers pick paths by index.
              EXPECT_EQ (ProductsManifest::getProductPaths ("Strings", true), inFileOrder);
              EXPECT_EQ (ProductsManifest::getProductPaths ("Strings", false).size(), 3);
          } },
        { "a path with a backslash and a double quote, and a name holding $content", nullptr,
          [] (ProductsManifestTest& t)
          {
              // The actual folder name is Tovik\Samples "live"; the further backslashes belong to
              // the C++ literal.
              const auto odd = t.at ("c/Tovik\\Samples \"live\"");
              // The product name contains text that looks like placeholders while the paths of the
              // same names are set, so a replacement of $content or $vst_64 by a path would change
              // the name.
              ProductsManifest::addProduct ("Drums $content $vst_64", { .content = odd, .vst64 = t.at ("p/x") });
              EXPECT_TRUE (ProductsManifest::hasProduct ("Drums $content $vst_64"));
              const auto paths = ProductsManifest::getProductPaths ("Drums $content $vst_64", true);
              EXPECT_EQ (paths[0], odd.getFullPathName());
              // Index 7 is VST_64 in file order, after Content, Patches, Presets, Settings,
              // Documents, AUComponent and AAXComponent.
              EXPECT_EQ (paths[7], t.at ("p/x").getFullPathName());
              // In the file both the backslash and the quotes carry a backslash: \\Samples
              // \"live\".
              EXPECT_NE (t.manifest().loadFileAsString().indexOf ("\\\\Samples \\\"live\\\""), -1) << "escaped in the file";
          } },
        { "the placeholder matches any name, and removing an unknown name removes it", placeholderOnly,
          [] (ProductsManifestTest& t)
          {
              EXPECT_TRUE (ProductsManifest::hasProduct ("Never Registered"));
              EXPECT_TRUE (ProductsManifest::getProductPaths ("Never Registered", true).isEmpty()) << "names compare exactly here";
              // The entry has eleven members that are empty strings, and they are returned as
              // such, unlike the empty list for a name that is not found.
              EXPECT_EQ (ProductsManifest::getProductPaths ("Empty", true).size(), 11);
              ProductsManifest::removeProduct ("Never Registered");
              EXPECT_EQ (t.numEntries(), 0);
              EXPECT_FALSE (ProductsManifest::hasProduct ("Never Registered"));
          } },
        { "an entry whose paths are no object gives no paths and is not merged", R"({"Products": [{"Name": "X", "Paths": ["/a"]}]})",
          [] (ProductsManifestTest& t)
          {
              EXPECT_TRUE (ProductsManifest::getProductPaths ("X", true).isEmpty());
              // The name matches, so no second entry is added, and with no object to merge into
              // the call leaves the file's entry alone.
              ProductsManifest::addProduct ("X", { .content = t.at ("c/x") });
              EXPECT_EQ (t.numEntries(), 1);
              EXPECT_TRUE (t.document()["Products"][0]["Paths"].isArray()) << "the entry stays as it was";
          } },
        { "removing keeps the other entries in order", nullptr,
          [] (ProductsManifestTest& t)
          {
              for (const auto* name : { "A", "B", "C" })
                  ProductsManifest::addProduct (name, { .content = t.at (std::string ("c/") + name) });
              ProductsManifest::removeProduct ("B");
              ASSERT_EQ (t.numEntries(), 2);
              EXPECT_EQ (t.document()["Products"][0]["Name"].toString(), "A");
              EXPECT_EQ (t.document()["Products"][1]["Name"].toString(), "C");
              // Removing a name that is no longer there changes nothing, since no placeholder is
              // left to match it.
              ProductsManifest::removeProduct ("B");
              EXPECT_EQ (t.numEntries(), 2);
          } },
        { "Tovik products are those with a plug-in path containing TOVIK", nullptr,
          [] (ProductsManifestTest& t)
          {
              EXPECT_EQ (ProductsManifest::countTovikProducts(), 0);
              ProductsManifest::addProduct ("T1", { .vst64 = t.at ("plugins/TOVIK Keys.so") });
              ProductsManifest::addProduct ("T2", { .vst3_32 = t.at ("plugins/TOVIK Pads.vst3") });
              // TOVIK stands in the content path here and not in a plug-in path, so this product
              // is not counted and the result is 2.
              ProductsManifest::addProduct ("Other", { .content = t.at ("TOVIK/content"), .vst64 = t.at ("plugins/Strings.so") });
              EXPECT_EQ (ProductsManifest::countTovikProducts(), 2);
          } },
        { "lines end in CR LF", nullptr,
          [] (ProductsManifestTest& t)
          {
              ProductsManifest::addProduct ("Strings", { .content = t.at ("c") });
              const auto bytes = t.manifestBytes();
              int loneLineFeeds = 0;
              // Counts line feeds without a carriage return before them. The test for i == 0 comes
              // first, so that bytes[i - 1] is not read before the start. The conditional applies
              // to the whole expression, because && binds tighter.
              for (std::size_t i = 0; i < bytes.size(); ++i)
                  loneLineFeeds += bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r') ? 1 : 0;
              EXPECT_EQ (loneLineFeeds, 0);
              // Without this a file that has no line break would pass the check above.
              EXPECT_NE (bytes.find ("\r\n"), std::string::npos);
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The cases share one home folder, so the manifest of the case before has to go. A missing
        // file is fine here.
        manifest().deleteFile();
        if (c.startingFile != nullptr)
            writeManifest (c.startingFile);
        c.steps (*this);
    }
}

// Reading and removing leave a damaged file as it is. Adding moves its content to a ".bad" copy
// and starts a new manifest with the new entry alone; what the damaged file listed is not taken
// over.
TEST_F (ProductsManifestTest, ADamagedFileIsKeptAsBadAndRebuiltWithTheNewEntry)
{
    kwtest::LogCapture log;
    // Breaks off after the first entry, before the list and the object are closed, so even the
    // complete entry for Strings is not found.
    const std::string damaged = R"({"Products": [{"Name": "Strings", "Paths": {"Content": "/c"}}, )";
    writeManifest (damaged);

    EXPECT_FALSE (ProductsManifest::hasProduct ("Strings"));
    EXPECT_TRUE (ProductsManifest::getProductPaths ("Strings", true).isEmpty());
    EXPECT_EQ (ProductsManifest::countTovikProducts(), 0);
    ProductsManifest::removeProduct ("Strings");
    EXPECT_EQ (manifestBytes(), damaged) << "only adding changes a damaged file";
    EXPECT_TRUE (log.mentions ("is not a valid products manifest"));

    ProductsManifest::addProduct ("Brass", { .content = at ("c/brass") });
    const juce::File bad (manifest().getFullPathName() + ".bad");
    EXPECT_EQ (kwtest::readFile (bad.getFullPathName().toStdString()), damaged);
    ASSERT_EQ (numEntries(), 1);
    EXPECT_EQ (document()["Products"][0]["Name"].toString(), "Brass");

    // Valid JSON, but a list where an object is expected, so it counts as damaged as well.
    const std::string secondDamage = "[1, 2]";
    writeManifest (secondDamage);
    ProductsManifest::addProduct ("Keys", { .content = at ("c/keys") });
    EXPECT_EQ (kwtest::readFile (bad.getFullPathName().toStdString()), damaged) << "an older copy is never replaced";
    // The first copy holds the name ".bad", so the next one gets a number after it.
    EXPECT_EQ (kwtest::readFile (manifest().getFullPathName().toStdString() + ".bad.1"), secondDamage);
    EXPECT_TRUE (ProductsManifest::hasProduct ("Keys"));

    writeManifest ("");
    // With no paths at all the product is still registered by its name.
    ProductsManifest::addProduct ("Pads", {});
    EXPECT_TRUE (ProductsManifest::hasProduct ("Pads")) << "an empty file";
}

// A file that exists but cannot be read must not be taken for an empty or damaged one, or adding a
// product would wipe the entries in it.
TEST_F (ProductsManifestTest, AFileThatCannotBeReadIsNeverWritten)
{
    if (! kwtest::canDropPrivileges())
        GTEST_SKIP() << "needs root to switch to nobody";
    const std::string content = R"({"Products": [{"Name": "Strings", "Paths": {"Content": "/keep"}}]})";
    writeManifest (content);
    // nobody may enter (and write) every folder on the way, but not read the file.
    for (auto folder = manifest().getParentDirectory(); folder != home.file().getParentDirectory(); folder = folder.getParentDirectory())
        ASSERT_EQ (::chown (folder.getFullPathName().toRawUTF8(), kwtest::nobodyUid(), kwtest::nobodyGid()), 0);
    // The file keeps its owner and is closed to others, while its folder now belongs to nobody.
    // Replacing the file by renaming another over it would therefore succeed, so its unchanged
    // content is due to the registry holding back.
    ASSERT_EQ (::chmod (manifest().getFullPathName().toRawUTF8(), 0600), 0);

    const bool ranAsNobody = kwtest::runAsNobody ([]
    {
        ProductsManifest::addProduct ("Brass", {});
        ProductsManifest::removeProduct ("Strings");
        // The two answers differ on purpose: the file is there, yet no product can be found in it.
        return ProductsManifest::exists() && ! ProductsManifest::hasProduct ("Strings");
    });
    EXPECT_TRUE (ranAsNobody);
    EXPECT_EQ (manifestBytes(), content);
}

/** A content tree with files and folders, and the shared properties file, for deleting products. */
class DeleteProductFolders : public ProductsManifestTest
{
protected:
    // Creates a file, or a folder with one file inside, and the missing parent folders with it.
    // The content means that deleting such a folder has to be recursive. The result can go
    // straight into a ProductPaths.
    juce::File make (const std::string& relative, bool folder) const
    {
        const auto file = at (relative);
        if (folder)
            EXPECT_TRUE (file.getChildFile ("inside.bin").create().wasOk());
        else
            EXPECT_TRUE (file.create().wasOk());
        return file;
    }

    // An owned library as deleteProductFolders takes it. The settings key is the title followed by
    // "Key", so "Strings" gives "StringsKey", and the properties written by a test must use the
    // same name.
    static kwcore::OwnedLibrary library (const char* title, bool tovik, const char* folder = "Strings")
    {
        kwcore::OwnedLibrary record;
        record.title_without_version_number = title;
        record.is_tovik = tovik;
        record.installation_folder = folder;
        record.tandrel_settings_key = juce::String (title) + "Key";
        return record;
    }

    // The folder that holds the products' content. It is passed as text and must not itself be
    // deleted.
    juce::String contentRoot() const { return at ("content").getFullPathName(); }

    void writeProperties (const std::string& json) const
    {
        const auto file = kwcore::getSharedPropertiesFile (false);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText (json));
    }
};

// The full removal: the paths are deleted, then neither the manifest entry nor the settings key
// may remain, while the other product keeps its folder, entry and key.
TEST_F (DeleteProductFolders, AProductOfItsOwnLosesItsFoldersItsEntryAndItsSettingsKey)
{
    kwtest::LogCapture log;
    ProductPaths paths;
    paths.content = make ("content/Strings/Samples", true);
    paths.patches = make ("content/Strings/Patches", true);
    paths.documents = make ("content/Strings/Manual.pdf", false);
    // Contains the registered path of the plug-in as the beginning of its own, which makes it the
    // file that goes in its place.
    make ("plugins/Strings.so.1", false);
    paths.vst64 = at ("plugins/Strings.so"); // missing: the file whose path contains it goes
    paths.vst3_64 = at ("plugins/Gone.vst3"); // missing entirely
    ProductsManifest::addProduct ("Strings", paths);
    ProductsManifest::addProduct ("Brass", { .content = make ("content/Brass", true) });
    writeProperties (R"({"StringsKey": {"samples": ["/x"]}, "BrassKey": {"samples": ["/y"]}})");

    // Succeeds although one registered path does not exist. That is logged as an error, but unlike
    // a refused path it does not keep the entry.
    EXPECT_TRUE (ProductsManifest::deleteProductFolders (library ("Strings", false), contentRoot()));
    for (const auto* gone : { "content/Strings/Samples", "content/Strings/Patches", "content/Strings/Manual.pdf", "plugins/Strings.so.1" })
        EXPECT_FALSE (at (gone).exists()) << gone;
    EXPECT_TRUE (at ("content/Brass").isDirectory());
    EXPECT_FALSE (ProductsManifest::getProductPaths ("Strings", true).size() > 0);
    EXPECT_TRUE (ProductsManifest::hasProduct ("Brass"));

    const auto table = kwcore::readSharedProperties (kwcore::getSharedPropertiesFile (false));
    EXPECT_EQ (table.count ("StringsKey"), 0u);
    EXPECT_EQ (table.count ("BrassKey"), 1u);
    EXPECT_TRUE (log.contains (spdlog::level::err, "File not found - " + at ("plugins/Gone.vst3").getFullPathName().toStdString()));
    EXPECT_TRUE (log.contains (spdlog::level::info, "registering settings with key StringsKey in "
                                                        + kwcore::getSharedPropertiesFile (false).getFullPathName().toStdString()));
    EXPECT_TRUE (log.contains (spdlog::level::info, "loading existing settings"));
    EXPECT_TRUE (log.contains (spdlog::level::info, "removing settings for StringsKey"));
}

// Two Tovik products are registered with plug-in paths that contain TOVIK. Deleting one takes its
// content, patches and presets; the result is false, and its entry and settings key remain.
TEST_F (DeleteProductFolders, ATovikProductSharingItsFoldersLosesOnlyItsContentAndStays)
{
    // Builds the same set of real files for a given name, so the two products differ in the last
    // part of each path.
    const auto paths = [&] (const std::string& name)
    {
        ProductPaths p;
        p.content = make ("content/Tovik/Samples/" + name, true);
        p.patches = make ("content/Tovik/Patches/" + name, true);
        p.presets = make ("content/Tovik/Presets/" + name, true);
        p.settings = make ("settings/" + name, true);
        p.vst64 = make ("plugins/TOVIK " + name + ".so", false);
        return p;
    };
    const auto keys = paths ("Keys");
    const auto pads = paths ("Pads");
    ProductsManifest::addProduct ("Keys", keys);
    ProductsManifest::addProduct ("Pads", pads);
    writeProperties (R"({"KeysKey": {"samples": ["/x"]}})");

    EXPECT_FALSE (ProductsManifest::deleteProductFolders (library ("Keys", true, "Tovik"), contentRoot()));
    EXPECT_FALSE (keys.content.exists());
    EXPECT_FALSE (keys.patches.exists());
    EXPECT_FALSE (keys.presets.exists());
    EXPECT_TRUE (keys.settings.exists()) << "shared plug-ins and settings stay";
    EXPECT_TRUE (keys.vst64.exists());
    EXPECT_TRUE (pads.content.exists());
    EXPECT_TRUE (ProductsManifest::hasProduct ("Keys"));
    EXPECT_EQ (kwcore::readSharedProperties (kwcore::getSharedPropertiesFile (false)).count ("KeysKey"), 1u);
}

// A manifest is a file that could name any folder, so each path is checked before it is deleted.
// One refusal does not stop the others, but it makes the result false and keeps both the entry and
// the settings key.
TEST_F (DeleteProductFolders, EntriesNamingTheHomeOrSettingsFolderAreRefusedAndNothingIsDeleted)
{
    kwtest::LogCapture log;
    const auto settings = kwcore::getSettingsFolder();
    ASSERT_TRUE (settings.createDirectory());
    ASSERT_TRUE (settings.getChildFile ("kw.conf").replaceWithText ("{}"));
    const auto keep = make ("content/Strings/Samples", true);
    // Two paths that must be refused come before one that may go, so the last shows that the work
    // continues after a refusal.
    ProductsManifest::addProduct ("Strings", { .content = home.file(), .patches = settings, .presets = keep });
    writeProperties (R"({"StringsKey": {"samples": ["/x"]}})");

    EXPECT_FALSE (ProductsManifest::deleteProductFolders (library ("Strings", false), contentRoot()));
    EXPECT_TRUE (home.file().isDirectory());
    EXPECT_TRUE (settings.getChildFile ("kw.conf").existsAsFile());
    EXPECT_FALSE (keep.exists()) << "the product's own folder may go";
    EXPECT_TRUE (ProductsManifest::hasProduct ("Strings")) << "a refused path keeps the entry";
    EXPECT_EQ (kwcore::readSharedProperties (kwcore::getSharedPropertiesFile (false)).count ("StringsKey"), 1u);
    EXPECT_TRUE (log.contains (spdlog::level::err, "Refusing to delete - " + home.file().getFullPathName().toStdString()));
    EXPECT_TRUE (log.contains (spdlog::level::err, "Refusing to delete - " + settings.getFullPathName().toStdString()));
}

// Checks the decision alone, without deleting anything. A path may go when it is absolute and lies
// below the content folder, and when it is not a root, a mount point, the home or settings folder
// or a folder above them.
TEST_F (ProductsManifestTest, ThePathGuard)
{
    const auto content = at ("content").getFullPathName();
    const auto settings = kwcore::getSettingsFolder().getFullPathName();
    const auto homePath = home.file().getFullPathName();
    ASSERT_TRUE (at ("content/Strings/Samples").createDirectory());
    // A link inside the content folder that points at the root, to tell a check of the link's own
    // place from one that follows it.
    ASSERT_EQ (::symlink ("/", at ("content/link-to-root").getFullPathName().toRawUTF8()), 0);

    std::string mountPoint;
    // Takes a real mount point of the running system; the loop ends with the last one that is not
    // the root. The test cannot do without one, hence the assertion after it.
    const auto mounts = plat::MountTable::read ("/proc/self/mountinfo");
    for (const auto& entry : mounts.entries())
        if (entry.mountPoint != "/")
            mountPoint = entry.mountPoint.string();
    ASSERT_FALSE (mountPoint.empty());

    struct Case
    {
        juce::String path;
        bool allowed;
    };
    // Includes other spellings of protected folders, such as a trailing slash or "content/..",
    // which names the home folder again. "Strings/Missing" is allowed because the path need not
    // exist, while the relative "content/Strings" is refused although it looks like a product's
    // folder.
    const Case cases[] = {
        { "/", false },
        { "//", false },
        { juce::String (mountPoint), false },
        { homePath, false },
        { homePath + "/", false },
        { home.file().getParentDirectory().getFullPathName(), false },
        { homePath + "/content/..", false },
        { settings, false },
        { kwcore::getSettingsFolder().getParentDirectory().getFullPathName(), false },
        { content, false },
        { "content/Strings", false },
        { "", false },
        { content + "/Strings/Samples", true },
        { content + "/Strings/Missing", true },
        { content + "/link-to-root", true }, // the link itself goes, not what it points to
        { content + "/link-to-root/..", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ProductsManifest::mayDeletePath (c.path, content), c.allowed) << c.path;
}
} // namespace
