/*
 * Checks the verdict on an install location: its status, message, detail and the separate flags
 * beside them. The fixture supplies a temporary folder tree, a fake volume and a fake list of open
 * files, and its assess helper builds a new assessor for each call, so a test only changes the
 * fakes or the disk and asks again. The expected order of the rules is absolute path, write
 * access, free space, plug-ins in use, then drive format. Some tests swap in the real volume or
 * open-file probe and use a child process, another user or a mounted image.
 */
#include "ControllerTestSupport.h"
#include <Skips.h>
#include <Waiting.h>

#include <Processes.h>

#include <kwcore/assessment/InstallLocationAssessor.h>

#include <platform/LinuxOpenFileProbe.h>
#include <platform/LinuxVolumeInfo.h>
#include <platform/fakes/FakeOpenFileProbe.h>
#include <platform/fakes/FakeVolumeInfo.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace kwtest;
using namespace kwtest::controller;
using kwcore::Tasks::AssessInstallLocationResponse;
using kwcore::Tasks::InstallLocationAssessor;

namespace
{
constexpr const char* helpLink = "https://help.example.test/drive-formats";
// The name is that of the plug-in as a whole, with its suffix, even where the file held open lies
// deeper inside a bundle.
const std::string pluginMessage (const std::string& name)
{
    return "The plugin " + name + " is open in another application\nPlease close any other audio software and try again";
}

// The defaults describe a request that passes on the fixture's volume. In these tests sampler 20
// stands for a player library and 10 for one that is not; the plug-in and partial-download rules
// depend on that difference.
struct Request
{
    juce::String installationFolder = "Folder";
    uint64_t bytesRequired = 1000;
    int32_t sampler = 20;
    bool isTovik = false;
    bool ignoreDriveFormat = false;
};

class AssessmentTest : public ::testing::Test
{
protected:
    AssessmentTest()
    {
        ::chmod (dir.path().c_str(), 0755); // the unprivileged cases must reach their folders
        // Half of the 1 GiB capacity is free, far more than the default 1000 bytes required, so
        // space fails only in tests that register the volume again with less.
        volumes.add (dir.path(), "ext4", 1u << 30, 1u << 29);
        // The numbers are the plug-in kinds used as keys in pluginFolders, and makePlugin uses the
        // same ones, so both places have to agree.
        for (const auto& [type, name] : { std::pair { 1, "aax" }, std::pair { 3, "vst" }, std::pair { 4, "vst3" } })
        {
            std::filesystem::create_directories (dir / name);
            folders.pluginFolders[type] = fileOf (dir / name);
        }
    }

    // Without a probe of its own the call uses the fake openFiles. The assessor lives only for
    // this call, while settings and volumes persist, so changes made to them between calls count
    // in the next one.
    AssessInstallLocationResponse assess (const juce::File& location, const Request& r = {}, const plat::OpenFileProbe* probe = nullptr)
    {
        InstallLocationAssessor assessor (settings, volumes, probe != nullptr ? *probe : openFiles, helpLink);
        AssessInstallLocationResponse response;
        assessor.assess (response, r.installationFolder, location, r.bytesRequired, r.sampler, r.isTovik, r.ignoreDriveFormat);
        return response;
    }

    /** Makes the free plug-in of a kind in its folder and returns the file a host would hold open. */
    std::filesystem::path makePlugin (int type)
    {
        if (type == 1)
            return dir.write ("aax/TOVIK (64 Bit).aaxplugin/Contents/x64/TOVIK (64 Bit).aaxplugin", "aax");
        if (type == 3)
            return dir.write ("vst/TOVIK (64 Bit).dll", "vst2");
        return dir.write ("vst3/TOVIK (64 Bit).vst3/Contents/x86_64-linux/TOVIK (64 Bit).so", "vst3");
    }

    juce::File location (const std::string& relative = "Libraries") const { return fileOf (dir / relative); }

