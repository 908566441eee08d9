/*
 * Runs the install task end to end on real files in a sandboxed home and checks what it leaves
 * behind. A test fills the fixture's library with file records, puts the matching downloads into
 * the install folder, builds a task and calls install. It then compares the outcome and status
 * message with the disk, the captured log, the content-dir registry and the shared properties
 * file. The records must be added and the log capture started before install runs, since the task
 * works from what is there at that moment. Most failure tests also check what must stay untouched,
 * because later steps may not run after an earlier one has failed or been stopped.
 */
#include "LogCapture.h"
#include "SandboxHome.h"
#include <Waiting.h>
#include <ZipMaker.h>

#include <kwcore/folders/LocalSystemFolders.h>
#include <kwcore/properties/SharedPropertiesFile.h>
#include <kwcore/settings/AppData.h>
#include <kwcore/tasks/InstallFiles.h>

#include <platform/FileContentDirRegistry.h>
#include <platform/fakes/FakeVolumeInfo.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <set>
#include <thread>

using namespace kwcore;
using kwcore::Tasks::InstallFiles;
using kwcore::Tasks::TaskOutcome;
namespace fs = std::filesystem;

namespace
{
juce::File file (const fs::path& p) { return juce::File (juce::String (p.string())); }

/** A library whose downloaded files lie in its install folder, in a sandboxed home. */
class InstallFixture : public ::testing::Test
{
public:
    // Declared first because the paths below are built from it, and members are initialised in
    // declaration order. In the same way folders must come before settings, and location before
    // installFolder.
    kwtest::SandboxHome home;
    Tandrel::LocalSystemFolders folders;
    AppData settings { "1.0", folders };
    fs::path location = home / "Location";
    // Must stay equal to installLocation plus installation_folder as SetUp fills them in. The
    // helpers write downloads here, while the task finds the folder through the library record.
    fs::path installFolder = location / "MyLib";
    fs::path outside = home / "outside";
    fs::path propertiesFile = home / "settings/Vestrane.properties";
    fs::path registryFile = home / "settings/nks.json";
    // Shared with the tasks that makeTask builds, so a test can read back the values after
    // install. It lives as long as the fixture, so values from one install are still there for the
    // next one in the same test.
    std::shared_ptr<plat::FileContentDirRegistry> registry = std::make_shared<plat::FileContentDirRegistry> (registryFile);
    OwnedLibrary library;
    // Keeps rising when a test clears library.files and fills it again: after five archives and a
    // manual, the next round starts at 7. Only the relative order of the records in one install
    // matters to the tests.
    int nextOrder = 1;

    void SetUp() override
    {
        fs::create_directories (installFolder);
        fs::create_directories (outside);
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file. The helpers and tests rely on the same thing before they hash, resize or
        // install what they wrote.
        std::ofstream (outside / "keep.txt") << "keep";
        library.download_library_map_id = 77;
        library.installation_folder = "MyLib";
        library.installLocation = file (location);
        library.tandrel_settings_key = "MyLibKey";
        // Clearing the vector keeps its capacity, so this also holds for tests that refill the
        // library in a loop. A test that adds more than 64 records at once needs a larger number
        // here.
        library.files.reserve (64); // references to added files stay valid
    }

    // Each call gives a fresh task on the same registry and properties file, which lets a test
    // install twice. The volumes service stays at its default; a test that needs a fake one fills
    // in its own Services.
    InstallFiles makeTask()
    {
        InstallFiles::Services services;
        services.sharedPropertiesFile = file (propertiesFile);
        services.contentDirs = registry;
        return InstallFiles (settings, services);
    }

    // Adds only the record and writes nothing to disk; addZip and addPlain create the download
    // under the temporary name chosen here. The reference is to the element in the library, so a
    // test can change a field after the call and the task will see it.
    LibraryFile& addFile (const std::string& name, std::int32_t target, const juce::String& installationPath, bool compressed)
    {
        LibraryFile f;
        f.title = name;
        f.filename = name;
        f.temporary_filename = name + ".download";
        f.installation_target = target;
        f.installation_path = installationPath;
        f.is_compressed = compressed;
        f.installation_order = static_cast<std::uint32_t> (nextOrder++);
        library.files.push_back (f);
        return library.files.back();
    }

    LibraryFile& addZip (const std::string& name, std::int32_t target, const juce::String& installationPath,
                         const std::vector<kwtest::ZipEntry>& entries)
    {
        auto& f = addFile (name, target, installationPath, true);
        kwtest::makeZip (installFolder / f.temporary_filename, entries);
        // Taken from the finished archive, so the record matches the disk at this point. A test
        // that cuts the archive afterwards gets a checksum mismatch, unless it computes the
        // checksum again from the damaged file.
        f.checksum = kwtest::md5OfFile (installFolder / f.temporary_filename);
        return f;
    }

