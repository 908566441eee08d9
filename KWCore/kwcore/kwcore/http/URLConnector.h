#pragma once

#include <kwcore/http/ConnectionSettings.h>
#include <kwcore/http/TextHelpers.h>
#include <kwcore/http/curl/CurlEasy.h>
#include <kwcore/http/curl/HandlePool.h>

#include <juce_core/juce_core.h>


#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace kwcore::Http
{
/** The abstract connector over the owner type T. */
template <typename T>
class URLConnectorBase
{
public:
    using WriteFunction = size_t (*) (T* owner, const char* data, size_t count);
    using HeaderMap = std::map<juce::String, juce::String>;

    URLConnectorBase (T* ownerToUse, juce::String urlToUse, HeaderMap headerMap)
        : url (std::move (urlToUse)), headers (std::move (headerMap)), owner (ownerToUse)
    {
    }
    virtual ~URLConnectorBase() = default;

    virtual std::string responseBody() const = 0;
    virtual int statusCode() const = 0;
    virtual bool head() = 0;
    virtual bool get() = 0;
    virtual bool post (const juce::String& form, long connectTimeoutSeconds) = 0;
    virtual bool upload (const juce::File& file) = 0;
    virtual bool download (uint64_t resumeOffset) = 0;

    std::atomic<WriteFunction> writeFunction { nullptr };
    juce::String url;
    HeaderMap headers;
    std::unique_ptr<juce::InputStream> inputStream;
    std::ostream* destination = nullptr;
    int64_t bytesMoved = 0;
    std::atomic<int64_t> downloadTotal { 0 };
    int64_t contentLength = 0;
    T* owner = nullptr;
};

/** Drives libcurl for one target URL; every operation runs synchronously on an easy handle of the
    process's HandlePool, so that a kept connection to the same server with the same connection settings
    serves it (libcurl opens a new one when the kept one was closed by the server). A failed transfer is a false result with the libcurl code and text kept in errorCode and errorText;
    an option that cannot be set raises curl::CurlSetupError. Every transfer is bounded: it fails when
    fewer than one byte per second moves for the stall time (never shorter than the connect timeout
    of a POST), and `stop` from another thread ends it at once, also while it waits for bytes: the
    handle's SocketWatch keeps the sockets libcurl opens for it and shuts them down, which wakes libcurl's
    wait; a stopped or failed transfer's handle (and so its connections) is closed, never given back. */
template <typename T>
class CURLConnector : public URLConnectorBase<T>
{
public:
    using Base = URLConnectorBase<T>;
    static constexpr long defaultConnectTimeout = 30;
    static constexpr long maxRedirects = 5;
    static constexpr long downloadBufferSize = 262144;

    CURLConnector (T* ownerToUse, juce::String urlToUse, const ConnectionSettings& settings, typename Base::HeaderMap headerMap = {})
        : Base (ownerToUse, std::move (urlToUse), std::move (headerMap)), connection (settings)
    {
    }

    ~CURLConnector() override { releaseHandle(); }

    CURLConnector (const CURLConnector&) = delete;
    CURLConnector& operator= (const CURLConnector&) = delete;

    std::string responseBody() const override { return body.str(); }

    int statusCode() const override { return pooled != nullptr ? static_cast<int> (pooled->easy.responseCode()) : status; }

    /** The time without progress after which a transfer fails (seconds, 30 by default). A POST's
        own timeout raises it for that POST; owners set it to their request's timeout. */
    void setStallTimeout (long seconds) { stallTimeout = std::max (1L, seconds); }

    bool head() override
    {
        reset();
        newHandle();
        configureHandle();
        handle()->set (CURLOPT_URL, target());
        handle()->set (CURLOPT_NOBODY, 1L);
        return perform();
    }

    bool get() override
    {
        reset();
        newHandle();
        configureHandle();
        handle()->set (CURLOPT_URL, target());
        return perform();
    }

    bool post (const juce::String& form, long connectTimeoutSeconds) override
    {
        reset();
        newHandle();
        configureHandle (connectTimeoutSeconds, connectTimeoutSeconds);
        handle()->set (CURLOPT_URL, target());
        setPostBody (form.toStdString());
        return perform();
    }

    bool upload (const juce::File& file) override
    {
        reset();
        std::error_code error;
        const auto size = std::filesystem::file_size (file.getFullPathName().toStdString(), error);
        if (error || size == 0)
            return false;
        auto stream = std::make_unique<juce::FileInputStream> (file);
        if (! stream->openedOk())
            return false;
        this->inputStream = std::move (stream);

        newHandle();
        configureHandle();
        handle()->set (CURLOPT_URL, target());
        handle()->set (CURLOPT_UPLOAD, 1L);
        handle()->set (CURLOPT_READDATA, static_cast<void*> (this));
        handle()->set (CURLOPT_READFUNCTION, &CURLConnector::readData);
        handle()->set (CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t> (size));
        return perform();
    }

    bool download (uint64_t resumeOffset) override
    {
        reset();
        newHandle();
        configureHandle();
        handle()->set (CURLOPT_URL, target());
        handle()->set (CURLOPT_FOLLOWLOCATION, 1L);
        handle()->set (CURLOPT_WRITEDATA, static_cast<void*> (this));
        handle()->set (CURLOPT_WRITEFUNCTION, &CURLConnector::writeData);
        handle()->set (CURLOPT_HEADERFUNCTION, &CURLConnector::readContentLength);
        handle()->set (CURLOPT_HEADERDATA, static_cast<void*> (this));
        // Fewer, larger blocks for the write callback and the file: libcurl's default is 16 KiB.
        handle()->set (CURLOPT_BUFFERSIZE, downloadBufferSize);
        if (resumeOffset != 0)
            handle()->set (CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t> (resumeOffset));
        return perform();
    }

    /** Asks a running transfer to end at once, and every later transfer of this connector to end before
        it connects; callable from any thread. The operation then returns false with `stopped` set. */
    void stop()
    {
        std::lock_guard guard (handleLock);
        stopped = true;
        if (pooled != nullptr)
            pooled->watch.shutDownAll();
    }

    // The steps of an operation, for owners that run their own sequence on a fresh handle.

    /** Releases the input stream and zeroes the counters of the next transfer. */
    void reset()
    {
        this->inputStream.reset();
        this->bytesMoved = 0;
        this->downloadTotal = 0;
    }

    /** Replaces the current handle (given back to the pool when its transfer succeeded) by one from the
        pool that writes into body; a stopped connector gets a new handle that cannot connect. */
    void newHandle()
    {
        releaseHandle();
        auto fresh = stopped ? std::make_unique<curl::PooledHandle> (connection) : curl::HandlePool::shared().take (connection);
        fresh->prepare (&body);
        std::lock_guard guard (handleLock);
        pooled = std::move (fresh);
        if (stopped)
            pooled->watch.shutDownAll();
    }

    /** The options every transfer gets: redirects (http and https only, limited), peer and host
        verification against the system's trusted roots, TLS 1.2 at least, the connect timeout, the
        stall bound, the stop-aware progress callback, the header check (readContentLength) and the proxy (always set; empty means none, so
        the environment's proxy variables are not applied a second time). */
    void configureHandle (long connectTimeoutSeconds = defaultConnectTimeout, long requestTimeoutSeconds = 0)
    {
        handle()->set (CURLOPT_FOLLOWLOCATION, 1L);
        handle()->set (CURLOPT_REDIR_PROTOCOLS_STR, std::string ("http,https"));
        handle()->set (CURLOPT_MAXREDIRS, maxRedirects);
        handle()->set (CURLOPT_SSL_VERIFYHOST, 2L);
        handle()->set (CURLOPT_SSL_VERIFYPEER, 1L);
        handle()->set (CURLOPT_SSLVERSION, static_cast<long> (CURL_SSLVERSION_TLSv1_2));
        handle()->set (CURLOPT_USE_SSL, static_cast<long> (CURLUSESSL_TRY));
        handle()->set (CURLOPT_CONNECTTIMEOUT, connectTimeoutSeconds);
        handle()->set (CURLOPT_LOW_SPEED_LIMIT, 1L);
        handle()->set (CURLOPT_LOW_SPEED_TIME, std::max (stallTimeout, requestTimeoutSeconds));
        handle()->set (CURLOPT_XFERINFODATA, static_cast<void*> (this));
        handle()->set (CURLOPT_XFERINFOFUNCTION, &CURLConnector::reportProgress);
        handle()->set (CURLOPT_NOPROGRESS, 0L);
        handle()->set (CURLOPT_HEADERFUNCTION, &CURLConnector::readContentLength);
        handle()->set (CURLOPT_HEADERDATA, static_cast<void*> (this));
        handle()->set (CURLOPT_PROXY, connection.proxyAddress);
        if (connection.proxyPort != 0)
            handle()->set (CURLOPT_PROXYPORT, static_cast<long> (connection.proxyPort));
        if (! connection.proxyUsername.empty() || ! connection.proxyPassword.empty())
            handle()->set (CURLOPT_PROXYUSERPWD,
                       curl::escapeCredential (connection.proxyUsername) + ":" + curl::escapeCredential (connection.proxyPassword));
    }

    /** Sets the body of a POST; libcurl keeps its own copy. */
    void setPostBody (const std::string& bytes)
    {
        handle()->set (CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t> (bytes.size()));
        handle()->set (CURLOPT_COPYPOSTFIELDS, bytes.c_str());
    }

    /** Sends the header map, runs the transfer and reads the status. */
    bool perform()
    {
        bool result = false;
        reusable = false;
        curl::CurlHeaderList list;
        errorCode = 0;
        errorText.clear();
        replyFault.clear();
        try
        {
            for (const auto& [name, value] : this->headers)
                list.add (value.isEmpty() ? (name + ";").toStdString() : (name + ": " + value).toStdString());
            handle()->set (CURLOPT_HTTPHEADER, list.get());
            const auto performed = handle()->perform();
            result = performed.ok();
            reusable = result;
            if (! result)
            {
                errorCode = static_cast<int> (performed.code);
                errorText = replyFault.empty() ? performed.text : replyFault;
            }
        }
        catch (const curl::CurlSetupError& e)
        {
            errorCode = static_cast<int> (e.code());
            errorText = e.what();
        }
        catch (const std::exception& e)
        {
            std::cerr << "Got an exception: " << e.what() << std::endl;
            errorText = e.what();
        }
        status = static_cast<int> (handle()->responseCode());
        handle()->set (CURLOPT_HTTPHEADER, static_cast<curl_slist*> (nullptr));
        return result;
    }

    curl::EasyHandle* handle() const { return pooled != nullptr ? &pooled->easy : nullptr; }

    // libcurl callbacks; the user pointer is the connector.

    static size_t writeData (char* data, size_t size, size_t count, void* user)
    {
        auto* self = static_cast<CURLConnector*> (user);
        const auto n = size * count;
        const auto function = self->writeFunction.load();
        if (function == nullptr)
            return 0;
        return function (self->owner, data, n);
    }

    static size_t readData (char* buffer, size_t size, size_t count, void* user)
    {
        auto* self = static_cast<CURLConnector*> (user);
        if (self->stopped)
            return CURL_READFUNC_ABORT;
        if (self->inputStream == nullptr)
            return 0;
        const auto n = size * count;
        if (! self->inputStream->setPosition (self->bytesMoved))
            return CURL_READFUNC_ABORT;
        const auto got = self->inputStream->read (buffer, static_cast<int> (std::min<size_t> (n, 1 << 30)));
        if (got < 0)
            return CURL_READFUNC_ABORT;
        self->bytesMoved += got;
        return static_cast<size_t> (got);
    }

    static int reportProgress (void* user, curl_off_t downloadTotalNow, curl_off_t, curl_off_t, curl_off_t)
    {
        auto* self = static_cast<CURLConnector*> (user);
        self->downloadTotal = static_cast<int64_t> (downloadTotalNow);
        return self->stopped ? 1 : 0;
    }

    /** Records the values of the Content-Length and Content-Range header lines (names in any case) of
        the latest reply; a status line (a redirect's next reply) forgets the previous range. A
        Content-Length that is not a decimal number ends the transfer (libcurl would take its leading
        digits and cut the body short or wait for bytes that never come). */
    static size_t readContentLength (char* line, size_t size, size_t count, void* user)
    {
        const auto n = size * count;
        auto* self = static_cast<CURLConnector*> (user);
        if (self == nullptr)
            return n;
        const std::string text (line, n);
        if (text.rfind ("HTTP/", 0) == 0)
        {
            self->contentRangeStart = -1;
            return n;
        }
        const auto colon = text.find (':');
        if (colon == std::string::npos)
            return n;
        const auto name = Text::trimmed (text.substr (0, colon));
        const auto value = Text::trimmed (text.substr (colon + 1));
        if (Text::equalsIgnoreCase (name, "content-range"))
        {
            self->contentRangeStart = Text::contentRangeStart (value);
            return n;
        }
        if (! Text::equalsIgnoreCase (name, "content-length"))
            return n;
        if (value.empty())
            return n;
        if (! std::all_of (value.begin(), value.end(), [] (char c) { return c >= '0' && c <= '9'; }))
        {
            self->replyFault = "The reply's Content-Length is not a number: " + value;
            return 0;
        }
        try
        {
            self->contentLength = std::stoll (value);
        }
        catch (const std::exception&)
        {
            self->replyFault = "The reply's Content-Length is too large: " + value;
            return 0;
        }
        return n;
    }

    int errorCode = 0;
    std::string errorText;
    std::atomic<bool> stopped { false };
    int64_t contentRangeStart = -1; ///< first byte of the latest reply's Content-Range, or -1
    std::string replyFault;         ///< why the header check ended the last transfer; empty when it did not
    ConnectionSettings connection;

private:
    std::string target() const { return this->url.toStdString(); }

    /** Gives the handle back to the pool after a transfer that succeeded and was not stopped; closes it
        otherwise, so that a connection in an unknown state (or shut down by stop) serves nothing else. */
    void releaseHandle()
    {
        std::unique_ptr<curl::PooledHandle> released;
        {
            std::lock_guard guard (handleLock);
            released = std::move (pooled);
        }
        if (released != nullptr && reusable && ! stopped)
            curl::HandlePool::shared().giveBack (std::move (released));
        reusable = false;
    }

    std::mutex handleLock; // guards pooled against a stop from another thread and the test of stopped there
    std::unique_ptr<curl::PooledHandle> pooled;
    bool reusable = false; ///< the last transfer succeeded, so its connection is in a known state
    std::ostringstream body;
    int status = 0;
    long stallTimeout = defaultConnectTimeout;
};
} // namespace kwcore::Http
