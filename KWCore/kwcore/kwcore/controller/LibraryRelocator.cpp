/*
 * Registers a library's new folder in two places, each driven by a web API reply: the content
 * folder registry first, then the shared properties file. Failed requests and an unreadable or
 * unsaved properties file throw, while registry problems are only logged. Because the registry is
 * written first, its entries stay in place when the settings step throws.
 */
#include <kwcore/controller/LibraryRelocator.h>

#include <CoreLib/text/Utf8Text.h>

#include <kwcore/api/ClientInterface.h>
#include <kwcore/properties/SharedPropertiesFile.h>

#include <VECore/Logging/JuceStringFormatter.h>
#include <platform/ContentDirRegistry.h>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>

namespace kwcore
{
LibraryRelocator::LibraryRelocator (Api::ClientInterface& client, const std::string& prefix, plat::ContentDirRegistry& registry,
                                    juce::File propertiesFile)
    : api (client), logPrefix (juce::String::fromUTF8 (prefix.c_str())), contentDirs (registry),
      sharedPropertiesFile (std::move (propertiesFile))
{
}

void LibraryRelocator::log (const juce::String& text) const { spdlog::info ("{} {}", logPrefix, text); }

void LibraryRelocator::logError (const juce::String& text) const { spdlog::error ("{} {}", logPrefix, text); }

juce::String LibraryRelocator::nksNameOf (const juce::String& fileName)
{
    // Cuts at the first dot, not the last: "Bass 1.2.reg" gives "Bass 1", and a name starting with
    // a dot gives an empty string.
    const auto dot = fileName.indexOfChar ('.');
    return dot < 0 ? fileName : fileName.substring (0, dot);
}

void LibraryRelocator::relocate (OwnedLibrary library, const VECore::Filesystem::Path& location, bool is64BitSystem)
{
    // Without a settings key nothing is requested or written, and the caller sees a normal return.
    if (library.tandrel_settings_key.isEmpty())
        return;

    registerNksContent (library, location, is64BitSystem);
    registerSettings (library, location);
}

void LibraryRelocator::registerNksContent (const OwnedLibrary& library, const VECore::Filesystem::Path& location, bool is64BitSystem)
{
    const auto reply = api.getNksMacRegFileName (library.download_library_map_id);
    if (! reply.isSuccess())
        throw std::runtime_error ("Library Relocate: API Request failed - " + reply.errorMessage());

    const auto& files = reply.files();
    if (files.empty())
        return;

    const auto nksFolder = location.getChildFile ("NKS");
    const auto entry = std::find_if (files.begin(), files.end(),
                                     [] (const auto& file) { return file.installationTarget == nksRegistrationTarget; });
    // A missing entry ends only the NKS step; relocate still goes on to the settings.
    if (entry == files.end())
    {
        logError ("Unable to find Mac NKS Reg File in web response - NKS content won't be relocated");
        return;
    }

    const auto key = plat::ContentDirRegistry::nksContentPrefix
                   + nksNameOf (::Tandrel::stringFromUtf8 (entry->filename)).toStdString();
    const auto folder = nksFolder.getFullPathName().toStdString();
    bool written = contentDirs.setValue (plat::ContentDirRegistry::View::bits32, key, "ContentDir", folder);
    // setValue stands left of && so that the 64-bit view is written even when the 32-bit write
    // failed; either failure leaves written false.
    if (is64BitSystem)
        written = contentDirs.setValue (plat::ContentDirRegistry::View::bits64, key, "ContentDir", folder) && written;
    if (! written)
        logError ("Unable to write NKS registry entry - Some NKS content may not be found");
}

void LibraryRelocator::registerSettings (const OwnedLibrary& library, const VECore::Filesystem::Path& location)
{
    const auto reply = api.getTandrelSettings (library.download_library_map_id);
    if (! reply.isSuccess())
        throw std::runtime_error ("LibraryRelocate: " + reply.errorMessage());
    if (reply.settings().empty())
        return;

    const auto& key = library.tandrel_settings_key;
    const auto& file = sharedPropertiesFile;
    log ("registering settings with key " + key + " in " + file.getFullPathName());

    // Held from load to save, so another holder of this lock cannot save in between and have its
    // changes overwritten. The web request is finished before the lock is taken.
    const std::lock_guard guard (sharedPropertiesLock());
    log ("loading existing settings");
    auto loaded = loadSharedProperties (file);
    // Stopping here keeps the file as it is; saving a table that was not read from it could drop
    // other libraries' entries.
    if (loaded.state == SharedPropertiesReadState::unreadable)
        throw std::runtime_error ("Unable to read " + file.getFullPathName().toStdString()
                                  + " - the library's settings were not changed");

    log ("removing settings for " + key);
    // This edits the loaded table in memory; the file changes only in the save below.
    registerLibraryPaths (loaded.table, key, location.file(), reply, [this] (const juce::String& line) { log (line); });

    log ("saving settings");
    if (! saveSharedProperties (file, loaded.table))
        throw std::runtime_error ("Unable to save " + file.getFullPathName().toStdString()
                                  + " - the library's settings were not changed");
    log ("saved settings");
}
} // namespace kwcore
