/*
 * Resolves the files of the settings folder and shows one of them in the file manager on request.
 * A requested name is first resolved below the settings folder, then checked for existence, and
 * only then passed to the shell; problems are logged or ignored instead of being thrown to the
 * caller.
 */
#include <kwcore/properties/SettingsFolderFiles.h>

#include <kwcore/folders/UserPaths.h>
#include <kwcore/library/ServerPaths.h>
#include <kwcore/properties/SharedPropertiesFile.h>

#include <VECore/Logging/JuceStringFormatter.h>
#include <platform/LinuxShell.h>

#include <spdlog/spdlog.h>

#include <filesystem>

namespace kwcore
{
juce::File getSettingsFolder() { return getSettingsFolderPath(); }

juce::File getSharedPropertiesFile (bool ownPath)
{
    const auto own = getSettingsFolder().getChildFile ("Vestrane.properties");
    if (ownPath)
        return own;
    // The mapped path is used only when a regular file is there; otherwise the process user's own
    // path is returned, even if nothing exists at it yet.
    const auto mapped = toSessionUserPath (own);
    return isRegularFile (mapped) ? mapped : own;
}

juce::File getProductsManifestFile() { return getSettingsFolder().getChildFile ("Products.manifest"); }

void openSettingsFolderFile (const juce::String& name) { openSettingsFolderFile (name, plat::LinuxShell::instance()); }

void openSettingsFolderFile (const juce::String& name, plat::Shell& shell)
{
    const auto relative = name.startsWith ("./") ? name.substring (2) : name;
    juce::File file;
    try
    {
        file = descendantFromServerPath (getSettingsFolder(), relative, "The settings file name");
    }
    catch (const std::exception& e)
    {
        spdlog::error ("{}", e.what());
        return;
    }

    std::error_code error;
    const auto status = std::filesystem::status (std::filesystem::path (file.getFullPathName().toStdString()), error);
    // A missing file, or a link whose target is gone, ends the request without a log entry.
    if (error || status.type() == std::filesystem::file_type::not_found)
        return;
    if (const auto failure = shell.revealFile (std::filesystem::path (file.getFullPathName().toStdString())))
        spdlog::error ("Unable to show {}: {}", file.getFullPathName(), failure.message());
}

bool propertiesFileChanged() { return propertiesFileChanged (getSharedPropertiesFile (false)); }
} // namespace kwcore
