/*
 * Sets up a request from the options and guards its cancel flag with a mutex that is not held
 * during the connect, so another thread can cancel meanwhile.
 */
#include <kwcore/http/FrameworkStream.h>

namespace kwcore::Http
{
FrameworkStream::FrameworkStream (const juce::URL& url, bool usePost, const Options& options) : web (url, usePost)
{
    if (options.extraHeaders.isNotEmpty())
        web.withExtraHeaders (options.extraHeaders);
    // Zero leaves the framework's own timeout in place.
    if (options.connectionTimeoutMs != 0)
        web.withConnectionTimeout (options.connectionTimeoutMs);
    if (options.requestCommand.isNotEmpty())
        web.withCustomRequestCommand (options.requestCommand);
    web.withNumRedirectsToFollow (options.redirectsToFollow);
}

bool FrameworkStream::connect()
{
    {
        std::lock_guard guard (lock);
        if (cancelled)
            return false;
    }
    // A cancel from here on makes the framework refuse the connection or end the one under way.
    return web.connect (nullptr) && ! web.isError() && ! isCancelled();
}

void FrameworkStream::cancel()
{
    std::lock_guard guard (lock);
    // Set under the lock before the framework is told, so a connect that begins later sees it and
    // returns false.
    cancelled = true;
    web.cancel();
}

bool FrameworkStream::isCancelled() const
{
    std::lock_guard guard (lock);
    return cancelled;
}
} // namespace kwcore::Http
