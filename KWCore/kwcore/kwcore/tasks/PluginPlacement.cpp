/*
 * Decides where a library file is installed and what its plug-in is called on disk. The numeric
 * installation target drives everything: the predicates sort it into content, placeholder or
 * plug-in, and getDestination picks a folder by that kind, consulting the settings for plug-ins.
 * The extension derived from the same target lets determinePluginFileName find the bundle or file
 * within an archive. finishInstalledPlugin works on the plug-in once it is in place.
 */
#include <kwcore/tasks/PluginPlacement.h>

#include <CoreLib/text/Utf8Text.h>

#include <kwcore/folders/UserPaths.h>
#include <kwcore/library/ServerPaths.h>
#include <kwcore/settings/AppData.h>

#include <VECore/Filesystem/Filesystem.h>
#include <VECore/Zip/EntryName.h>
#include <VECore/Zip/ReadArchive.h>

#include <platform/AppFolders.h>

#include <archive_entry.h>
#include <spdlog/spdlog.h>

#include <stdexcept>

namespace kwcore
{
namespace FileKind
{
    namespace
    {
        bool oneOf (const LibraryFile& file, std::initializer_list<std::int32_t> codes)
        {
            for (const auto code : codes)
                if (file.installation_target == code)
                    return true;
            return false;
        }
    } // namespace

    bool isContent (const LibraryFile& f) { return f.installation_target == 0; }
    bool isAax (const LibraryFile& f) { return oneOf (f, { 1, 32, 64 }); }
    bool isAu (const LibraryFile& f) { return f.installation_target == 2; }
    bool isVst2 (const LibraryFile& f) { return oneOf (f, { 3, 33, 65 }); }
    bool isVst3 (const LibraryFile& f) { return oneOf (f, { 4, 34, 66 }); }
    bool is32Bit (const LibraryFile& f) { return oneOf (f, { 32, 33, 34, 82, 83 }); }
    bool is64Bit (const LibraryFile& f) { return oneOf (f, { 64, 65, 66, 84, 85 }); }
    bool hasNoBitness (const LibraryFile& f) { return oneOf (f, { 1, 2, 3, 4, 80, 81 }); }
    bool isPlaceholder (const LibraryFile& f) { return f.installation_target >= 80 && f.installation_target <= 85; }
    bool isVstFolderPlaceholder (const LibraryFile& f) { return oneOf (f, { 80, 82, 84 }); }
    bool isServiceCenterPlaceholder (const LibraryFile& f) { return oneOf (f, { 81, 83, 85 }); }
    bool isPlugin (const LibraryFile& f) { return ! isContent (f) && ! isPlaceholder (f); }

    // Only VST2 depends on the bitness here: code 3 gives "vst", while 33 and 65 give "dll". The
    // VST3 codes 4, 34 and 66 share one extension. An empty result makes determinePluginFileName
    // return an empty name as well.
    std::string pluginExtension (const LibraryFile& f)
    {
        if (isAax (f))
            return "aaxplugin";
        if (isAu (f))
            return "component";
        if (f.installation_target == 3)
            return "vst";
        if (isVst3 (f))
            return "vst3";
        if (oneOf (f, { 33, 65 }))
            return "dll";
        return {};
    }

