#pragma once

#include <kwcore/library/LibraryFile.h>

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

namespace kwcore
{
class AppData;

/** What a library file is, by its installation target: content (0), a plug-in (1-4 without bitness,
    32-34 32-bit, 64-66 64-bit: AAX, AU, VST2, VST3) or a placeholder file (80-85: 80, 82, 84 name the VST
    folder, 81, 83, 85 go to the Service Center folder). Any other code counts as a plug-in of unknown type. */
namespace FileKind
{
    bool isContent (const LibraryFile& file);
    bool isAax (const LibraryFile& file);
    bool isAu (const LibraryFile& file);
    bool isVst2 (const LibraryFile& file);
    bool isVst3 (const LibraryFile& file);
    bool is32Bit (const LibraryFile& file);
    bool is64Bit (const LibraryFile& file);
    bool hasNoBitness (const LibraryFile& file);
    bool isPlaceholder (const LibraryFile& file);
    bool isVstFolderPlaceholder (const LibraryFile& file);
    bool isServiceCenterPlaceholder (const LibraryFile& file);
    bool isPlugin (const LibraryFile& file);
    /** "aaxplugin", "component", "vst", "vst3" or "dll" without a dot; empty for other codes. */
    std::string pluginExtension (const LibraryFile& file);

    /** Operating-system targets: 0 any, 10 Windows, 20 Windows on a 64-bit system, 30 macOS. */
    bool isForThisSystem (const LibraryFile& file, bool is64BitSystem);
} // namespace FileKind

/** Where each library file goes. Plug-ins go to the user's override for their type and bitness, else to
    the first candidate folder of the settings store's folder lookup, else (with a warning line) below the
    install folder like content. Every path from the web service stays below its base. */
class InstallPaths
{
public:
    explicit InstallPaths (const AppData& settings);

    /** The destination folder of a file. Throws std::runtime_error "Could not determine plugin type" for
        an unknown plug-in code and std::invalid_argument for an installation path that leaves the
        install folder. */
    juce::File getDestination (const juce::File& installFolder, const LibraryFile& file) const;

    /** 1 AAX, 2 AU, 3 VST2, 4 VST3; throws std::runtime_error "Could not determine plugin type". */
    static int getPluginType (const LibraryFile& file);

    /** The user's folder for the type and bitness; an empty file when none. */
    juce::File getPluginPathOverride (int pluginType, bool is32Bit) const;

    /** The Service Center folder for kinds 81, 83 and 85; an empty file for the VST-folder kinds. */
    static juce::File getPlaceholderDestination (const LibraryFile& file, bool is64BitSystem);

    /** "Native Instruments/Service Center" in the user's local data folder. */
    static juce::File serviceCenterFolder();

    /** The install folder joined with the installation path ("\" counts as a separator); the install
        folder itself for an empty path. */
    static juce::File getContentDestination (const juce::File& installFolder, const juce::String& installationPath);

private:
    const AppData& settings;
};

/** The name of the plug-in bundle or file inside a plug-in's archive: the first entry (in archive order)
    whose path ends with ".<extension>" or ".<extension>/" (without that "/"). Empty when the archive
    cannot be opened, nothing matches, or the entry's path would leave the plug-in folder. */
juce::String determinePluginFileName (const juce::File& archive, const std::string& extension);

/** Finishes an installed plug-in: when its folder holds "desktop.ini", both are marked as system entries. */
void finishInstalledPlugin (const juce::File& pluginPath);
} // namespace kwcore
