#pragma once

#include <kwcore/library/OwnedLibrary.h>

#include <VECore/Filesystem/Path.h>

#include <juce_core/juce_core.h>

namespace plat
{
class ContentDirRegistry;
}

namespace kwcore
{
namespace Api
{
    class ClientInterface;
}

/** Points an installed library's registrations at a folder that already holds it: the NKS content folder
    value and the library's entries in the shared properties file. Moves no files. Made for one call. */
class LibraryRelocator
{
public:
    LibraryRelocator (Api::ClientInterface& api, const std::string& logPrefix, plat::ContentDirRegistry& contentDirs,
                      juce::File sharedPropertiesFile);

    /** Re-registers the library at the location. Raises std::runtime_error when a web-API request fails,
        when the shared properties file cannot be read (nothing is written then) and when it cannot be
        saved. A library without a settings key is left alone. */
    void relocate (OwnedLibrary library, const VECore::Filesystem::Path& location, bool is64BitSystem);

    void log (const juce::String& text) const;
    void logError (const juce::String& text) const;

    /** The installation target of the registration file that names the library's NKS content. */
    static constexpr int nksRegistrationTarget = 82;

    /** The NKS name of a registration file name: the part before its first "." (all of it without one). */
    static juce::String nksNameOf (const juce::String& fileName);

private:
    void registerNksContent (const OwnedLibrary& library, const VECore::Filesystem::Path& location, bool is64BitSystem);
    void registerSettings (const OwnedLibrary& library, const VECore::Filesystem::Path& location);

    Api::ClientInterface& api;
    juce::String logPrefix;
    plat::ContentDirRegistry& contentDirs;
    juce::File sharedPropertiesFile;
};
} // namespace kwcore
