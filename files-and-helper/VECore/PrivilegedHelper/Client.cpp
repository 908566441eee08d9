/*
 * Turns each helper operation into a JSON request, and its reply into a bool, number, text or
 * status. The methods build the request with Protocol, pass it through sendRequest() to the
 * virtual send() that a derived client supplies, and read the answer with Protocol's readers.
 * Callers that get a bool therefore cannot tell a missing reply from a false result. unzip()
 * strings several requests together: it starts a task, keeps the token from the reply and polls
 * with it until the status leaves queued and running.
 */
#include <VECore/PrivilegedHelper/Client.h>

#include <CoreLib/text/Utf8Text.h>

#include <VECore/PrivilegedHelper/Protocol.h>

#include <spdlog/spdlog.h>

#include <thread>

using nlohmann::json;

namespace VECore::PrivilegedHelper
{
namespace P = Protocol;

namespace
{
// toStdString() yields UTF-8, the encoding the JSON library expects in its strings.
std::string utf8 (const juce::File& path)
{
    return path.getFullPathName().toStdString();
}

// Null, {} and [] count as empty; {"result": false} does not, and neither does a bare scalar such
// as false or "".
bool isEmptyReply (const json& reply)
{
    return reply.is_null() || ((reply.is_object() || reply.is_array()) && reply.empty());
}
} // namespace

Client::Reply Client::sendRequest (const json& request, uint32_t transport)
{
    // A malformed request never reaches send(); the caller gets the same empty optional as when
    // the service does not answer.
    if (! request.is_object() || ! request.contains (P::Key::request))
        return std::nullopt;
    return send (request, transport);
}

bool Client::version (juce::String& text, uint32_t transport)
{
    const auto reply = sendRequest (P::makeRequest (P::Request::version), transport);
    if (! reply.has_value())
        return false;
    // An empty reply, or an object with a "status" key, is not taken as a version answer. The
    // service is then asked to shut down, the outcome of that is ignored, and text keeps its old
    // content.
    if (isEmptyReply (*reply) || (reply->is_object() && reply->contains ("status")))
    {
        shutdown (transport);
        return false;
    }
    const bool ok = P::resultOf (reply);
    if (ok)
        text = Tandrel::stringFromUtf8 (P::textOf (*reply, P::Key::value));
    return ok;
}

bool Client::shutdown (uint32_t transport)
{
    const auto reply = sendRequest (P::makeRequest (P::Request::shutdown), transport);
    return reply.has_value() && isEmptyReply (*reply);
}

bool Client::copyFile (const VECore::Filesystem::Path& source, const VECore::Filesystem::Path& destination,
                       uint32_t transport)
{
    return P::resultOf (sendRequest (P::makeTwoPathRequest (P::Request::copyFile, utf8 (source), utf8 (destination)),
                                     transport));
}

bool Client::createDirectories (const VECore::Filesystem::Path& folder, uint32_t transport)
{
    return P::resultOf (sendRequest (P::makePathRequest (P::Request::createDirectories, utf8 (folder)), transport));
}

bool Client::rename (const VECore::Filesystem::Path& source, const VECore::Filesystem::Path& destination,
                     uint32_t transport)
{
    return P::resultOf (sendRequest (P::makeTwoPathRequest (P::Request::rename, utf8 (source), utf8 (destination)),
                                     transport));
}

bool Client::removeAll (const VECore::Filesystem::Path& path, uint32_t transport)
{
    return P::resultOf (sendRequest (P::makePathRequest (P::Request::removeAll, utf8 (path)), transport));
}

bool Client::setWritable (const VECore::Filesystem::Path& path, uint32_t transport)
{
    return P::resultOf (sendRequest (P::makePathRequest (P::Request::setWritable, utf8 (path)), transport));
}

bool Client::setExecute (const VECore::Filesystem::Path& path, uint32_t transport)
{
    return P::resultOf (sendRequest (P::makePathRequest (P::Request::setExecute, utf8 (path)), transport));
}

bool Client::installUpdate (const VECore::Filesystem::Path& bundle, uint32_t transport)
{
    return P::resultOf (sendRequest (P::makePathRequest (P::Request::installUpdate, utf8 (bundle)), transport));
}

bool Client::zipStop (int64_t token, uint32_t transport)
{
    return P::resultOf (sendRequest (P::makeTokenRequest (P::Request::zipStop, token), transport));
}

bool Client::crashReportInit (const VECore::Filesystem::Path& handler, const VECore::Filesystem::Path& directory,
                              const juce::String& proxyAddress, int consent, uint32_t transport)
{
    return P::resultOf (sendRequest (P::makeCrashReportInitRequest (utf8 (handler), utf8 (directory),
                                                                    proxyAddress.toStdString(), consent),
                                     transport));
}

// Left unreduced because unzip() must tell three cases apart: no reply, a failure reply with its
// texts, and a status.
Client::Reply Client::zipStatus (int64_t token, uint32_t transport)
{
    return sendRequest (P::makeTokenRequest (P::Request::zipStatus, token), transport);
}

int64_t Client::zipBytesUnzipped (int64_t token, uint32_t transport)
{
    const auto reply = sendRequest (P::makeTokenRequest (P::Request::zipBytesUnzipped, token), transport);
    // resultOf() is true only for a reply that is present and an object, so *reply is not reached
    // on an empty optional. A returned 0 can mean a failed request as well as nothing unpacked
    // yet.
    return P::resultOf (reply) ? P::integerOf (*reply, P::Key::value) : 0;
}

std::string Client::zipErrorMessage (int64_t token, uint32_t transport)
{
    const auto reply = sendRequest (P::makeTokenRequest (P::Request::zipErrorMessage, token), transport);
    return P::resultOf (reply) ? P::textOf (*reply, P::Key::value) : std::string();
}

juce::String Client::zipFileName (int64_t token, uint32_t transport)
{
    const auto reply = sendRequest (P::makeTokenRequest (P::Request::zipFileName, token), transport);
    // A name that does not convert from UTF-8 gives an empty string, just like a failed request.
    return P::resultOf (reply) ? Tandrel::exactStringFromUtf8 (P::textOf (*reply, P::Key::value)).value_or (juce::String())
                               : juce::String();
}

void Client::waitBeforeStatusPoll (int64_t) { std::this_thread::sleep_for (pollInterval); }

UnzipResult Client::unzip (const Items& items, bool deleteExisting, int64_t& token, const Progress& progress,
                           uint32_t transport)
{
    std::vector<P::ZipItem> manifest;
    for (const auto& [archive, destination] : items)
        manifest.emplace_back (utf8 (archive), utf8 (destination));

    const auto started = sendRequest (P::makeZipStartRequest (manifest, deleteExisting), transport);
    // No answer, a null answer and a refusal are logged differently, but all return the default
    // result: status 3 and no archive.
    if (! started.has_value())
    {
        spdlog::error ("Unable to send zipStart request");
        return {};
    }
    if (started->is_null())
    {
        spdlog::error ("Invalid response to zipStart");
        return {};
    }
    if (! P::resultOf (started))
    {
        spdlog::error ("Unable to send zipStart request - {}", P::textOf (*started, P::Key::value));
        return {};
    }

    // This first call comes before token is assigned, so a progress callback can use token only
    // from its second call on.
    if (progress)
        progress (0);
    token = P::integerOf (*started, P::Key::value);

    int32_t status = P::queued;
    // The unsigned cast makes one comparison cover both ends of the range: 0 (queued) and 1
    // (running) continue, 2 and 3 stop, and a negative status such as -1 becomes 4294967295 and
    // stops too.
    while (static_cast<uint32_t> (status) <= P::running)
    {
        waitBeforeStatusPoll (token);
        // Ends the loop when the service no longer answers at all.
        const auto reply = zipStatus (token, anyTransport);
        if (! reply.has_value() || reply->is_null())
        {
            spdlog::error ("Unable to get zipStatus");
            return {};
        }
        // A false result means the status request itself failed, for instance for an unknown
        // token. Protocol::failure() puts its text under "value", so that is used when
        // "errorMessage" is empty. The returned status stays at its default of 3.
        if (! P::resultOf (reply))
        {
            const auto fileName = P::textOf (*reply, P::Key::zipFileName);
            const auto error = P::textOf (*reply, P::Key::errorMessage).empty() ? P::textOf (*reply, P::Key::value)
                                                                              : P::textOf (*reply, P::Key::errorMessage);
            spdlog::error ("Unzip Error - {} - {}", fileName, error);
            UnzipResult result;
            if (const auto path = Tandrel::exactStringFromUtf8 (fileName); path && path->isNotEmpty())
                result.archive = VECore::Filesystem::Path (*path);
            return result;
        }
        // Reported before the status is examined, so the byte count of the poll that ends the loop
        // is delivered as well.
        if (progress)
            progress (P::integerOf (*reply, P::Key::zipBytesUnzipped));
        status = static_cast<int32_t> (P::integerOf (*reply, P::Key::zipStatus));
    }

    // A task that failed while its status request succeeded also ends here: status is then 3, and
    // archive stays empty.
    UnzipResult result;
    result.status = status;
    return result;
}
} // namespace VECore::PrivilegedHelper
