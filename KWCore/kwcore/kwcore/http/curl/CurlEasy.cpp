/*
 * Wraps a libcurl easy handle so that setup failures throw while transfer failures come back as a
 * PerformResult. Constructing a handle first runs the global initialisation, then sets the options
 * shared by its transfers; callers add their own with set, call perform, and read responseCode
 * afterwards. The percent-encoding helpers stand apart and touch no handle.
 */
#include <kwcore/http/curl/CurlEasy.h>

#include <cstring>
#include <mutex>
#include <sys/socket.h>

namespace kwcore::Http::curl
{
namespace
{
/** curl's sockets are opened close-on-exec, so that a program started by some other road than ours (which
    closes every descriptor) does not hold a transfer's connection open. */
curl_socket_t openCloseOnExec (void*, curlsocktype, curl_sockaddr* address)
{
    const int fd = ::socket (address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    return fd < 0 ? CURL_SOCKET_BAD : fd;
}
} // namespace

CurlSetupError::CurlSetupError (CURLcode code, const std::string& text) : std::runtime_error (text), code_ (code) {}

void ensureGlobalInit()
{
    static std::once_flag once;
    // Concurrent first callers wait here until the one initialisation has finished, so none
    // creates a handle too early.
    std::call_once (once, [] { curl_global_init (CURL_GLOBAL_DEFAULT); });
}

CurlHeaderList::~CurlHeaderList()
{
    if (list != nullptr)
        curl_slist_free_all (list);
}

void CurlHeaderList::add (const std::string& line)
{
    // On failure curl_slist_append returns null and leaves the old list intact, so list is
    // replaced only after the check and the destructor can still free it.
    auto* extended = curl_slist_append (list, line.c_str());
    if (extended == nullptr)
        throw std::bad_alloc();
    list = extended;
}

EasyHandle::EasyHandle (std::ostream* defaultTarget)
{
    ensureGlobalInit();
    handle = curl_easy_init();
    if (handle == nullptr)
        throw CurlSetupError (CURLE_FAILED_INIT, "Cannot create a curl handle");
    set (CURLOPT_ERRORBUFFER, errorBuffer);
    // Keeps libcurl from using signals, which are process-wide and would disturb other threads.
    set (CURLOPT_NOSIGNAL, 1L);
    set (CURLOPT_OPENSOCKETFUNCTION, &openCloseOnExec);
    if (defaultTarget != nullptr)
    {
        set (CURLOPT_WRITEFUNCTION, &EasyHandle::writeToStream);
        set (CURLOPT_WRITEDATA, static_cast<void*> (defaultTarget));
    }
}

EasyHandle::~EasyHandle() { curl_easy_cleanup (handle); }

size_t EasyHandle::writeToStream (char* data, size_t size, size_t count, void* stream)
{
    const auto n = size * count;
    static_cast<std::ostream*> (stream)->write (data, static_cast<std::streamsize> (n));
    return n;
}

PerformResult EasyHandle::perform()
{
    // libcurl may fail without writing a message; clearing first prevents an earlier transfer's
    // text from being reported and lets the curl_easy_strerror fallback apply.
    errorBuffer[0] = 0;
    PerformResult result;
    result.code = curl_easy_perform (handle);
    if (result.code != CURLE_OK)
        result.text = errorBuffer[0] != 0 ? std::string (errorBuffer) : std::string (curl_easy_strerror (result.code));
    return result;
}

long EasyHandle::responseCode() const
{
    long code = 0;
    if (curl_easy_getinfo (handle, CURLINFO_RESPONSE_CODE, &code) != CURLE_OK)
        return 0;
    return code;
}

std::string escapeCredential (const std::string& text) { return percentEncode (text, ",$_-.*!'()"); }

std::string percentEncode (const std::string& text, const char* kept)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text)
    {
        // strchr also finds the terminating zero, so without the c != 0 test a zero byte would be
        // kept instead of becoming "%00".
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || (c != 0 && std::strchr (kept, c) != nullptr))
        {
            out += static_cast<char> (c);
        }
        else
        {
            out += '%';
            // The unsigned c keeps both indexes within 0 to 15: byte 0xE9 gives hex[14] and
            // hex[9], so "%E9".
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}
} // namespace kwcore::Http::curl
