#pragma once

#include <kwcore/http/Endpoint.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kwcore::Http
{
using Header = std::pair<std::string, std::string>;
using HeaderList = std::vector<Header>;

/** One request: method (0 GET, 1 POST), a copy of the endpoint, extra headers in insertion order,
    the path with its query, the form body of a POST and the resume offset of a GET. */
class Request
{
public:
    static constexpr int32_t get = 0;
    static constexpr int32_t post = 1;

    Request (int32_t method, const Endpoint& endpoint, std::string path);

    void addHeader (Header header);
    void setBody (std::string text) { bodyText = std::move (text); }
    void setResumeOffset (uint64_t offset) { offset_ = offset; }

    int32_t method() const { return method_; }
    const Endpoint& endpoint() const { return endpoint_; }
    HeaderList headers() const { return headers_; }
    const std::string& path() const { return path_; }
    std::string body() const { return bodyText; }
    uint64_t resumeOffset() const { return offset_; }

private:
    int32_t method_ = get;
    Endpoint endpoint_;
    HeaderList headers_;
    std::string path_;
    std::string bodyText;
    uint64_t offset_ = 0;
};

Request makeGetRequest (const Endpoint& endpoint, const std::string& path, uint64_t resumeOffset);

/** A POST with the given form body. Requests to the configured staging host carry its Basic credential. */
Request makePostRequest (const Endpoint& endpoint, const std::string& path, const std::string& body);

/** Access to the vendor's staging web API. Both values are run-time configuration (never built in):
    the process environment's KW_STAGING_API_HOST and KW_STAGING_API_CREDENTIAL (the Base64 text of
    user name and password) are read on first use; setStagingAccess replaces them. An empty host or
    credential adds no header to any request. */
struct StagingAccess
{
    std::string host;
    std::string credential;
};

StagingAccess stagingAccess();
void setStagingAccess (StagingAccess access);

/** The "Authorization" header of the staging credential for a request to the endpoint: only when the
    endpoint's host is the configured staging host and a credential is set. Every transport adds it. */
std::optional<Header> stagingAuthorization (const Endpoint& endpoint);
} // namespace kwcore::Http
