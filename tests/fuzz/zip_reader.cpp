// The archive reader on the bytes of a downloaded archive: its size, its unzip root, a walk over its
// entries and a whole unzip into an empty folder in both modes (which must never write outside that folder).
#include "FuzzSupport.h"

#include <VECore/Zip/ReadArchive.h>

#include <archive_entry.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto& root = kwfuzz::scratch();
    const auto archive = root / "input.zip";
    const auto destination = root / "out";
    kwfuzz::writeFile (archive, data, size);
    std::filesystem::create_directories (destination);

    VECore::Zip::ReadArchive reader (juce::File (archive.string()));
    reader.getUncompressedSize();
    const auto unzipRoot = reader.getUnzipRoot();
    (void) (unzipRoot + unzipRoot).toStdString(); // JUCE measures the text again: it must agree with the bytes
    reader.forEachEntry ([] (archive_entry* entry)
    {
        archive_entry_pathname (entry);
        archive_entry_size (entry);
        return 0;
    });
    for (const bool inPlace : { false, true })
    {
        std::atomic<int64_t> written { 0 };
        const auto result = reader.unzip (VECore::Filesystem::Path (juce::File (destination.string())), &written, inPlace);
        (void) result.getErrorMessage().toStdString();
    }

    // Anything that landed beside the destination escaped it.
    for (const auto& entry : std::filesystem::directory_iterator (root))
        if (entry.path() != archive && entry.path() != destination)
            std::abort();
    kwfuzz::empty (root);
    return 0;
}
