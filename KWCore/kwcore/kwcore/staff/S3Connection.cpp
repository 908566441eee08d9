/*
 * Sends signed HEAD and PUT requests for the objects of one bucket. The constructor settles the
 * base URL once; each call then builds a Request, which sets the options common to both methods
 * and points libcurl's callbacks at its own body and reply fields. head and put add what is
 * particular to them, perform the request and turn status, headers and body into a result. Nothing
 * is shared between requests but the connection object's fields, which they only read.
 */
#include <kwcore/staff/S3Connection.h>

#include <kwcore/http/curl/CurlEasy.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <strings.h>

namespace kwcore
{
namespace
{
constexpr long connectTimeoutSeconds = 30;
constexpr long stallSeconds = 120;
// Caps the kept reply body at 1048576 bytes.
constexpr size_t maximumErrorBody = 1 << 20;

// An unset variable and an empty one give the same result.
std::string environment (const char* name)
{
    const char* value = std::getenv (name);
    return value != nullptr ? value : "";
}

// The casts matter: isspace is undefined for negative char values, which bytes above 0x7f can be.
std::string trimmed (std::string text)
{
    while (! text.empty() && std::isspace (static_cast<unsigned char> (text.back())))
        text.pop_back();
    size_t start = 0;
    while (start < text.size() && std::isspace (static_cast<unsigned char> (text[start])))
        ++start;
    return text.substr (start);
}

// Decodes in one pass and never looks at its own output again, so "&amp;lt;" becomes "&lt;" and
// not "<". Unknown entities are copied as they are.
std::string decodeEntities (std::string text)
{
    static const std::pair<const char*, char> entities[] = { { "&lt;", '<' }, { "&gt;", '>' }, { "&quot;", '"' }, { "&apos;", '\'' }, { "&amp;", '&' } };
    std::string out;
    for (size_t i = 0; i < text.size();)
    {
        bool replaced = false;
        for (const auto& [entity, c] : entities)
        {
            const std::string name (entity);
            if (text.compare (i, name.size(), name) == 0)
            {
                out += c;
                i += name.size();
                replaced = true;
                break;
            }
        }
        if (! replaced)
            out += text[i++];
    }
    return out;
}

// Returns the full count even when the cap drops bytes, because libcurl takes any other number as
// a write error and aborts the transfer.
size_t collectBody (char* data, size_t size, size_t count, void* target)
{
    auto& body = *static_cast<std::string*> (target);
    const auto n = size * count;
    if (body.size() < maximumErrorBody)
        body.append (data, std::min (n, maximumErrorBody - body.size()));
    return n;
}

// A return of 0, at the end of the file, tells libcurl that the body is complete.
size_t readFile (char* buffer, size_t size, size_t count, void* file)
{
    return std::fread (buffer, size, count, static_cast<std::FILE*> (file));
}

struct ReplyHeaders
{
    std::string etag;
    uint64_t contentLength = 0;
};

// libcurl passes one header line at a time, without a terminating NUL, so the line is built from
// its length. Status and blank lines have no colon to split at or match neither name. Names are
// compared without case because HTTP/2 sends them in lower case; a repeated header keeps its last
// value.
size_t collectHeader (char* data, size_t size, size_t count, void* target)
{
    const auto n = size * count;
    const std::string line (data, n);
    const auto colon = line.find (':');
    if (colon != std::string::npos)
    {
        const auto name = line.substr (0, colon);
        const auto value = trimmed (line.substr (colon + 1));
        auto& headers = *static_cast<ReplyHeaders*> (target);
        if (::strcasecmp (name.c_str(), "ETag") == 0)
            headers.etag = value;
        else if (::strcasecmp (name.c_str(), "Content-Length") == 0)
            headers.contentLength = std::strtoull (value.c_str(), nullptr, 10);
    }
    return n;
}

/** Closes the file on every way out. */
struct FileCloser
{
    void operator() (std::FILE* file) const { std::fclose (file); }
};
} // namespace

/** One signed request on its own easy handle. */
struct S3Connection::Request
{
    // libcurl holds raw pointers to reply and body, so a Request must stay at its address until
    // perform has returned; head and put keep it as a local variable.
    Http::curl::EasyHandle handle;
    Http::curl::CurlHeaderList headers;
    std::string body;
    ReplyHeaders reply;

