#include <VECore/Zip/ReadArchive.h>

#include <VECore/Filesystem/Filesystem.h>
#include <VECore/Logging/HeldLines.h>
#include <VECore/Zip/EntryName.h>

#include <CoreLib/crash/CrashReporter.h>
#include <CoreLib/text/Utf8Text.h>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <clocale>
#include <fcntl.h>
#include <locale.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace fs = std::filesystem;

namespace VECore::Zip
{
namespace
{
/** Read in large blocks: an archive of thousands of small entries otherwise costs a read call per 10 KiB. */
constexpr int32_t blockSize = 1 << 20;
constexpr int secureFlags = ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT;

/** While it lives, the calling thread converts character sets as in a UTF-8 locale. libarchive converts
    names marked as UTF-8 into the thread's character set and gives no name at all when that fails, which
    in the "C" locale it does for every name beyond ASCII. Only this thread changes; the process keeps its
    locale. */
class Utf8NamesOnThisThread
{
public:
    Utf8NamesOnThisThread()
    {
        static const locale_t utf8 = ::newlocale (LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t> (0));
        if (utf8 != static_cast<locale_t> (0))
            previous = ::uselocale (utf8);
    }
    ~Utf8NamesOnThisThread()
    {
        if (previous != static_cast<locale_t> (0))
            ::uselocale (previous);
    }
    Utf8NamesOnThisThread (const Utf8NamesOnThisThread&) = delete;
    Utf8NamesOnThisThread& operator= (const Utf8NamesOnThisThread&) = delete;

private:
    locale_t previous = static_cast<locale_t> (0);
};

/** While it lives, the calling thread's working directory is the destination, so that libarchive is given
    paths relative to it: libarchive checks every component of the paths it is given for symbolic links, and
    the destination's own components (canonical, checked once) are then not walked again for every entry.
    The thread first gets a working directory of its own (unshare(CLONE_FS)), so the process's and other
    threads' stay as they are; the previous one is restored at the end. Does nothing when any step fails:
    the paths stay absolute. */
class DestinationAsWorkingDirectory
{
public:
    explicit DestinationAsWorkingDirectory (const fs::path& destination)
    {
        thread_local const bool ownDirectory = ::unshare (CLONE_FS) == 0;
        if (! ownDirectory)
            return;
        previous = ::open (".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (previous < 0)
            return;
        if (::chdir (destination.c_str()) == 0)
            active = true;
        else
            restore();
    }
    ~DestinationAsWorkingDirectory() { restore(); }
    DestinationAsWorkingDirectory (const DestinationAsWorkingDirectory&) = delete;
    DestinationAsWorkingDirectory& operator= (const DestinationAsWorkingDirectory&) = delete;

    bool isActive() const { return active; }

private:
    void restore()
    {
        if (previous < 0)
            return;
        if (active && ::fchdir (previous) != 0)
            Logging::error ("Unable to return to the working directory after unzipping - {}", std::strerror (errno));
        ::close (previous);
        previous = -1;
        active = false;
    }

    int previous = -1;
    bool active = false;
};

/** text with every path that names `given` or one of its leading folders, relative as libarchive was given
    it, written below base instead: libarchive's messages name paths within quotes or at their end. */
std::string belowBase (std::string text, const fs::path& base, const std::vector<std::string>& given)
{
    std::vector<std::string> candidates;
    for (const auto& path : given)
        for (size_t end = path.size(); end != std::string::npos && end > 0; end = path.rfind ('/', end - 1))
            candidates.push_back (path.substr (0, end));
    std::sort (candidates.begin(), candidates.end(), [] (const auto& a, const auto& b) { return a.size() > b.size(); });
    const auto opens = [] (char c) { return c == '\'' || c == ' ' || c == '`'; };
    const auto closes = [] (char c) { return c == '\''; };
    const auto prefix = base.string() + "/";
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (i > 0 && ! opens (text[i - 1]))
            continue;
        for (const auto& candidate : candidates)
        {
            const auto after = i + candidate.size();
            if (text.compare (i, candidate.size(), candidate) == 0 && (after == text.size() || closes (text[after])))
            {
                text.insert (i, prefix);
                i += prefix.size() + candidate.size();
                break;
            }
        }
    }
    return text;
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
    symbolic link; empty when there is none. Components found to be folders are remembered in `folders`,
    so that the many entries of one folder cost one look at it. */
std::string firstLinkOnTheWay (const fs::path& dest, const std::vector<std::string>& parts, bool includeLast,
                               std::unordered_set<std::string>& folders)
{
    fs::path current = dest;
    const size_t count = includeLast ? parts.size() : (parts.empty() ? 0 : parts.size() - 1);
    for (size_t i = 0; i < count; ++i)
    {
        current /= parts[i];
        if (folders.count (current.native()) != 0)
            continue;
        struct stat st {};
        if (::lstat (current.c_str(), &st) != 0)
            return {}; // nothing further exists yet
        if (S_ISLNK (st.st_mode))
            return current.string();
        if (S_ISDIR (st.st_mode))
            folders.insert (current.native());
    }
    return {};
}
} // namespace

//==============================================================================
class ReadArchive::Extractor
{
public:
    /** relative: the thread's working directory is dest, and libarchive is given paths relative to it. */
    Extractor (ReadArchive& r, fs::path dest, bool relative, std::atomic<int64_t>* counter, int flagsToUse,
               const std::atomic<bool>* stop)
        : reader (r), destination (std::move (dest)), relativePaths (relative), bytesWritten (counter), flags (flagsToUse),
          stopRequested (stop)
    {
        archive_write_disk_set_options (writer.get(), flags);
    }

