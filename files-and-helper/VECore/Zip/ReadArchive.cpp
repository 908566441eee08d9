#include <VECore/Zip/ReadArchive.h>

#include <VECore/Filesystem/Filesystem.h>
#include <VECore/Zip/EntryName.h>

#include <CoreLib/crash/CrashReporter.h>

#include <archive.h>
#include <archive_entry.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace VECore::Zip
{
namespace
{
constexpr int32_t blockSize = 10240;
constexpr int secureFlags = ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT;

/** The process's umask, read without changing it (the umask() call would race with other threads). */
mode_t processUmask()
{
    static const mode_t mask = [] {
        std::ifstream in ("/proc/self/status");
        std::string line;
        while (std::getline (in, line))
            if (line.rfind ("Umask:", 0) == 0)
                return static_cast<mode_t> (std::stoul (line.substr (6), nullptr, 8));
        return static_cast<mode_t> (022);
    }();
    return mask;
}

/** An entry's text in UTF-8 when libarchive can give it so, else as stored; empty when absent. */
std::string entryText (const char* utf8, const char* stored)
{
    return utf8 != nullptr ? utf8 : (stored != nullptr ? stored : "");
}

std::string entryPathName (struct archive_entry* entry)
{
    return entryText (archive_entry_pathname_utf8 (entry), archive_entry_pathname (entry));
}

std::string hardlinkName (struct archive_entry* entry)
{
    return entryText (archive_entry_hardlink_utf8 (entry), archive_entry_hardlink (entry));
}

std::string symlinkTarget (struct archive_entry* entry)
{
    return entryText (archive_entry_symlink_utf8 (entry), archive_entry_symlink (entry));
}

/** Names the first existing component of dest/parts (the last one left out unless includeLast) that is a
    symbolic link; empty when there is none. */
std::string firstLinkOnTheWay (const fs::path& dest, const std::vector<std::string>& parts, bool includeLast)
{
    fs::path current = dest;
    const size_t count = includeLast ? parts.size() : (parts.empty() ? 0 : parts.size() - 1);
    for (size_t i = 0; i < count; ++i)
    {
        current /= parts[i];
        struct stat st {};
        if (::lstat (current.c_str(), &st) != 0)
            return {}; // nothing further exists yet
        if (S_ISLNK (st.st_mode))
            return current.string();
    }
    return {};
}
} // namespace

//==============================================================================
class ReadArchive::Extractor
{
public:
    Extractor (ReadArchive& r, fs::path dest, std::atomic<int64_t>* counter, int flagsToUse,
               const std::atomic<bool>* stop)
        : reader (r), destination (std::move (dest)), bytesWritten (counter), flags (flagsToUse),
          stopRequested (stop)
    {
        archive_write_disk_set_options (writer.get(), flags);
    }

    int32_t extract (struct archive_entry* entry);

    std::string errorText;

private:
    int32_t refuse (const std::string& name, const std::string& reason)
    {
        errorText = "Refusing to extract " + name + ": " + reason;
        spdlog::error ("Unzipping Error: {} - Source Zip: {}", errorText, sourcePath());
        return ARCHIVE_FAILED;
    }

    std::string checkEntry (struct archive_entry* entry, const EntryName& name);
    bool stepCheck (int32_t result, const std::string* entryName, bool force);
    int32_t copyData (int64_t& counter);
    int32_t fail (int32_t result, bool headerWritten, const std::string& name, const fs::path& target);

    std::string sourcePath() const { return reader.file.getFullPathName().toStdString(); }
    std::string readerOrWriterError() const
    {
        auto text = reader.errorString();
        return text.empty() ? writer.errorString() : text;
    }

    ReadArchive& reader;
    Archive writer { Archive::diskWriter };
    fs::path destination;
    std::atomic<int64_t>* bytesWritten;
    int flags;
    const std::atomic<bool>* stopRequested;
    std::string ownError; ///< a failure found by our own checks rather than by libarchive
};

std::string ReadArchive::Extractor::checkEntry (struct archive_entry* entry, const EntryName& name)
{
    if (! name.isSafe())
        return name.problem;

    switch (archive_entry_filetype (entry))
    {
        case AE_IFCHR:
        case AE_IFBLK:
        case AE_IFIFO:
        case AE_IFSOCK:
            return "device, FIFO and socket entries are not extracted";
        default:
            break;
    }

    if (auto link = firstLinkOnTheWay (destination, name.parts, false); ! link.empty())
        return "would be written through the symbolic link " + link;

    if (const auto hard = hardlinkName (entry); ! hard.empty())
    {
        const auto target = splitEntryName (hard);
        if (! target.isSafe())
            return "hard link target leaves the destination (" + target.problem + ")";
        if (auto link = firstLinkOnTheWay (destination, target.parts, true); ! link.empty())
            return "hard link target goes through the symbolic link " + link;
        archive_entry_copy_hardlink (entry, (destination / target.relativePath()).c_str());
    }
    else if (archive_entry_filetype (entry) == AE_IFLNK)
    {
        auto target = symlinkTarget (entry);
        if (auto problem = checkSymlinkTarget (name.parts, target); ! problem.empty())
            return problem;
        std::replace (target.begin(), target.end(), '\\', '/');
        archive_entry_copy_symlink (entry, target.c_str());
    }
    return {};
}

int32_t ReadArchive::Extractor::extract (struct archive_entry* entry)
{
    const auto name = entryPathName (entry);
    if (stopRequested != nullptr && stopRequested->load())
    {
        errorText = "stopped";
        return ARCHIVE_FATAL;
    }
    if (name.empty())
        return refuse ("(unnamed entry)", "the name cannot be read");

    const auto parsed = splitEntryName (name);
    if (auto problem = checkEntry (entry, parsed); ! problem.empty())
        return refuse (name, problem);

    // Owner and set-id bits are never restored.
    archive_entry_set_perm (entry, archive_entry_perm (entry) & 0777 & ~processUmask());

    const fs::path target = destination / parsed.relativePath();
    archive_entry_copy_pathname (entry, target.c_str());
    ownError.clear();

    // Linux lets anyone who may write the folder replace a file whose write bit is off; treat such a
    // file as being in the way, as a read-only file is.
    int32_t result = ARCHIVE_OK;
    struct stat st {};
    if (archive_entry_filetype (entry) != AE_IFDIR && ::lstat (target.c_str(), &st) == 0 && S_ISREG (st.st_mode)
        && (st.st_mode & S_IWUSR) == 0)
    {
        ownError = "Cannot replace the read-only file " + target.string();
        result = ARCHIVE_FAILED;
        spdlog::error ("Unzipping Error: {} Entry: {} - Source Zip: {}", ownError, name, sourcePath());
    }
    else
    {
        result = archive_write_header (writer.get(), entry);
        if (! stepCheck (result, &name, false))
            return fail (result, false, name, target);
    }
    if (result != ARCHIVE_OK)
        return fail (result, false, name, target);

    int64_t counter = 0;
    if (archive_entry_size (entry) > 0)
    {
        result = copyData (counter);
        if (! stepCheck (result, &name, false))
            return fail (result, true, name, target);
    }

    result = archive_write_finish_entry (writer.get());
    if (! stepCheck (result, &name, false))
        return fail (result, true, name, target);

    if (bytesWritten != nullptr)
        bytesWritten->fetch_add (counter);
    return ARCHIVE_OK;
}

bool ReadArchive::Extractor::stepCheck (int32_t result, const std::string* entryName, bool force)
{
    if (result < 0)
    {
        const auto text = readerOrWriterError();
        const char* kind = result == ARCHIVE_WARN ? "Warning" : "Error";
        const auto entryPart = entryName != nullptr ? " Entry: " + *entryName : std::string();
        if (result < -24 || force)
        {
            spdlog::error ("Unzipping {}: {}{} - Source Zip: {}", kind, text, entryPart, sourcePath());
            spdlog::error ("{}", std::strerror (lastError()));
        }
    }
    return result == ARCHIVE_OK;
}

int32_t ReadArchive::Extractor::copyData (int64_t& counter)
{
    for (;;)
    {
        const void* buffer = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        auto code = archive_read_data_block (reader.get(), &buffer, &size, &offset);
        if (code == ARCHIVE_EOF)
            return ARCHIVE_OK;
        if (code != ARCHIVE_OK)
        {
            spdlog::error ("Error reading unzip data block {}", reader.errorString());
            return code;
        }
        counter += static_cast<int64_t> (size);
        auto written = archive_write_data_block (writer.get(), buffer, size, offset);
        if (written < 0)
        {
            spdlog::error ("Error writing unzip data block {}", writer.errorString());
            return static_cast<int32_t> (written);
        }
    }
}

int32_t ReadArchive::Extractor::fail (int32_t result, bool headerWritten, const std::string& name,
                                      const fs::path& target)
{
    archive_write_finish_entry (writer.get());

    const auto readerError = reader.errorString();
    if (headerWritten && readerError.rfind ("ZIP bad CRC", 0) == 0)
    {
        Tandrel::CrashReporter::Message message;
        message.logger = "Zip";
        message.level = 2;
        message.text = "Corrupt Zip - " + reader.file.getFileName();
        message.extra = { { "Entry", juce::String::fromUTF8 (name.c_str()) },
                          { "Source Zip", reader.file.getFullPathName() },
                          { "Error", juce::String::fromUTF8 (readerError.c_str()) } };
        Tandrel::CrashReporter::instance().captureMessage (message);

        // A damaged file must not pass for content: remove it and fail the unzip.
        reader.damagedEntry = true;
        std::error_code ec;
        fs::remove (target, ec);
        errorText = readerError + " - Entry: " + name;
        return ARCHIVE_FAILED;
    }

    if (! headerWritten)
    {
        const auto path = juce::String::fromUTF8 (target.c_str());
        struct stat st {};
        if (::lstat (target.c_str(), &st) == 0 && S_ISREG (st.st_mode))
            VECore::Filesystem::setNormalAttributes (path);
        if (auto ec = VECore::Filesystem::removeReportingLockedFile (path))
            spdlog::error ("Unable to remove {} - Error: {} : {}", target.string(), ec.value(), ec.message());
    }

    errorText = ownError.empty() ? readerOrWriterError() : ownError;

    if (result == ARCHIVE_WARN && errorText == "Can't restore time")
    {
        const int before = flags;
        archive_write_disk_set_options (writer.get(), flags & ~ARCHIVE_EXTRACT_TIME);
        spdlog::info ("Retrying finish_entry without restoring time - {}", sourcePath());
        result = archive_write_finish_entry (writer.get());
        if (result == ARCHIVE_OK)
            archive_write_disk_set_options (writer.get(), before);
    }
    return result;
}

//==============================================================================
ReadArchive::ReadArchive (const juce::File& archiveFile) : Archive (archiveReader), file (archiveFile)
{
    open();
}

int32_t ReadArchive::open()
{
    destroy();
    create();
    const auto code = archive_read_open_filename (handle, file.getFullPathName().toRawUTF8(), blockSize);
    if (code != ARCHIVE_OK)
        status = juce::Result::fail (juce::String::fromUTF8 (errorString().c_str()));
    else
        status = juce::Result::ok();
    return code;
}

int32_t ReadArchive::forEachEntry (const EntryCallback& callback)
{
    if (auto code = open(); code != ARCHIVE_OK)
        return code;

    for (;;)
    {
        struct archive_entry* entry = nullptr;
        const auto code = archive_read_next_header (handle, &entry);
        if (code == ARCHIVE_EOF)
            return ARCHIVE_OK;
        if (code != ARCHIVE_OK)
            return code;

        if (entryPathName (entry).find ("__MACOSX") != std::string::npos)
            continue;

        const auto answer = callback (entry);
        if (answer == stopWalk)
            return ARCHIVE_OK;
        if (answer != 0)
            return answer;
    }
}

int64_t ReadArchive::getUncompressedSize()
{
    int64_t total = 0;
    forEachEntry ([&total] (struct archive_entry* entry) {
        if (archive_entry_size_is_set (entry))
            total += archive_entry_size (entry);
        return 0;
    });
    return total;
}

juce::String ReadArchive::getUnzipRoot()
{
    std::vector<std::string> common;
    bool first = true;
    bool folder = false;
    forEachEntry ([&] (struct archive_entry* entry) {
        // Absolute names keep their leading empty component, so that they never look like plain names.
        auto name = entryPathName (entry);
        std::replace (name.begin(), name.end(), '\\', '/');
        const bool isDir = ! name.empty() && name.back() == '/';
        std::vector<std::string> parts;
        size_t start = 0;
        for (size_t i = 0; i <= name.size(); ++i)
        {
            if (i < name.size() && name[i] != '/')
                continue;
            auto part = name.substr (start, i - start);
            start = i + 1;
            if ((part.empty() && ! parts.empty()) || part == "." || (part.empty() && i == name.size()))
                continue;
            parts.push_back (std::move (part));
        }

        if (first)
        {
            common = parts;
            folder = isDir;
            first = false;
            return 0;
        }
        size_t shared = 0;
        while (shared < common.size() && shared < parts.size() && common[shared] == parts[shared])
            ++shared;
        if (shared < common.size())
        {
            common.resize (shared);
            folder = true;
        }
        else if (parts.size() > common.size() || isDir)
        {
            folder = true;
        }
        return common.empty() ? stopWalk : 0;
    });

    std::string root;
    for (size_t i = 0; i < common.size(); ++i)
        root += (i > 0 ? "/" : "") + common[i];
    if (! common.empty() && folder)
        root += '/';
    return juce::String::fromUTF8 (root.c_str());
}

juce::Result ReadArchive::unzip (const VECore::Filesystem::Path& destination, std::atomic<int64_t>* bytesWritten,
                                 bool inPlace, const std::atomic<bool>* stopRequested)
{
    if (! destination.isDirectory())
    {
        if (auto created = destination.createDirectory(); created.failed())
            spdlog::error ("{}", created.getErrorMessage().toStdString());
    }

    damagedEntry = false;
    std::error_code ec;
    auto canonical = fs::weakly_canonical (fs::path (destination.getFullPathName().toStdString()), ec);
    if (ec)
        canonical = fs::path (destination.getFullPathName().toStdString());

    Extractor extractor (*this, canonical, bytesWritten, (inPlace ? inPlaceExtractionFlags : extractionFlags) | secureFlags,
                         stopRequested);
    const auto code = forEachEntry ([&extractor] (struct archive_entry* entry) { return extractor.extract (entry); });
    if (code == ARCHIVE_OK)
        return juce::Result::ok();

    auto text = extractor.errorText;
    if (text.empty())
        text = errorString();
    return juce::Result::fail (juce::String::fromUTF8 (text.c_str()));
}
} // namespace VECore::Zip