    Request (const S3Connection& s3, const std::string& key)
    {
        handle.set (CURLOPT_URL, s3.urlOf (key));
        // Stops libcurl from resolving dot segments, so a key such as "a/../b" reaches S3 under
        // its own name.
        handle.set (CURLOPT_PATH_AS_IS, 1L);
        handle.set (CURLOPT_PROTOCOLS_STR, std::string ("http,https"));
        handle.set (CURLOPT_SSLVERSION, static_cast<long> (CURL_SSLVERSION_TLSv1_2));
        handle.set (CURLOPT_AWS_SIGV4, "aws:amz:" + s3.region + ":s3");
        // With SigV4 set, libcurl uses user name and password as the key pair for the signature.
        handle.set (CURLOPT_USERNAME, s3.accessKeyId);
        handle.set (CURLOPT_PASSWORD, s3.secretAccessKey);
        headers.add ("x-amz-content-sha256: UNSIGNED-PAYLOAD");
        // The list is handed over only after the header was added, since adding the first entry is
        // what creates a curl list.
        handle.set (CURLOPT_HTTPHEADER, headers.get());
        handle.set (CURLOPT_PROXY, Http::proxyUrl (s3.connection.proxyAddress));
        if (! s3.connection.proxyAddress.empty() && s3.connection.proxyPort > 0)
            handle.set (CURLOPT_PROXYPORT, static_cast<long> (s3.connection.proxyPort));
        // libcurl splits this text at the first colon and percent-decodes both halves, so a colon
        // inside the user name has to be escaped.
        if (! s3.connection.proxyUsername.empty())
            handle.set (CURLOPT_PROXYUSERPWD, Http::curl::escapeCredential (s3.connection.proxyUsername) + ":"
                                                  + Http::curl::escapeCredential (s3.connection.proxyPassword));
        handle.set (CURLOPT_CONNECTTIMEOUT, connectTimeoutSeconds);
        // The two limits work together: a transfer slower than 1 byte per second for stallSeconds
        // is aborted, while a long upload that keeps moving has no time limit.
        handle.set (CURLOPT_LOW_SPEED_LIMIT, 1L);
        handle.set (CURLOPT_LOW_SPEED_TIME, stallSeconds);
        handle.set (CURLOPT_HEADERFUNCTION, &collectHeader);
        handle.set (CURLOPT_HEADERDATA, static_cast<void*> (&reply));
        handle.set (CURLOPT_WRITEFUNCTION, &collectBody);
        handle.set (CURLOPT_WRITEDATA, static_cast<void*> (&body));
    }
};

S3Connection::S3Connection (std::string keyId, std::string secret, std::string bucket, std::string regionCode)
    : accessKeyId (std::move (keyId)), secretAccessKey (std::move (secret)), region (std::move (regionCode))
{
    // Trailing slashes go so that exactly one stands before the bucket. Below, region means the
    // member, because regionCode has already been moved from.
    auto endpoint = environment ("KW_S3_ENDPOINT");
    while (! endpoint.empty() && endpoint.back() == '/')
        endpoint.pop_back();
    if (! endpoint.empty())
        baseUrl = endpoint + "/" + bucket;
    else if (bucket.find ('.') != std::string::npos)
        baseUrl = "https://s3." + region + ".amazonaws.com/" + bucket;
    else
        baseUrl = "https://" + bucket + ".s3." + region + ".amazonaws.com";
}

// Requests read these settings without a lock, so set them before other threads start any.
void S3Connection::setConnectionSettings (const Http::ConnectionSettings& settings) { connection = settings; }

std::string S3Connection::urlOf (const std::string& key) const { return baseUrl + "/" + encodeKey (key); }

// "/" is in the set of kept characters, so folders stay visible: "kit 1/a+b.wav" becomes
// "kit%201/a%2Bb.wav".
std::string S3Connection::encodeKey (const std::string& key) { return Http::curl::percentEncode (key, "-_.~/"); }

std::string S3Connection::errorMessageOf (const std::string& xml)
{
    const auto start = xml.find ("<Message>");
    if (start == std::string::npos)
        return {};
    // 9 is the length of "<Message>".
    const auto textStart = start + 9;
    const auto end = xml.find ("</Message>", textStart);
    if (end == std::string::npos)
        return {};
    return decodeEntities (xml.substr (textStart, end - textStart));
}

// There are three outcomes: found, absent (a 404, with found false and error empty) and failed.
// Callers must look at error before they take found == false to mean that the object is missing.
S3Connection::HeadResult S3Connection::head (const std::string& key) const
{
    HeadResult result;
    Request request (*this, key);
    // Makes the request a HEAD. Its reply has no body, so an error can name only the status.
    request.handle.set (CURLOPT_NOBODY, 1L);
    const auto performed = request.handle.perform();
    const auto status = request.handle.responseCode();
    if (! performed.ok())
        result.error = performed.text;
    else if (status == 200)
    {
        result.found = true;
        result.etag = request.reply.etag;
        result.contentLength = request.reply.contentLength;
    }
    else if (status != 404)
        result.error = "HTTP " + std::to_string (status);
    return result;
}

std::string S3Connection::put (const std::string& key, const std::string& localPath) const
{
    std::unique_ptr<std::FILE, FileCloser> file (std::fopen (localPath.c_str(), "rb"));
    if (file == nullptr)
        return "Cannot read " + localPath;
    if (std::fseek (file.get(), 0, SEEK_END) != 0)
        return "Cannot read " + localPath;
    // The size is taken by seeking to the end, and the rewind is needed so that readFile starts at
    // the first byte. ftell gives -1 on failure, which is tested before the size is used.
    const auto size = std::ftell (file.get());
    std::rewind (file.get());
    if (size < 0)
        return "Cannot read " + localPath;

    Request request (*this, key);
    request.handle.set (CURLOPT_UPLOAD, 1L);
    request.handle.set (CURLOPT_READFUNCTION, &readFile);
    request.handle.set (CURLOPT_READDATA, static_cast<void*> (file.get()));
    request.handle.set (CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t> (size));
    const auto performed = request.handle.perform();
    const auto status = request.handle.responseCode();
    // Both conditions are needed: a success status followed by a broken transfer is not a finished
    // upload.
    if (status >= 200 && status < 300 && performed.ok())
        return {};
    // The HTTP error goes before the transfer's, because a server may refuse and close while the
    // file is still being sent, and its message then tells more than the broken connection.
    if (status >= 300)
    {
        const auto message = errorMessageOf (request.body);
        return message.empty() ? "HTTP " + std::to_string (status) : message;
    }
    if (! performed.ok())
        return performed.text;
    return "HTTP " + std::to_string (status);
}
} // namespace kwcore