    int32_t extract (struct archive_entry* entry);

    std::string errorText;

private:
    int32_t refuse (const std::string& name, const std::string& reason)
    {
        errorText = "Refusing to extract " + Tandrel::displayableUtf8 (name) + ": " + reason;
        Logging::error ("Unzipping Error: {} - Source Zip: {}", errorText, sourcePath());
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
        return text.empty() ? writerErrorWithCause() : text;
    }

    /** The writer's text with the system's reason ("Write failed: No space left on device"), naming paths in
        full. */
    std::string writerErrorWithCause() const
    {
        auto text = relativePaths ? belowBase (writer.errorString(), destination, givenPaths) : writer.errorString();
        const int number = writer.errorNumber();
        if (number > 0)
        {
            const std::string reason = std::strerror (number);
            if (text.find (reason) == std::string::npos)
                text = text.empty() ? reason : text + ": " + reason;
        }
        return text;
    }

    void removePartlyWritten (const fs::path& target);

    ReadArchive& reader;
    Archive writer { Archive::diskWriter };
    fs::path destination;
    const bool relativePaths;
    std::vector<std::string> givenPaths; ///< the current entry's paths as libarchive was given them, when relative
    std::atomic<int64_t>* bytesWritten;
    int flags;
    const std::atomic<bool>* stopRequested;
    std::string ownError; ///< a failure found by our own checks rather than by libarchive
    /** The paths below the destination seen to be folders (not links). An entry that makes anything else
        at such a path takes it out: libarchive replaces an empty folder that is in the way. */
    std::unordered_set<std::string> knownFolders;
    std::string writeFailure; ///< the writer's error at the moment writing the entry failed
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

    if (auto link = firstLinkOnTheWay (destination, name.parts, false, knownFolders); ! link.empty())
        return "would be written through the symbolic link " + link;

