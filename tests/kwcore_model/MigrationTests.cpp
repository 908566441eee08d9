/*
 * Checks how settings move from the elevated account's home to the session user's when a program
 * runs as another user. The fixture keeps two temporary homes and installs fake accounts that
 * point to them, and each test then prepares files with chosen times, runs the migration and
 * compares contents, log lines, times, owners and modes. kw.conf is replaced as a whole, while
 * Vestrane.properties is merged with the user's values winning. File times steer the decisions, so
 * a test must set them after writing the content, because writing changes them.
 */
#include "SettingsTestSupport.h"
#include <Skips.h>

#include <SmallVolume.h>
#include <TempDir.h>

#include <kwcore/migration/SettingsMigration.h>
#include <kwcore/properties/SharedPropertiesFile.h>

#include <platform/FakeUserAccounts.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

// SetUp installs different accounts before each test, so a test that needs others calls
// useAccounts again before it migrates.
class Migration : public testing::Test
{
protected:
    kwtest::EmptyHome home; // the elevated account's home
    kwtest::TempDir sessionHome { "kw-session" };
    kwtest::LogCapture log;
    // Relative to a home and ending in a slash, so that a file name can be appended directly.
    const std::string settings = ".config/Vestrane Audio/Settings/";

    void SetUp() override { useAccounts ("root", "alice"); }

    // Equal names share one home, as with "alice" and "alice", while different names get the two
    // separate temporary homes.
    void useAccounts (const std::string& process, const std::string& session)
    {
        kwcore::setUserAccounts (std::make_shared<plat::FakeUserAccounts> (
            process, home.path(), session, process == session ? home.path() : sessionHome.path()));
    }

    fs::path elevated (const std::string& name) const { return home.path() / (settings + name); }
    // With an empty name the path ends in a slash, so its parent_path() is the Settings folder
    // itself. Tests use that to create or inspect the folder.
    fs::path user (const std::string& name) const { return sessionHome.path() / (settings + name); }

    static void setTime (const fs::path& file, juce::int64 ms)
    {
        // A failed assertion here returns from this helper and marks the test as failed, but the
        // calling test goes on.
        ASSERT_TRUE (juce::File (juce::String::fromUTF8 (file.c_str())).setLastModificationTime (juce::Time (ms)));
    }
    static juce::int64 timeOf (const fs::path& file)
    {
        return juce::File (juce::String::fromUTF8 (file.c_str())).getLastModificationTime().toMilliseconds();
    }

    // The whole log line is rebuilt, source before destination, so a swapped direction would not
    // match.
    std::string copyingLine (const std::string& name, const char* reason) const
    {
        return "Copying " + elevated (name).string() + " to " + user (name).string() + " - " + reason;
    }
};

TEST_F (Migration, EqualUsersDoNothing)
{
    useAccounts ("alice", "alice");
    // With a real source file in place, the silence checked below comes from the equal accounts
    // and not from having nothing to copy.
    home.file (settings + "kw.conf").create();
    kwcore::migrateSettingsIfRunningAsOtherUser();
    EXPECT_TRUE (log.lines().empty());
    EXPECT_FALSE (fs::exists (user ("kw.conf")));
}

TEST_F (Migration, KwConfCopiedOnlyOverAMissingOrOlderFile)
{
    // Taken before the copy as a lower bound for its time. The source is dated 2017, so a copy
    // that kept the source's time would fail, and the two seconds of slack below allow for coarse
    // file times.
    const auto start = juce::Time::currentTimeMillis();
    const auto a = elevated ("kw.conf");
    fs::create_directories (a.parent_path());
    std::ofstream (a) << R"({"config": {"elevated": true}})";
    setTime (a, 1'500'000'000'000);

    // Missing: copied and stamped now.
    kwcore::migrateSettingsIfRunningAsOtherUser();
    EXPECT_TRUE (log.contains (spdlog::level::info, copyingLine ("kw.conf", "User path file doesn't exist")));
    EXPECT_EQ (kwtest::readFile (user ("kw.conf")), kwtest::readFile (a));
    EXPECT_GE (timeOf (user ("kw.conf")), start - 2000);

    // Newer and the same size: nothing.
    const auto linesBefore = log.lines().size();
    kwcore::migrateSettingsFile (juce::File (juce::String::fromUTF8 (a.c_str())));
    EXPECT_EQ (log.lines().size(), linesBefore);

    // Newer with another size: the user's file is kept.
    std::ofstream (user ("kw.conf")) << R"({"config": {"user": "newer settings"}})";
    // 1'700'000'000'000 is later than the source's 1'500'000'000'000, so the user's file counts as
    // newer.
    setTime (user ("kw.conf"), 1'700'000'000'000);
    kwcore::migrateSettingsFile (juce::File (juce::String::fromUTF8 (a.c_str())));
    EXPECT_EQ (kwtest::readFile (user ("kw.conf")), R"({"config": {"user": "newer settings"}})");
    // The comparison itself still reports a difference in size. Keeping a newer kw.conf is
    // therefore decided in migrateSettingsFile, and a caller of the comparison must not read
    // sizeDiffers as an order to overwrite.
    EXPECT_EQ (kwcore::compareSettingsFiles (juce::File (juce::String::fromUTF8 (a.c_str())),
                                             juce::File (juce::String::fromUTF8 (user ("kw.conf").c_str()))),
               kwcore::SettingsCopyReason::sizeDiffers);

    // Older: replaced.
    setTime (user ("kw.conf"), 1'000'000'000'000);
    kwcore::migrateSettingsFile (juce::File (juce::String::fromUTF8 (a.c_str())));
    EXPECT_TRUE (log.contains (spdlog::level::info, copyingLine ("kw.conf", "User path file is older than Admin path file")));
    EXPECT_EQ (kwtest::readFile (user ("kw.conf")), kwtest::readFile (a));
}

