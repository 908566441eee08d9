// The archive reader: any bytes as an archive, through the root, the sizes and both unzip modes.

#include "FuzzSupport.h"

#include <VECore/Zip/ReadArchive.h>

#include <spdlog/spdlog.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
/** A private folder of this process for the archive and what is unzipped from it. */
const std::filesystem::path& workFolder()
{
    static const kwfuzz::PrivateFolder folder ("kwfuzz-zip");
    spdlog::set_level (spdlog::level::off);
    return folder.path();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto archive = workFolder() / "input.zip";
    const auto destination = workFolder() / "out";
    std::ofstream (archive, std::ios::binary | std::ios::trunc).write (reinterpret_cast<const char*> (data), static_cast<std::streamsize> (size));

    VECore::Zip::ReadArchive reader (juce::File (archive.string()));
    (void) reader.getUncompressedSize();
    const auto root = reader.getUnzipRoot();
    (void) (root + root).toStdString();
    for (const bool inPlace : { false, true })
    {
        const auto result = reader.unzip (VECore::Filesystem::Path (juce::String (destination.string())), nullptr, inPlace);
        (void) result.getErrorMessage().toStdString();
    }

    // Nothing may land beside the destination.
    for (const auto& entry : std::filesystem::directory_iterator (workFolder()))
        if (entry.path() != archive && entry.path() != destination)
            std::abort();
    std::error_code error;
    std::filesystem::remove_all (destination, error);
    return 0;
}
