/*
 * Moves the crash reporter from its built-in defaults to the user's settings, then clears away the
 * default database folder that is no longer needed. The defaults serve twice: as the base that the
 * user's values are laid over, and as the record of which folder to clean up. The helpers work
 * with error codes, and a folder with pending reports is left in place.
 */
#include <kwcore/settings/CrashReporting.h>

#include <kwcore/settings/AppData.h>

#include <filesystem>

namespace kwcore
{
namespace
{
// Walked by path, not by juce::File: a name that is not UTF-8 cannot become a juce::String.
std::filesystem::path pathOf (const juce::File& file)
{
    return std::filesystem::path (file.getFullPathName().toStdString());
}

bool holdsPendingReports (const juce::File& databaseFolder)
{
    std::error_code error;
    const auto options = std::filesystem::directory_options::follow_directory_symlink;
    // A missing "pending" folder sets error and ends the loop at once, which counts as no reports.
    for (std::filesystem::recursive_directory_iterator entry (pathOf (databaseFolder) / "pending", options, error), end;
         ! error && entry != end; entry.increment (error))
    {
        std::error_code typeError;
        // An entry whose type cannot be read is not taken for a folder, so it counts as a report
        // and the database stays.
        if (! entry->is_directory (typeError))
            return true;
    }
    return false;
}

void removeUnusedDatabaseFolder (const juce::File& folder)
{
    if (folder == juce::File() || ! folder.isDirectory() || holdsPendingReports (folder))
        return;

    std::error_code error;
    std::filesystem::remove_all (pathOf (folder), error);

    const auto parent = folder.getParentDirectory();
    // The root folder is its own parent, hence the first test. The parent goes only when nothing
    // else is in it.
    if (parent != folder && parent.isDirectory() && std::filesystem::is_empty (pathOf (parent), error) && ! error)
        std::filesystem::remove (pathOf (parent), error);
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
        // With an address set, 8080 stays 8080 and -5 becomes 0; without one the default of -1
        // remains.
        settings.proxyPort = port > 0 ? port : 0;
    }

    auto& reporter = ::Tandrel::CrashReporter::instance();
    (void) reporter.initialise (settings, true);
    // The loader stores -1 when the file holds no answer, which counts as no consent here.
    reporter.setConsent (appData.crashReportConsent.get() == 1);
    reporter.setUserId (appData.crashReportGuid.get());

    // When both paths are the same, the folder is the one now in use and must not be removed.
    if (previous.databasePath != settings.databasePath)
        removeUnusedDatabaseFolder (previous.databasePath);
}
} // namespace kwcore
