/*
 * A DSN is turned into an upload address and an authentication header, and finished envelopes are
 * posted there over libcurl. fromDsn checks and splits the text, and its result supplies the url
 * and authHeader of a request. The sender makes a new curl handle for each request and reports
 * plain success or failure, which decides whether the caller keeps the report.
 */
#include <CoreLib/crash/CrashSender.h>

#include <curl/curl.h>

#include <mutex>

namespace Tandrel
{
std::optional<CrashReportEndpoint> CrashReportEndpoint::fromDsn (const std::string& dsn)
{
    const auto schemeEnd = dsn.find ("://");
    if (schemeEnd == std::string::npos)
        return std::nullopt;

    const auto scheme = dsn.substr (0, schemeEnd);
    if (scheme != "http" && scheme != "https")
        return std::nullopt;

    const auto rest = dsn.substr (schemeEnd + 3);
    const auto at = rest.find ('@');
    const auto firstSlash = rest.find ('/');
    // The '@' must come before the first slash; a later one belongs to the path and means that no
    // key was given.
    if (at == std::string::npos || firstSlash == std::string::npos || at > firstSlash)
        return std::nullopt;

    auto key = rest.substr (0, at);
    if (const auto colon = key.find (':'); colon != std::string::npos)
        key.resize (colon); // an old-style secret is not used

    const auto host = rest.substr (at + 1, firstSlash - at - 1);
    auto path = rest.substr (firstSlash + 1);
    while (! path.empty() && path.back() == '/')
        path.pop_back();

    // The last path component is the project and what precedes it is kept as a prefix: "a/b/42/"
    // gives the project "42", the prefix "a/b/" and the upload path "a/b/api/42/envelope/".
    const auto lastSlash = path.rfind ('/');
    const auto project = lastSlash == std::string::npos ? path : path.substr (lastSlash + 1);
    const auto prefix = lastSlash == std::string::npos ? std::string() : path.substr (0, lastSlash + 1);

    if (key.empty() || host.empty() || project.empty())
        return std::nullopt;

    // A line break in the key would start another header line, and '?' or '#' would turn the rest
    // of the URL into a query or fragment.
    for (const char c : key + host + path)
        if (static_cast<unsigned char> (c) <= ' ' || c == '?' || c == '#')
            return std::nullopt;

    CrashReportEndpoint endpoint;
    endpoint.envelopeUrl = scheme + "://" + host + "/" + prefix + "api/" + project + "/envelope/";
    endpoint.publicKey = key;
    return endpoint;
}

std::string CrashReportEndpoint::authHeader() const
{
    return "X-Sentry-Auth: Sentry sentry_version=7, sentry_client=tandrel-crash/1.0, sentry_key=" + publicKey;
}

namespace
{
size_t discardBody (char*, size_t size, size_t count, void*)
{
    // Claiming the full size tells curl that the data was handled; a smaller number would abort
    // the transfer.
    return size * count;
}

class NetworkCrashSender : public CrashSender
{
public:
    NetworkCrashSender()
    {
        static std::once_flag once;
        // Global initialisation runs once per process, however many senders are made.
        std::call_once (once, [] { curl_global_init (CURL_GLOBAL_DEFAULT); });
    }

    bool send (const Request& request) override
    {
        CURL* curl = curl_easy_init();
        if (curl == nullptr)
            return false;

        curl_slist* headers = nullptr;
        headers = curl_slist_append (headers, "Content-Type: application/x-sentry-envelope");
        headers = curl_slist_append (headers, request.authHeader.c_str());

        curl_easy_setopt (curl, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt (curl, CURLOPT_POST, 1L);
        // curl does not copy this buffer, so the request has to outlive the transfer. The explicit
        // size below keeps a body with zero bytes from being cut short.
        curl_easy_setopt (curl, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt (curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t> (request.body.size()));
        curl_easy_setopt (curl, CURLOPT_HTTPHEADER, headers);
        // Always set: an empty text means no proxy, so the environment's proxy variables are not applied again.
        curl_easy_setopt (curl, CURLOPT_PROXY, request.proxy.c_str());
        // Keeps curl from using signals for time-outs, which is unsuitable when sending on a
        // worker thread.
        curl_easy_setopt (curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt (curl, CURLOPT_CONNECTTIMEOUT, 10L);
        curl_easy_setopt (curl, CURLOPT_TIMEOUT, 30L);
        // A redirect answer is therefore a status outside 200 to 299, and the report counts as not
        // delivered.
        curl_easy_setopt (curl, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt (curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt (curl, CURLOPT_WRITEFUNCTION, discardBody);

        long status = 0;
        const bool performed = curl_easy_perform (curl) == CURLE_OK;
        if (performed)
            curl_easy_getinfo (curl, CURLINFO_RESPONSE_CODE, &status);

        // The header list is used during the transfer, so it can be freed only after it.
        curl_slist_free_all (headers);
        curl_easy_cleanup (curl);
        return performed && status >= 200 && status < 300;
    }
};
} // namespace

std::shared_ptr<CrashSender> makeNetworkCrashSender()
{
    return std::make_shared<NetworkCrashSender>();
}
} // namespace Tandrel