    if (const auto hard = hardlinkName (entry); ! hard.empty())
    {
        const auto target = splitEntryName (hard);
        if (! target.isSafe())
            return "hard link target leaves the destination (" + target.problem + ")";
        if (auto link = firstLinkOnTheWay (destination, target.parts, true, knownFolders); ! link.empty())
            return "hard link target goes through the symbolic link " + link;
        const auto given = relativePaths ? fs::path (target.relativePath()) : destination / target.relativePath();
        givenPaths.push_back (given.string());
        archive_entry_copy_hardlink (entry, given.c_str());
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
    if (name.empty()) // libarchive gives no name when the stored one is not valid UTF-8
        return refuse ("(unnamed entry)", "the name is not valid UTF-8");
    // Checked before anything else looks at the name: every later step may hand it to juce::String.
    if (! Tandrel::isValidUtf8 (name) || name.find ('\0') != std::string::npos)
        return refuse (name, "the name is not valid UTF-8");
    if (const auto hard = hardlinkName (entry); ! Tandrel::isValidUtf8 (hard))
        return refuse (name, "the hard link target is not valid UTF-8");
    if (const auto link = symlinkTarget (entry); ! Tandrel::isValidUtf8 (link))
        return refuse (name, "the symbolic link target is not valid UTF-8");

    const auto parsed = splitEntryName (name);
    givenPaths.clear();
    if (auto problem = checkEntry (entry, parsed); ! problem.empty())
        return refuse (name, problem);

    // Owner and set-id bits are never restored.
    archive_entry_set_perm (entry, archive_entry_perm (entry) & 0777 & ~processUmask());

    const fs::path target = destination / parsed.relativePath();
    givenPaths.push_back (relativePaths ? parsed.relativePath() : target.string());
    archive_entry_copy_pathname (entry, givenPaths.back().c_str());
    ownError.clear();

    // Linux lets anyone who may write the folder replace a file whose write bit is off; treat such a
    // file as being in the way, as a read-only file is.
    int32_t result = ARCHIVE_OK;
    struct stat st {};
    const bool isFolder = archive_entry_filetype (entry) == AE_IFDIR;
    const bool exists = ! isFolder && ::lstat (target.c_str(), &st) == 0;
    if (! isFolder)
    {
        knownFolders.erase (target.native());
        // A target that is not there has nothing to unlink: the writer is spared the call.
        archive_write_disk_set_options (writer.get(), exists ? flags : flags & ~ARCHIVE_EXTRACT_UNLINK);
    }
    if (exists && S_ISREG (st.st_mode) && (st.st_mode & S_IWUSR) == 0)
    {
        ownError = "Cannot replace the read-only file " + target.string();
        result = ARCHIVE_FAILED;
        Logging::error ("Unzipping Error: {} Entry: {} - Source Zip: {}", ownError, name, sourcePath());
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
    if (result != ARCHIVE_OK)
        writeFailure = writerErrorWithCause();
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
            Logging::error ("Unzipping {}: {}{} - Source Zip: {}", kind, text, entryPart, sourcePath());
            Logging::error ("{}", std::strerror (lastError()));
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
            Logging::error ("Error reading unzip data block {}", reader.errorString());
            return code;
        }
        counter += static_cast<int64_t> (size);
        auto written = archive_write_data_block (writer.get(), buffer, size, offset);
        if (written < 0)
        {
            writeFailure = writerErrorWithCause();
            Logging::error ("Error writing unzip data block {}", writeFailure);
            return written < ARCHIVE_WARN ? static_cast<int32_t> (written) : ARCHIVE_FAILED;
        }
    }
}

int32_t ReadArchive::Extractor::fail (int32_t result, bool headerWritten, const std::string& name,
                                      const fs::path& target)
{
    // The cause is taken before the writer is asked anything else: a later call may clear its error.
    auto cause = ownError;
    if (cause.empty())
        cause = writeFailure;
    if (cause.empty())
        cause = readerOrWriterError();
    writeFailure.clear();

    archive_write_finish_entry (writer.get());

    const auto readerError = reader.errorString();
    if (headerWritten && readerError.rfind ("ZIP bad CRC", 0) == 0)
    {
        Tandrel::CrashReporter::Message message;
        message.logger = "Zip";
        message.level = 2;
        message.text = "Corrupt Zip - " + reader.file.getFileName();
        message.extra = { { "Entry", Tandrel::stringFromUtf8 (name) },
                          { "Source Zip", reader.file.getFullPathName() },
                          { "Error", Tandrel::stringFromUtf8 (readerError) } };
        Tandrel::CrashReporter::instance().captureMessage (message);

        // A damaged file must not pass for content: remove it and fail the unzip.
        reader.damagedEntry = true;
        removePartlyWritten (target);
        errorText = readerError + " - Entry: " + Tandrel::displayableUtf8 (name);
        return ARCHIVE_FAILED;
    }

    if (! headerWritten)
    {
        const auto path = juce::String::fromUTF8 (target.c_str());
        struct stat st {};
        if (::lstat (target.c_str(), &st) == 0 && S_ISREG (st.st_mode))
            VECore::Filesystem::setNormalAttributes (path);
        if (auto ec = VECore::Filesystem::removeReportingLockedFile (path))
            Logging::error ("Unable to remove {} - Error: {} : {}", target.string(), ec.value(), ec.message());
    }

    errorText = cause;

    if (result == ARCHIVE_WARN && errorText.rfind ("Can't restore time", 0) == 0)
    {
        const int before = flags;
        archive_write_disk_set_options (writer.get(), flags & ~ARCHIVE_EXTRACT_TIME);
        Logging::info ("Retrying finish_entry without restoring time - {}", sourcePath());
        result = archive_write_finish_entry (writer.get());
        if (result == ARCHIVE_OK)
            archive_write_disk_set_options (writer.get(), before);
        return result;
    }

    // Finishing the entry gave the file its full size and the archive's date, so a file cut short by a
    // truncated archive, a write error or a full drive would pass for content: it goes.
    if (headerWritten)
    {
        removePartlyWritten (target);
        if (errorText.empty())
            errorText = "the entry could not be written";
        errorText += " - Entry: " + Tandrel::displayableUtf8 (name);
    }
    return result == ARCHIVE_OK ? ARCHIVE_FAILED : result;
}

void ReadArchive::Extractor::removePartlyWritten (const fs::path& target)
{
    struct stat st {};
    if (::lstat (target.c_str(), &st) != 0 || ! S_ISREG (st.st_mode))
        return; // a folder may hold what other entries made, and a link has no data to lose
    if (::unlink (target.c_str()) != 0 && errno != ENOENT)
        Logging::error ("Unable to remove the partly written {} - {}", target.string(), std::strerror (errno));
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
        status = juce::Result::fail (Tandrel::stringFromUtf8 (errorString()));
    else
        status = juce::Result::ok();
    return code;
}

int32_t ReadArchive::forEachEntry (const EntryCallback& callback)
{
    const Utf8NamesOnThisThread utf8Names; // before open(): libarchive takes the character set once per handle
    if (auto code = open(); code != ARCHIVE_OK)
        return code;

    for (;;)
    {
        struct archive_entry* entry = nullptr;
        const auto code = archive_read_next_header (handle, &entry);
        if (code == ARCHIVE_EOF)
            return ARCHIVE_OK;
        // A name that cannot be converted comes with a warning: the callback refuses it like any bad name.
        const bool unreadableName = code == ARCHIVE_WARN && entry != nullptr
                                    && (entryPathName (entry).empty() || ! Tandrel::isValidUtf8 (entryPathName (entry)));
        if (code != ARCHIVE_OK && ! unreadableName)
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

juce::String ReadArchive::getUnzipRoot (bool* hardLinks)
{
    std::vector<std::string> common;
    bool first = true;
    bool folder = false;
    if (hardLinks != nullptr)
        *hardLinks = false;
    forEachEntry ([&] (struct archive_entry* entry) {
        if (hardLinks != nullptr && ! hardlinkName (entry).empty())
            *hardLinks = true;
        // Absolute names keep their leading empty component, so that they never look like plain names.
        auto name = entryPathName (entry);
        // A name that is not valid UTF-8 shares nothing: the unzip refuses it, and no root may hold it.
        if (name.empty() || ! Tandrel::isValidUtf8 (name) || name.find ('\0') != std::string::npos)
        {
            common.clear();
            first = false;
            return stopWalk;
        }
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
    return Tandrel::exactStringFromUtf8 (root).value_or (juce::String());
}

juce::Result ReadArchive::unzip (const VECore::Filesystem::Path& destination, std::atomic<int64_t>* bytesWritten,
                                 bool inPlace, const std::atomic<bool>* stopRequested)
{
    if (! destination.isDirectory())
    {
        // Archives unzipped side by side may make the same destination at once: one that another made
        // meanwhile is no failure.
        if (auto created = destination.createDirectory(); created.failed() && ! destination.isDirectory())
            Logging::error ("{}", created.getErrorMessage().toStdString());
    }

    damagedEntry = false;
    std::error_code ec;
    auto canonical = fs::weakly_canonical (fs::path (destination.getFullPathName().toStdString()), ec);
    if (ec)
        canonical = fs::path (destination.getFullPathName().toStdString());

    // Made before the extractor, which must finish (libarchive sets folders' times and modes as it closes)
    // while the working directory is still the destination.
    const DestinationAsWorkingDirectory workingDirectory (canonical);
    Extractor extractor (*this, canonical, workingDirectory.isActive(), bytesWritten, (inPlace ? inPlaceExtractionFlags : extractionFlags) | secureFlags,
                         stopRequested);
    const auto code = forEachEntry ([&extractor] (struct archive_entry* entry) { return extractor.extract (entry); });
    if (code == ARCHIVE_OK)
        return juce::Result::ok();

    auto text = extractor.errorText;
    if (text.empty())
        text = errorString();
    if (text.empty())
        text = "the archive could not be read";
    return juce::Result::fail (Tandrel::stringFromUtf8 (text));
}
} // namespace VECore::Zip
