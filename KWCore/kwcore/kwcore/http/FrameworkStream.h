#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <mutex>

namespace kwcore::Http
{
/** One request over the framework's URL stream that another thread can cut short at every step: before it
    connects, while it connects and while a read waits for bytes. A cancelled stream connects no more and
    its reads return what they have; the framework notices a cancel within its own wait of about a second.

    connect, read and the queries belong to one thread; cancel may come from any thread.
    @see SynchronousRequester, SynchronousDownloader */
class FrameworkStream
{
public:
    struct Options
    {
        juce::String extraHeaders;
        int connectionTimeoutMs = 0;
        juce::String requestCommand; ///< empty: GET, or POST when the URL carries POST data
        int redirectsToFollow = 5;
    };

    FrameworkStream (const juce::URL& url, bool usePost, const Options& options);

    FrameworkStream (const FrameworkStream&) = delete;
    FrameworkStream& operator= (const FrameworkStream&) = delete;

    /** Sends the request and reads the reply's headers; false when that failed or the stream was cancelled. */
    bool connect();

    void cancel();
    bool isCancelled() const;

    juce::WebInputStream& stream() { return web; }

private:
    mutable std::mutex lock; // guards cancelled against a connect that begins
    bool cancelled = false;
    juce::WebInputStream web;
};
} // namespace kwcore::Http
