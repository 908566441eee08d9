/*
 * Makes the settings folder, and opens the process log with a list of facts about the session, the
 * machine and the versions. The log is initialised before the first line is written to it, whereas
 * trouble with the folder goes to the crash reporter and needs no log.
 */
#include <kwcore/settings/StartupInfo.h>

#include <kwcore/settings/AppData.h>

#include <CoreLib/crash/CrashReporter.h>
#include <VECore/Logging/Logging.h>

#include <sys/utsname.h>

namespace kwcore
{
void createSettingsFolder (const juce::File& settingsFolder)
{
    if (! settingsFolder.exists())
        (void) settingsFolder.createDirectory();

    // exists() is also true for a regular file, so in that case no folder was attempted above and
    // the file is left in place. A failed createDirectory is not reported here.
    if (settingsFolder.existsAsFile())
    {
        ::Tandrel::CrashReporter::Message message;
        message.logger = "default";
        message.level = 0;
        message.text = "Settings directory exists as file";
        ::Tandrel::CrashReporter::instance().captureMessage (message);
    }
}

juce::String processorArchitectureName()
{
    utsname names {};
    if (uname (&names) != 0)
        return "Unknown";

    const juce::String machine (names.machine);
    if (machine == "x86_64" || machine == "amd64")
        return "x64";
    // "armv7l" and "arm64" match by prefix, but "aarch64" does not and needs its own test. The
    // name comes from the running kernel, not from how this program was built.
    if (machine.startsWith ("arm") || machine == "aarch64")
        return "ARM";
    if (machine == "ia64")
        return "Itanium";
    if (machine == "i386" || machine == "i486" || machine == "i586" || machine == "i686")
        return "x86";
    return "Unknown";
}

void logStartupInfo (const AppData& appData, const juce::File& logFile)
{
    VECore::Logging::initialise (logFile.getFullPathName(), appData.logLevel.get(), 250);

    spdlog::info ("Logging service started");
    spdlog::info ("Session: {}", appData.sessionGuid);
    spdlog::info ("Settings Folder Path: {}", appData.getSettingsFolder().getFullPathName());
    VECore::Logging::logOperatingSystem();
    spdlog::info ("Arch: {}", processorArchitectureName());
    spdlog::info ("Is WOW 64?: {}", appData.is64BitSystem);
    spdlog::info ("Hardware Concurrency: {}", appData.hardwareConcurrency);
    spdlog::info ("UI Version: {}", appData.uiVersion);
    spdlog::info ("Core Version: {}", appData.coreVersion);
    spdlog::info ("API Version: {}", appData.apiVersion);

    if (appData.useStagingServer())
        spdlog::info ("Using Staging Server");
}
} // namespace kwcore
