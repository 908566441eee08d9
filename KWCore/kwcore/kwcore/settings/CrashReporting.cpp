#include <kwcore/settings/CrashReporting.h>

#include <kwcore/settings/AppData.h>

namespace kwcore
{
namespace
{
bool holdsPendingReports (const juce::File& databaseFolder)
{
    const auto pending = databaseFolder.getChildFile ("pending");
    return pending.isDirectory()
           && ! pending.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::yes).isEmpty();
}

void removeUnusedDatabaseFolder (const juce::File& folder)
{
    if (folder == juce::File() || ! folder.isDirectory() || holdsPendingReports (folder))
        return;

    (void) folder.deleteRecursively (false);

    const auto parent = folder.getParentDirectory();
    if (parent != folder && parent.isDirectory()
        && parent.findChildFiles (juce::File::findFilesAndDirectories, true, "*").isEmpty())
        (void) parent.deleteRecursively (false);
}
} // namespace

::Tandrel::CrashReporter::Settings defaultCrashReportSettings()
{
    ::Tandrel::CrashReporter::Settings settings;
    settings.requireUserConsent = true;
    settings.appName = "vestrane-app";
    settings.version = "3.4.18";
    settings.handlerPath = juce::File();
    settings.databasePath = ::Tandrel::CrashReporter::defaultDatabasePath();
    settings.attachments.clear();
    settings.proxyHost = juce::String();
    settings.proxyPort = -1;
    return settings;
}

void configureCrashReporting (AppData& appData)
{
    const auto previous = defaultCrashReportSettings();
    auto settings = defaultCrashReportSettings();

    const auto logFile = appData.getLogFilePath();
    settings.databasePath = logFile.getParentDirectory().getChildFile ("App").getChildFile ("CrashReports");
    settings.attachments = { logFile };

    if (const auto address = appData.proxyAddress.get(); ! address.empty())
    {
        settings.proxyHost = juce::String::fromUTF8 (address.c_str());
        const int32_t port = appData.proxyPort;
        settings.proxyPort = port > 0 ? port : 0;
    }

    auto& reporter = ::Tandrel::CrashReporter::instance();
    (void) reporter.initialise (settings, true);
    reporter.setConsent (appData.crashReportConsent.get() == 1);
    reporter.setUserId (appData.crashReportGuid.get());

    if (previous.databasePath != settings.databasePath)
        removeUnusedDatabaseFolder (previous.databasePath);
}
} // namespace kwcore
