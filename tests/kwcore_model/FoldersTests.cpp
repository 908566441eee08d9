/*
 * Builds an AppData over LocalSystemFolders inside a temporary home and checks which settings,
 * log, content and plugin paths come back. The home is created first in each test, so the folder
 * objects are made when its environment is already in place. Plugin folders come from the real
 * lookup or from a fake handed to the LocalSystemFolders constructor, while the process and
 * session accounts are replaced globally through setUserAccounts. Log captures show which
 * candidates were considered and why a lookup gave nothing.
 */
#include "SettingsTestSupport.h"

#include <kwcore/folders/LocalSystemFolders.h>
#include <kwcore/settings/AppData.h>

#include <platform/FakePluginFolders.h>
#include <platform/FakeUserAccounts.h>

#include <gtest/gtest.h>

namespace
{
juce::File fileOf (const std::filesystem::path& p)
{
    return juce::File (juce::String::fromUTF8 (p.c_str()));
}
} // namespace

TEST (Folders, FirstStartFindsTheDesktopUsersFoldersInAnEmptyHome)
{
    kwtest::EmptyHome home;
    kwcore::Tandrel::LocalSystemFolders folders;
    kwcore::AppData store ("1.0.0", folders);

    const auto settings = home.file (".config/Vestrane Audio/Settings");
    EXPECT_EQ (store.getSettingsFolder(), settings);
    EXPECT_EQ (store.getSettingsFilePath(), settings.getChildFile ("kw.conf"));
    EXPECT_EQ (store.getLogFilePath(), settings.getChildFile ("kw.log"));
    EXPECT_EQ (store.getDefaultContentFolder(), home.file ("Vestrane"));
    // The fallback file sits beside the Settings folder, one level up, not inside it.
    EXPECT_EQ (kwcore::Tandrel::getSettingsFallbackFile(), home.file (".config/Vestrane Audio/SettingsFallback.txt"));
    EXPECT_FALSE (kwcore::isRunningAsOtherUser());

    kwtest::LogCapture log;
    EXPECT_EQ (store.getPluginInstallPath (4, false), home.file (".vst3"));
    EXPECT_EQ (store.getPluginInstallPath (3, false), home.file (".vst"));
    // Type 1 is a known type without a folder, so the answer is an empty File and not an
    // exception.
    EXPECT_EQ (store.getPluginInstallPath (1, false), juce::File());
}

TEST (Folders, DefaultPluginFolderLogsItsCandidatesAndChoice)
{
    kwtest::EmptyHome home;
    auto platform = std::make_shared<plat::FakePluginFolders>();
    // The empty first candidate must be neither logged nor chosen, so the second entry, /opt/vst3,
    // becomes the default.
    platform->set (4, false, { "", "/opt/vst3", "/usr/lib/vst3" });
    kwcore::Tandrel::LocalSystemFolders folders (platform);
    kwcore::AppData store ("1.0.0", folders);

    // The opening message goes to the framework's log and the rest to the application's own, so
    // each needs its own capture.
    kwtest::FrameworkLogCapture frameworkLog;
    kwtest::LogCapture log;
    EXPECT_EQ (store.getPluginInstallPath (4, false), juce::File ("/opt/vst3"));

    EXPECT_EQ (frameworkLog.lines(),
               std::vector<std::string> { "Retrieving possible installation paths for plugin type 4" });
    EXPECT_EQ (log.texts(), (std::vector<std::string> { "Retrieved the following possible installation paths:",
                                                        "*/opt/vst3", "*/usr/lib/vst3",
                                                        "Choosing default plugin path for plugin type",
                                                        "Using location /opt/vst3" }));
}

TEST (Folders, KindsWithoutFoldersAndUnknownKinds)
{
    kwtest::EmptyHome home;
    kwcore::Tandrel::LocalSystemFolders folders;
    kwcore::AppData store ("1.0.0", folders);

    // A fresh capture per type keeps the message logged for type 1 from satisfying the check for
    // type 2.
    for (int type : { 1, 2 })
    {
        kwtest::LogCapture log;
        EXPECT_EQ (store.getPluginInstallPath (type, false), juce::File()) << type;
        EXPECT_TRUE (log.contains (spdlog::level::err, "Could not determine default plugin install path"));
    }

    // Types 1 to 4 are accepted elsewhere in these tests, while 0, 5 and -1 throw, and AppData
    // lets the exception through.
    EXPECT_THROW (folders.getPluginInstallPaths (5, false), std::out_of_range);
    EXPECT_THROW (folders.getPluginInstallPaths (0, false), std::out_of_range);
    EXPECT_THROW (store.getPluginInstallPath (-1, true), std::out_of_range);
}

TEST (Folders, SettingsFileOfTheSessionUserIsUsedOnlyWhenItExists)
{
    kwtest::EmptyHome home;
    const auto processHome = home.path() / "root";
    const auto sessionHome = home.path() / "alice";
    kwcore::setUserAccounts (std::make_shared<plat::FakeUserAccounts> ("root", processHome, "alice", sessionHome));
    // Both variables must point into the process user's home, because the expected path of its own
    // kw.conf is below that folder.
    home.env.set ("HOME", processHome.string());
    home.env.set ("XDG_CONFIG_HOME", (processHome / ".config").string());

    kwcore::Tandrel::LocalSystemFolders folders;
    kwcore::AppData store ("1.0.0", folders);
    const auto own = fileOf (processHome / ".config/Vestrane Audio/Settings/kw.conf");
    const auto sessions = fileOf (sessionHome / ".config/Vestrane Audio/Settings/kw.conf");

    EXPECT_TRUE (kwcore::isRunningAsOtherUser());
    EXPECT_EQ (store.getSettingsFilePath(), own);
    // The content folder follows the session user even while that user has no settings file.
    EXPECT_EQ (store.getDefaultContentFolder(), fileOf (sessionHome / "Vestrane"));

    // Creating the file also creates its parent folders. The same store then returns the new path,
    // so the choice is made per call and not fixed at construction.
    ASSERT_TRUE (sessions.create().wasOk());
    EXPECT_EQ (store.getSettingsFilePath(), sessions);
    // The log stays in the process user's folder although the settings path has moved to the
    // session user.
    EXPECT_EQ (store.getLogFilePath(), own.getSiblingFile ("kw.log"));

    EXPECT_TRUE (kwcore::isRegularFile (sessions));
    EXPECT_FALSE (kwcore::isRegularFile (sessions.getParentDirectory()));
    EXPECT_FALSE (kwcore::isRegularFile (juce::File()));
}
