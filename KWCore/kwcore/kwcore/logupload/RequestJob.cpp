/*
 * Runs one HTTP request on a pool thread and ends in one of two handlers. runJob opens the stream,
 * reads the body block by block, releases the stream and calls a handler last, so a handler never
 * runs while the stream is held. An exit signal may arrive on another thread and meets the job at
 * the stream pointer, which requestLock guards.
 */
#include <kwcore/logupload/RequestJob.h>

namespace kwcore
{
RequestJob::RequestJob (const juce::String& jobName, juce::URL urlToUse, int kind, ReplyHandler onReply, FailureHandler onFailure)
    : juce::ThreadPoolJob (jobName),
      replyHandler (std::move (onReply)),
      failureHandler (std::move (onFailure)),
      url (std::move (urlToUse)),
      requestKind (kind)
{
    // Without this registration exitSignalSent would not be called, and a blocked connect or read
    // would not be cancelled.
    addListener (this);
}

RequestJob::~RequestJob() { removeListener (this); }

juce::URL RequestJob::getURL() const { return url; }

juce::String RequestJob::getExtraHeaders() const { return {}; }

void RequestJob::cancelOpenRequest()
{
    if (stream != nullptr)
        stream->cancel();
}

void RequestJob::exitSignalSent()
{
    std::lock_guard guard (requestLock);
    cancelOpenRequest();
}

bool RequestJob::postDataSendProgress (juce::WebInputStream&, int, int) { return ! shouldExit(); }

void RequestJob::constructInputStream()
{
    auto opened = std::make_unique<juce::WebInputStream> (getURL(), requestKind == postRequest);
    opened->withExtraHeaders (getExtraHeaders());
    opened->withConnectionTimeout (0);
    opened->withNumRedirectsToFollow (maxRedirects);
    {
        std::lock_guard guard (requestLock);
        // An exit signalled before this point found no stream to cancel, so it is checked under
        // the same lock that publishes the stream.
        if (shouldExit())
            return;
        stream = std::move (opened);
    }
    // An exit request from here on cancels the stream through the listener, also inside connect.
    if (stream->connect (this))
    {
        status = stream->getStatusCode();
        responseHeaders = stream->getResponseHeaders();
    }
}

void RequestJob::releaseInputStream()
{
    // Declared outside the locked block, so the stream is destroyed after the lock is released.
    std::unique_ptr<juce::WebInputStream> closing;
    {
        std::lock_guard guard (requestLock);
        closing = std::move (stream);
    }
}

juce::ThreadPoolJob::JobStatus RequestJob::runJob()
{
    constructInputStream();
    bool exhausted = false;
    if (stream != nullptr)
    {
        juce::HeapBlock<char> buffer (readBlockSize);
        while (! shouldExit() && ! (exhausted = stream->isExhausted()))
        {
            const auto got = stream->read (buffer.get(), readBlockSize);
            if (got <= 0)
            {
                // An empty read can be the normal end or a broken connection; only the former
                // counts as a complete body.
                exhausted = stream->isExhausted();
                break;
            }
            body.append (buffer.get(), static_cast<size_t> (got));
        }
    }
    const bool complete = ! shouldExit() && stream != nullptr && exhausted && status == 200;
    releaseInputStream();

    if (complete)
    {
        if (replyHandler)
            replyHandler (body, status);
    }
    else
    {
        if (shouldExit())
            status = -1;
        if (failureHandler)
            failureHandler();
    }
    return jobHasFinished;
}
} // namespace kwcore
