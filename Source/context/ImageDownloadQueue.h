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
    libcurl with an explicit proxy setting and only http and https. A transfer gives up when no byte arrives for
    the task's stall limit. The completion runs on the worker thread after the task's result is set.

    Destruction cancels every queued and running task, waits for the workers, and reports nothing further.
    Threads: add from any thread; the completion comes on a worker. */
class ImageDownloadQueue
{
public:
    using Completion = std::function<void (const std::shared_ptr<ImageDownloadTask>&)>;

    explicit ImageDownloadQueue (Completion completionToCall, int numWorkers = 2);
    ~ImageDownloadQueue();

    ImageDownloadQueue (const ImageDownloadQueue&) = delete;
    ImageDownloadQueue& operator= (const ImageDownloadQueue&) = delete;

    void add (std::shared_ptr<ImageDownloadTask> task);

private:
    void work();
    void run (ImageDownloadTask& task) const;

    const Completion completion;
    std::mutex lock; // guards queue, running and stopping
    std::condition_variable wake;
    std::deque<std::shared_ptr<ImageDownloadTask>> queue;
    std::vector<std::shared_ptr<ImageDownloadTask>> running;
    bool stopping = false;
    std::vector<std::thread> workers;
};