    LibraryFile& addPlain (const std::string& name, std::int32_t target, const juce::String& installationPath, const std::string& content)
    {
        auto& f = addFile (name, target, installationPath, false);
        // Binary mode keeps the content byte for byte, including the carriage returns in the
        // registry texts. The record's checksum is left at its default.
        std::ofstream (installFolder / f.temporary_filename, std::ios::binary) << content;
        return f;
    }

    // Collects folders as well as files, named relative to root. A missing root gives an empty
    // set, and symbolic links are listed but not followed.
    std::set<std::string> treeBelow (const fs::path& root) const
    {
        std::set<std::string> names;
        if (fs::exists (root))
            for (const auto& entry : fs::recursive_directory_iterator (root))
                names.insert (fs::relative (entry.path(), root).string());
        return names;
    }

    void expectOutsideUntouched()
    {
        // Comparing the whole set catches an added file as well as a removed one. The content
        // check below catches keep.txt being overwritten under the same name.
        EXPECT_EQ (treeBelow (outside), std::set<std::string> { "keep.txt" });
        EXPECT_EQ (kwtest::readFile (outside / "keep.txt"), "keep");
    }
};
} // namespace

// Puts one record of many kinds through a single install: content archives, a plain file, a
// plug-in archive (target 66), an XML file (81), placeholder texts (84 and 80) and a file for
// another operating system. They share one library so that the steps are checked working together.
TEST_F (InstallFixture, InstallsContentPluginsPlaceholdersAndSettings)
{
    kwtest::LogCapture log;
    // The large entries here and in the plug-in archive give the poller below something to observe
    // while the two unzip phases run.
    addZip ("Samples.zip", 0, "Samples", { { "Drums/", "" }, { "Drums/kick.wav", std::string (300000, 'k') } });
    addZip ("Presets.zip", 0, "", { { "Presets/", "" }, { "Presets/a.preset", "p" } }).tandrel_registration_key = "presets";
    // back() is the Presets.zip record added on the line above. The path is relative to the
    // install folder and becomes the absolute path expected in the properties table.
    library.files.back().tandrel_registration_path = "Presets";
    addPlain ("Manual.pdf", 0, "Documents", "manual");
    addZip ("Foo.vst3.zip", 66, "Plugins", { { "Foo.vst3/", "" }, { "Foo.vst3/Contents/x86_64-linux/Foo.so", std::string (200000, 's') } });
    addPlain ("MyLib.xml", 81, "", "<ProductHints/>");
    addPlain ("MyLib84.reg", 84, "",
              "[SOFTWARE\\Native Instruments\\MyLib]\r\n\"ContentDir\"=\"$FilepathToPresetsFolder$\"\r\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows]\r\n\"Run\"=\"evil\"\r\n");
    addPlain ("Vst80.txt", 80, "", "vst=$FilepathToTop-VstLevelFolder$ presets=$FilepathToPresetsFolder$");
    addPlain ("Mac.bin", 0, "Mac", "mac").operating_system_target = 30;

    // An installed bundle of the same name is replaced as a whole.
    fs::create_directories (home / ".vst3/Foo.vst3/Contents");
    std::ofstream (home / ".vst3/Foo.vst3/Contents/old.txt") << "old";
    // A neighbour in the plug-in folder: replacing Foo.vst3 as a whole must not reach beyond that
    // one bundle.
    std::ofstream (home / ".vst3/Other.vst3") << "other";
    // A read-only presets folder is made writable.
    fs::create_directories (installFolder / "Presets");
    // Sets the mode outright, so the owner loses write permission. Done after the folder is
    // created and before install, which has to unpack a.preset into this folder.
    fs::permissions (installFolder / "Presets", fs::perms::owner_read | fs::perms::owner_exec);

    auto task = makeTask();
    std::atomic<bool> done { false };
    std::set<std::string> messages;
    // Samples the status while install blocks the main thread. The text after the opening bracket
    // varies, so a message is cut to its prefix, which keeps the set small and lets the test look
    // for fixed strings. rfind with position 0 tests for a prefix without searching the rest.
    std::thread poller ([&]
    {
        while (! done)
        {
            auto m = task.installStatus().message();
            if (m.rfind ("Unzipping (", 0) == 0)
                m = "Unzipping (";
            else if (m.rfind ("Unzipping Plugins (", 0) == 0)
                m = "Unzipping Plugins (";
            messages.insert (m);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });
    const auto outcome = task.install (library, 0);
    // The flag must be set before the join, or the poller would loop for good. The join comes
    // before the ASSERT below because a failed ASSERT returns from the test, and destroying a
    // thread that is still joinable ends the program. After the join, messages can be read without
    // a lock.
    done = true;
    poller.join();

    ASSERT_EQ (outcome, TaskOutcome::completed) << task.installStatus().message();
    EXPECT_EQ (kwtest::readFile (installFolder / "Samples/Drums/kick.wav"), std::string (300000, 'k'));
    EXPECT_EQ (kwtest::readFile (installFolder / "Presets/a.preset"), "p");
    EXPECT_EQ (kwtest::readFile (installFolder / "Documents/Manual.pdf"), "manual");
    EXPECT_EQ (kwtest::readFile (home / ".vst3/Foo.vst3/Contents/x86_64-linux/Foo.so"), std::string (200000, 's'));
    EXPECT_FALSE (fs::exists (home / ".vst3/Foo.vst3/Contents/old.txt"));
    EXPECT_TRUE (fs::exists (home / ".vst3/Other.vst3"));
    EXPECT_EQ (kwtest::readFile (home / ".local/share/Native Instruments/Service Center/MyLib.xml"), "<ProductHints/>");
    EXPECT_FALSE (fs::exists (installFolder / "Mac"));

    // The presets placeholder stands for the NKS folder inside the install folder, not for the
    // Presets folder that the archive fills.
    const auto presets = (installFolder / "NKS").string();
    EXPECT_EQ (registry->getValue (plat::ContentDirRegistry::View::bits64, "SOFTWARE\\Native Instruments\\MyLib", "ContentDir"), presets);
    // Both keys came from the same text, so one refused entry does not keep the accepted one from
    // being applied, nor does it fail the install.
    EXPECT_FALSE (registry->getValue (plat::ContentDirRegistry::View::bits64, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows", "Run"));
    EXPECT_TRUE (log.contains ("refusing the registry value Run"));

    const auto table = readSharedProperties (file (propertiesFile));
    // The table is keyed by the library's settings key, then by the file's registration key, and
    // holds a list of paths. ASSERT is used because at() below would throw on a missing key.
    ASSERT_EQ (table.count ("MyLibKey"), 1u);
    EXPECT_EQ (table.at ("MyLibKey").at ("presets"), std::vector<juce::String> { file (installFolder / "Presets").getFullPathName() });
    EXPECT_TRUE ((fs::status (installFolder / "Presets").permissions() & fs::perms::owner_write) != fs::perms::none);

    // Every download is gone, also the other system's file and the placeholders.
    for (const auto& f : library.files)
        EXPECT_FALSE (fs::exists (installFolder / f.temporary_filename)) << f.temporary_filename;

    EXPECT_TRUE (messages.count ("Unzipping (")) << "statuses seen: " << messages.size();
    EXPECT_TRUE (messages.count ("Unzipping Plugins ("));
    EXPECT_EQ (task.installStatus().message(), "Installed");
    EXPECT_EQ (task.installStatus().unzippedBytes(), 4u);
    EXPECT_TRUE (log.contains ("map 77: start installation"));
    expectOutsideUntouched();
}

TEST_F (InstallFixture, VstFolderPlaceholdersNameThisSystemsVstFolders)
{
    // A 64-bit VST-folder placeholder: its folder marks become this system's folders before its values
    // are applied. There is no 32-bit VST folder here, so those marks stay as they are.
    struct Case
    {
        const char* vstPath; ///< nullptr: unset
        fs::path vst64;
    };
    fs::create_directories (home / "myvst");
    const std::vector<Case> cases { { nullptr, home / ".vst" },
                                    { "relative/vst:/nonexistent/vst:", home / "myvst" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.vstPath ? c.vstPath : "VST_PATH unset");
        std::string vstPath = c.vstPath ? c.vstPath : "";
        // The second case ends in a colon, so the sandbox folder is appended here and the variable
        // gets three entries: a relative one, one that does not exist, and home/myvst. The
        // expected result is the third, so the first two must be passed over.
        if (c.vstPath && vstPath.back() == ':')
            vstPath += (home / "myvst").string();
        if (c.vstPath)
            ::setenv ("VST_PATH", vstPath.c_str(), 1);
        else
            ::unsetenv ("VST_PATH");

        // Only the library is reset between the passes; the registry keeps its values. The second
        // pass therefore also shows that Vst64 is overwritten, from home/.vst to home/myvst.
        library.files.clear();
        addPlain ("MyLib84.reg", 84, "",
                  "[SOFTWARE\\Native Instruments\\MyLib]\r\n"
                  "\"Vst64\"=\"$FilepathToTop-VstLevelFolder (64)$\"\r\n"
                  "\"Vst32\"=\"$FilepathToTop-VstLevelFolder (32)$\"\r\n"
                  "\"Top\"=\"$FilepathToTop-VstLevelFolder$\"\r\n"
                  "\"Presets\"=\"$FilepathToPresetsFolder$\\Sub\"\r\n");
        auto task = makeTask();
        ASSERT_EQ (task.install (library, 0), TaskOutcome::completed) << task.installStatus().message();

        const auto value = [&] (const std::string& name) {
            return registry->getValue (plat::ContentDirRegistry::View::bits64, "SOFTWARE\\Native Instruments\\MyLib", name);
        };
        EXPECT_EQ (value ("Vst64"), c.vst64.string());
        // Only the mark is replaced: the text after it is kept as written, so the backslash before
        // Sub stays although the folder path uses slashes.
        EXPECT_EQ (value ("Presets"), (installFolder / "NKS").string() + "\\Sub");
        EXPECT_EQ (value ("Vst32"), "$FilepathToTop-VstLevelFolder (32)$");
        EXPECT_EQ (value ("Top"), "$FilepathToTop-VstLevelFolder$");
        EXPECT_FALSE (fs::exists (installFolder / "MyLib84.reg.download")); // applied, then cleaned up
    }
}

TEST_F (InstallFixture, InstalledPresetsAreWritableByTheUserDotFilesIncluded)
{
    // The archive delivers its presets read-only; the user edits and saves over them afterwards.
    const std::vector<std::string> names { "Presets/a.preset", "Presets/.hidden.preset", "Presets/Sub/b.preset",
                                           "Presets/.meta/info.txt" };
    std::vector<kwtest::ZipEntry> entries { { "Presets/", "" }, { "Presets/Sub/", "" }, { "Presets/.meta/", "" } };
    for (const auto& name : names)
        entries.push_back ({ name, "preset", false, 0444 });
    // The registration key and path mark this archive's folder as presets. Other.zip below carries
    // neither, which is why its read-only file serves as the counter-check.
    addZip ("Presets.zip", 0, "", entries).tandrel_registration_key = "presets";
    library.files.back().tandrel_registration_path = "Presets";
    addZip ("Other.zip", 0, "", { { "Other/", "" }, { "Other/.readonly", "x", false, 0444 } }); // no presets: left alone
    // A preset of the user's whose name is not UTF-8 (it once overflowed the walk's juce::String).
    const auto usersOwn = installFolder / ("Presets/mine\xE0" + std::string (200, 'a'));
    fs::create_directories (usersOwn.parent_path());
    std::ofstream (usersOwn) << "mine";
    // Must come after the write, since a read-only file could not be opened for writing. This file
    // is not in the archive, so only a walk over the whole presets folder can make it writable.
    fs::permissions (usersOwn, fs::perms (0444));

    auto task = makeTask();
    ASSERT_EQ (task.install (library, 0), TaskOutcome::completed) << task.installStatus().message();
    const auto ownerMayWrite = [] (const fs::path& p) { return (fs::status (p).permissions() & fs::perms::owner_write) != fs::perms::none; };
    for (const auto& name : names)
    {
        EXPECT_EQ (kwtest::readFile (installFolder / name), "preset") << name;
        EXPECT_TRUE (ownerMayWrite (installFolder / name)) << name;
    }
    EXPECT_FALSE (ownerMayWrite (installFolder / "Other/.readonly")); // the archive's own mode arrived
    EXPECT_TRUE (ownerMayWrite (usersOwn));
}

TEST_F (InstallFixture, ACorruptArchiveIsDeletedSoItIsDownloadedAgain)
{
    kwtest::LogCapture log;
    auto& bad = addZip ("Samples.zip", 0, "Samples", { { "a.wav", std::string (100000, 'a') } });
    const auto archive = installFolder / bad.temporary_filename;
    const auto size = fs::file_size (archive);
    // The checksum was taken from the full archive, so cutting it in half leaves an unreadable
    // archive whose checksum no longer matches. That pair of conditions is what gets the file
    // deleted.
    fs::resize_file (archive, size / 2);
    addPlain ("Manual.pdf", 0, "Documents", "manual");

    auto task = makeTask();
    EXPECT_EQ (task.install (library, 0), TaskOutcome::error);
    EXPECT_FALSE (fs::exists (archive));
    const auto first = log.find ("trying to unzip invalid file - checksums don't match");
    // find returns -1 for a missing line. The searches below start from this position, so it has
    // to be valid first; each then demands its line after this one, but their order among
    // themselves is not checked.
    ASSERT_GE (first, 0);
    EXPECT_GT (log.find ("expected checksum - " + bad.checksum, first), first);
    EXPECT_GT (log.find ("actual checksum - ", first), first);
    EXPECT_GT (log.find ("deleting file and downloading again - " + archive.string(), first), first);
    // Nothing moved, registered or removed.
    EXPECT_TRUE (fs::exists (installFolder / "Manual.pdf.download"));
    EXPECT_FALSE (fs::exists (propertiesFile));
    const auto status = task.installStatus();
    EXPECT_FALSE (status.message().empty());
    // A failed unzip sets the byte counters back to zero, while the message stays for the user to
    // read.
    EXPECT_EQ (status.unzippedBytes(), 0u);
    EXPECT_EQ (status.totalBytes(), 0u);
}

TEST_F (InstallFixture, AFailedArchiveWithTheRightChecksumIsKept)
{
    auto& bad = addPlain ("Samples.zip", 0, "Samples", "not a zip archive");
    bad.is_compressed = true;
    // The checksum is that of the bad bytes themselves, so the unzip fails although the download
    // is exactly what was listed. In contrast to the test above, the file is then kept.
    bad.checksum = kwtest::md5OfFile (installFolder / bad.temporary_filename);
    auto task = makeTask();
    EXPECT_EQ (task.install (library, 0), TaskOutcome::error);
    EXPECT_TRUE (fs::exists (installFolder / bad.temporary_filename));
}

TEST_F (InstallFixture, AFolderInPlaceOfAFinalFileFailsTheInstall)
{
    addPlain ("Manual.pdf", 0, "Documents", "manual");
    fs::create_directories (installFolder / "Documents/Manual.pdf");
    auto task = makeTask();
    EXPECT_EQ (task.install (library, 0), TaskOutcome::error);
    EXPECT_EQ (task.installStatus().message(), "Installation error - contact support");

    // A regular file in its place is replaced, even a read-only one.
    fs::remove_all (installFolder / "Documents/Manual.pdf");
    std::ofstream (installFolder / "Documents/Manual.pdf") << "old";
    fs::permissions (installFolder / "Documents/Manual.pdf", fs::perms::owner_read);
    // No download is added again: this install can complete only because the failed one left
    // Manual.pdf.download in place.
    auto second = makeTask();
    EXPECT_EQ (second.install (library, 0), TaskOutcome::completed);
    EXPECT_EQ (kwtest::readFile (installFolder / "Documents/Manual.pdf"), "manual");
}

TEST_F (InstallFixture, AFailedPropertiesWriteFailsTheInstall)
{
    addPlain ("Manual.pdf", 0, "Documents", "manual").tandrel_registration_key = "documents";
    // A folder where the properties file should be: it cannot be read or replaced.
    fs::create_directories (propertiesFile);
    auto task = makeTask();
    EXPECT_EQ (task.install (library, 0), TaskOutcome::error);
    EXPECT_NE (task.installStatus().message().find ("Registering settings failed"), std::string::npos);
    // The file has already been moved when registering fails, and it stays there: moving comes
    // before registering and is not undone.
    EXPECT_TRUE (fs::exists (installFolder / "Documents/Manual.pdf"));
    EXPECT_TRUE (fs::is_directory (propertiesFile));
}

TEST_F (InstallFixture, EmptySettingsKeyLeavesThePropertiesFileAlone)
{
    kwtest::LogCapture log;
    library.tandrel_settings_key = "";
    // The file itself has a registration key, so there would be an entry to write. The missing
    // settings key is logged and does not count as an error.
    addPlain ("Manual.pdf", 0, "Documents", "manual").tandrel_registration_key = "documents";
    auto task = makeTask();
    EXPECT_EQ (task.install (library, 0), TaskOutcome::completed);
    EXPECT_TRUE (log.contains ("no settings to register"));
    EXPECT_FALSE (fs::exists (propertiesFile));
}

TEST_F (InstallFixture, StopBeforeInstallTouchesNothing)
{
    addPlain ("Manual.pdf", 0, "Documents", "manual");
    auto task = makeTask();
    // The stop is remembered by the task, so an install that starts later still ends as stopped
    // instead of clearing the request.
    task.stop();
    EXPECT_EQ (task.install (library, 0), TaskOutcome::stopped);
    EXPECT_TRUE (fs::exists (installFolder / "Manual.pdf.download"));
    EXPECT_FALSE (fs::exists (installFolder / "Documents"));
}

TEST_F (InstallFixture, ShortageIsLoggedPerVolumeAndNamedWhenTheUnzipFails)
{
    kwtest::LogCapture log;
    auto volumes = std::make_shared<plat::fakes::FakeVolumeInfo>();
    // The fake reports 10 bytes free at the root, which covers the sandbox path. The real disk has
    // room, so the unzip itself can succeed.
    volumes->add ("/", "ext4", 1000, 10);
    auto& f = addZip ("Samples.zip", 0, "Samples", { { "a.wav", std::string (5000, 'a') } });
    InstallFiles::Services services;
    services.sharedPropertiesFile = file (propertiesFile);
    services.contentDirs = registry;
    services.volumes = volumes;
    {
        InstallFiles task (settings, services);
        EXPECT_EQ (task.install (library, 0), TaskOutcome::completed) << "the shortage is only logged";
        // The required size is the unpacked size of the entry, not that of the archive: 5000
        // bytes, and 5000 / 1024 rounds to 4.9 KB.
        EXPECT_TRUE (log.contains ("Not enough space on / - Remaining: 10 bytes (10) Required: 4.9 KB (5000)"));
    }
    // A damaged archive (kept: its checksum is the one listed) makes the unzip fail.
    std::string noise;
    // Noise hardly compresses, so cutting the archive in half really loses entry data. The
    // unsigned multiplication wraps by definition, which makes the text the same on every run. The
    // upper bits are used because the low bits of such a generator repeat quickly. The remainder 0
    // to 89 added to '!' gives printable characters from '!' to 'z'; the first x, 12345, shifts to
    // 0 and gives '!'.
    for (std::uint32_t i = 0, x = 12345; i < 5000; ++i, x = x * 1103515245u + 12345u)
        noise += static_cast<char> ('!' + (x >> 16) % 90);
    kwtest::makeZip (installFolder / f.temporary_filename, { { "a.wav", noise } });
    fs::resize_file (installFolder / f.temporary_filename, fs::file_size (installFolder / f.temporary_filename) / 2);
    // Must follow the cut. With the old checksum this would be the mismatch case, and the archive
    // would be deleted.
    library.files.front().checksum = kwtest::md5OfFile (installFolder / f.temporary_filename);
    InstallFiles task (settings, services);
    EXPECT_EQ (task.install (library, 0), TaskOutcome::error);
    // The fake still reports 10 bytes free, so the failure is put down to the shortage, although
    // the damaged archive caused it.
    EXPECT_NE (task.installStatus().message().find ("ran out of space"), std::string::npos) << task.installStatus().message();
}

TEST_F (InstallFixture, HostileInputsAreRefused)
{
    struct Case
    {
        const char* what;
        std::function<void (InstallFixture&)> prepare;
        bool throws; // refused before anything is touched, else an install error
    };
    const auto out = [] (InstallFixture& t) { return t.outside.string(); };
    // The cases split by where the bad value sits. The four with a bad entry inside an archive end
    // in an error outcome, while those with a bad field in the file record throw from install.
    const Case cases[] = {
        { "climbing zip entry", [] (InstallFixture& t) { t.addZip ("a.zip", 0, "", { { "../../outside/x.txt", "x" } }); }, false },
        { "absolute zip entry", [out] (InstallFixture& t) { t.addZip ("a.zip", 0, "", { { out (t) + "/abs.txt", "x" } }); }, false },
        { "symlink leaving the folder", [out] (InstallFixture& t) { t.addZip ("a.zip", 0, "", { { "l", out (t), true }, { "l/x.txt", "x" } }); }, false },
        { "plug-in root climbing", [] (InstallFixture& t) { t.addZip ("p.zip", 66, "", { { "../outside/", "" }, { "../outside/x", "x" } }); }, false },
        { "empty download name", [] (InstallFixture& t) { t.addPlain ("a.bin", 0, "", "a").temporary_filename = ""; }, true },
        { "climbing download name", [] (InstallFixture& t) { t.addPlain ("a.bin", 0, "", "a").temporary_filename = "../outside/keep.txt"; }, true },
        { "backslash download name", [] (InstallFixture& t) { t.addPlain ("a.bin", 0, "", "a").temporary_filename = "..\\outside\\keep.txt"; }, true },
        { "empty file name", [] (InstallFixture& t) { t.addPlain ("a.bin", 0, "", "a").filename = ""; }, true },
        { "climbing file name", [] (InstallFixture& t) { t.addPlain ("a.bin", 0, "", "a").filename = "../../outside/keep.txt"; }, true },
        { "absolute installation path", [] (InstallFixture& t) { t.addPlain ("a.bin", 0, "/etc", "a"); }, true },
        { "climbing installation path", [] (InstallFixture& t) { t.addPlain ("a.bin", 0, "..\\..\\outside", "a"); }, true },
        { "climbing registration path", [] (InstallFixture& t)
          {
              auto& f = t.addPlain ("a.bin", 0, "", "a");
              f.tandrel_registration_key = "samples";
              // Taken from home/Location/MyLib, two steps up lead to home, so this path names the
              // fixture's outside folder.
              f.tandrel_registration_path = "../../outside";
          }, true },
        { "unknown plug-in kind", [] (InstallFixture& t) { t.addPlain ("a.bin", 5, "", "a"); }, true },
        // A zero byte once cut a name short before it was checked: "ok\0/../x" was used as "ok".
        { "download name with a zero byte",
          [] (InstallFixture& t) { t.addPlain ("a.bin", 0, "", "a").temporary_filename = std::string ("ok\0/../../outside/keep.txt", 26); }, true },
        { "file name with a zero byte",
          [] (InstallFixture& t) { t.addPlain ("a.bin", 0, "", "a").filename = std::string ("ok\0/../../outside/keep.txt", 26); }, true },
        { "registration path with a zero byte", [] (InstallFixture& t)
          {
              auto& f = t.addPlain ("a.bin", 0, "", "a");
              f.tandrel_registration_key = "samples";
              // The explicit length keeps the zero byte and what follows; without it the string
              // would end up as "ok". It counts 2 letters, the zero and 17 more characters, which
              // makes 20. The first step up only cancels the "ok" part, hence one more than in the
              // case above.
              f.tandrel_registration_path = std::string ("ok\0/../../../outside", 20);
          }, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        library.files.clear();
        // Removes downloads and output left by the previous case. The folder must exist again
        // before prepare runs, because the helpers write straight into it. The outside folder and
        // the properties file are not reset, so a stray write would also show up in later cases.
        fs::remove_all (installFolder);
        fs::create_directories (installFolder);
        c.prepare (*this);
        auto task = makeTask();
        if (c.throws)
        {
            EXPECT_ANY_THROW (task.install (library, 0));
        }
        else
        {
            EXPECT_EQ (task.install (library, 0), TaskOutcome::error);
        }
        expectOutsideUntouched();
        EXPECT_FALSE (fs::exists (propertiesFile));
        EXPECT_FALSE (fs::exists (location / "outside"));
        EXPECT_FALSE (fs::exists (home / "abs.txt"));
    }
}

TEST_F (InstallFixture, ContentArchivesFailWithTheFirstFailingOneInInstallationOrder)
{
    // Five archives into one folder, each with its own top folder; the failing one is the largest and is cut
    // short on disk, so the archives after it may well be unzipped before it fails.
    struct Case
    {
        const char* name;
        int failing; ///< -1: none
    };
    for (const auto& c : { Case { "none fails", -1 }, Case { "the first", 0 }, Case { "a middle one", 2 }, Case { "the last", 4 } })
    {
        SCOPED_TRACE (c.name);
        library.files.clear();
        fs::remove_all (installFolder);
        fs::create_directories (installFolder);
        const auto setName = [] (int i) { return "Set" + std::to_string (i); };
        const auto entriesOf = [&] (int i) {
            std::vector<kwtest::ZipEntry> entries;
            // The failing archive holds 300 files of 2000 bytes, 600000 in all, against 40000 for
            // each of the others.
            for (int f = 0; f < (i == c.failing ? 300 : 20); ++f)
                entries.push_back ({ setName (i) + "/f" + std::to_string (f) + ".wav", std::string (2000, static_cast<char> ('a' + f % 26)) });
            return entries;
        };
        for (int i = 0; i < 5; ++i)
        {
            const auto& f = addZip (setName (i) + ".zip", 0, "Samples", entriesOf (i));
            // Cut after addZip has stored the checksum, so the mismatch leads to the deletion that
            // is checked at the end of the loop.
            if (i == c.failing)
                fs::resize_file (installFolder / f.temporary_filename, fs::file_size (installFolder / f.temporary_filename) / 4);
        }
        addPlain ("Manual.pdf", 0, "Documents", "manual");
        const auto archive = [&] (int i) { return installFolder / (setName (i) + ".zip.download"); };
        const auto unzippingLine = [&] (int i) { return "Unzipping " + archive (i).string() + " to " + (installFolder / "Samples").string(); };

        // Created anew for each case, so the positions found below belong to this install alone.
        kwtest::LogCapture log;
        auto task = makeTask();
        const auto outcome = task.install (library, 0);

        // Index of the last archive whose log line is expected. With failing = 2, the lines of
        // archives 0, 1 and 2 must appear in that order, 3 and 4 must leave no trace, and 0 and 1
        // must be unpacked in full.
        const int last = c.failing < 0 ? 4 : c.failing;
        // Starts at the value find returns for a missing line, so the first comparison already
        // demands that the line exists.
        long previous = -1;
        for (int i = 0; i <= last; ++i)
        {
            const auto at = log.find (unzippingLine (i));
            EXPECT_GT (at, previous) << "the lines of " << setName (i) << " come in installation order";
            previous = at;
        }
        for (int i = last + 1; i < 5; ++i)
        {
            EXPECT_EQ (log.find (unzippingLine (i)), -1) << setName (i);
            // Holds even if a later archive was unpacked before the failure came to light: the
            // result must look as if the archives had been handled one by one.
            EXPECT_FALSE (fs::exists (installFolder / "Samples" / setName (i))) << "nothing of " << setName (i);
            EXPECT_TRUE (fs::exists (archive (i))) << "its download stays";
        }
        // Stops before the failing archive; what that one leaves in Samples is not checked.
        for (int i = 0; i < (c.failing < 0 ? 5 : c.failing); ++i)
            for (const auto& entry : entriesOf (i))
                EXPECT_EQ (kwtest::readFile (installFolder / "Samples" / entry.name), entry.content) << entry.name;

        if (c.failing < 0)
        {
            EXPECT_EQ (outcome, TaskOutcome::completed) << task.installStatus().message();
            EXPECT_GT (log.find ("unzipping completed"), previous);
            continue;
        }
        EXPECT_EQ (outcome, TaskOutcome::error);
        const auto message = task.installStatus().message();
        EXPECT_FALSE (message.empty());
        EXPECT_GT (log.find ("unzipping failed"), previous);
        EXPECT_TRUE (log.contains ("Unzip Error: " + message));
        EXPECT_TRUE (log.contains ("deleting file and downloading again - " + archive (c.failing).string()));
        EXPECT_FALSE (fs::exists (archive (c.failing)));
        EXPECT_TRUE (fs::exists (installFolder / "Manual.pdf.download"));
        EXPECT_FALSE (fs::exists (installFolder / "Documents"));
    }
}

TEST_F (InstallFixture, AStopWhileArchivesAreUnzippedLetsTheirPhaseFinish)
{
    std::vector<std::vector<kwtest::ZipEntry>> sets;
    for (int i = 0; i < 4; ++i)
    {
        sets.emplace_back();
        for (int f = 0; f < 400; ++f)
            sets.back().push_back ({ "Set" + std::to_string (i) + "/f" + std::to_string (f) + ".wav", std::string (4000, static_cast<char> ('a' + i)) });
        addZip ("Set" + std::to_string (i) + ".zip", 0, "Samples", sets.back());
    }
    addPlain ("Manual.pdf", 0, "Documents", "manual");

    auto task = makeTask();
    // install blocks, so it needs its own thread for stop to reach it. With a deferred launch
    // nothing would run until get, and the wait below would see no progress. The future is
    // declared after the task, so if the ASSERT returns early, its destructor waits for install to
    // end before the task is destroyed.
    auto installing = std::async (std::launch::async, [&] { return task.install (library, 0); });
    // The phase lasts at least one status poll of the helper (half a second).
    ASSERT_TRUE (kwtest::eventually ([&] { return task.installStatus().message().rfind ("Unzipping (", 0) == 0; }));
    // Sent only once the unzip status has been seen; an earlier stop would end the install with
    // nothing unpacked, as in StopBeforeInstallTouchesNothing.
    task.stop();
    EXPECT_EQ (installing.get(), TaskOutcome::stopped);

    // All 1600 entries must be there in full: the stop takes effect after the unzip phase and does
    // not cut an archive short.
    for (const auto& set : sets)
        for (const auto& entry : set)
            EXPECT_EQ (kwtest::readFile (installFolder / "Samples" / entry.name), entry.content) << entry.name;
    for (const auto& f : library.files)
        EXPECT_TRUE (fs::exists (installFolder / f.temporary_filename)) << "the downloads stay: " << f.temporary_filename;
    EXPECT_FALSE (fs::exists (installFolder / "Documents")) << "nothing is moved after the stop";
}
