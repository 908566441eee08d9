/*
 * Builds GET and POST requests and holds the process-wide staging access. The POST builder asks
 * stagingAuthorization for a header, which reads the shared access under a lock and compares its
 * host with the endpoint's.
 */
#include <kwcore/http/Request.h>

#include <cstdlib>
#include <mutex>
#include <optional>

namespace kwcore::Http
{
Request::Request (int32_t method, const Endpoint& endpoint, std::string path)
    : method_ (method), endpoint_ (endpoint), path_ (std::move (path))
{
}

void Request::addHeader (Header header) { headers_.push_back (std::move (header)); }

Request makeGetRequest (const Endpoint& endpoint, const std::string& path, uint64_t resumeOffset)
{
    Request request (Request::get, endpoint, path);
    request.setResumeOffset (resumeOffset);
    return request;
}

namespace
{
std::mutex stagingLock;
std::optional<StagingAccess> staging;

StagingAccess fromEnvironment()
{
    const auto read = [] (const char* name)
    {
        const char* value = std::getenv (name);
        // Constructing a std::string from a null pointer is undefined, so an unset variable
        // becomes empty text.
        return std::string (value != nullptr ? value : "");
    };
    return { read ("KW_STAGING_API_HOST"), read ("KW_STAGING_API_CREDENTIAL") };
}
} // namespace

StagingAccess stagingAccess()
{
    std::lock_guard lock (stagingLock);
    // The environment is read once at most; if setStagingAccess ran first, it is not read at all.
    if (! staging)
        staging = fromEnvironment();
    // Returned by value, so the caller can use it after the lock is released.
    return *staging;
}

void setStagingAccess (StagingAccess access)
{
    std::lock_guard lock (stagingLock);
    staging = std::move (access);
}

Request makePostRequest (const Endpoint& endpoint, const std::string& path, const std::string& body)
{
    Request request (Request::post, endpoint, path);
    request.setBody (body);
    if (auto authorization = stagingAuthorization (endpoint))
        request.addHeader (std::move (*authorization));
    return request;
}

std::optional<Header> stagingAuthorization (const Endpoint& endpoint)
{
    const auto access = stagingAccess();
    // The host must match exactly, while port and path play no part.
    if (access.host.empty() || access.credential.empty() || endpoint.host() != access.host)
        return std::nullopt;
    return Header { "Authorization", "Basic " + access.credential };
}
} // namespace kwcore::Http
