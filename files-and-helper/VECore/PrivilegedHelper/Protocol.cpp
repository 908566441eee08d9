/*
 * Builds and reads the JSON objects exchanged by helper client and service. The request makers
 * build on one another, starting from an object that holds just the name, and the error replies
 * all go through failure(). Reading is lenient on the client side, where a missing or mistyped
 * field becomes false, an empty string or 0. It is strict on the service side, where the readers
 * return either a value or the failure reply to send back. The functions keep no state.
 */
#include <VECore/PrivilegedHelper/Protocol.h>

#include <cmath>

namespace VECore::PrivilegedHelper::Protocol
{
using nlohmann::json;

json makeRequest (const std::string& name)
{
    // The doubled braces matter: a list of two-element lists that start with a string becomes a
    // JSON object, so "version" gives {"request": "version"} and not an array.
    return json { { Key::request, name } };
}

json makePathRequest (const std::string& name, const std::string& srcFile)
{
    auto request = makeRequest (name);
    request[Key::srcFile] = srcFile;
    return request;
}

json makeTwoPathRequest (const std::string& name, const std::string& srcFile, const std::string& dstFile)
{
    auto request = makePathRequest (name, srcFile);
    request[Key::dstFile] = dstFile;
    return request;
}

json makeTokenRequest (const std::string& name, int64_t token)
{
    auto request = makeRequest (name);
    request[Key::zipToken] = token;
    return request;
}

// The pairs are wrapped one level down: one item ("/a.zip", "/out") gives "zipManifest": {"items":
// [{"src": "/a.zip", "dst": "/out"}]}, which is the shape readZipStart() checks for.
json makeZipStartRequest (const std::vector<ZipItem>& items, bool deleteExisting)
{
    auto list = json::array();
    for (const auto& [src, dst] : items)
        list.push_back (json { { Key::src, src }, { Key::dst, dst } });
    auto request = makeRequest (Request::zipStart);
    request[Key::zipManifest] = json { { Key::items, std::move (list) } };
    request[Key::zipDeleteExisting] = deleteExisting;
    return request;
}

json makeCrashReportInitRequest (const std::string& handler, const std::string& directory,
                                 const std::string& proxyAddress, int consent)
{
    auto request = makeRequest (Request::crashReportInit);
    request[Key::crashReportHandler] = handler;
    request[Key::crashReportDirectory] = directory;
    request[Key::crashReportProxyAddress] = proxyAddress;
    request[Key::crashReportConsent] = consent;
    return request;
}

bool isRequest (const json& request)
{
    return request.is_object() && request.contains (Key::request) && request[Key::request].is_string();
}

json reply (bool result)
{
    return json { { Key::result, result } };
}

json reply (bool result, json value)
{
    return json { { Key::result, result }, { Key::value, std::move (value) } };
}

json failure (const std::string& text)
{
    return reply (false, text);
}

// "result" is true whatever the status, since it tells that the status could be read; a failed
// task shows in "zipStatus" and "errorMessage".
json zipStatusReply (int32_t status, int64_t bytes, const std::string& fileName, const std::string& errorMessage)
{
    return json { { Key::result, true },
                  { Key::zipStatus, status },
                  { Key::zipBytesUnzipped, bytes },
                  { Key::zipFileName, fileName },
                  { Key::errorMessage, errorMessage } };
}

json missingRequest()
{
    return failure ("Missing parameter: request");
}

json unknownRequest (const std::string& name)
{
    return failure ("Unknown request: " + name);
}

json missingParameter (const std::string& key)
{
    return failure ("Missing parameter '" + key + "'");
}

json invalidParameter (const std::string& key)
{
    return failure ("Invalid parameter '" + key + "'");
}

json unknownToken (int64_t token)
{
    return failure ("Unable to find zipper for token - " + std::to_string (token));
}

json invalidPath()
{
    return failure ("Invalid path specified");
}

// True guarantees that the optional holds an object, so callers may dereference it afterwards
// without another check.
bool resultOf (const std::optional<json>& reply)
{
    if (! reply.has_value() || ! reply->is_object())
        return false;
    const auto it = reply->find (Key::result);
    return it != reply->end() && it->is_boolean() && it->get<bool>();
}

std::string textOf (const json& reply, const char* key)
{
    if (! reply.is_object())
        return {};
    const auto it = reply.find (key);
    return it != reply.end() && it->is_string() ? it->get<std::string>() : std::string();
}

namespace
{
// A float is accepted only if it is a whole number: 3.0 gives 3, while 3.5, infinity and NaN give
// nothing. The limit of 9.2e18 lies just below 2^63 (about 9.223e18), because casting a larger
// double to int64_t is undefined.
std::optional<int64_t> asInteger (const json& value)
{
    if (value.is_number_integer())
        return value.get<int64_t>();
    if (value.is_number_float())
    {
        const auto d = value.get<double>();
        if (std::isfinite (d) && std::trunc (d) == d && std::fabs (d) < 9.2e18)
            return static_cast<int64_t> (d);
    }
    return std::nullopt;
}
} // namespace

// A stored 0 and an absent or unusable value look the same to the caller, so check resultOf()
// first where that matters.
int64_t integerOf (const json& reply, const char* key)
{
    if (! reply.is_object())
        return 0;
    const auto it = reply.find (key);
    if (it == reply.end())
        return 0;
    return asInteger (*it).value_or (0);
}

// An absent key and a wrong type get different failure texts. An empty string passes, so callers
// that need content must test for it themselves.
Parsed<std::string> readString (const json& request, const char* key)
{
    const auto it = request.find (key);
    if (it == request.end())
        return { std::nullopt, missingParameter (key) };
    if (! it->is_string())
        return { std::nullopt, invalidParameter (key) };
    return { it->get<std::string>(), {} };
}

Parsed<int64_t> readToken (const json& request)
{
    const auto it = request.find (Key::zipToken);
    if (it == request.end())
        return { std::nullopt, missingParameter (Key::zipToken) };
    // A token written as 7.0 is read as 7, while the string "7" is refused.
    if (auto token = asInteger (*it))
        return { *token, {} };
    return { std::nullopt, invalidParameter (Key::zipToken) };
}

// The order of the checks decides which failure is reported: if both keys are absent, the reply
// names "zipManifest". One bad item rejects the whole request, so no partial list is returned.
Parsed<ZipStart> readZipStart (const json& request)
{
    const auto manifest = request.find (Key::zipManifest);
    if (manifest == request.end())
        return { std::nullopt, missingParameter (Key::zipManifest) };
    const auto deleteExisting = request.find (Key::zipDeleteExisting);
    if (deleteExisting == request.end())
        return { std::nullopt, missingParameter (Key::zipDeleteExisting) };
    if (! deleteExisting->is_boolean())
        return { std::nullopt, invalidParameter (Key::zipDeleteExisting) };
    // The "items" key must be known to exist before it is indexed, because operator[] on a const
    // JSON object has no defined result for an absent key.
    if (! manifest->is_object() || ! manifest->contains (Key::items) || ! (*manifest)[Key::items].is_array())
        return { std::nullopt, invalidParameter (Key::zipManifest) };

    ZipStart start;
    start.deleteExisting = deleteExisting->get<bool>();
    for (const auto& item : (*manifest)[Key::items])
    {
        if (! item.is_object())
            return { std::nullopt, invalidParameter (Key::items) };
        auto src = readString (item, Key::src);
        auto dst = readString (item, Key::dst);
        // An absent "src" is reported as invalid here, not as missing: the failure made by
        // readString() is dropped.
        if (! src || src->empty())
            return { std::nullopt, invalidParameter (Key::src) };
        if (! dst || dst->empty())
            return { std::nullopt, invalidParameter (Key::dst) };
        start.items.emplace_back (*src, *dst);
    }
    // Server::handleZipFileName() takes the first item without a check and relies on this refusal.
    if (start.items.empty())
        return { std::nullopt, failure ("The zip manifest has no items") };
    return { std::move (start), {} };
}
} // namespace VECore::PrivilegedHelper::Protocol
