#pragma once

#include <kwcore/assessment/AssessInstallLocationResponse.h>

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

namespace plat
{
class OpenFileProbe;
class VolumeInfo;
} // namespace plat

namespace kwcore
{
class AppData;
}

namespace kwcore::Tasks
{
/** Checks a folder before a library is installed there: an absolute path, write access, room on the
    volume, no plug-in of the free product line held open by another program, and a volume format that is
    not FAT or exFAT. Made for one assessment on one thread. */
class InstallLocationAssessor
{
public:
    explicit InstallLocationAssessor (AppData& settings);
    InstallLocationAssessor (AppData& settings, const plat::VolumeInfo& volumes, const plat::OpenFileProbe& openFiles,
                             std::string driveFormatHelpLink = defaultDriveFormatHelpLink);

    /** Runs the checks and fills the response. sampler 20 means a player library (a partly downloaded one
        is not measured; plug-ins are probed for Tovik libraries). Nothing raises. */
    void assess (AssessInstallLocationResponse& response, const juce::String& installationFolder,
                 const VECore::Filesystem::Path& location, uint64_t bytesRequired, int32_t sampler, bool isTovik,
                 bool ignoreDriveFormat);

    /** The same for a location typed as text: a text that is not an absolute path is refused before any
        folder is made from it. */
    void assess (AssessInstallLocationResponse& response, const juce::String& installationFolder,
                 const juce::String& locationText, uint64_t bytesRequired, int32_t sampler, bool isTovik,
                 bool ignoreDriveFormat);

    /** Builds the response from the checks' results; the first rule that applies sets the status. */
    void makeResponse (AssessInstallLocationResponse& response) const;

    void checkWriteAccess();
    bool shouldCheckSpace (bool isPlayerLibrary);
    void checkFreeSpace();
    void checkPluginsInUse();
    void ensureFolderExists();
    void checkDriveFormat();

    static constexpr const char* testFileName = "writable.txt";
    static constexpr const char* testFileText =
        "Hi there!\nThis file was created by the Vestrane Audio Kestrow to check that it has write access to this location.\nEvidently, it does.";
    static constexpr const char* pluginBaseName = "TOVIK (64 Bit)";
    static constexpr const char* defaultDriveFormatHelpLink = "https://support.vestrane.example/drive-formats";

    static constexpr const char* notAbsoluteMessage = "The install location must be an absolute path";
    static constexpr const char* notEnoughSpaceMessage = "There may not be enough space on the selected drive";
    static constexpr const char* notWritableMessage = "The application does not have write access to the install location";
    static constexpr const char* driveFormatMessage =
        "The selected drive is not formatted correctly\nPlease choose a different drive or reformat to NTFS";

private:
    void run (const juce::String& installationFolder, uint64_t bytesRequired, int32_t sampler, bool isTovik,
              bool ignoreDriveFormat);
    juce::File libraryFolder() const;

    VECore::Filesystem::Path location;
    uint64_t bytesAvailable = 0;
    uint64_t bytesRequired = 0;
    juce::String installationFolder;
    bool enoughSpace = false;
    bool isAbsolute = false;
    bool writable = false;
    bool formatOk = true;
    bool formatChecked = false;
    bool isExfat = false;
    bool pluginInUse = false;
    juce::String pluginInUseName;
    AppData& settings;
    const plat::VolumeInfo& volumes;
    const plat::OpenFileProbe& openFiles;
    std::string driveFormatHelpLink;
};
} // namespace kwcore::Tasks
