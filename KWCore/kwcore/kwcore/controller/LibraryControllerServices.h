#pragma once

#include <kwcore/controller/LibraryDownloader.h>

#include <juce_core/juce_core.h>

#include <memory>

namespace plat
{
class ContentDirRegistry;
}

namespace kwcore
{
/** What a library controller uses besides the core's client, transport, settings and folders. Every
    member may be left empty for the default. */
struct LibraryControllerServices
{
    /** Makes the library's runs; empty: idle runs (IdleLibraryDownloader). */
    LibraryDownloaderFactory makeDownloader;

    /** Where relocation records the NKS content folder; empty: the file store in the settings folder. */
    std::shared_ptr<plat::ContentDirRegistry> contentDirs;

    /** The shared properties file; empty (the default): the session user's "Vestrane.properties". */
    juce::File sharedPropertiesFile;
};
} // namespace kwcore
