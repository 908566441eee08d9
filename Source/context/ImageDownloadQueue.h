#pragma once

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

/** One picture download: from its address, or from the fallback address when the first cannot be opened, into
    a temporary file that becomes the cache file only when the transfer ended with status 200 and the file
    decodes as a picture. Made on the message thread; run by one worker of an ImageDownloadQueue; its result
    is read on the message thread after the worker has finished with it. */
struct ImageDownloadTask
{
    // Set before the task is queued, never changed afterwards.
    std::string url;
    std::string fallbackUrl;   ///< empty: no fallback
    juce::File temporaryFile;  ///< ".<key>-<n>.download" beside the cache file
    juce::File cacheFile;
    std::int64_t cacheKey = 0; ///< the cache file's name
    std::chrono::milliseconds stallLimit { 30000 };

    /** Stops the transfer at the next progress report; the task then fails and leaves no file. */
    std::atomic<bool> cancelled { false };

    // The result, written by the worker before it reports the task.
    bool succeeded = false;
    juce::Image image;
    int failureCode = 0;       ///< 3: neither address could be opened, 4: the transfer or the picture failed
    std::string failureDetail;
};

/** Two worker threads that run ImageDownloadTasks one after the other, in the order they were added, over
    libcurl with an explicit proxy setting and only http and https; each worker keeps its connections open from
    one transfer to the next. A transfer gives up when no byte arrives for
    the task's stall limit. The completion runs on the worker thread after the task's result is set.

    A reported task holds its decoded picture until its receiver has taken it and calls delivered(). While
    maxWaitingResults reported tasks wait for that, no worker starts another one: a receiver that is busy
    for a while (the message thread building a page) then holds a few pictures, not every picture that two
    workers could fetch meanwhile.

    Destruction cancels every queued and running task, waits for the workers, and reports nothing further.
    Threads: add and delivered from any thread; the completion comes on a worker. */
class ImageDownloadQueue
{
public:
    using Completion = std::function<void (const std::shared_ptr<ImageDownloadTask>&)>;

    explicit ImageDownloadQueue (Completion completionToCall, int numWorkers = 2, int maxWaitingResults = 2);
    ~ImageDownloadQueue();

    ImageDownloadQueue (const ImageDownloadQueue&) = delete;
    ImageDownloadQueue& operator= (const ImageDownloadQueue&) = delete;

    void add (std::shared_ptr<ImageDownloadTask> task);
    /** One reported task was taken by its receiver. */
    void delivered();

private:
    void work();
    /** Runs the task over the worker's transfer handle (a CURL*, kept out of this header). */
    void run (ImageDownloadTask& task, void* curl) const;

    const Completion completion;
    const int maxWaiting;
    std::mutex lock; // guards queue, running, waiting and stopping
    std::condition_variable wake;
    std::deque<std::shared_ptr<ImageDownloadTask>> queue;
    std::vector<std::shared_ptr<ImageDownloadTask>> running;
    int waiting = 0; ///< reported tasks not yet delivered
    bool stopping = false;
    std::vector<std::thread> workers;
};