    TempDir dir { "kw-assess" };
    // Declared before settings, which is constructed with it; members are initialised in
    // declaration order.
    TestFolders folders;
    kwcore::AppData settings { "7.0.0-test", folders };
    plat::fakes::FakeVolumeInfo volumes;
    plat::fakes::FakeOpenFileProbe openFiles;
    LogCapture logs;
};

TEST_F (AssessmentTest, LocationsThatAreNotAbsoluteAreRefusedWithoutTouchingTheDisk)
{
    // A default juce::File has an empty path. Zero available bytes and a false writable flag show
    // that the refusal came before the volume was asked or a file was tried.
    const auto empty = assess (juce::File());
    EXPECT_EQ (empty.status, 2);
    EXPECT_EQ (empty.message, "The install location must be an absolute path");
    EXPECT_EQ (empty.bytesAvailable, 0u);
    EXPECT_FALSE (empty.isAbsolute);
    EXPECT_FALSE (empty.writable);
    EXPECT_EQ (empty.detail, "");

    // These texts go straight to the assessor instead of through the helper, whose parameter is a
    // juce::File. The home shortcut and the drive-letter form count as not absolute here too.
    for (const juce::String text : { "", "kw-assess-relative/Lib", "~/Lib", "C:\\Lib" })
    {
        SCOPED_TRACE (text);
        InstallLocationAssessor assessor (settings, volumes, openFiles, helpLink);
        AssessInstallLocationResponse response;
        assessor.assess (response, "Folder", text, 1000, 20, true, false);
        EXPECT_EQ (response.status, 2);
        EXPECT_EQ (response.message, "The install location must be an absolute path");
        EXPECT_EQ (response.bytesAvailable, 0u);
    }
    // A relative path would resolve against the working directory, so a folder created by mistake
    // would show up there.
    EXPECT_FALSE (std::filesystem::exists ("kw-assess-relative"));
}

// Rows that break several rules at once prove the order. On fat32 with a plug-in held, 10 free
// bytes give the space message; with 5000 free the plug-in is named; with nothing held the format
// is refused with status 2.
TEST_F (AssessmentTest, RulesApplyInTheirOrder)
{
    struct Case
    {
        const char* name;
        std::string fileSystem;
        uint64_t available;
        bool pluginHeld;
        bool ignoreDriveFormat;
        int32_t status;
        std::string message;
        std::string detail;
    };
    const std::string format = "The selected drive is not formatted correctly\nPlease choose a different drive or reformat to NTFS";
    const std::string space = "There may not be enough space on the selected drive";
    // The limit is the 1000 bytes required, so 999 is one byte short. Of the formats, fat32 and
    // msdos give status 2 and exfat gives 3, while plain fat and an empty format name pass.
    const std::vector<Case> cases {
        { "fine", "ext4", 5000, false, false, 0, "", "" },
        { "low space", "ext4", 999, false, false, 1, space, "" },
        { "low space on fat32 with a plug-in held", "fat32", 10, true, false, 1, space, "" },
        { "plug-in held on fat32", "fat32", 5000, true, false, 1, pluginMessage ("TOVIK (64 Bit).vst3"), "" },
        { "fat32", "fat32", 5000, false, false, 2, format, helpLink },
        { "msdos name", "msdos", 5000, false, false, 2, format, helpLink },
        { "exfat", "exfat", 5000, false, false, 3, format, helpLink },
        { "exfat ignored", "exfat", 5000, false, true, 0, "", "" },
        { "plain fat passes", "fat", 5000, false, false, 0, "", "" },
        { "unknown volume format passes", "", 5000, false, false, 0, "", "" },
    };
    // The plug-in exists on disk in every row; only an entry in holders makes it count as in use.
    const auto plugin = makePlugin (4);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        volumes.add (dir.path(), c.fileSystem, 1u << 30, c.available);
        // A holder left from the previous row would make the plain fat32 row report a plug-in
        // instead of the format.
        openFiles.holders.clear();
        if (c.pluginHeld)
            openFiles.holders[plugin] = { 4242 };

        Request request;
        // Needed for the plug-in rows, since other libraries are not checked for plug-ins in use.
        request.isTovik = true;
        request.ignoreDriveFormat = c.ignoreDriveFormat;
        const auto response = assess (location(), request);
        EXPECT_EQ (response.status, c.status);
        EXPECT_EQ (response.message, c.message);
        EXPECT_EQ (response.detail, c.detail);
        EXPECT_EQ (response.bytesAvailable, c.available);
        EXPECT_EQ (response.bytesRequired, 1000u);
        EXPECT_EQ (response.enoughSpace, c.available >= 1000);
        EXPECT_TRUE (response.writable);
        EXPECT_TRUE (response.isAbsolute);
        // The flags are filled in whichever rule sets the status: low space on fat32 has status 1,
        // yet formatOk is false as well. Ignoring the format makes formatOk true.
        EXPECT_EQ (response.formatOk, c.ignoreDriveFormat || (c.fileSystem != "fat32" && c.fileSystem != "msdos" && c.fileSystem != "exfat"));
        EXPECT_EQ (response.location, location());
    }
}

