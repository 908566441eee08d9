/*
 * Turns a payload folder into a staged library version: asks the web API for the library's next
 * number, sends it the folder's manifest and writes the files and scripts for the upload. start
 * sets createDelta and ignoreDeleted, which stage reads, so start must run first. stage checks the
 * local folders before the request, and the reply's paths and location before it writes anything.
 * From then on a failed copy or file write is noted in copyFailures or written while the work goes
 * on, and both are judged once, before the upload callback.
 */
#include <kwcore/staff/PreparePayload.h>

#include <kwcore/api/ClientInterface.h>
#include <kwcore/staff/ManifestBuilder.h>
#include <kwcore/staff/UploadScripts.h>

#include <VECore/Filesystem/FileListing.h>
#include <VECore/Filesystem/Filesystem.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace kwcore
{
namespace
{
/** A path of the web API names a file below its folder: relative, every segment a plain name ("\" is a
    separator too), and nothing that would end a line. */
bool isPlainRelativePath (const std::string& path)
{
    // The explicit length 3 keeps the NUL in the search set; built from the bare literal, the
    // string would end before it.
    if (path.empty() || path.find_first_of (std::string ("\r\n\0", 3)) != std::string::npos)
        return false;
    if (path.front() == '/' || path.front() == '\\')
        return false;
    size_t start = 0;
    for (;;)
    {
        const auto end = path.find_first_of ("/\\", start);
        const auto segment = path.substr (start, end == std::string::npos ? std::string::npos : end - start);
        // Empty segments cover doubled and trailing separators: "a//b" and "a/" are refused here,
        // and so is "a\..\b" for its middle segment.
        if (segment.empty() || segment == "." || segment == "..")
            return false;
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

juce::String fromUtf8 (const std::string& text) { return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())); }

/** The service's relative path as a path below base. */
VECore::Filesystem::Path below (const VECore::Filesystem::Path& base, const std::string& relative)
{
    // Expects a path that isPlainRelativePath accepted, since that check also splits at both
    // separators. "a\b.wav" becomes a/b.wav below base.
    return base.getChildFile (fromUtf8 (relative).replaceCharacter ('\\', '/'));
}

/** Writes all bytes; false on any failure. */
bool writeAll (int fd, const std::string& bytes)
{
    // write may take fewer bytes than asked: of 10 bytes it may take 6, and the next round then
    // offers the last 4 from offset 6. Empty input succeeds without a call.
    size_t done = 0;
    while (done < bytes.size())
    {
        const auto n = ::write (fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero counts as a failure too, or the loop could spin without progress.
        if (n <= 0)
            return false;
        done += static_cast<size_t> (n);
    }
    return true;
}

// Follows the refused text in a message. It lists what UploadScripts::canQuote rejects, so the two
// must change together.
const juce::String unquotable = ": the upload scripts cannot quote \" $ ` \\ % ! or control characters";
} // namespace

// The client is held by reference and must outlive this object.
PreparePayload::PreparePayload (Api::ClientInterface& api, uint64_t id, const juce::String& version, const VECore::Filesystem::Path& payload,
                                bool ignoreDeletedFiles)
    : client (api), libraryId (id), versionNumber (version), folder (payload), ignoreDeleted (ignoreDeletedFiles)
{
}

void PreparePayload::sendMessage (const juce::String& text) const
{
    if (onMessage)
        onMessage (text);
}

VECore::Filesystem::Path PreparePayload::deltaLogFile (const VECore::Filesystem::Path& deltaFolder) { return deltaFolder.getChildFile ("delta.log"); }

bool PreparePayload::start()
{
    if (! VECore::Filesystem::isDirectory (folder.getFullPathName()))
    {
        sendMessage (folder.getFullPathName() + " is not a directory");
        return false;
    }
    const auto reply = client.adminGetLibrary (libraryId);
    nextInternalVersionNumber = reply.getNextInternalVersionNumber();
    // Numbers 0 and 1 give a full upload, 2 and above a delta. Through the unsigned cast a
    // negative number becomes a very large one and gives a delta as well.
    createDelta = ignoreDeleted = static_cast<unsigned> (nextInternalVersionNumber) > 1;
    title = reply.getTitle();
    return true;
}

bool PreparePayload::stage (UploadCallback upload)
{
    // The delta folder is a sibling, "Kit-delta" beside "Kit", so it never becomes part of the
    // payload's own manifest.
    const auto deltaFolder = folder.getParentDirectory().getChildFile (folder.getFileName() + "-delta");
    auto outputFolder = createDelta ? deltaFolder : folder;
    const auto deletedList = outputFolder.getChildFile ("deleted-files.txt");

    std::error_code statusError;
    // symlink_status does not follow links, so a dangling link of that name also counts as
    // existing and stops the run before the request.
    if (createDelta && fs::exists (fs::symlink_status (VECore::Filesystem::toLibraryPath (deltaFolder.getFullPathName()), statusError)))
    {
        sendMessage ("Please remove (or rename) the existing delta folder " + deltaFolder.getFullPathName());
        return false;
    }
    // The delta folder's path is the payload folder's with "-delta": checking one checks both.
    if (! UploadScripts::canQuote (folder.getFullPathName()))
    {
        sendMessage ("Refusing the folder " + folder.getFullPathName() + unquotable);
        return false;
    }

    std::vector<ManifestFile> manifest;
    if (! prepareManifest (folder, manifest))
    {
        sendMessage ("Failed to prepare manifest");
        return false;
    }
    sendMessage ("Manifest built with " + describeFileCount (manifest.size()));
    sendMessage ("Staging, this could take a couple of minutes...");

    const auto reply = client.adminStageManifest (manifest, libraryId, versionNumber, ignoreDeleted);
    if (! reply.isSuccess())
    {
        sendMessage (fromUtf8 (reply.errorMessage()));
        return false;
    }
    // This must stay ahead of all writing: added and edited paths become file names below two
    // folders, and the location goes into both scripts. Deleted paths are only written as text.
    if (! acceptsReply (reply))
        return false;

    const auto location = fromUtf8 (reply.getS3Location());
    const auto& added = reply.getAdded();
    const auto& edited = reply.getEdited();
    const auto& deleted = reply.getDeleted();
    uint64_t addedCount = added.size();
    juce::String excludes;
    int copyFailures = 0;
    bool written = true;

    if (reply.hasDiff())
    {
        if (createDelta)
        {
            sendMessage ("Creating delta folder");
            if (! createDeltaFolder (deltaFolder))
                return false;
            // Both calls append to the same log, added files first.
            copyFailures += copyToDelta (folder, deltaFolder, added, written);
            copyFailures += copyToDelta (folder, deltaFolder, edited, written);
            sendMessage ("Delta folder created at " + deltaFolder.getFullPathName());
            sendMessage (juce::String (added.size() + edited.size()) + " files copied");
            sendMessage ("Building deleted file log");
            // The write stands left of && so that it runs even when written is already false; the
            // other way round, an earlier failure would skip it. The script writes below keep the
            // same order.
            written = writeDeletedList (deletedList, deleted) && written;
        }
    }
    else
    {
        // Without a diff the whole payload folder is what gets uploaded. The scripts are then
        // written into that folder, so the sync has to leave them out.
        outputFolder = folder;
        excludes = UploadScripts::excludeScripts;
        juce::Array<VECore::Filesystem::Path> everything;
        try
        {
            // The list serves only for the count in the summary, so an error while walking the
            // tree is reported but does not fail the staging.
            VECore::Filesystem::findChildFiles (folder, everything, juce::File::findFiles, true, "*");
        }
        catch (const fs::filesystem_error& e)
        {
            sendMessage ("Not every file below " + folder.getFullPathName() + " was counted: " + juce::String (juce::CharPointer_UTF8 (e.what())));
        }
        addedCount = static_cast<uint64_t> (everything.size());
    }

    written = writeUploadCommand (outputFolder, "upload.command", location, excludes) && written;
    written = writeUploadBat (outputFolder, "upload.bat", location, excludes) && written;
    reportSummary (addedCount, edited.size(), deleted.size(), deletedList, outputFolder);

    if (copyFailures > 0)
        sendMessage (describeFileCount (static_cast<uint64_t> (copyFailures)) + " could not be copied into the delta folder");
    // One failed copy or incomplete file ends the run here, so the callback never sees a staging
    // with gaps.
    if (copyFailures > 0 || ! written)
        return false;
    // An empty std::function tests false; calling it would throw.
    if (upload)
        return upload (location, manifest);
    return true;
}

bool PreparePayload::acceptsReply (const AdminStageManifestResponse& reply)
{
    // The checks go on after a refusal, so one run reports every bad path and the location
    // together.
    bool accepted = true;
    for (const auto* list : { &reply.getAdded(), &reply.getEdited() })
        for (const auto& entry : *list)
            if (! isPlainRelativePath (entry.path))
            {
                sendMessage ("Refusing the path " + fromUtf8 (entry.path) + " from the web API");
                accepted = false;
            }
    if (! UploadScripts::canQuote (fromUtf8 (reply.getS3Location())))
    {
        sendMessage ("Refusing the S3 location " + fromUtf8 (reply.getS3Location()) + " from the web API" + unquotable);
        accepted = false;
    }
    return accepted;
}

bool PreparePayload::prepareManifest (const VECore::Filesystem::Path& payload, std::vector<ManifestFile>& manifest)
{
    const auto& fullPath = payload.getFullPathName();
    sendMessage ("Building manifest");
    ManifestBuilder builder (payload);
    // The lambda captures this, which is sound because the builder is local and ends with this
    // method.
    builder.onMessage = [this] (const juce::String& line) { sendMessage (line); };
    if (! builder.build (std::thread::hardware_concurrency()))
        return false;
    manifest = builder.getFiles();
    // Cuts by length and so relies on the builder's paths starting with the full folder path: for
    // "/data/Kit", 9 characters, "/data/Kit/a/b.wav" is cut at 10 and leaves "a/b.wav". The web
    // API and the upload callback both get these relative paths.
    for (auto& file : manifest)
        file.path = file.path.substring (fullPath.length() + 1); // the folder and the separator after it
    return true;
}

bool PreparePayload::createDeltaFolder (const VECore::Filesystem::Path& deltaFolder)
{
    // create_directories returns false for a folder that already exists, so its result is no sign
    // of failure; the error code and the check for a directory decide instead.
    std::error_code error;
    const auto path = VECore::Filesystem::toLibraryPath (deltaFolder.getFullPathName());
    fs::create_directories (path, error);
    if (error || ! fs::is_directory (path, error))
    {
        sendMessage ("Cannot create " + deltaFolder.getFullPathName());
        return false;
    }
    return true;
}

int PreparePayload::copyToDelta (const VECore::Filesystem::Path& payload, const VECore::Filesystem::Path& deltaFolder,
                                 const std::vector<StageDiffEntry>& entries, bool& written)
{
    const auto log = deltaLogFile (deltaFolder);
    // O_APPEND lets the second call, for the edited files, continue the log of the first instead
    // of writing over it.
    const int logFd = ::open (log.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    // A log that cannot be opened does not stop the copying. The files still reach the delta
    // folder, and the missing log clears written at the end.
    bool logComplete = logFd >= 0;
    int failures = 0;
    for (const auto& entry : entries)
    {
        const auto source = below (payload, entry.path);
        const auto destination = below (deltaFolder, entry.path);
        sendMessage ("Copying " + source.getFullPathName() + " to " + destination.getFullPathName());
        std::error_code error;
        const auto to = VECore::Filesystem::toLibraryPath (destination.getFullPathName());
        fs::create_directories (to.parent_path(), error);
        // A failure to create the parent folders skips the copy, whose call would otherwise reset
        // the error. With overwrite_existing, a path listed as both added and edited is copied
        // twice rather than failing the second time.
        const bool copied = ! error
                            && fs::copy_file (VECore::Filesystem::toLibraryPath (source.getFullPathName()), to,
                                              fs::copy_options::overwrite_existing, error)
                            && ! error;
        const auto line = (copied ? "Copied " : "Error copying ") + source.getFullPathName();
        if (logFd >= 0)
            logComplete = writeAll (logFd, (line + "\n").toStdString()) && logComplete;
        if (! copied)
        {
            sendMessage (line);
            ++failures;
        }
    }
    // close can be the first call to report a failed write, so its result counts towards the log
    // being complete.
    if (logFd >= 0 && ::close (logFd) != 0)
        logComplete = false;
    if (! logComplete)
    {
        sendMessage ("Cannot write " + log.getFullPathName());
        written = false;
    }
    return failures;
}

// Writes one path per line, as the service sent it. With no entries it still creates the file,
// empty.
bool PreparePayload::writeDeletedList (const VECore::Filesystem::Path& list, const std::vector<StageDiffEntry>& entries)
{
    std::string text;
    for (const auto& entry : entries)
        text += entry.path + "\n";
    return writeFile (list, text, false);
}

void PreparePayload::reportSummary (uint64_t added, uint64_t edited, uint64_t deleted, const VECore::Filesystem::Path& deletedList,
                                   const VECore::Filesystem::Path& outputFolder)
{
    sendMessage (describeFileCount (added) + " added, " + describeFileCount (edited) + " edited, " + describeFileCount (deleted) + " deleted.");
    if (deleted != 0)
        sendMessage ("Check " + deletedList.getFullPathName() + " to ensure no files were deleted by accident.");
    sendMessage ("Windows users, run " + outputFolder.getFullPathName() + "/upload.bat to upload the files.");
    sendMessage ("Mac users, run " + outputFolder.getFullPathName() + "/upload.command to upload the files.");
}

// The script holds the folder's full path, so it runs from any working directory but no longer
// fits once the folder is moved. It needs the execute bit to be started directly.
bool PreparePayload::writeUploadCommand (const VECore::Filesystem::Path& outputFolder, const juce::String& name, const juce::String& location,
                                         const juce::String& excludes)
{
    sendMessage ("Building " + name);
    return writeFile (outputFolder.getChildFile (name), UploadScripts::commandScript (outputFolder.getFullPathName(), location, excludes), true);
}

// Written without the execute bit, which Windows does not use.
bool PreparePayload::writeUploadBat (const VECore::Filesystem::Path& outputFolder, const juce::String& name, const juce::String& location,
                                     const juce::String& excludes)
{
    sendMessage ("Building " + name);
    return writeFile (outputFolder.getChildFile (name), UploadScripts::batchScript (outputFolder.getFullPathName(), location, excludes), false);
}

bool PreparePayload::writeFile (const VECore::Filesystem::Path& file, const std::string& bytes, bool executable)
{
    const auto& path = file.getFullPathName();
    const mode_t mode = executable ? 0755 : 0644;
    // The mode given to open applies only when the file is created, and the umask may remove bits
    // from it, hence the fchmod below for scripts.
    const int fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    bool ok = fd >= 0 && writeAll (fd, bytes);
    if (ok && executable)
        ok = ::fchmod (fd, mode) == 0; // an earlier file of the name keeps its mode otherwise
    // The descriptor is closed after a failed write too, and a failed close makes the result
    // false.
    if (fd >= 0 && ::close (fd) != 0)
        ok = false;
    if (! ok)
        sendMessage ("Cannot write " + path);
    return ok;
}
} // namespace kwcore
