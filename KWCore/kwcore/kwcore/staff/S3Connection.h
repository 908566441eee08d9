#pragma once

#include <kwcore/http/ConnectionSettings.h>

#include <cstdint>
#include <string>

namespace kwcore
{
/** HeadObject and PutObject of one S3 bucket over libcurl, each request on its own easy handle, signed with
    AWS Signature Version 4 by libcurl ("aws:amz:<region>:s3") with the header x-amz-content-sha256:
    UNSIGNED-PAYLOAD, which S3 requires and libcurl 7.88 signs but does not add.

    Requests go to https://<bucket>.s3.<region>.amazonaws.com/<key>, path-style to
    https://s3.<region>.amazonaws.com/<bucket>/<key> for a bucket name with a dot (its certificate would not
    match), or path-style below the environment's KW_S3_ENDPOINT when that is set (a local stand-in). The
    key is percent-encoded once by SigV4's rule and sent as it is ("//" and dot segments kept).

    No request is repeated; the connection takes at most 30 s and a request fails once it moves no byte
    for 120 s. Error texts never hold the key pair or the request's headers. The object is immutable after
    construction apart from setConnectionSettings; requests may run on any thread. */
class S3Connection
{
public:
    S3Connection (std::string accessKeyId, std::string secretAccessKey, std::string bucket, std::string region);

    /** The proxy (and its credentials) of every later request; the default is no proxy. */
    void setConnectionSettings (const Http::ConnectionSettings& settings);

    struct HeadResult
    {
        bool found = false;      ///< HTTP 200
        std::string etag;        ///< as the reply gave it (quoted)
        uint64_t contentLength = 0;
        std::string error;       ///< why the request failed, when it did not reach S3 or S3 did not answer 200/404
    };
    HeadResult head (const std::string& key) const;

    /** Uploads the file as the object, streamed in one request. Empty on success, else the reason: S3's
        error message, "HTTP <status>", or the transfer's error text. */
    std::string put (const std::string& key, const std::string& localPath) const;

    /** The request URL of the key. */
    std::string urlOf (const std::string& key) const;

    /** SigV4's URI encoding: every byte but A-Z a-z 0-9 - _ . ~ and "/" as %XX with upper-case hex. */
    static std::string encodeKey (const std::string& key);

    /** The text of the first <Message> of an S3 error body, entities decoded; empty when there is none. */
    static std::string errorMessageOf (const std::string& xml);

private:
    struct Request;

    std::string accessKeyId;
    std::string secretAccessKey;
    std::string region;
    std::string baseUrl; // everything before "/<key>"
    Http::ConnectionSettings connection;
};
} // namespace kwcore