TEST_F (Migration, PropertiesAreMerged)
{
    const auto a = elevated ("Vestrane.properties");
    fs::create_directories (a.parent_path());
    // "A" exists on both sides with different folders and "B" only on the elevated side, which
    // separates the rule for conflicts from the rule for additions.
    std::ofstream (a) << R"({"A": {"samples": ["/elevated/A"]}, "B": {"samples": ["/B"]}})";
    fs::create_directories (user ("").parent_path());
    std::ofstream (user ("Vestrane.properties")) << R"({"A": {"samples": ["/user/A"]}})";
    // Dated before the elevated file, which was written just now, so that the migration has a
    // reason to act.
    setTime (user ("Vestrane.properties"), 1'000'000'000'000);

    kwcore::migrateSettingsToSessionUser();
    EXPECT_TRUE (log.contains (spdlog::level::info, copyingLine ("Vestrane.properties", "User path file is older than Admin path file")));
    // Read back through the parser, so the formatting of the merged file does not matter. The
    // user's "A" wins although that file was the older one, and "B" is added.
    const auto merged = kwcore::readSharedProperties (juce::File (juce::String::fromUTF8 (user ("Vestrane.properties").c_str())));
    EXPECT_EQ (merged.at ("A").at ("samples"), std::vector<juce::String> { "/user/A" });
    EXPECT_EQ (merged.at ("B").at ("samples"), std::vector<juce::String> { "/B" });
}

TEST_F (Migration, MissingElevatedPropertiesKeepTheUsersFile)
{
    fs::create_directories (user ("").parent_path());
    const std::string content = R"({"A": {"samples": ["/user/A"]}})";
    std::ofstream (user ("Vestrane.properties")) << content;
    setTime (user ("Vestrane.properties"), 1'000'000'000'000);

    kwcore::migrateSettingsToSessionUser();
    // Without an elevated file the reason logged is the size mismatch, and the failed copy is
    // reported in a second line.
    EXPECT_TRUE (log.contains (spdlog::level::info, copyingLine ("Vestrane.properties", "User path file does not match size of Admin path file")));
    EXPECT_TRUE (log.contains (spdlog::level::info, "Unable to copy properties file from: " + elevated ("Vestrane.properties").string() + " to "
                                                        + user ("Vestrane.properties").string()));
    EXPECT_EQ (kwtest::readFile (user ("Vestrane.properties")), content);
    // The file's time moves forward even though its content stays the same.
    EXPECT_GT (timeOf (user ("Vestrane.properties")), 1'000'000'000'000);
}

