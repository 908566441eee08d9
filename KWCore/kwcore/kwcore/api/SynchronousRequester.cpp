/*
 * Sends a named API request as a form POST and collects the reply text in responseStream, trying
 * up to three transports in turn: libcurl, a JUCE URL stream and Asio. request() picks the chain
 * from the endpoint's connection settings and moves on when a transport does not complete. Each
 * transport is registered through becomeActive() while it runs, so that stop() can end it from
 * another thread, and is cleared by becomeIdle() before it is destroyed. No function below clears
 * the stopped flag, so later requests end as stopped too.
 */
#include <kwcore/api/SynchronousRequester.h>

#include <kwcore/api/FormEncoding.h>
#include <kwcore/http/Log.h>
#include <kwcore/http/Request.h>

#include <juce_core/juce_core.h>

#include <algorithm>
#include <exception>
#include <type_traits>

namespace kwcore::Api
{
namespace
{
const std::string setupFailure = "Error setting up CURL request";

/** The bound of the handshake that looks for the reason of a failed URL stream. */
constexpr long certificateCheckSeconds = 5;

Http::Outcome failedWithStatus (int status) { return Http::Outcome::error (0, "Failed with status - " + std::to_string (status)); }

/** libcurl's codes for a peer whose certificate chain or name did not verify. */
bool isCertificateFailure (int code)
{
    return code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CACERT_BADFILE || code == CURLE_SSL_ISSUER_ERROR
           || code == CURLE_SSL_PINNEDPUBKEYNOTMATCH;
}

void logCertificateFailure (const std::string& url, const std::string& errorText)
{
    Http::httpLog()->error ("TLS certificate of {} was not accepted: {}", url, errorText);
}
} // namespace

SynchronousRequester::SynchronousRequester (Http::HttpInterface* engineToUse, const Http::Endpoint& endpointToUse)
    : engine (engineToUse), endpoint (endpointToUse)
{
}

std::string SynchronousRequester::apiUrl (const Http::Endpoint& endpoint)
{
    return "https://" + endpoint.host() + (endpoint.port().empty() ? "" : ":" + endpoint.port()) + "/api/";
}

long SynchronousRequester::transportTimeoutSeconds (uint64_t milliseconds)
{
    // Rounds up to whole seconds and keeps the result between 30 and 86400. 45500 ms gives (45500
    // + 999) / 1000 = 46, while 1000 ms gives 30. The cap also keeps the conversion back to
    // milliseconds in requestViaJuce within an int.
    const auto seconds = static_cast<long> (std::min<uint64_t> ((milliseconds + 999) / 1000, 24 * 3600));
    return std::max (30L, seconds);
}

void SynchronousRequester::stop()
{
    // Holding the lock keeps a registered transport alive while it is being stopped: its owner
    // needs the same lock in becomeIdle() before destroying it.
    std::lock_guard guard (activeLock);
    stopped = true;
    if (activeConnector != nullptr)
        activeConnector->stop();
    if (activeStream != nullptr)
        activeStream->cancel();
    if (activeTransfer != nullptr)
        activeTransfer->stop();
}

// Registers the transport under the lock that stop() takes. A stop therefore either finds the
// pointer or has already set the flag; in the second case the result is false and the caller must
// not start the transport. The slot is chosen at compile time from the pointer's type.
template <typename Transport>
bool SynchronousRequester::becomeActive (Transport* transport)
{
    std::lock_guard guard (activeLock);
    if (stopped)
        return false;
    if constexpr (std::is_same_v<Transport, Http::CURLConnector<SynchronousRequester>>)
        activeConnector = transport;
    else if constexpr (std::is_same_v<Transport, Http::FrameworkStream>)
        activeStream = transport;
    else
        activeTransfer = transport;
    return true;
}

void SynchronousRequester::becomeIdle()
{
    std::lock_guard guard (activeLock);
    activeConnector = nullptr;
    activeStream = nullptr;
    activeTransfer = nullptr;
}

Http::Outcome SynchronousRequester::request (const std::string& name, const std::string& data)
{
    // str() drops the previous reply's text, while clear() resets only the stream's error flags,
    // so both are needed.
    responseStream.str ({});
    responseStream.clear();
    if (stopped)
        return Http::Outcome::stopped();

    const auto form = makeFormBody (name, data);
    const auto url = apiUrl (endpoint);
    const auto settings = endpoint.connection;
    auto log = Http::httpLog();

    // The downloader value selects the chain: 0 tries libcurl, JUCE, then Asio; 1 tries libcurl,
    // then Asio; 2 tries JUCE, then Asio; another value goes straight to Asio.
    if (settings.downloader == 0 || settings.downloader == 1)
    {
        const auto outcome = requestViaCurl (url, form, settings);
        // A completed outcome ends the chain whatever its HTTP status. The flag is read again so
        // that a stop during the transfer wins over a reply that still arrived, and no fallback
        // starts after it.
        if (outcome.isCompleted() || stopped)
            return stopped ? Http::Outcome::stopped() : outcome;
        log->info (settings.downloader == 0 ? "falling back to JUCE request system" : "falling back to Asio request system");
    }

    if (settings.downloader == 0 || settings.downloader == 2)
    {
        const auto outcome = requestViaJuce (url, form);
        if (outcome.isCompleted() || stopped)
            return stopped ? Http::Outcome::stopped() : outcome;
        log->info ("falling back to Asio request system");
    }

    return requestViaAsio (form);
}

Http::Outcome SynchronousRequester::requestViaCurl (const std::string& url, const std::string& form,
                                                    const Http::ConnectionSettings& settings)
{
    Http::CURLConnector<SynchronousRequester>::HeaderMap headers;
    if (const auto authorization = Http::stagingAuthorization (endpoint))
        headers[juce::String (authorization->first)] = juce::String (authorization->second);
    Http::CURLConnector<SynchronousRequester> connector (this, juce::String (url), settings, headers);
    if (! becomeActive (&connector))
        return Http::Outcome::stopped();
    bool performed = false;
    try
    {
        performed = connector.post (juce::String (form), transportTimeoutSeconds (timeoutMs));
    }
    catch (const std::exception&)
    {
        // The connector dies when this function returns, so its pointer must be cleared on the
        // exception path too.
        becomeIdle();
        Http::httpLog()->error (setupFailure);
        return Http::Outcome::error (0, setupFailure);
    }
    becomeIdle();

    const int status = connector.statusCode();
    // Tested before the result of post(), so that a stopped transfer is not reported as a failure.
    if (connector.stopped)
        return Http::Outcome::stopped();
    if (! performed)
    {
        if (isCertificateFailure (connector.errorCode))
            logCertificateFailure (url, connector.errorText);
        else if (connector.errorCode == CURLE_OPERATION_TIMEDOUT)
            Http::httpLog()->info ("the request to {} timed out: {}", url, connector.errorText);
        return failedWithStatus (status);
    }

    const auto text = trimToJsonObject (connector.responseBody());
    // A reply that trims to nothing counts as a failed transport even with a good HTTP status, so
    // request() tries the next one.
    if (text.empty())
        return failedWithStatus (status);
    responseStream << text;
    return Http::Outcome::completed (status);
}

Http::Outcome SynchronousRequester::requestViaJuce (const std::string& url, const std::string& form)
{
    Http::FrameworkStream::Options options;
    options.connectionTimeoutMs = static_cast<int> (transportTimeoutSeconds (timeoutMs) * 1000);
    options.extraHeaders = "Content-Type: application/x-www-form-urlencoded";
    // The headers share one string, so a line break has to separate the second from the first.
    if (const auto authorization = Http::stagingAuthorization (endpoint))
        options.extraHeaders << "\r\n" << authorization->first << ": " << authorization->second;
    Http::FrameworkStream stream (juce::URL (juce::String (url)).withPOSTData (juce::MemoryBlock (form.data(), form.size())), true, options);
    if (! becomeActive (&stream))
        return Http::Outcome::stopped();

    std::string text;
    const bool connected = stream.connect();
    const int status = stream.stream().getStatusCode();
    if (connected)
    {
        // The body is read while the stream is still registered, so a stop also reaches a slow
        // read; -1 means read to the end.
        juce::MemoryOutputStream received;
        received.writeFromInputStream (stream.stream(), -1);
        text = trimToJsonObject (received.toString().toStdString());
    }
    becomeIdle();
    // Tested before the text is used, since a cancelled read can leave only part of a reply.
    if (stream.isCancelled())
        return Http::Outcome::stopped();
    // The extra handshake affects only the log; the outcome below is the same whatever it finds.
    if (! connected)
        checkCertificateOf (url);

    if (text.empty())
        return failedWithStatus (status);
    responseStream << text;
    return Http::Outcome::completed (status);
}

void SynchronousRequester::checkCertificateOf (const std::string& url)
{
    // The URL stream keeps the reason of a failed connection to itself. A handshake alone, with the same
    // checks of the server's certificate, tells whether the certificate was refused.
    if (url.rfind ("https://", 0) != 0)
        return;
    Http::CURLConnector<SynchronousRequester> probe (this, juce::String (url), endpoint.connection, {});
    if (! becomeActive (&probe))
        return;
    try
    {
        probe.setStallTimeout (certificateCheckSeconds);
        probe.newHandle();
        probe.configureHandle (certificateCheckSeconds);
        probe.handle()->set (CURLOPT_URL, url);
        // libcurl ends after the connection and TLS handshake with this option, so neither a
        // request nor the form is sent.
        probe.handle()->set (CURLOPT_CONNECT_ONLY, 1L);
        if (! probe.perform() && isCertificateFailure (probe.errorCode))
            logCertificateFailure (url, probe.errorText);
    }
    catch (const std::exception&)
    {
        // Only a diagnosis: the request has failed either way.
    }
    becomeIdle();
}

// Unlike the other two transports, this one writes the reply to responseStream untrimmed and as it
// arrives.
Http::Outcome SynchronousRequester::requestViaAsio (const std::string& form)
{
    Http::SynchronousHttp transfer (*engine);
    transfer.setTimeout (timeoutMs);
    const auto request = Http::makePostRequest (endpoint, "/api/", form);
    auto& stream = responseStream;
    if (! becomeActive (&transfer))
        return Http::Outcome::stopped();
    // Clears the registration when start() returns or throws. Being declared after the transfer,
    // it is destroyed first, while the transfer still exists.
    struct Idle
    {
        SynchronousRequester& owner;
        ~Idle() { owner.becomeIdle(); }
    } idle { *this };
    return transfer.start (
        request,
        [&stream] (Http::StatusCode, uint64_t count, asio::streambuf* buffer)
        {
            const auto size = buffer->size();
            // Only the last count bytes of the buffer are written, then all of it is consumed:
            // with 120 bytes held and a count of 100, writing starts at offset 20. The minimum
            // keeps that offset from wrapping below zero.
            const auto take = std::min<uint64_t> (count, size);
            const auto* bytes = static_cast<const char*> (buffer->data().data());
            stream.write (bytes + (size - take), static_cast<std::streamsize> (take));
            buffer->consume (size);
        },
        [this, &transfer]
        {
            // The transfer clears its stop when it begins: a stop that came just before is given again.
            if (stopped)
                transfer.stop();
        });
}
} // namespace kwcore::Api
