/*
 * Three threads work on one file table: the first fetches a file's missing parts, the second joins
 * and checks what has arrived, the third copies live counters into the table. The table's flags
 * pass a file along: marked downloaded it belongs to the merge worker, and a failed checksum
 * clears the flags so that it is fetched again. One end flag ends all three loops. The running
 * part download, merge and check each sit behind a mutex of their own, so that pause, resume and
 * stop can reach them from another thread. Files must be added before start, which validates their
 * checksums and blocks until the threads have ended.
 */
#include <kwcore/tasks/DownloadFiles.h>

#include <kwcore/http/Log.h>

#include <VECore/Filesystem/Filesystem.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <future>
#include <istream>
#include <stdexcept>
#include <streambuf>
#include <system_error>
#include <thread>

namespace kwcore::Tasks
{
namespace
{
// The worker loops poll the table, and this short sleep keeps an idle loop from occupying a core.
void sleepBriefly() { std::this_thread::sleep_for (std::chrono::milliseconds (1)); }

std::filesystem::path fsPath (const juce::String& path) { return std::filesystem::path (path.toStdString()); }

// A file that is missing or cannot be queried reports 0, just like an empty one. Callers that must
// tell them apart ask isRegularFile first, or a missing file would pass for an expected size of 0.
uint64_t sizeOnDisk (const juce::String& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size (fsPath (path), error);
    return error ? 0 : static_cast<uint64_t> (size);
}

bool isRegularFile (const juce::String& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file (fsPath (path), error);
}

// Trusted parts are remembered by bare file name, so two parts of the same name in different
// folders would share one entry.
std::string nameOf (const juce::String& path) { return fsPath (path).filename().string(); }

/** Reads several files one after the other as one stream. A file that cannot be opened or read makes the
    stream bad, so that its checksum fails instead of covering less data. */
class JoinedFiles : public std::streambuf
{
public:
    // The files are read in the order given, and the digest depends on that order.
    explicit JoinedFiles (std::vector<juce::String> pathsToRead) : paths (std::move (pathsToRead)) {}

protected:
    // Called when the stream has used up the buffer. Each pass hands out one chunk or moves on to
    // the next file: a file of 100000 bytes gives 65536, then 34464, then nothing, and is closed.
    // An exception thrown here is caught by the istream's read functions, which set its bad bit.
    int_type underflow() override
    {
        for (;;)
        {
            if (! current.is_open())
            {
                // An empty list, or the end of the last file, ends the stream normally.
                if (next == paths.size())
                    return traits_type::eof();
                current.open (fsPath (paths[next++]), std::ios::binary);
                if (! current.is_open())
                    throw std::runtime_error ("cannot open " + paths[next - 1].toStdString());
            }
            current.read (buffer.data(), static_cast<std::streamsize> (buffer.size()));
            const auto got = current.gcount();
            // A short last read also sets the fail and end-of-file bits, so testing for anything
            // but bad would reject good files.
            if (current.bad())
                throw std::runtime_error ("cannot read " + paths[next - 1].toStdString());
            if (got > 0)
            {
                setg (buffer.data(), buffer.data(), buffer.data() + got);
                // The conversion keeps a byte of value 255 from being mistaken for the end-of-file
                // mark, which is negative.
                return traits_type::to_int_type (buffer[0]);
            }
            // Opening the next file successfully clears the end-of-file state left by this one.
            // Empty files are passed over in the same way.
            current.close();
        }
    }

private:
    std::vector<juce::String> paths;
    std::size_t next = 0;
    std::ifstream current;
    std::array<char, 65536> buffer {};
};
} // namespace

DownloadFiles::DownloadFiles (Api::ClientInterface& client, HttpMaker& maker, int32_t contentSourceToUse,
                              std::chrono::milliseconds secondLengthToUse)
    : apiClient (client), httpMaker (maker), contentSource (contentSourceToUse), secondLength (secondLengthToUse), reporter (client)
{
}

DownloadFiles::~DownloadFiles() = default;

void DownloadFiles::log (int64_t id, const std::string& text) const { Http::httpLog()->info ("file {}: {}", id, text); }

// Keeps the first message, because later failures are often consequences of it. It ends the loops
// at their next check but does not interrupt a part download, merge or check that is running; stop
// does that.
void DownloadFiles::fail (const std::string& message)
{
    Http::httpLog()->error (message);
    {
        std::lock_guard guard (errorLock);
        if (error.empty())
            error = message;
    }
    failed = true;
    endFlag = true;
}

std::string DownloadFiles::errorMessage() const
{
    std::lock_guard guard (errorLock);
    return error;
}

// Without a part downloader, for instance before the first file, the answer is true whatever
// source is configured.
bool DownloadFiles::usesCdn() const
{
    std::lock_guard guard (downloaderLock);
    return ! partDownloader || partDownloader->contentSource() == 2;
}

TaskOutcome DownloadFiles::start (uint64_t mapIdToUse, const VECore::Filesystem::Path& installFolder)
{
    // The flags and message of an earlier run are cleared here, before any thread exists. The
    // paused flag is left alone, so a pause made before start holds.
    mapId = mapIdToUse;
    endFlag = false;
    failed = false;
    {
        std::lock_guard guard (errorLock);
        error.clear();
    }

    // Nothing counts as verified against a checksum that is missing or malformed.
    for (const auto& file : table.files())
    {
        // A merged file is neither fetched nor checked again, so its checksum no longer matters.
        if (file.merged)
            continue;
        std::string bad;
        if (! isDigestText (file.checksum))
            bad = "file " + std::to_string (file.fileId) + ": the expected checksum '" + file.checksum + "' is not an MD5 digest";
        for (const auto& part : file.parts)
            if (bad.empty() && ! isDigestText (part.checksum))
                bad = "file " + std::to_string (file.fileId) + ": part " + std::to_string (part.partId) + " has the expected checksum '"
                      + part.checksum + "', which is not an MD5 digest";
        if (! bad.empty())
        {
            fail (bad);
            return TaskOutcome::error;
        }
    }

    // Must come before the threads start: the download worker consults this set to decide which
    // parts it can skip.
    loadTrustedParts (installFolder.file());
    partUrlAhead.rearm();

    // A future carries the worker's outcome back to start. An exception is turned into a recorded
    // failure, which also ends the other two loops.
    auto download = std::async (std::launch::async, [this] {
        try
        {
            return downloadWorker();
        }
        catch (const std::exception& e)
        {
            fail (std::string ("download worker failed: ") + e.what());
            return TaskOutcome::error;
        }
    });
    // An exception that left a thread's function would terminate the program, so it is caught
    // inside.
    std::thread merger ([this] {
        try
        {
            mergeWorker();
        }
        catch (const std::exception& e)
        {
            fail (std::string ("merge worker failed: ") + e.what());
        }
    });
    std::thread progressThread ([this] {
        try
        {
            progressWorker();
        }
        catch (const std::exception& e)
        {
            fail (std::string ("progress worker failed: ") + e.what());
        }
    });

    // The download worker ends when all files are merged or the end flag is up, and the same two
    // conditions end the other loops, so the joins that follow do not wait for new work.
    const auto result = download.get();
    merger.join();
    progressThread.join();
    partUrlAhead.discard(); // asked for a file that a stop or a failure left

    // The last percentage reaches the web API before the download stage ends.
    if (reporterReset && table.allMerged())
        reporter.update (table.downloadedBytes());
    reporter.finish();

    // Tested before the stop below, since fail raises the end flag as well and a failure would
    // otherwise be reported as a stop.
    if (failed)
        return TaskOutcome::error;
    // A stop between two files ends the worker with the outcome of the last file, but files are left.
    return endFlag && ! table.allMerged() ? TaskOutcome::stopped : result;
}

// Without a marker no name is added, and part files already on disk go through the part downloader
// like missing ones.
void DownloadFiles::loadTrustedParts (const juce::File& folder)
{
    auto marker = folder.getChildFile ("checksum.config");
    if (! marker.existsAsFile())
        marker = folder.getChildFile (".checksum.config");
    if (! marker.exists())
        return; // hiding the marker changes nothing on this system: it is never renamed

    std::unique_lock guard (trustedPartsLock);
    std::error_code error;
    // The scan covers the folder itself, not its subfolders, and uses the calls that do not throw.
    // If it fails midway, the names found so far stay trusted.
    for (std::filesystem::directory_iterator entry (fsPath (folder.getFullPathName()), error), end; ! error && entry != end; entry.increment (error))
    {
        const auto name = entry->path().filename().string();
        std::error_code typeError;
        // Only the last extension counts: "a.part" is accepted, while "a.part.tmp" has the
        // extension ".tmp" and is passed over, as are names with a leading dot.
        if (name.empty() || name[0] == '.' || ! entry->is_regular_file (typeError) || entry->path().extension() != ".part")
            continue;
        trustedParts.insert (name);
    }
}

// The download and merge workers both ask, so readers share the lock while loading and distrusting
// take it exclusively.
bool DownloadFiles::isTrusted (const juce::String& path) const
{
    std::shared_lock guard (trustedPartsLock);
    return trustedParts.count (nameOf (path)) != 0;
}

// Once its name is gone, createPartDownloader no longer skips the part, and the part has to pass
// its own checksum.
void DownloadFiles::distrust (const File& file)
{
    std::unique_lock guard (trustedPartsLock);
    for (const auto& part : file.parts)
        trustedParts.erase (nameOf (part.path));
}

// Runs until all files are merged, not merely downloaded, because the merge worker may send a file
// back. The result is that of the last call, often none while the last merges finish.
TaskOutcome DownloadFiles::downloadWorker()
{
    speedBytes = 0;
    stopwatch.start();
    auto result = TaskOutcome::none;
    while (! endFlag && ! table.allMerged())
    {
        result = downloadNextFile();
        // Only an error ends the loop here. After a timeout the file is still not marked
        // downloaded, so a later turn can take it again.
        if (result == TaskOutcome::error)
        {
            endFlag = true;
            break;
        }
        sleepBriefly();
    }
    table.setSpeed (0.0);
    return result;
}

TaskOutcome DownloadFiles::downloadNextFile()
{
    const auto file = table.nextFileToDownload();
    if (! file)
    {
        // Nothing is being fetched while merges finish, so the last measured speed must not stay
        // on display.
        table.setSpeed (0.0);
        return TaskOutcome::none;
    }
    const auto path = file->destination.toStdString();
    // A matching size is enough to skip the download, not to accept the file: the merge worker
    // still compares its MD5 and sends it back on a mismatch.
    if (isRegularFile (file->destination) && sizeOnDisk (file->destination) == file->totalBytes)
    {
        log (file->fileId, path + " exists so no need to download it");
        markDownloaded (*file);
        return TaskOutcome::completed;
    }

    log (file->fileId, "downloading parts for " + path);
    auto outcome = TaskOutcome::completed;
    // When every part is already there and trusted, no downloader is run and the outcome stays
    // completed.
    if (createPartDownloader (*file))
    {
        DownloadParts* active = nullptr;
        {
            std::lock_guard guard (downloaderLock);
            active = partDownloader.get();
            // stop raises the flag before it takes this lock. So either it finds the new
            // downloader, or the flag is seen here; no stop falls between the two.
            if (endFlag) // a stop that came before this downloader existed
                active->stop();
        }
        // Only this worker replaces the part downloader, so it lives while it runs outside the lock.
        outcome = active->start (mapId);
        // Read before the reset destroys the downloader. Adding up finished files makes the speed
        // an average over the run: 300 MB from earlier files and 20 MB of the current one count as
        // 320 MB.
        speedBytes += active->bytesTransferred();
        const auto message = active->errorMessage();
        {
            std::lock_guard guard (downloaderLock);
            // Done under the lock because pause, resume, stop and the progress worker use the
            // pointer while holding it.
            partDownloader.reset();
            downloadingFileId = 0;
        }
        if (outcome == TaskOutcome::error && message == outOfSpaceMessage)
            fail (message); // the run ends with this very message
        else if (outcome == TaskOutcome::error)
            fail ("file " + std::to_string (file->fileId) + ": " + (message.empty() ? "the download of its parts failed" : message));
    }

    switch (outcome)
    {
        case TaskOutcome::completed:
            log (file->fileId, "finished downloading parts for " + path);
            markDownloaded (*file);
            break;
        case TaskOutcome::stopped:
            log (file->fileId, "stopped downloading parts for " + path);
            // A stopped part download ends the merge and progress loops too.
            endFlag = true;
            break;
        case TaskOutcome::timeout: log (file->fileId, "Timeout downloading parts for " + path); break;
        case TaskOutcome::error: log (file->fileId, "error downloading parts for " + path); break;
        case TaskOutcome::none: break;
    }
    return outcome;
}

// Returns false when no part needs fetching. Callbacks, the shared URL request and the paused
// state are all set up before the caller starts the downloader.
bool DownloadFiles::createPartDownloader (const File& file)
{
    std::lock_guard guard (downloaderLock);
    partDownloader = std::make_unique<DownloadParts> (apiClient, httpMaker, contentSource, secondLength);
    int added = 0;
    for (const auto& part : file.parts)
    {
        // All three conditions must hold. For a part of 1000 bytes, a trusted file of 1000 is
        // skipped, while one of 999, or an untrusted one of 1000, is handed to the downloader.
        if (isRegularFile (part.path) && isTrusted (part.path) && sizeOnDisk (part.path) == part.bytes)
        {
            Http::httpLog()->info ("file {}: {}", part.partId, "Part exists, no download required");
            continue;
        }
        partDownloader->add (part);
        ++added;
    }
    if (added == 0)
        return false;

    // The first argument covers the bytes on disk for this file's added parts, the second what
    // this downloader has received. The speed adds the second to the bytes of earlier files, over
    // one common stopwatch.
    partDownloader->onDownloadProgress = [this] (uint64_t onDisk, uint64_t sinceStart) {
        table.setDownloadedBytes (downloadingFileId, onDisk);
        table.setSpeed (megabitsPerSecond (speedBytes + sinceStart, stopwatch.elapsedMs()));
        reporter.update (table.downloadedBytes());
    };
    partDownloader->onVerifyProgress = [this] (uint64_t verified) { table.setCheckedBytes (downloadingFileId, verified); };
    // Has to precede the downloader's start, which makes this call throw. The file id is captured
    // by value, since downloadingFileId changes with each file.
    partDownloader->shareAskAhead (partUrlAhead, [this, fileId = file.fileId] { return firstPartAfter (fileId); });
    if (paused)
        partDownloader->pause(); // its loops wait until resume reaches it
    downloadingFileId = file.fileId;
    reporter.reset (mapId, table.totalBytes());
    // A run that fetches no part never gets here, and start then sends no final percentage to a
    // reporter that was not set up.
    reporterReset = true;
    return true;
}

// Lets the last part of one file request the first URL of the next, so that the next file need not
// wait for it. It changes nothing in the table.
std::optional<uint64_t> DownloadFiles::firstPartAfter (int32_t fileId) const
{
    // The worker takes the first file (by id) that is not downloaded; one that needs no part is passed over.
    for (const auto& file : table.files())
    {
        // The current file is excluded by id because it is not marked downloaded until its last
        // part has been verified.
        if (file.downloaded || file.fileId == fileId)
            continue;
        if (isRegularFile (file.destination) && sizeOnDisk (file.destination) == file.totalBytes)
            continue;
        // Picks the lowest id among the parts not present: with 7 present and 9 and 8 not, the
        // result is 8. A file with all parts present yields none, and the search goes on.
        std::optional<uint64_t> first;
        for (const auto& part : file.parts)
            if (! part.present && (! first || part.partId < *first))
                first = part.partId;
        if (first)
            return first;
    }
    return std::nullopt;
}

void DownloadFiles::mergeWorker()
{
    while (! endFlag && ! table.allMerged())
    {
        mergeNextFile();
        sleepBriefly();
    }
}

// Takes one of three routes: check a file that is already whole, move a single trusted part into
// place, or join the parts. A stopped check leaves the table as it is, so the file still counts as
// unmerged.
void DownloadFiles::mergeNextFile()
{
    const auto file = table.nextFileToMerge();
    if (! file)
        return;
    const auto path = file->destination.toStdString();
    const bool whole = isRegularFile (file->destination) && sizeOnDisk (file->destination) == file->totalBytes;

    // In parts-only mode nothing is joined; the parts are hashed in sequence as if they were the
    // file.
    if (whole || partsOnly)
    {
        log (file->fileId, path + " exists so no need to merge it");
        log (file->fileId, "verifying " + path);
        const auto verdict = checkWholeFile (*file);
        if (verdict > 0)
        {
            log (file->fileId, "verify succeeded " + path);
            markMerged (*file);
        }
        else if (verdict < 0)
        {
            log (file->fileId, "verify failed " + path);
            log (file->fileId, "num parts to redownload - " + std::to_string (file->parts.size()));
            // When the tries are used up, allowAnotherTry has already recorded the failure, and
            // the file must not be queued again.
            if (allowAnotherTry (*file))
                requeue (*file);
        }
        return;
    }

    if (file->parts.size() == 1)
    {
        const auto& part = file->parts.front();
        // A single trusted part of the full size already is the file, so moving it saves a copy.
        // If the move fails, control falls through to mergeParts.
        if (isRegularFile (part.path) && sizeOnDisk (part.path) == file->totalBytes && isTrusted (part.path))
        {
            // A trusted part is moved into place, and the file is still checked before it counts.
            if (VECore::Filesystem::move (part.path, juce::File (file->destination)))
            {
                log (file->fileId, "verifying " + path);
                const auto verdict = checkWholeFile (*file);
                if (verdict > 0)
                {
                    log (file->fileId, "verify succeeded " + path);
                    markMerged (*file);
                }
                else if (verdict < 0)
                {
                    log (file->fileId, "verify failed " + path);
                    log (file->fileId, "num parts to redownload - 1");
                    // Here the moved part is the destination file, so requeue deletes it and the
                    // next try has to fetch it again.
                    if (allowAnotherTry (*file))
                        requeue (*file);
                }
                return;
            }
        }
    }
    mergeParts (*file);
}

// The merge produces the digest while joining, so the finished file is not read a second time.
// Apart from a stop or a full drive, the digest decides between done and another try.
void DownloadFiles::mergeParts (const File& file)
{
    const auto path = file.destination.toStdString();
    log (file.fileId, "merging parts into " + path);
    Merge* active = nullptr;
    {
        std::lock_guard guard (mergeLock);
        merge = std::make_unique<Merge>();
        mergingFileId = file.fileId;
        active = merge.get();
        // The paused and end flags are raised before pause and stop take this lock, so a merge
        // created just after they passed still picks up the request here.
        if (paused)
            active->pause();
        if (endFlag)
            active->stop();
    }

    bool ok = false;
    bool stopped = false;
    bool noSpace = false;
    // With no parts the result stays negative, which counts as a failed try, so a file without
    // parts ends the run once its tries are used up.
    if (file.parts.empty())
        log (file.fileId, "merging with empty part list");
    else
    {
        std::vector<VECore::Filesystem::Path> partPaths;
        // A path listed twice is joined once, at its first position: A, B, A becomes A, B.
        for (const auto& part : file.parts)
            if (std::find (partPaths.begin(), partPaths.end(), VECore::Filesystem::Path (part.path)) == partPaths.end())
                partPaths.emplace_back (part.path);
        const auto outcome = active->merge (partPaths, file.destination);
        stopped = outcome == TaskOutcome::stopped;
        // The space flag and the digest are taken now because the merge object is destroyed below.
        noSpace = outcome == TaskOutcome::error && active->ranOutOfSpace();
        const auto digest = outcome == TaskOutcome::completed ? active->result() : std::string();
        ok = digestsMatch (digest, file.checksum);
        log (file.fileId, "finished merge to " + path);
        log (file.fileId, "expect filesize " + std::to_string (file.totalBytes));
        log (file.fileId, "actual filesize " + std::to_string (sizeOnDisk (file.destination)));
        log (file.fileId, "merged bytes    " + std::to_string (active->bytesMerged()));
        log (file.fileId, "expect checksum " + file.checksum);
        log (file.fileId, "actual checksum " + digest);
    }
    {
        // The object and its file id change together under the lock, so the progress worker cannot
        // credit one file's bytes to another.
        std::lock_guard guard (mergeLock);
        merge.reset();
        mergingFileId = 0;
    }

    // A stop and a full drive are sorted out first, so that neither uses up one of the file's
    // tries nor deletes its parts.
    if (stopped)
        log (file.fileId, "merging stopped");
    else if (noSpace)
    {
        // Merging again cannot succeed on a full drive: the part files stay, the partial file goes.
        log (file.fileId, outOfSpaceMessage);
        VECore::Filesystem::removeFileOrFolder (file.destination);
        // The message is recorded first, then stop interrupts a part download that may still be
        // writing. stop takes mergeLock itself, so that lock must already be released.
        fail (outOfSpaceMessage);
        stop();
    }
    else if (ok)
    {
        log (file.fileId, "merging complete, removing parts");
        markMerged (file);
    }
    else
    {
        log (file.fileId, "merging failed, starting again");
        if (allowAnotherTry (file))
            requeue (file);
    }
}

// Hashes the destination, or in parts-only mode all parts in list order as one stream. It runs on
// the merge worker, so a check and a merge never overlap.
int DownloadFiles::checkWholeFile (const File& file)
{
    std::vector<juce::String> paths;
    if (partsOnly)
        for (const auto& part : file.parts)
            paths.push_back (part.path);
    else
        paths.push_back (file.destination);

    JoinedFiles joined (paths);
    std::istream input (&joined);
    Checksum* active = nullptr;
    {
        std::lock_guard guard (checksumLock);
        checksum = std::make_unique<Checksum>();
        checkingFileId = file.fileId;
        active = checksum.get();
        if (paused)
            active->pause(); // kept until resume: the calculation begins paused
    }
    // Tested after the checksum object is published: a stop that came too early to find the object
    // has already raised the flag.
    if (! endFlag)
        active->calculate (input);

    // The preset answer covers data that could not be read, which then counts as a mismatch. A
    // calculation that finished still gives its real verdict if the end flag rises just
    // afterwards.
    int verdict = -1;
    if (endFlag && ! active->isFinished())
        verdict = 0;
    else if (active->isStopped())
        verdict = 0;
    else if (active->isFinished())
    {
        log (file.fileId, "expected checksum " + file.checksum);
        log (file.fileId, "actual checksum " + active->result());
        verdict = digestsMatch (active->result(), file.checksum) ? 1 : -1;
    }
    else
    {
        log (file.fileId, "expected checksum " + file.checksum);
        log (file.fileId, "actual checksum (the file could not be read)");
    }
    {
        std::lock_guard guard (checksumLock);
        checksum.reset();
        checkingFileId = 0;
    }
    return verdict;
}

// Failures are counted per file, and on the merge thread alone, so the map needs no lock. With a
// limit of 3, the first two failures return true and the third ends the run.
bool DownloadFiles::allowAnotherTry (const File& file)
{
    distrust (file); // the parts are verified one by one next time
    if (++checksumFailures[file.fileId] < maxChecksumFailures)
        return true;
    if (! partsOnly)
        VECore::Filesystem::removeFileOrFolder (file.destination);
    fail ("file " + std::to_string (file.fileId) + ": " + file.destination.toStdString() + " did not match its checksum after "
          + std::to_string (maxChecksumFailures) + " tries");
    return false;
}

// Both flags are set because the parts were either verified one by one, trusted, or not needed
// since the whole file is there.
void DownloadFiles::markDownloaded (const File& file)
{
    table.setDownloaded (file.fileId, true);
    table.setChecked (file.fileId, true);
}

// Call this only after the whole-file checksum matched: it deletes the part files, from which the
// file could otherwise be built again.
void DownloadFiles::markMerged (const File& file)
{
    if (! partsOnly)
        for (const auto& part : file.parts)
            VECore::Filesystem::removeFileOrFolder (part.path);
    table.setMerged (file.fileId, true);
}

// The part files stay on disk. Having lost their trust, they go back to the part downloader, which
// can then verify each one separately.
void DownloadFiles::requeue (const File& file)
{
    if (! partsOnly)
        VECore::Filesystem::removeFileOrFolder (file.destination);
    // Unchecked first: the download worker takes the file as soon as it is no longer downloaded, and parts
    // still marked verified would make it pass for complete without a fetch.
    table.setChecked (file.fileId, false);
    table.setDownloaded (file.fileId, false);
}

void DownloadFiles::progressWorker()
{
    while (! endFlag && ! table.allMerged())
    {
        updateProgress();
        sleepBriefly();
    }
    // Otherwise the table could keep showing a wait that was under way when the loop ended.
    table.setWaiting (false);
}

// Takes the three locks one after another, never two together, so it cannot deadlock with pause or
// stop.
void DownloadFiles::updateProgress()
{
    {
        std::lock_guard guard (downloaderLock);
        table.setWaiting (partDownloader ? partDownloader->isWaiting() : false);
    }
    {
        std::lock_guard guard (mergeLock);
        if (merge)
            table.setMergedBytes (mergingFileId, merge->bytesMerged());
    }
    {
        std::lock_guard guard (checksumLock);
        // Checking moves the same counter as merging, which works because the merge worker does
        // one or the other.
        if (checksum)
            table.setMergedBytes (checkingFileId, checksum->bytesProcessed());
    }
}

void DownloadFiles::pause()
{
    {
        // Set under the first lock, before the others are taken: an object made after its owner's lock
        // was passed sees the flag.
        std::lock_guard guard (downloaderLock);
        paused = true;
        partUrlAhead.pause();
        if (partDownloader)
            partDownloader->pause();
        // Halting the stopwatch keeps the paused time out of the average speed.
        stopwatch.stop();
    }
    {
        std::lock_guard guard (mergeLock);
        if (merge)
            merge->pause();
    }
    std::lock_guard guard (checksumLock);
    if (checksum)
        checksum->pause();
}

// The speed is measured afresh: bytes from before the pause are dropped here, and the part
// downloader clears its own count likewise.
void DownloadFiles::resume()
{
    speedBytes = 0;
    stopwatch.start();
    {
        std::lock_guard guard (downloaderLock);
        paused = false;
        if (partDownloader)
            partDownloader->resume();
    }
    {
        std::lock_guard guard (mergeLock);
        if (merge)
            merge->resume();
    }
    std::lock_guard guard (checksumLock);
    if (checksum)
        checksum->resume();
}

// Signals the workers and returns without waiting for them; start returns once they have ended.
// The locks are taken one at a time.
void DownloadFiles::stop()
{
    // Raised first, so that no worker object made from now on starts its work.
    endFlag = true;
    stopwatch.stop();
    partUrlAhead.stop();
    {
        std::lock_guard guard (downloaderLock);
        if (partDownloader)
            partDownloader->stop();
    }
    {
        std::lock_guard guard (mergeLock);
        if (merge)
            merge->stop();
    }
    std::lock_guard guard (checksumLock);
    if (checksum)
        checksum->stop();
}
} // namespace kwcore::Tasks
