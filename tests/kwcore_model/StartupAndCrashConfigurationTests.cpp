/*
 * Runs AppData stores on an empty test home and checks what startup leaves behind: the log text,
 * the settings folder and the state of the crash reporter. Each test fills a store, hands it to a
 * kwcore function, then reads the result back from disk or from the reporter. CrashReporter is one
 * shared instance for the whole process, so its options and consent outlive a store, and whoever
 * starts it in this process has to close it. The fatal signal test configures it in a forked
 * child, because that process has to die.
 */
#include "SettingsTestSupport.h"

#include <kwcore/folders/LocalSystemFolders.h>
#include <kwcore/settings/AppData.h>
#include <kwcore/settings/CrashReporting.h>
#include <kwcore/settings/StartupInfo.h>

#include <VECore/Logging/Logging.h>
#include <platform/FakeAppFolders.h>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
std::string fileText (const juce::File& file)
{
    return file.loadFileAsString().toStdString();
}

/** Every text in order, each found after the one before. */
void expectInOrder (const std::string& text, const std::vector<std::string>& parts)
{
    // Moves past each match, so a text listed twice must also occur twice.
    std::size_t at = 0;
    for (const auto& part : parts)
    {
        const auto found = text.find (part, at);
        // ASSERT_NE leaves only this helper; the calling test carries on with its next check.
        ASSERT_NE (found, std::string::npos) << "missing or out of order: " << part << "\n" << text;
        at = found + part.size();
    }
}

// The destructor body runs before the members are destroyed, so the reporter is closed while the
// home folder still exists. The home is declared first, so it is set up before folders and
// outlives it.
class CrashConfigurationTest : public ::testing::Test
{
protected:
    ~CrashConfigurationTest() override { Tandrel::CrashReporter::instance().close(); }

    kwtest::EmptyHome home;
    kwcore::Tandrel::LocalSystemFolders folders;
};
} // namespace

TEST (StartupInfo, LogsTheStartupFactsInOrderToTheLogFile)
{
    kwtest::EmptyHome home;
    kwcore::Tandrel::LocalSystemFolders folders;

    // Both rounds share one home. The plain round goes first, so no staging line from this test
    // can be in the log when its absence is checked.
    for (bool staging : { false, true })
    {
        kwcore::AppData store ("1.2.3", folders);
        if (staging)
            store.setAdminValue ("use_staging", "true");
        kwcore::createSettingsFolder (store.getSettingsFolder());
        const auto logFile = store.getLogFilePath();

        kwcore::logStartupInfo (store, logFile);
        // Without this the file could be read before the last lines reach it.
        VECore::Logging::shutdown(); // writes out everything the asynchronous logger holds
        const auto text = fileText (logFile);

        // The session, folder and thread count come from the store, so the lines must belong to
        // this round. The UI version is the text given to AppData; the core and API versions are
        // fixed here and need changing when they change.
        expectInOrder (text, { "Logging service started", "Session: " + store.sessionGuid,
                               "Settings Folder Path: " + store.getSettingsFolder().getFullPathName().toStdString(),
                               "Operating System: ", "Arch: " + kwcore::processorArchitectureName().toStdString(),
                               "Is WOW 64?: true",
                               "Hardware Concurrency: " + std::to_string (store.hardwareConcurrency),
                               "UI Version: 1.2.3", "Core Version: 3.4.18", "API Version: 11" });
        // Checks both directions: the line must be there when staging is set and absent when it is
        // not.
        EXPECT_EQ (text.find ("Using Staging Server") != std::string::npos, staging);
    }

#if defined(__x86_64__)
    EXPECT_EQ (kwcore::processorArchitectureName(), "x64");
#endif
}

TEST (StartupInfo, SettingsFolderIsMadeAndAFileInItsPlaceIsReported)
{
    kwtest::EmptyHome home;
    // Nothing makes a or a/b beforehand, so the call has to create the parents as well.
    const auto folder = home.file ("a/b/Settings");
    kwcore::createSettingsFolder (folder);
    EXPECT_TRUE (folder.isDirectory());

    auto& reporter = Tandrel::CrashReporter::instance();
    auto settings = kwcore::defaultCrashReportSettings();
    // Keeps the reports inside the test home, where the search below can find them.
    settings.databasePath = home.file ("reports");
    ASSERT_EQ (reporter.initialise (settings, false), 0);
    reporter.setConsent (true);

    const auto blocked = home.file ("blocked");
    ASSERT_TRUE (blocked.create().wasOk());
    kwcore::createSettingsFolder (blocked);
    // The file is left as it was, neither deleted nor replaced by a folder.
    EXPECT_TRUE (blocked.existsAsFile());

    // Searches all levels, so the test does not depend on where in the database a report is
    // stored.
    const auto reports = home.file ("reports").findChildFiles (juce::File::findFiles, true, "*");
    bool reported = false;
    for (const auto& report : reports)
        reported = reported || fileText (report).find ("Settings directory exists as file") != std::string::npos;
    EXPECT_TRUE (reported);
    // There is no fixture here to close the shared reporter, so the test does it while the home
    // still exists.
    reporter.close();
}

