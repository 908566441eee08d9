/*
 * Checks how a library file's numeric installation target decides where the file goes. The first
 * tests cover the classification by target and operating system, the next ones the folder that
 * InstallPaths picks from that classification, the install folder, the environment and the user's
 * overrides. The last one covers finding a plug-in's name inside its zip archive. Destinations are
 * worked out in a sandbox home, so expected paths are built from that home and not from the real
 * one.
 */
#include "SandboxHome.h"
#include <ZipMaker.h>

#include <kwcore/folders/LocalSystemFolders.h>
#include <kwcore/settings/AppData.h>
#include <kwcore/tasks/PluginPlacement.h>

#include <gtest/gtest.h>

using namespace kwcore;

namespace
{
// The path should be absolute, as juce::File expects; the tests build theirs from a sandbox home
// or temporary folder.
juce::File file (const std::filesystem::path& p) { return juce::File (juce::String (p.string())); }

// Sets just the fields these tests vary. The defaults give an empty installation path and
// operating system target 0, which is accepted on both 32-bit and 64-bit systems.
LibraryFile withTarget (std::int32_t target, const juce::String& installationPath = {}, std::int32_t os = 0)
{
    LibraryFile f;
    f.filename = "f.bin";
    f.installation_target = target;
    f.installation_path = installationPath;
    f.operating_system_target = os;
    return f;
}
} // namespace

TEST (PluginPlacementTest, KindsByInstallationTarget)
{
    // One row per target code. A letter missing from kinds is checked too: its predicate must then
    // return false.
    struct Case
    {
        std::int32_t code;
        const char* kinds; // C content, A aax, U au, 2 vst2, 3 vst3, P placeholder, V vst-folder, S service centre, G plug-in
        const char* bits;  // "32", "64" or "-"
        const char* extension;
    };
    // Code 33, for example, must be a VST2 plug-in, 32-bit, with extension "dll", while code 3 is
    // VST2 without bitness and has "vst". Empty bits differ from "-": for content and for codes 5
    // and 35 all three bitness checks must be false. Those two codes count as plug-ins but have no
    // format or extension.
    const Case cases[] = {
        { 0, "C", "", "" },          { 1, "AG", "-", "aaxplugin" }, { 2, "UG", "-", "component" },
        { 3, "2G", "-", "vst" },     { 4, "3G", "-", "vst3" },      { 32, "AG", "32", "aaxplugin" },
        { 33, "2G", "32", "dll" },   { 34, "3G", "32", "vst3" },    { 64, "AG", "64", "aaxplugin" },
        { 65, "2G", "64", "dll" },   { 66, "3G", "64", "vst3" },    { 80, "PV", "-", "" },
        { 81, "PS", "-", "" },       { 82, "PV", "32", "" },        { 83, "PS", "32", "" },
        { 84, "PV", "64", "" },      { 85, "PS", "64", "" },        { 5, "G", "", "" },
        { 35, "G", "", "" },
    };
    for (const auto& c : cases)
    {
        const auto f = withTarget (c.code);
        const std::string kinds = c.kinds, bits = c.bits;
        const auto has = [&kinds] (char k) { return kinds.find (k) != std::string::npos; };
        SCOPED_TRACE ("target " + std::to_string (c.code));
        EXPECT_EQ (FileKind::isContent (f), has ('C'));
        EXPECT_EQ (FileKind::isAax (f), has ('A'));
        EXPECT_EQ (FileKind::isAu (f), has ('U'));
        EXPECT_EQ (FileKind::isVst2 (f), has ('2'));
        EXPECT_EQ (FileKind::isVst3 (f), has ('3'));
        EXPECT_EQ (FileKind::isPlaceholder (f), has ('P'));
        EXPECT_EQ (FileKind::isVstFolderPlaceholder (f), has ('V'));
        EXPECT_EQ (FileKind::isServiceCenterPlaceholder (f), has ('S'));
        EXPECT_EQ (FileKind::isPlugin (f), has ('G'));
        EXPECT_EQ (FileKind::is32Bit (f), bits == "32");
        EXPECT_EQ (FileKind::is64Bit (f), bits == "64");
        EXPECT_EQ (FileKind::hasNoBitness (f), bits == "-");
        EXPECT_EQ (FileKind::pluginExtension (f), c.extension);
    }
}

TEST (PluginPlacementTest, OperatingSystemTargets)
{
    struct Case
    {
        std::int32_t os;
        bool on64, on32;
    };
    // Targets 0 and 10 fit both kinds of system and 20 only a 64-bit one. 30 and the unlisted
    // value 7 fit neither, so an unknown target is refused rather than let through.
    for (const auto& c : { Case { 0, true, true }, Case { 10, true, true }, Case { 20, true, false }, Case { 30, false, false },
                           Case { 7, false, false } })
    {
        // The second argument says whether the system is 64-bit.
        EXPECT_EQ (FileKind::isForThisSystem (withTarget (0, {}, c.os), true), c.on64) << c.os;
        EXPECT_EQ (FileKind::isForThisSystem (withTarget (0, {}, c.os), false), c.on32) << c.os;
    }
}

