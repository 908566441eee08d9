#pragma once

#include <kwcore/library/OwnedLibrary.h>
#include <kwcore/tasks/DownloadType.h>
#include <kwcore/tasks/InstallStatus.h>
#include <kwcore/tasks/TaskOutcome.h>
#include <kwcore/tasks/Unzipper.h>

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace plat
{
class ContentDirRegistry;
class VolumeInfo;
} // namespace plat

namespace kwcore
{
class AppData;
}

namespace kwcore::Tasks
{
/** Turns a library's downloaded files (in its install folder under their temporary names) into an
    installed library: unzips content archives in-process and plug-in archives (and archives whose folder
    the process cannot write) through the privileged helper straight into their folders, moves the
    uncompressed files into place, finishes the plug-ins, rewrites and applies the placeholder files,
    registers the library's content folders in the shared properties file, and deletes the downloads.

    install runs on the run thread; stop and installStatus may come from any thread. Names and paths from
    the web service are checked before anything is touched: install throws std::invalid_argument for a
    name or path that would leave its folder, and std::runtime_error for a plug-in of unknown type. */
class InstallFiles
{
public:
    /** Where the install writes besides the library's folders; empty members take the defaults: the
        session user's "Vestrane.properties", the content-folder store in the settings folder and the
        volumes of this machine. */
    struct Services
    {
        juce::File sharedPropertiesFile;
        std::shared_ptr<plat::ContentDirRegistry> contentDirs;
        std::shared_ptr<const plat::VolumeInfo> volumes;
    };

    explicit InstallFiles (AppData& settings, Services services = {});
    ~InstallFiles();

    InstallFiles (const InstallFiles&) = delete;
    InstallFiles& operator= (const InstallFiles&) = delete;

    /** The whole install: completed, stopped or error. */
    TaskOutcome install (const OwnedLibrary& library, DownloadType type);

    /** Asks the install to end between its steps; an unzip that runs is not interrupted. Stays set. */
    void stop();

    /** A copy of the current install status. */
    InstallStatus installStatus() const;

    /** Why the last install ended with an error; empty when it did not. */
    std::string failureMessage() const;

    bool isForThisSystem (const LibraryFile& file) const;
    juce::File getInstallDestination (const LibraryFile& file) const;

    /** The text used when a final path cannot be written. */
    static constexpr const char* installationErrorText = "Installation error - contact support";

private:
    using Pair = std::pair<VECore::Filesystem::Path, VECore::Filesystem::Path>;
    using UnzipResult = std::tuple<TaskOutcome, std::string, VECore::Filesystem::Path>;

    void checkServerNames() const;
    std::pair<std::vector<Pair>, std::vector<Pair>> collectArchives() const;
    TaskOutcome unzipFiles();
    std::uint64_t checkSpace (const std::vector<Pair>& list);
    UnzipResult unzipWithChecksumCheck (const std::function<UnzipResult()>& unzip);
    TaskOutcome moveNormalContent();
    bool moveFile (const juce::File& source, const juce::File& destination);
    void installPlugins();
    void renameAllPlaceholders();
    void renamePlaceholders (const LibraryFile& file);
    void applyRegistryPlaceholder (const LibraryFile& file, const juce::String& text);
    TaskOutcome registerAllSettings();
    void makeWritable (const juce::File& folder);
    void removeFiles();

    juce::File downloadedFile (const LibraryFile& file) const;
    void fail (const std::string& message);
    void log (const std::string& text) const;

    AppData& settings;
    Services services;
    std::uint64_t mapId = 0;
    juce::String settingsKey;
    juce::File installFolder;
    std::vector<LibraryFile> files;
    Unzipper unzipper;
    Unzipper privilegedUnzipper;

    std::atomic<std::uint64_t> phaseBytes { 0 };
    std::atomic<std::int32_t> step { 0 };
    std::atomic<bool> stopRequested { false };
    std::atomic<TaskOutcome> outcome { TaskOutcome::none };
    mutable std::mutex errorLock;
    std::string errorMessage;
    std::vector<std::string> shortVolumes; ///< volumes of the current phase with too little free space
};
} // namespace kwcore::Tasks
