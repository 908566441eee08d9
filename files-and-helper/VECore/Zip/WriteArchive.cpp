/*
 * Builds a zip in two stages: addFile only queues sources, and write then walks each one with a
 * libarchive disk reader and copies what it finds into the writer handle. Every file passes
 * through the same steps: read its header from disk, rename it to its place in the archive, write
 * the header, then the data. The first error ends the run and is both logged and returned. The
 * destructor calls write when entries are still pending, so a caller that needs the result must
 * call write itself.
 */
#include <VECore/Zip/WriteArchive.h>

#include <VECore/Filesystem/Filesystem.h>

#include <platform/LinuxFileAttributes.h>

#include <archive.h>
#include <archive_entry.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace VECore::Zip
{
namespace
{
constexpr size_t copyBlockSize = 16384;

struct EntryDeleter
{
    void operator() (struct archive_entry* e) const { archive_entry_free (e); }
};
using EntryPtr = std::unique_ptr<struct archive_entry, EntryDeleter>;
} // namespace

WriteArchive::WriteArchive (const juce::File& zipFile) : Archive (zipWriter), file (zipFile)
{
    // A constructor cannot return a result, so the failure is kept for getStatus; write does not
    // consult it.
    if (! file.hasWriteAccess())
        status = juce::Result::fail ("Unable to write Zip file - No Write permission for " + file.getFullPathName());
}

WriteArchive::~WriteArchive()
{
    if (! written)
        write();
}

void WriteArchive::addFile (const juce::File& source, const juce::String& nameInArchive)
{
    entries.emplace_back (source, nameInArchive);
    written = false;
}

juce::Result WriteArchive::failure (const std::string& text)
{
    spdlog::error ("Zipping Error: {} - {}", text, file.getFullPathName().toStdString());
    return juce::Result::fail (juce::String::fromUTF8 (text.c_str()));
}

juce::Result WriteArchive::write()
{
    // Returning before the removal below means that an empty list leaves an existing zip file
    // untouched.
    if (entries.empty())
        return juce::Result::ok();

    const auto zipPath = file.getFullPathName();
    if (file.existsAsFile())
    {
        plat::LinuxFileAttributes::instance().setReadOnly (VECore::Filesystem::toLibraryPath (zipPath), false);
        VECore::Filesystem::removeAll (zipPath);
    }

    if (archive_write_open_filename (handle, zipPath.toRawUTF8()) < ARCHIVE_OK)
        return failure (errorString());

    for (const auto& [source, name] : entries)
    {
        Archive disk (diskReader);
        const auto sourcePath = source.getFullPathName().toStdString();
        if (auto code = archive_read_disk_open (disk.get(), sourcePath.c_str()); code != ARCHIVE_OK)
            return failure (disk.errorString());

        // The base takes the place of the source's own path in entry names. With source /a/Kit and
        // name "Lib" it is "Lib/Kit", so /a/Kit/x/y.wav is stored as "Lib/Kit/x/y.wav".
        juce::String base;
        if (source.isDirectory() || source.existsAsFile())
            base = name.isEmpty() ? source.getFileName() : name + "/" + source.getFileName();
        const auto baseName = base.toStdString();

        for (;;)
        {
            EntryPtr entry (archive_entry_new());
            const auto code = archive_read_next_header2 (disk.get(), entry.get());
            if (code == ARCHIVE_EOF)
                break;
            if (code != ARCHIVE_OK)
                return failure (disk.errorString());

            // The disk reader enters a folder only when asked to; without this request the files
            // below it would be missed.
            if (auto descend = archive_read_disk_descend (disk.get()); descend != ARCHIVE_OK)
            {
                if (descend < ARCHIVE_OK)
                    spdlog::error ("Zipping Error: {} - {}", disk.errorString(), zipPath.toStdString());
                continue;
            }

            const char* entrySource = archive_entry_sourcepath (entry.get());
            const std::string path = entrySource != nullptr ? entrySource : archive_entry_pathname (entry.get());
            std::error_code ec;
            // Folders are dropped here, after the descend request, so their contents still come up
            // in later rounds.
            if (! fs::is_regular_file (path, ec))
                continue;

            std::string inArchive = path;
            if (inArchive.rfind (sourcePath, 0) == 0)
                inArchive = baseName + inArchive.substr (sourcePath.size());
            if (! inArchive.empty())
                archive_entry_copy_pathname (entry.get(), inArchive.c_str());

            if (archive_write_header (handle, entry.get()) != ARCHIVE_OK)
                return failure (errorString());

            // A link entry carries its target in the header and has no data to copy.
            if (archive_entry_filetype (entry.get()) != AE_IFLNK)
            {
                std::ifstream in (path, std::ios::binary);
                if (! in)
                    return failure ("Unable to read " + path);
                std::vector<char> buffer (copyBlockSize);
                while (in)
                {
                    // The last read usually comes up short and ends the loop, yet its bytes still
                    // count: 20000 bytes arrive as 16384 and then 3616.
                    in.read (buffer.data(), static_cast<std::streamsize> (buffer.size()));
                    const auto got = in.gcount();
                    if (got > 0 && archive_write_data (handle, buffer.data(), static_cast<size_t> (got)) < 0)
                        return failure (errorString());
                }
            }
            if (archive_write_finish_entry (handle) < ARCHIVE_OK)
                return failure (errorString());
        }
    }

    written = true;
    return juce::Result::ok();
}
} // namespace VECore::Zip