TEST_F (AssessmentTest, CapacityAndFormatAreLogged)
{
    // The call below requires only 10 of the 100 free bytes. In the log 2048 becomes 2.0 KB (2048
    // / 1024), while 100 stays below one KB and is given in bytes.
    volumes.add (dir.path(), "exfat", 2048, 100);
    const auto where = location().getFullPathName().toStdString();
    (void) assess (location(), { "Folder", 10 });
    EXPECT_TRUE (logs.contains (spdlog::level::info, where + " has capacity=2048 - 2.0 KB, available=100 - 100 bytes")) << ::testing::PrintToString (logs.texts());
    EXPECT_TRUE (logs.contains (spdlog::level::info, where + " has format=exfat"));
}

TEST_F (AssessmentTest, MissingFolderIsCreatedAndTheTestFileRemoved)
{
    const auto where = location ("a/b/c");
    const auto response = assess (where);
    EXPECT_EQ (response.status, 0);
    EXPECT_TRUE (response.writable);
    EXPECT_TRUE (where.isDirectory());
    // Write access is tested by creating a file in the folder, so an empty folder afterwards shows
    // that the file was removed again.
    EXPECT_TRUE (std::filesystem::is_empty (dir / "a/b/c"));

    // an old read-only test file is replaced and removed as well
    dir.write ("a/b/c/writable.txt", "old");
    ::chmod ((dir / "a/b/c/writable.txt").c_str(), 0444);
    // Deleting a file takes write permission on its folder, not on the file itself, so a leftover
    // with mode 0444 does not make the location unwritable.
    EXPECT_TRUE (assess (where).writable);
    EXPECT_FALSE (std::filesystem::exists (dir / "a/b/c/writable.txt"));
}

// A library with part files below its folder skips the space check, so 10 free bytes against 1000
// required still give status 0. The bytesAvailable of 0 then means not measured, not full.
TEST_F (AssessmentTest, PartlyDownloadedPlayerLibraryIsNotMeasured)
{
    volumes.add (dir.path(), "ext4", 1u << 30, 10); // far too little space
    dir.write ("Libraries/Folder/Samples/deep/x.part", "partial");
    dir.write ("Named/Folder/Samples/y.PART", "partial");

    struct Case
    {
        const char* name;
        std::string location;
        int32_t sampler;
        int32_t status;
        uint64_t available;
    };
    // The part file is found whether the location is the parent of Folder or Folder itself, at any
    // depth shown here, and with an upper-case suffix. The last two rows remove one condition each
    // and get the ordinary low-space result with 10 bytes available.
    for (const auto& c : { Case { "library folder below the location", "Libraries", 20, 0, 0 },
                           Case { "the location is the library folder", "Libraries/Folder", 20, 0, 0 },
                           Case { "any case of the suffix", "Named", 20, 0, 0 },
                           Case { "not a player library", "Libraries", 10, 1, 10 },
                           Case { "no part files", "Elsewhere", 20, 1, 10 } })
    {
        SCOPED_TRACE (c.name);
        const auto response = assess (location (c.location), { "Folder", 1000, c.sampler });
        EXPECT_EQ (response.status, c.status);
        EXPECT_EQ (response.bytesAvailable, c.available);
        // With part files present enoughSpace is true although bytesAvailable is 0, so the two
        // must not be compared by a caller.
        EXPECT_EQ (response.enoughSpace, c.status == 0);
    }
}