TEST_F (Migration, CopiesAndTheFoldersMadeForThemBelongToTheSessionUser)
{
    KW_SKIP_UNLESS_ROOT ("only root can give files to another account");

    passwd* nobody = getpwnam ("nobody");
    ASSERT_NE (nobody, nullptr);
    // An account that exists on the system is needed here, because the expected uid and gid come
    // from its password entry.
    useAccounts ("root", "nobody");

    const auto a = elevated ("kw.conf");
    fs::create_directories (a.parent_path());
    std::ofstream (a) << R"({"config": {"elevated": true}})";
    const auto b = elevated ("Vestrane.properties");
    std::ofstream (b) << R"({"A": {"samples": ["/A"]}})";

    kwcore::migrateSettingsToSessionUser();

    const auto ownerOf = [] (const fs::path& p)
    {
        // lstat looks at the entry itself, so a symbolic link would be judged by its own owner and
        // not by its target's.
        struct stat info {};
        EXPECT_EQ (lstat (p.c_str(), &info), 0) << p;
        return std::pair { info.st_uid, info.st_gid };
    };
    const std::pair expected { nobody->pw_uid, nobody->pw_gid };
    // The two copies, then the three folder levels that did not exist in the session home before
    // the migration.
    for (const auto& made : { user ("kw.conf"), user ("Vestrane.properties"), user ("").parent_path(),
                              sessionHome.path() / ".config/Vestrane Audio", sessionHome.path() / ".config" })
        EXPECT_EQ (ownerOf (made), expected) << made;
    struct stat info {};
    ASSERT_EQ (::stat (user ("kw.conf").c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions.
    EXPECT_EQ (info.st_mode & 0777, 0600u) << "the settings hold secrets";

    // Copied over an older file of the user's: still the user's, still private.
    std::ofstream (user ("kw.conf")) << "{}";
    fs::permissions (user ("kw.conf"), fs::perms (0644));
    // Owner root and mode 0644 both differ from what is expected below, so the checks pass only if
    // replacing the file sets owner and mode again.
    ASSERT_EQ (::chown (user ("kw.conf").c_str(), 0, 0), 0);
    setTime (user ("kw.conf"), 1'000'000'000'000);
    kwcore::migrateSettingsFile (juce::File (juce::String::fromUTF8 (a.c_str())));
    EXPECT_EQ (ownerOf (user ("kw.conf")), expected);
    ASSERT_EQ (::stat (user ("kw.conf").c_str(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0600u);

    // What was there before stays as it was.
    EXPECT_EQ (ownerOf (sessionHome.path()).first, 0u);
    EXPECT_EQ (ownerOf (a).first, 0u);
    EXPECT_FALSE (log.mentions ("Unable to give"));
}

TEST (CopyReasons, Texts)
{
    EXPECT_EQ (kwcore::describeCopyReason (kwcore::SettingsCopyReason::noCopy), "No Copy");
    EXPECT_EQ (kwcore::describeCopyReason (kwcore::SettingsCopyReason::userFileMissing), "User path file doesn't exist");
    // 9 stands for no listed reason and must give a text, not a failure.
    EXPECT_EQ (kwcore::describeCopyReason (static_cast<kwcore::SettingsCopyReason> (9)), "Unknown");
}
} // namespace

namespace
{
TEST_F (Migration, KwConfIsWrittenPrivateAndAFailedCopyLeavesTheUsersFileAsItWas)
{
    const auto a = elevated ("kw.conf");
    fs::create_directories (a.parent_path());
    std::ofstream (a) << R"({"config": {"elevated": true}})";
    // This first copy also creates the user's settings folder, which the small volume below needs
    // as its place. The mode is checked before mounting, so that check runs even where mounting is
    // impossible.
    kwcore::migrateSettingsIfRunningAsOtherUser();
    struct stat info {};
    ASSERT_EQ (::stat (user ("kw.conf").c_str(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0600u);

    // The user's settings folder on a file system too small for the elevated copy.
    kwtest::SmallVolume volume (user ("").parent_path(), "64k");
    if (! volume.isMounted())
        KW_SKIP_GROUP ("mounts", "cannot mount a small file system here: " + volume.failure());
    const std::string usersOwn = R"({"config": {"user": "own settings"}})";
    // The mounted volume hides the copy made above, so the user's file is written anew inside it.
    std::ofstream (user ("kw.conf"), std::ios::binary) << usersOwn;
    setTime (user ("kw.conf"), 1'000'000'000'000);
    // Over 200000 bytes cannot fit into 64 KiB, so the copy runs out of space. The source was
    // written just now and the user's file is dated 2001, so the copy is really attempted.
    std::ofstream (a, std::ios::binary) << R"({"data": {"ui": {"big": ")" << std::string (200000, 'x') << R"("}}})";

    kwcore::migrateSettingsFile (juce::File (juce::String::fromUTF8 (a.c_str())));
    EXPECT_TRUE (log.contains (spdlog::level::info, "Unable to copy properties file from: " + a.string() + " to " + user ("kw.conf").string()));
    EXPECT_EQ (kwtest::readFile (user ("kw.conf")), usersOwn);
    // A partly written copy left in the folder would appear here as a second entry.
    for (const auto& entry : fs::directory_iterator (volume.path()))
        EXPECT_EQ (entry.path(), user ("kw.conf")) << "no temporary file is left";
}
} // namespace
