/*
 * Holds the settings in memory and answers where the core's files and folders lie. The string
 * maps, content path and plug-in overrides share one mutex, and their getters return copies made
 * under it, so a result stays valid while other threads write. File paths are worked out afresh on
 * each call, preferring the session user's file when there is one.
 */
#include <kwcore/settings/AppData.h>

#include <kwcore/folders/UserPaths.h>
#include <kwcore/settings/Uuid.h>

#include <platform/AppFolders.h>

#include <spdlog/spdlog.h>

#include <stdexcept>
#include <thread>

namespace kwcore
{
namespace
{
// The mapped path wins only when a regular file is already there; until then the caller gets the
// unmapped path. The answer can therefore change once the file is created.
juce::File sessionUserFileOrOwn (const juce::File& file)
{
    const auto mapped = toSessionUserPath (file);
    return isRegularFile (mapped) ? mapped : file;
}
} // namespace

// Keeps a reference to folders, which must outlive this object. The two GUIDs are drawn
// separately: instanceGuid can be replaced later, while sessionGuid is fixed. Both concurrency
// fields take the same figure, which the standard library may report as 0.
AppData::AppData (const juce::String& uiVersionText, Tandrel::SystemFolders& folders)
    : instanceGuid (makeRandomUuid()),
      uiVersion (uiVersionText.toStdString()),
      sessionGuid (makeRandomUuid()),
      systemFolders (folders),
      hardwareConcurrency (std::thread::hardware_concurrency()),
      physicalConcurrency (std::thread::hardware_concurrency()),
      settingsFolder (folders.getSettingsFolder())
{
}

juce::File AppData::getSettingsFilePath() const
{
    return sessionUserFileOrOwn (settingsFolder.getChildFile ("kw.conf"));
}

juce::File AppData::getLogFilePath() const
{
    return sessionUserFileOrOwn (settingsFolder.getChildFile ("kw.log"));
}

juce::File AppData::getDefaultContentFolder() const
{
    const auto home = appFolders()->homeFolder();
    // With no home folder the result is an empty file, not a "Vestrane" path built on nothing.
    if (home.empty())
        return {};
    return toSessionUserPath (juce::File (juce::String::fromUTF8 (home.c_str())).getChildFile ("Vestrane"));
}

juce::File AppData::getPluginInstallPath (int32_t pluginType, bool is32Bit) const
{
    const auto candidates = systemFolders.getPluginInstallPaths (pluginType, is32Bit);

    spdlog::info ("Retrieved the following possible installation paths:");
    for (const auto& candidate : candidates)
        spdlog::info ("*{}", candidate.getFullPathName().toStdString());

    spdlog::info ("Choosing default plugin path for plugin type");
    for (const auto& candidate : candidates)
    {
        // Blank candidates are passed over, so "", "/a", "/b" gives "/a"; the order from
        // systemFolders is the order of preference.
        if (candidate.getFullPathName().isNotEmpty())
        {
            spdlog::info ("Using location {}", candidate.getFullPathName().toStdString());
            return candidate;
        }
    }

    spdlog::error ("Could not determine default plugin install path");
    return {};
}

void AppData::checkKey (const juce::String& key)
{
    if (key.isEmpty())
        throw std::runtime_error ("supplied key was empty");
}

std::optional<juce::String> AppData::getAdminValue (const juce::String& key) const
{
    std::lock_guard guard (lock);
    const auto found = adminValues.find (key);
    return found != adminValues.end() ? std::optional (found->second) : std::nullopt;
}

std::optional<juce::String> AppData::getUiValue (const juce::String& key) const
{
    std::lock_guard guard (lock);
    const auto found = uiValues.find (key);
    return found != uiValues.end() ? std::optional (found->second) : std::nullopt;
}

void AppData::setAdminValue (const juce::String& key, const juce::String& value)
{
    // The key is checked before the lock is taken, so a refused key leaves the map as it was. An
    // existing key gets the new value.
    checkKey (key);
    std::lock_guard guard (lock);
    adminValues[key] = value;
}

void AppData::setUiValue (const juce::String& key, const juce::String& value)
{
    checkKey (key);
    std::lock_guard guard (lock);
    uiValues[key] = value;
}

void AppData::removeAdminValue (const juce::String& key)
{
    checkKey (key);
    std::lock_guard guard (lock);
    adminValues.erase (key);
}

void AppData::removeUiValue (const juce::String& key)
{
    checkKey (key);
    std::lock_guard guard (lock);
    uiValues.erase (key);
}

AppData::StringMap AppData::getAdminValues() const
{
    std::lock_guard guard (lock);
    return adminValues;
}

AppData::StringMap AppData::getUiValues() const
{
    std::lock_guard guard (lock);
    return uiValues;
}

void AppData::clearAdminValues()
{
    std::lock_guard guard (lock);
    adminValues.clear();
}

void AppData::clearUiValues()
{
    std::lock_guard guard (lock);
    uiValues.clear();
}

bool AppData::useStagingServer() const
{
    // A missing key compares unequal to the text, so it reads as false, as do "True" and "1".
    return getAdminValue ("use_staging") == juce::String ("true");
}

bool AppData::downloadPartsOnly() const
{
    return getAdminValue ("download_parts_only") == juce::String ("true");
}

std::optional<juce::File> AppData::getContentPath() const
{
    std::lock_guard guard (lock);
    return contentPath;
}

void AppData::setContentPath (const juce::File& folder)
{
    std::lock_guard guard (lock);
    contentPath = folder;
}

int AppData::overrideSlot (int32_t pluginType, bool is32Bit)
{
    // Each type takes two neighbouring slots, 32-bit first: type 4 in 64-bit form is slot 3.
    // Callers must catch the -1 before indexing, because the cast to std::size_t would turn it
    // into a huge index.
    if (pluginType == 3)
        return is32Bit ? 0 : 1;
    if (pluginType == 4)
        return is32Bit ? 2 : 3;
    return -1;
}

std::optional<juce::File> AppData::getPluginPathOverride (int32_t pluginType, bool is32Bit) const
{
    const auto slot = overrideSlot (pluginType, is32Bit);
    if (slot < 0)
        return std::nullopt;
    std::lock_guard guard (lock);
    return pluginPathOverrides[static_cast<std::size_t> (slot)];
}

void AppData::setPluginPathOverride (int32_t pluginType, bool is32Bit, const juce::File& folder)
{
    const auto slot = overrideSlot (pluginType, is32Bit);
    if (slot < 0)
        return;
    std::lock_guard guard (lock);
    pluginPathOverrides[static_cast<std::size_t> (slot)] = folder;
}

void AppData::setLogsModified (int64_t logDirectoryMark, int64_t latestFileMark)
{
    logDirectoryModified = logDirectoryMark;
    latestFileModified = latestFileMark;
}

void AppData::resetCdn()
{
    cdn = 2;
}
} // namespace kwcore