// The kinds are probed in the order AAX, VST2, VST3 and the first hit ends the search: with all
// three held the AAX name is reported, and without it the .dll.
TEST_F (AssessmentTest, OnlyTheFirstPluginInUseIsNamedAndOnlyForTovikPlayerLibraries)
{
    const auto aax = makePlugin (1);
    const auto vst2 = makePlugin (3);
    const auto vst3 = makePlugin (4);
    struct Case
    {
        const char* name;
        std::vector<std::filesystem::path> held;
        bool isTovik;
        int32_t sampler;
        std::string message;
    };
    // For the VST3 bundle the held file is the inner .so, but the message names the .vst3 folder.
    // The rows after it hold the same file and stay silent because isTovik is false or sampler is
    // 10.
    for (const auto& c : { Case { "all held", { aax, vst2, vst3 }, true, 20, pluginMessage ("TOVIK (64 Bit).aaxplugin") },
                           Case { "vst2 and vst3", { vst2, vst3 }, true, 20, pluginMessage ("TOVIK (64 Bit).dll") },
                           Case { "vst3 bundle file", { vst3 }, true, 20, pluginMessage ("TOVIK (64 Bit).vst3") },
                           Case { "not tovik", { vst3 }, false, 20, "" },
                           Case { "not a player library", { vst3 }, true, 10, "" },
                           Case { "nothing held", {}, true, 20, "" } })
    {
        SCOPED_TRACE (c.name);
        openFiles.holders.clear();
        for (const auto& file : c.held)
            openFiles.holders[file] = { 99 };
        Request request;
        request.isTovik = c.isTovik;
        request.sampler = c.sampler;
        const auto response = assess (location(), request);
        EXPECT_EQ (response.message, c.message);
        EXPECT_EQ (response.status, c.message.empty() ? 0 : 1);
    }
}

TEST_F (AssessmentTest, PluginOverrideFolderIsProbedAndAaxWithoutFolderSkipped)
{
    folders.pluginFolders.erase (1); // as on Linux: no AAX folder
    const auto held = dir.write ("custom/TOVIK (64 Bit).vst3/Contents/x86_64-linux/TOVIK (64 Bit).so", "vst3");
    // If the override were ignored, the assessor would look at this unused copy and return an
    // empty message, failing the check below.
    makePlugin (4); // the default folder's copy is not in use
    settings.setPluginPathOverride (4, false, fileOf (dir / "custom"));
    openFiles.holders[held] = { 7 };
    Request request;
    request.isTovik = true;
    EXPECT_EQ (assess (location(), request).message, pluginMessage ("TOVIK (64 Bit).vst3"));
}

TEST_F (AssessmentTest, PluginHeldOpenByAnotherProcessIsFound)
{
    const auto plugin = makePlugin (4);
    // The fake cannot show that a real descriptor is found, so a child process holds the file
    // open. It leaves through _exit, which keeps it from running the test program's exit handlers
    // or returning into the test.
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        if (::open (plugin.c_str(), O_RDONLY) < 0) // kept open across exec
            ::_exit (2);
        ::execlp ("sleep", "sleep", "30", static_cast<char*> (nullptr));
        ::_exit (3);
    }
    plat::LinuxOpenFileProbe probe;
    // The child runs independently and may not have opened the file yet, so the probe is polled
    // before the assessment.
    kwtest::eventually ([&] { return probe.isOpen (plugin); });

    Request request;
    request.isTovik = true;
    // The result is kept and checked only after the child has been killed and reaped, so a failed
    // expectation cannot leave the sleeping process behind.
    const auto inUse = assess (location(), request, &probe);
    ::kill (child, SIGKILL);
    ::waitpid (child, nullptr, 0);

    EXPECT_EQ (inUse.status, 1);
    EXPECT_EQ (inUse.message, pluginMessage ("TOVIK (64 Bit).vst3"));
    // Reaping guarantees that the child's descriptors are closed, so the same probe and request
    // now find the plug-in free.
    EXPECT_EQ (assess (location(), request, &probe).status, 0);
}

