#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <mutex>

namespace kwcore
{
/** A pool job that makes one request to the token or the logs service over the framework's URL stream and
    hands the whole reply to its reply handler, or calls its failure handler.

    The reply handler runs only for a completed reply with status 200 that the job read to its end while it
    was not asked to exit; everything else (no connection, another status, an exit request) calls the
    failure handler. Empty handlers are not called.

    Threads: the job runs on a pool thread. An exit request (signalJobShouldExit, from any thread) cancels
    the open request at once, also while it connects: the job's own exit listener cancels the stream under
    the request lock, which the job holds only to set or clear its stream. A request that comes before the
    stream exists is seen by the job right after it made the stream, so none is lost. */
class RequestJob : public juce::ThreadPoolJob, private juce::Thread::Listener, private juce::WebInputStream::Listener
{
public:
    using ReplyHandler = std::function<void (juce::MemoryBlock, int)>;
    using FailureHandler = std::function<void()>;

    /** Request kinds: the URL's POST data sent with POST, or parameters in the address (GET). */
    static constexpr int getRequest = 0;
    static constexpr int postRequest = 1;

    RequestJob (const juce::String& jobName, juce::URL url, int requestKind, ReplyHandler replyHandler,
                FailureHandler failureHandler);
    ~RequestJob() override;

    JobStatus runJob() override;

    /** The request's URL; the base returns the stored one. */
    virtual juce::URL getURL() const;
    /** Header lines, each ending in "\r\n"; the base sends none. */
    virtual juce::String getExtraHeaders() const;

    /** The HTTP status of the reply; -1 until known and after an exit request. */
    int getStatus() const { return status; }
    const juce::StringPairArray& getResponseHeaders() const { return responseHeaders; }

protected:
    /** Ends the open request; called under the request lock when the job is asked to exit. */
    virtual void cancelOpenRequest();

    /** Held only to set, clear or cancel what cancelOpenRequest ends, never while connecting or reading. */
    std::mutex requestLock;

    ReplyHandler replyHandler;
    FailureHandler failureHandler;

private:
    /** Opens the stream with the job's options, or leaves it empty when the job was asked to exit. */
    void constructInputStream();
    void releaseInputStream();

    void exitSignalSent() override;
    bool postDataSendProgress (juce::WebInputStream&, int bytesSent, int totalBytes) override;

    const juce::URL url;
    const int requestKind;
    std::unique_ptr<juce::WebInputStream> stream; // set and cleared by the job under requestLock
    juce::MemoryBlock body;
    juce::StringPairArray responseHeaders;
    int status = -1;

    static constexpr int readBlockSize = 8192;
    static constexpr int maxRedirects = 5;
};
} // namespace kwcore