    bool isForThisSystem (const LibraryFile& f, bool is64BitSystem)
    {
        switch (f.operating_system_target)
        {
            case 0:
            case 10:
                return true;
            case 20:
                return is64BitSystem;
            // Refuses 30 and any code not listed, so a file with an unknown system target is not
            // taken for this system.
            default:
                return false;
        }
    }
} // namespace FileKind

InstallPaths::InstallPaths (const AppData& settingsStore) : settings (settingsStore) {}

// Drops the bitness: 3, 33 and 65 all become 3. The folder lookups therefore take the bitness as a
// separate argument.
int InstallPaths::getPluginType (const LibraryFile& file)
{
    if (FileKind::isAax (file))
        return 1;
    if (FileKind::isAu (file))
        return 2;
    if (FileKind::isVst2 (file))
        return 3;
    if (FileKind::isVst3 (file))
        return 4;
    throw std::runtime_error ("Could not determine plugin type");
}

juce::File InstallPaths::getPluginPathOverride (int pluginType, bool is32Bit) const
{
    // The empty file stands for "no override", which getDestination tests for.
    return settings.getPluginPathOverride (pluginType, is32Bit).value_or (juce::File());
}

juce::File InstallPaths::serviceCenterFolder()
{
    const auto data = appFolders()->localDataFolder();
    // Without a local data folder there is no base to build on, so the caller gets an empty file.
    if (data.empty())
        return {};
    return juce::File (juce::String::fromUTF8 (data.c_str())).getChildFile ("Native Instruments").getChildFile ("Service Center");
}

juce::File InstallPaths::getPlaceholderDestination (const LibraryFile& file, bool)
{
    // One Service Center folder per user on this system, whatever the bitness of the placeholder.
    if (FileKind::isServiceCenterPlaceholder (file))
        return serviceCenterFolder();
    return {};
}

juce::File InstallPaths::getContentDestination (const juce::File& installFolder, const juce::String& installationPath)
{
    return descendantFromServerPath (installFolder, installationPath, "The installation path");
}

// The order of the tests matters: content and placeholders have to be dealt with first, since
// getPluginType throws for their codes.
juce::File InstallPaths::getDestination (const juce::File& installFolder, const LibraryFile& file) const
{
    if (FileKind::isContent (file))
        return getContentDestination (installFolder, file.installation_path);
    if (FileKind::isPlaceholder (file))
        return getPlaceholderDestination (file, settings.is64BitSystem);

    const auto type = getPluginType (file);
    // False for the codes without bitness too, so code 3 looks up the same override as code 65.
    const auto is32 = FileKind::is32Bit (file);
    if (const auto folder = getPluginPathOverride (type, is32); folder != juce::File())
        return folder;

    // Codes 1 to 4 skip the folder list. Without an override, code 3 goes straight to the fallback
    // below, while code 65 takes the first candidate that is not empty.
    if (FileKind::is32Bit (file) || FileKind::is64Bit (file))
    {
        // On this system every candidate is a per-user folder: the list order is kept.
        for (const auto& candidate : settings.systemFolders.getPluginInstallPaths (type, is32))
            if (candidate != juce::File())
                return candidate;
    }

    // Throws for a path that leaves the install folder, in which case the warning is not written.
    const auto fallback = getContentDestination (installFolder, file.installation_path);
    spdlog::warn ("No plug-in folder on this system for {} (installation target {}) - installing it to {}",
                  file.filename, file.installation_target, fallback.getFullPathName().toStdString());
    return fallback;
}

juce::String determinePluginFileName (const juce::File& archive, const std::string& extension)
{
    VECore::Zip::ReadArchive reader (archive);
    // open returns 0 on success. An empty extension has to be refused here, because the endings
    // would shrink to "." and "./" and match unrelated entries.
    if (extension.empty() || reader.open() != 0)
        return {};

    const auto fileEnding = "." + extension;
    // Directory entries in an archive end with a slash, so a bundle is recognised by this second
    // form.
    const auto folderEnding = fileEnding + "/";
    // The size test comes first because the subtraction is unsigned and would wrap for a text
    // shorter than the ending. The comparison is case-sensitive.
    const auto endsWith = [] (const std::string& text, const std::string& end)
    { return text.size() >= end.size() && text.compare (text.size() - end.size(), end.size(), end) == 0; };

    std::string found;
    // Returning 0 goes on to the next entry and stopWalk ends the walk at the first match. For
    // "vst3", the entry "Synth.vst3/" yields "Synth.vst3", whereas "Synth.vst3/Contents/info.txt"
    // matches neither ending and is passed over.
    reader.forEachEntry ([&] (struct archive_entry* entry) -> int32_t
    {
        const char* name = archive_entry_pathname (entry);
        if (name == nullptr)
            return 0;
        const std::string path = name;
        if (endsWith (path, fileEnding))
            found = path;
        else if (endsWith (path, folderEnding))
            found = path.substr (0, path.size() - 1);
        else
            return 0;
        return VECore::Zip::ReadArchive::stopWalk;
    });

    if (found.empty())
        return {};
    const auto parts = VECore::Zip::splitEntryName (found);
    // The name comes from the archive's own data, so it is checked as a path before any caller can
    // join it to a folder.
    if (! parts.isSafe() || parts.parts.empty())
    {
        spdlog::error ("Plug-in name {} in {} leaves the plug-in folder - ignoring it", ::Tandrel::displayableUtf8 (found),
                       archive.getFullPathName().toStdString());
        return {};
    }
    // Empty when the bytes are not valid UTF-8. The name is then refused, not altered, since an
    // altered one would no longer match the entry in the archive.
    const auto name = ::Tandrel::exactStringFromUtf8 (parts.relativePath());
    if (! name)
    {
        spdlog::error ("Plug-in name {} in {} is not valid UTF-8 - ignoring it", ::Tandrel::displayableUtf8 (found),
                       archive.getFullPathName().toStdString());
        return {};
    }
    return *name;
}

void finishInstalledPlugin (const juce::File& pluginPath)
{
    const auto desktopIni = pluginPath.getChildFile ("desktop.ini");
    // A plug-in that is a single file, or a bundle without this file, needs no marking and ends
    // here.
    if (! isRegularFile (desktopIni))
        return;
    // Windows Explorer applies a desktop.ini only if the folder itself carries the system or
    // read-only attribute, so marking the file alone would have no effect on how the folder is
    // shown.
    if (pluginPath.exists())
        VECore::Filesystem::addSystemAttribute (pluginPath.getFullPathName());
    VECore::Filesystem::addSystemAttribute (desktopIni.getFullPathName());
}
} // namespace kwcore