TEST_F (AssessmentTest, FolderAnUnprivilegedUserCannotWriteIsAnErrorBeforeLowSpace)
{
    volumes.add (dir.path(), "ext4", 1u << 30, 10); // low space as well: not writable still comes first
    std::filesystem::create_directories (dir / "Locked");
    ::chmod ((dir / "Locked").c_str(), 0555);

    // One location exists but is read-only; the other would need two new folders inside it, so
    // creation fails before any file can be tried.
    const auto existing = location ("Locked");
    const auto missing = location ("Locked/Missing/Deeper");
    // Root ignores the permission bits, hence the other user. Both outcomes are folded into one
    // bool, and a log capture inside the callback looks for the creation error of the missing
    // folder.
    const bool refused = runAsNobody ([&] {
        LogCapture childLogs;
        AssessInstallLocationResponse a, b;
        InstallLocationAssessor (settings, volumes, openFiles, helpLink).assess (a, "Folder", existing, 1000, 20, false, false);
        InstallLocationAssessor (settings, volumes, openFiles, helpLink).assess (b, "Folder", missing, 1000, 20, false, false);
        const std::string expected = "The application does not have write access to the install location";
        return a.status == 2 && a.message == expected && ! a.writable && b.status == 2 && b.message == expected
            && childLogs.contains (spdlog::level::err, "Unable to create " + missing.getFullPathName().toStdString());
    });
    EXPECT_TRUE (refused);
    EXPECT_FALSE (std::filesystem::exists (dir / "Locked/writable.txt"));
    EXPECT_FALSE (std::filesystem::exists (dir / "Locked/Missing"));
}

TEST_F (AssessmentTest, RealVolumeOfATemporaryFolder)
{
    // Built from settings alone, the assessor uses its default volume and open-file sources
    // instead of the fakes.
    kwcore::Tasks::InstallLocationAssessor assessor (settings);
    AssessInstallLocationResponse response;
    // One byte required and an ignored format keep the result independent of the machine's
    // temporary drive, and sampler 10 leaves out the plug-in and part-file rules.
    assessor.assess (response, "Folder", location ("Real"), 1, 10, false, true);
    EXPECT_TRUE (response.writable);
    EXPECT_GT (response.bytesAvailable, 0u);
    EXPECT_EQ (response.status, 0);
}

// Lets the real volume reader name the format of a mounted FAT image, where the other format tests
// supply the name themselves. Machines without root, the tools or loop mounts skip the test.
TEST_F (AssessmentTest, LoopMountedFatImageIsRejected)
{
    KW_SKIP_UNLESS_ROOT ("needs root to mount a FAT image");
    if (! haveProgram ("mkfs.vfat") || ! haveProgram ("mount"))
        KW_SKIP_GROUP ("mounts", "needs mkfs.vfat and mount");
    const auto image = dir / "fat.img";
    ASSERT_EQ (runCommand ({ "truncate", "-s", "8M", image.string() }).exitCode, 0);
    ASSERT_EQ (runCommand ({ "mkfs.vfat", image.string() }).exitCode, 0);
    std::filesystem::create_directories (dir / "mnt");
    if (runCommand ({ "mount", "-o", "loop", image.string(), (dir / "mnt").string() }).exitCode != 0)
        KW_SKIP_GROUP ("mounts", "this machine does not allow loop mounts");

    kwcore::Tasks::InstallLocationAssessor assessor (settings, plat::LinuxVolumeInfo::instance(), openFiles, helpLink);
    AssessInstallLocationResponse response;
    // The folder below the mount point does not exist yet. Only one byte is required and the
    // plug-in rule does not apply, so the format is what decides.
    assessor.assess (response, "Folder", location ("mnt/Libraries"), 1, 10, false, false);
    // Unmounted before the checks, so that the mount is gone by the time the fixture's temporary
    // folder is destroyed.
    runCommand ({ "umount", (dir / "mnt").string() });
    EXPECT_EQ (response.status, 2);
    EXPECT_EQ (response.detail, helpLink);
}
} // namespace