TEST_F (CrashConfigurationTest, StartsWithTheUsersSettingsAndConsent)
{
    struct Case
    {
        std::string address;
        int32_t port;
        int32_t consent;
        juce::String proxy;
        int reporterConsent;
    };
    // A port counts only when it is positive: 0 and -1 both give the bare host. An empty address
    // gives an empty proxy even with port 3128, not ":3128".
    const Case cases[] = {
        { "", 3128, -1, "", 0 },                                 // never asked counts as declined
        { "proxy.example", 0, 0, "proxy.example", 0 },           // no port: the host alone
        { "proxy.example", -1, 1, "proxy.example", 1 },
        { "proxy.example", 3128, 1, "proxy.example:3128", 1 },
    };

    // The reporter stays open between cases, so each call has to replace the options and consent
    // of the one before; the third case must turn a 0 into a 1.
    for (const auto& c : cases)
    {
        kwcore::AppData store ("1", folders);
        store.proxyAddress = c.address;
        store.proxyPort = c.port;
        store.crashReportConsent = c.consent;
        store.crashReportGuid = "report-7";
        kwcore::configureCrashReporting (store);

        auto& reporter = Tandrel::CrashReporter::instance();
        const auto options = reporter.getOptions();
        EXPECT_EQ (options.proxy, c.proxy) << c.address << ":" << c.port;
        EXPECT_EQ (reporter.getConsent(), c.reporterConsent) << c.consent;
        EXPECT_TRUE (options.requireUserConsent);
        EXPECT_TRUE (options.autoSessionTracking);
        EXPECT_EQ (options.databasePath, store.getSettingsFolder().getChildFile ("App/CrashReports"));
        // Stops here on a wrong count, since the next line reads the first element.
        ASSERT_EQ (options.attachments.size(), 1u);
        EXPECT_EQ (options.attachments[0], store.getLogFilePath());
        // The release carries the core version, not the "1" given to AppData.
        EXPECT_EQ (options.release, "vestrane-app@3.4.18");
    }
}

TEST_F (CrashConfigurationTest, TheDefaultDatabaseFolderIsRemovedUnlessReportsArePending)
{
    // The settings live elsewhere, so the default folder's parent holds nothing else.
    kwcore::setAppFolders (std::make_shared<plat::FakeAppFolders> (home.path() / "elsewhere"));
    const auto defaults = kwcore::defaultCrashReportSettings().databasePath;
    // Pins the default folder inside the test home before anything in it is created or removed.
    ASSERT_EQ (defaults, home.file (".config/Vestrane Audio/CrashReports"));

    // Lies one folder below pending, so a nested report has to count too.
    const auto pending = defaults.getChildFile ("pending/sub/report.envelope");
    ASSERT_TRUE (pending.create().wasOk());
    kwcore::AppData first ("1", folders);
    kwcore::configureCrashReporting (first);
    EXPECT_TRUE (pending.existsAsFile());

    ASSERT_TRUE (pending.deleteFile());
    // A file outside pending does not keep the folder. The emptied pending/sub is still there as
    // well, so empty folders do not count as reports.
    ASSERT_TRUE (defaults.getChildFile ("settings.dat").create().wasOk());
    kwcore::AppData second ("1", folders);
    kwcore::configureCrashReporting (second);
    EXPECT_FALSE (defaults.exists());
    // The clean-up goes one level up and stops: the emptied parent is removed, but .config stays.
    EXPECT_FALSE (defaults.getParentDirectory().exists());
    EXPECT_TRUE (home.file (".config").isDirectory());
}

TEST_F (CrashConfigurationTest, TheDefaultFoldersParentStaysWhenItHoldsMore)
{
    const auto defaults = kwcore::defaultCrashReportSettings().databasePath;
    // An empty pending folder holds no report, so the default folder may go.
    ASSERT_TRUE (defaults.getChildFile ("pending").createDirectory().wasOk());

    kwcore::AppData store ("1", folders);
    kwcore::configureCrashReporting (store); // the settings folder is a sibling of the default folder
    EXPECT_FALSE (defaults.exists());
    // This folder shares the parent with the removed one, so its presence shows that the parent
    // was kept.
    EXPECT_TRUE (store.getSettingsFolder().isDirectory());
}

TEST_F (CrashConfigurationTest, AFatalSignalsReportNamesTheStoredReportUser)
{
    kwcore::AppData store ("1", folders);
    store.crashReportConsent = 1;
    store.crashReportGuid = "report-7";
    const auto pending = store.getSettingsFolder().getChildFile ("App/CrashReports/pending");

    // The child configures the reporter and dies by the signal; the parent only waits and reads
    // the files left behind.
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        // A core limit of zero keeps the deliberate abort from leaving a core file.
        rlimit noCore { 0, 0 };
        ::setrlimit (RLIMIT_CORE, &noCore);
        kwcore::configureCrashReporting (store);
        ::raise (SIGABRT);
        ::_exit (3);
    }
    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    // The signal must still kill the child after the report is written. If raise returned, the
    // child would leave with exit status 3 and fail here.
    ASSERT_TRUE (WIFSIGNALED (status)) << "exit status " << status;

    const auto reports = pending.findChildFiles (juce::File::findFiles, false, "*.envelope");
    ASSERT_EQ (reports.size(), 1);
    const auto lines = juce::StringArray::fromLines (reports[0].loadFileAsString());
    // The event is parsed from the third line, index 2, so a shorter file stops the test first.
    ASSERT_GE (lines.size(), 3);
    const auto event = juce::JSON::parse (lines[2]);
    EXPECT_EQ (event["level"].toString(), "fatal");
    EXPECT_EQ (event["user"]["id"].toString(), "report-7");
}
