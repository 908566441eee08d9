/*
 * Downloads pictures on worker threads and hands each result to a completion function. A worker
 * takes a task from the queue, fetches it through libcurl into the temporary file, tries the
 * fallback address if no reply came, decodes the picture and renames the file into the cache. One
 * mutex guards the queue, the running list, the count of waiting results and the stop flag;
 * transfers and completions run outside it. The receiver has to call delivered after each report,
 * or the workers stop once the count reaches its limit.
 */
#include <context/ImageDownloadQueue.h>

#include <SvgViews/media/ImageLoading.h>
#include <platform/LinuxProxyConfig.h>

#include <curl/curl.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

namespace
{
/** How one transfer went. */
struct Transfer
{
    enum Outcome
    {
        complete,  ///< status 200 and every byte
        notOpened, ///< no connection, or no reply before the stall limit
        failed     ///< a reply came, but not status 200 or not whole
    };
    // Early returns in fetch keep this value, so a missing handle or an unwritable file does not
    // lead to the fallback address.
    Outcome outcome = failed;
    std::string detail;
};

// Lives on the stack of fetch and is reached by libcurl through a raw pointer, so it must outlast
// the transfer.
struct TransferState
{
    const std::atomic<bool>* cancelled = nullptr;
    std::chrono::milliseconds stallLimit {};
    std::chrono::steady_clock::time_point lastProgress = std::chrono::steady_clock::now();
    curl_off_t lastBytes = 0;
    bool stalled = false;
};

// A return value other than 0 makes libcurl abort the transfer. The clock starts when the state is
// made, so connecting counts too. With a limit of 30000 ms and the last byte at 10 s, the first
// call after 40 s ends the transfer.
int onProgress (void* data, curl_off_t, curl_off_t received, curl_off_t, curl_off_t)
{
    auto& state = *static_cast<TransferState*> (data);
    if (state.cancelled->load())
        return 1;
    const auto now = std::chrono::steady_clock::now();
    if (received != state.lastBytes)
    {
        state.lastBytes = received;
        state.lastProgress = now;
        return 0;
    }
    if (now - state.lastProgress > state.stallLimit)
    {
        state.stalled = true;
        return 1;
    }
    return 0;
}

// libcurl expects the number of bytes taken, while fwrite returns whole items, hence the
// multiplication. A smaller number, as on a full disk, ends the transfer with an error.
size_t onData (char* data, size_t size, size_t count, void* file)
{
    return std::fwrite (data, size, count, static_cast<std::FILE*> (file)) * size;
}

Transfer fetch (CURL* curl, const std::string& url, const juce::File& target, const ImageDownloadTask& task)
{
    Transfer result;
    if (curl == nullptr)
    {
        result.detail = "no transfer handle";
        return result;
    }
    std::FILE* file = std::fopen (target.getFullPathName().toRawUTF8(), "wb");
    if (file == nullptr)
    {
        result.detail = "cannot write " + target.getFullPathName().toStdString();
        return result;
    }
    // The worker's handle, reset to no options: its connections stay open for the next picture of the host.
    curl_easy_reset (curl);

    TransferState state;
    state.cancelled = &task.cancelled;
    state.stallLimit = task.stallLimit;
    // Our proxy layer decides; libcurl must not apply the environment a second time.
    const auto proxy = plat::LinuxProxyConfig().currentUserProxy().value_or (std::string());
    char error[CURL_ERROR_SIZE] = {};

    curl_easy_setopt (curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt (curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt (curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt (curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt (curl, CURLOPT_MAXREDIRS, 5L);
    // Keeps libcurl from using signals for its timeouts, which would affect the whole process and
    // not just this worker.
    curl_easy_setopt (curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt (curl, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt (curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long> (task.stallLimit.count()));
    // Without this libcurl never calls onProgress, and neither cancelling nor the stall limit
    // would work.
    curl_easy_setopt (curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt (curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt (curl, CURLOPT_XFERINFODATA, &state);
    curl_easy_setopt (curl, CURLOPT_WRITEFUNCTION, onData);
    curl_easy_setopt (curl, CURLOPT_WRITEDATA, file);
    curl_easy_setopt (curl, CURLOPT_ERRORBUFFER, error);

    const auto code = curl_easy_perform (curl);
    // Stays 0 when no reply arrived, which is how the outcome below tells an unopened address from
    // a refused one.
    long status = 0;
    curl_easy_getinfo (curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_reset (curl); // nothing of this call (buffers, file, progress state) stays referenced by the handle
    // Closing writes out what is still buffered, so a full disk may show only here.
    const bool written = std::fclose (file) == 0;

    if (code == CURLE_OK && status == 200 && written)
    {
        result.outcome = Transfer::complete;
        return result;
    }
    // Cancelling and stalling both reach libcurl as an abort by the callback, so they are tested
    // before its own code to give the real reason.
    if (task.cancelled)
        result.detail = "cancelled";
    else if (state.stalled)
        result.detail = "nothing arrived for " + std::to_string (task.stallLimit.count()) + " ms";
    else if (code != CURLE_OK)
        result.detail = error[0] != 0 ? std::string (error) : std::string (curl_easy_strerror (code));
    else if (status != 200)
        result.detail = "HTTP status " + std::to_string (status);
    else
        result.detail = "the file could not be written";
    // No status line at all: the address could not be opened, so the fallback may serve it.
    result.outcome = status == 0 && ! task.cancelled ? Transfer::notOpened : Transfer::failed;
    return result;
}

void fail (ImageDownloadTask& task, int code, std::string detail)
{
    task.temporaryFile.deleteFile();
    task.succeeded = false;
    task.failureCode = code;
    task.failureDetail = std::move (detail);
}
} // namespace

ImageDownloadQueue::ImageDownloadQueue (Completion completionToCall, int numWorkers, int maxWaitingResults)
    : completion (std::move (completionToCall)), maxWaiting (std::max (1, maxWaitingResults))
{
    // Done before any worker exists, because the global set-up must not first happen in several
    // threads at once.
    curl_global_init (CURL_GLOBAL_DEFAULT);
    for (int i = 0; i < numWorkers; ++i)
        workers.emplace_back ([this] { work(); });
}

ImageDownloadQueue::~ImageDownloadQueue()
{
    {
        // Setting the flag under the lock means no worker can test it, find it false and then miss
        // the wake-up.
        std::lock_guard guard (lock);
        stopping = true;
        for (auto& task : queue)
            task->cancelled = true;
        for (auto& task : running)
            task->cancelled = true;
    }
    wake.notify_all();
    // A running transfer ends at its next progress report, so this can take a moment. Afterwards
    // no other worker touches the queue.
    for (auto& worker : workers)
        worker.join();
    for (auto& task : queue)
        task->temporaryFile.deleteFile();
}

void ImageDownloadQueue::add (std::shared_ptr<ImageDownloadTask> task)
{
    {
        std::lock_guard guard (lock);
        queue.push_back (std::move (task));
    }
    wake.notify_one();
}

void ImageDownloadQueue::delivered()
{
    {
        std::lock_guard guard (lock);
        waiting = std::max (0, waiting - 1);
    }
    // Wakes all workers, since one freed place can let several start: with a limit of 2, a count
    // of 1 admits both.
    wake.notify_all();
}

void ImageDownloadQueue::work()
{
    // One handle per worker for all its transfers: a host's connection is kept from one picture to the next
    // instead of a new connection (and TLS handshake) per picture.
    const std::unique_ptr<CURL, void (*) (CURL*)> transfers (curl_easy_init(), curl_easy_cleanup);
    for (;;)
    {
        std::shared_ptr<ImageDownloadTask> task;
        {
            std::unique_lock guard (lock);
            // The count is tested only at the start of a task. With 2 workers and a limit of 2,
            // both may start at a count of 1 and bring it to 3.
            wake.wait (guard, [this] { return stopping || (! queue.empty() && waiting < maxWaiting); });
            if (stopping)
                return;
            task = queue.front();
            queue.pop_front();
            running.push_back (task);
        }

        run (*task, transfers.get());

        bool report = false;
        {
            // The count goes up before the completion is called. Otherwise a prompt delivered
            // would be clamped at 0 and the later increment would never be taken back.
            std::lock_guard guard (lock);
            running.erase (std::find (running.begin(), running.end(), task));
            report = ! stopping;
            if (report)
                ++waiting;
        }
        if (report)
            completion (task);
    }
}

void ImageDownloadQueue::run (ImageDownloadTask& task, void* curl) const
{
    task.temporaryFile.getParentDirectory().createDirectory();
    auto transfer = fetch (static_cast<CURL*> (curl), task.url, task.temporaryFile, task);
    // A reply such as status 404 is final; only an address that gave no status is tried again. The
    // second fetch opens the file anew and so discards the first one's bytes.
    if (transfer.outcome == Transfer::notOpened && ! task.fallbackUrl.empty())
    {
        spdlog::info ("Image download for {}: Image Found on S3 - fetching {} ({})", task.url, task.fallbackUrl, transfer.detail);
        transfer = fetch (static_cast<CURL*> (curl), task.fallbackUrl, task.temporaryFile, task);
    }

    if (transfer.outcome == Transfer::notOpened)
        return fail (task, 3, transfer.detail);
    if (transfer.outcome == Transfer::failed)
        return fail (task, 4, transfer.detail);

    // Decoding comes before the rename, so an error page sent with status 200 never becomes a
    // cache file.
    auto image = Tandrel::ImageLoading::loadFrom (task.temporaryFile);
    if (! image.isValid())
        return fail (task, 4, "the file is not a picture");
    if (task.cancelled)
        return fail (task, 4, "cancelled");
    // A rename replaces the cache file in one step: a reader sees the old picture or the new one.
    std::error_code error;
    std::filesystem::rename (task.temporaryFile.getFullPathName().toStdString(), task.cacheFile.getFullPathName().toStdString(), error);
    if (error)
        return fail (task, 4, "it could not be stored as " + task.cacheFile.getFullPathName().toStdString() + ": " + error.message());
    task.image = std::move (image);
    task.succeeded = true;
}
