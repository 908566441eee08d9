#pragma once

#include <curl/curl.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

// A thin object wrapper over the libcurl easy interface.
namespace kwcore::Http::curl
{
/** Raised when an option cannot be set or an info cannot be read. */
class CurlSetupError : public std::runtime_error
{
public:
    CurlSetupError (CURLcode code, const std::string& text);
    CURLcode code() const { return code_; }

private:
    CURLcode code_;
};

/** libcurl's process-wide initialisation, done once on first use. */
void ensureGlobalInit();

/** The result of one perform: the libcurl code and its error text (empty on success). */
struct PerformResult
{
    CURLcode code = CURLE_OK;
    std::string text;
    bool ok() const { return code == CURLE_OK; }
};

/** A header list (curl_slist) that frees itself. */
class CurlHeaderList
{
public:
    CurlHeaderList() = default;
    ~CurlHeaderList();
    CurlHeaderList (const CurlHeaderList&) = delete;
    CurlHeaderList& operator= (const CurlHeaderList&) = delete;

    void add (const std::string& line);
    curl_slist* get() const { return list; }

private:
    curl_slist* list = nullptr;
};

/** One easy handle. Its default write target is a stream, to which every received chunk is appended. */
class EasyHandle
{
public:
    explicit EasyHandle (std::ostream* defaultTarget = nullptr);
    ~EasyHandle();
    EasyHandle (const EasyHandle&) = delete;
    EasyHandle& operator= (const EasyHandle&) = delete;

    /** Sets one option; throws CurlSetupError when libcurl refuses it. */
    template <typename Value>
    void set (CURLoption option, Value value)
    {
        CURLcode code;
        if constexpr (std::is_same_v<Value, std::string>)
            code = curl_easy_setopt (handle, option, value.c_str());
        else if constexpr (std::is_same_v<Value, bool>)
            code = curl_easy_setopt (handle, option, value ? 1L : 0L);
        else if constexpr (std::is_integral_v<Value> && ! std::is_same_v<Value, curl_off_t> && ! std::is_same_v<Value, long>)
            code = curl_easy_setopt (handle, option, static_cast<long> (value));
        else
            code = curl_easy_setopt (handle, option, value);
        if (code != CURLE_OK)
            throw CurlSetupError (code, std::string ("Cannot set curl option ") + std::to_string ((int) option) + ": "
                                            + curl_easy_strerror (code));
    }

    /** Runs the transfer. */
    PerformResult perform();

    /** CURLINFO_RESPONSE_CODE of the last transfer (0 when no response arrived). */
    long responseCode() const;

    CURL* get() const { return handle; }

private:
    static size_t writeToStream (char* data, size_t size, size_t count, void* stream);

    CURL* handle = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] {};
};

/** Percent-escapes everything but ASCII letters, digits and , $ _ - . * ! ' ( ), with upper-case hex. */
std::string escapeCredential (const std::string& text);

/** Percent-escapes every byte but ASCII letters, digits and the characters of `kept`, with upper-case hex. */
std::string percentEncode (const std::string& text, const char* kept);
} // namespace kwcore::Http::curl
