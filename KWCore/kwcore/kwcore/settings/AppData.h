#pragma once

#include <kwcore/folders/SystemFolders.h>
#include <kwcore/settings/ServiceOperatingSystem.h>
#include <kwcore/settings/Synchronised.h>

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace kwcore
{
/** The core's settings and per-user state, saved as kw.conf by `kwcore::SettingsFile`.

    Every field may be read and written from any thread: the changeable fields are `Synchronised` (read by
    conversion or `get()`, written by assignment), the others are fixed at construction, and the maps and
    folder choices sit behind the store's own lock. */
class AppData
{
public:
    /** An ordered string map (code-point order of the keys). */
    using StringMap = std::map<juce::String, juce::String>;

    AppData (const juce::String& uiVersionText, Tandrel::SystemFolders& systemFolders);

    AppData (const AppData&) = delete;
    AppData& operator= (const AppData&) = delete;

    // Fields, in the order of the settings they hold.
    Synchronised<int64_t> logDirectoryModified { -1 };
    Synchronised<int64_t> latestFileModified { -1 };
    const int32_t apiVersion = 11;
    const std::string coreVersion = "3.4.18";
    Synchronised<std::string> instanceGuid;
    const std::string uiVersion;
    const std::string sessionGuid;
    Synchronised<int32_t> cdn { 2 };
    Synchronised<std::optional<bool>> skipUpdates;
    Synchronised<std::optional<bool>> ignoreDriveFormat;
    Synchronised<int32_t> crashReportConsent { -1 };
    Synchronised<juce::String> crashReportGuid;
    Synchronised<juce::String> emailAddress;
    Synchronised<juce::String> loginToken;
    Synchronised<std::string> logLevel { "info" };
    Tandrel::SystemFolders& systemFolders;
    const uint32_t hardwareConcurrency;
    const uint32_t physicalConcurrency;
    const bool is64BitSystem = true;
    /** The system name the vendor's services know ("win"); they know no other. */
    const std::string operatingSystem = serviceOperatingSystem;
    const int32_t fileVersion = 1;
    Synchronised<std::string> proxyAddress;
    Synchronised<int32_t> proxyPort { 0 };
    Synchronised<int32_t> downloader { 0 };
    Synchronised<std::string> proxyUsername;
    Synchronised<std::string> proxyPassword;

    // Folder and file locations.
    juce::File getSettingsFolder() const { return settingsFolder; }
    /** "kw.conf" in the settings folder, the desktop session user's one when that exists. */
    juce::File getSettingsFilePath() const;
    /** "kw.log" in the settings folder, the desktop session user's one when that exists. */
    juce::File getLogFilePath() const;
    /** "Vestrane" in the (session user's) home folder. */
    juce::File getDefaultContentFolder() const;
    /** The first candidate folder of the plug-in type, logged; an empty file when there is none. Does not
        look at the user's override. */
    juce::File getPluginInstallPath (int32_t pluginType, bool is32Bit) const;

    // The two string maps.
    std::optional<juce::String> getAdminValue (const juce::String& key) const;
    std::optional<juce::String> getUiValue (const juce::String& key) const;
    /** Throw std::runtime_error "supplied key was empty" for an empty key. */
    void setAdminValue (const juce::String& key, const juce::String& value);
    void setUiValue (const juce::String& key, const juce::String& value);
    void removeAdminValue (const juce::String& key);
    void removeUiValue (const juce::String& key);
    StringMap getAdminValues() const;
    StringMap getUiValues() const;
    void clearAdminValues();
    void clearUiValues();
    static void checkKey (const juce::String& key);

    /** The admin value "use_staging" is exactly "true". */
    bool useStagingServer() const;
    /** The admin value "download_parts_only" is exactly "true". */
    bool downloadPartsOnly() const;

    std::optional<juce::File> getContentPath() const;
    void setContentPath (const juce::File& folder);

    /** The user's folder for plug-in type 3 (VST2) or 4 (VST3); every other type reads as unset. */
    std::optional<juce::File> getPluginPathOverride (int32_t pluginType, bool is32Bit) const;
    /** Sets it for type 3 or 4; every other type is ignored. */
    void setPluginPathOverride (int32_t pluginType, bool is32Bit, const juce::File& folder);

    void setLogsModified (int64_t logDirectoryMark, int64_t latestFileMark);
    /** Back to the content-delivery network (2). */
    void resetCdn();

private:
    static int overrideSlot (int32_t pluginType, bool is32Bit);

    mutable std::mutex lock;
    const juce::File settingsFolder;
    StringMap adminValues;
    StringMap uiValues;
    std::optional<juce::File> contentPath;
    std::array<std::optional<juce::File>, 4> pluginPathOverrides; // VST2 32, VST2 64, VST3 32, VST3 64
};
} // namespace kwcore