TEST (PluginPlacementTest, DestinationsOnThisSystem)
{
    kwtest::SandboxHome home;
    Tandrel::LocalSystemFolders folders;
    AppData settings ("1.0", folders);
    const InstallPaths paths (settings);
    const auto install = file (home / "Library");
    const auto homeFolder = file (home.path());
    const auto serviceCenter = homeFolder.getChildFile (".local/share/Native Instruments/Service Center");

    struct Case
    {
        std::int32_t target;
        juce::String installationPath;
        juce::File expected;
    };
    // Content goes below the install folder, with backslashes in its path taken as separators. A
    // plug-in with a folder of its own ignores the installation path: 66 with "Plugins" gives
    // ~/.vst3. Without such a folder it falls back to the install folder plus that path. The VST
    // folder placeholders 80, 82 and 84 give an empty File.
    const Case cases[] = {
        { 0, "Samples", install.getChildFile ("Samples") },
        { 0, "", install },
        { 0, "Samples\\Drums", install.getChildFile ("Samples/Drums") },
        { 66, "Plugins", homeFolder.getChildFile (".vst3") },
        { 65, "Plugins", homeFolder.getChildFile (".vst") },
        { 34, "Plugins", install.getChildFile ("Plugins") },  // no 32-bit plug-in folders here
        { 33, "Plugins", install.getChildFile ("Plugins") },
        { 4, "Plugins", install.getChildFile ("Plugins") },   // no bitness: no candidates
        { 2, "AU", install.getChildFile ("AU") },
        { 64, "AAX", install.getChildFile ("AAX") },
        { 81, "", serviceCenter },
        { 83, "", serviceCenter },
        { 85, "", serviceCenter },
        { 80, "", juce::File() },
        { 82, "", juce::File() },
        { 84, "", juce::File() },
    };
    // Full path names are compared, so the empty File is simply an empty string.
    for (const auto& c : cases)
        EXPECT_EQ (paths.getDestination (install, withTarget (c.target, c.installationPath)).getFullPathName(),
                   c.expected.getFullPathName())
            << "target " << c.target;

    // A VST_PATH entry the user can write comes before ~/.vst.
    const auto vstPath = home / "vstpath";
    // The folder has to exist to be chosen. The entry before it in VST_PATH does not, which shows
    // that the search passes over an unusable entry and goes on to the next.
    std::filesystem::create_directories (vstPath);
    ::setenv ("VST_PATH", ("/nonexistent:" + vstPath.string()).c_str(), 1);
    EXPECT_EQ (paths.getDestination (install, withTarget (65)), file (vstPath));

    // The user's override wins over the candidates.
    settings.setPluginPathOverride (3, false, file (home / "MyVst"));
    // The override set with false applies to the 64-bit target 65 alone; the 32-bit target 33
    // still falls back to the install folder until an override is set with true.
    EXPECT_EQ (paths.getDestination (install, withTarget (65)), file (home / "MyVst"));
    EXPECT_EQ (paths.getDestination (install, withTarget (33, "Plugins")), install.getChildFile ("Plugins"));
    settings.setPluginPathOverride (3, true, file (home / "MyVst32"));
    EXPECT_EQ (paths.getDestination (install, withTarget (33)), file (home / "MyVst32"));
}

TEST (PluginPlacementTest, RefusedDestinations)
{
    kwtest::SandboxHome home;
    Tandrel::LocalSystemFolders folders;
    AppData settings ("1.0", folders);
    const InstallPaths paths (settings);
    const auto install = file (home / "Library");

    // Codes 5 and 35 are plug-ins of no known format, so they throw instead of falling back to the
    // install folder.
    EXPECT_THROW (paths.getDestination (install, withTarget (5)), std::runtime_error);
    EXPECT_THROW (paths.getDestination (install, withTarget (35)), std::runtime_error);
    // Absolute paths and paths that leave the install folder throw a different type, in both slash
    // styles. "Samples/../../x" goes down one level and up two, so it would end beside the install
    // folder.
    for (const juce::String path : { "/etc", "..", "Samples/../../x", "..\\..\\x", "C:\\Windows" })
        EXPECT_THROW (paths.getDestination (install, withTarget (0, path)), std::invalid_argument) << path;
}

TEST (PluginPlacementTest, PluginNameInsideItsArchive)
{
    kwtest::TempDir dir ("placement");
    // The bundle also holds a deeper entry ending in ".vst3", which must not be taken for the
    // plug-in.
    kwtest::makeZip (dir / "bundle.zip", { { "Foo.vst3/", "" }, { "Foo.vst3/Contents/x86_64-linux/Foo.so", "so" },
                                           { "Foo.vst3/Contents/Resources/a.vst3", "r" } });
    kwtest::makeZip (dir / "dll.zip", { { "x64/", "" }, { "x64/Foo.dll", "dll" } });
    kwtest::makeZip (dir / "none.zip", { { "readme.txt", "r" } });
    kwtest::makeZip (dir / "evil.zip", { { "../Evil.vst3/", "" } });

    // The result is the entry's path in the archive without a closing slash, so "Foo.vst3/" gives
    // "Foo.vst3" and the DLL keeps its "x64/" folder.
    EXPECT_EQ (determinePluginFileName (file (dir / "bundle.zip"), "vst3"), "Foo.vst3");
    EXPECT_EQ (determinePluginFileName (file (dir / "dll.zip"), "dll"), "x64/Foo.dll");
    EXPECT_EQ (determinePluginFileName (file (dir / "none.zip"), "vst3"), "");
    // A matching name that climbs out with ".." counts as not found. So does a missing archive,
    // which gives an empty string and no exception.
    EXPECT_EQ (determinePluginFileName (file (dir / "evil.zip"), "vst3"), "");
    EXPECT_EQ (determinePluginFileName (file (dir / "missing.zip"), "vst3"), "");
    // Every name ends with an empty string, so an empty extension needs its own answer: no match.
    EXPECT_EQ (determinePluginFileName (file (dir / "bundle.zip"), ""), "");
}
