#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

/** The records that travel between a helper client and a helper service: request names, parameter keys,
    every request and reply, zip tokens and zip status codes. Both ends build and read them only here. */
namespace VECore::PrivilegedHelper::Protocol
{
inline constexpr const char* serviceVersion = "3.4.18";

namespace Key
{
    inline constexpr const char* request = "request";
    inline constexpr const char* result = "result";
    inline constexpr const char* value = "value";
    inline constexpr const char* srcFile = "srcFile";
    inline constexpr const char* dstFile = "dstFile";
    inline constexpr const char* zipToken = "zipToken";
    inline constexpr const char* zipManifest = "zipManifest";
    inline constexpr const char* zipDeleteExisting = "zipDeleteExisting";
    inline constexpr const char* items = "items";
    inline constexpr const char* src = "src";
    inline constexpr const char* dst = "dst";
    inline constexpr const char* zipStatus = "zipStatus";
    inline constexpr const char* zipBytesUnzipped = "zipBytesUnzipped";
    inline constexpr const char* zipFileName = "zipFileName";
    inline constexpr const char* errorMessage = "errorMessage";
    inline constexpr const char* crashReportHandler = "crashReportHandler";
    inline constexpr const char* crashReportDirectory = "crashReportDirectory";
    inline constexpr const char* crashReportProxyAddress = "crashReportProxyAddress";
    inline constexpr const char* crashReportConsent = "crashReportConsent";
} // namespace Key

namespace Request
{
    inline constexpr const char* version = "version";
    inline constexpr const char* shutdown = "shutdown";
    inline constexpr const char* copyFile = "copyFile";
    inline constexpr const char* createDirectories = "createDirectories";
    inline constexpr const char* rename = "rename";
    inline constexpr const char* removeAll = "removeAll";
    inline constexpr const char* setWritable = "setWritable";
    inline constexpr const char* setExecute = "setExecute";
    inline constexpr const char* installUpdate = "installUpdate";
    inline constexpr const char* zipBytesUnzipped = "zipBytesUnzipped";
    inline constexpr const char* zipErrorMessage = "zipErrorMessage";
    inline constexpr const char* zipFileName = "zipFileName";
    inline constexpr const char* zipStart = "zipStart";
    inline constexpr const char* zipStop = "zipStop";
    inline constexpr const char* zipStatus = "zipStatus";
    inline constexpr const char* crashReportInit = "crashReportInit";
} // namespace Request

/** Zip status codes. */
enum ZipStatus : int32_t
{
    queued = 0,
    running = 1,
    finished = 2,
    failed = 3
};

using ZipItem = std::pair<std::string, std::string>; ///< archive path, destination folder path (UTF-8)

//==============================================================================
// Requests

nlohmann::json makeRequest (const std::string& name);
nlohmann::json makePathRequest (const std::string& name, const std::string& srcFile);
nlohmann::json makeTwoPathRequest (const std::string& name, const std::string& srcFile, const std::string& dstFile);
nlohmann::json makeTokenRequest (const std::string& name, int64_t token);
nlohmann::json makeZipStartRequest (const std::vector<ZipItem>& items, bool deleteExisting);
nlohmann::json makeCrashReportInitRequest (const std::string& handler, const std::string& directory,
                                           const std::string& proxyAddress, int consent);

/** True when the value is an object with a string "request". */
bool isRequest (const nlohmann::json& request);

//==============================================================================
// Replies

nlohmann::json reply (bool result);
nlohmann::json reply (bool result, nlohmann::json value);
/** {"result": false, "value": text} */
nlohmann::json failure (const std::string& text);
nlohmann::json zipStatusReply (int32_t status, int64_t bytes, const std::string& fileName, const std::string& errorMessage);

nlohmann::json missingRequest();                                   ///< "Missing parameter: request"
nlohmann::json unknownRequest (const std::string& name);           ///< "Unknown request: <name>"
nlohmann::json missingParameter (const std::string& key);          ///< "Missing parameter '<key>'"
nlohmann::json invalidParameter (const std::string& key);          ///< "Invalid parameter '<key>'"
nlohmann::json unknownToken (int64_t token);                       ///< "Unable to find zipper for token - <token>"
nlohmann::json invalidPath();                                      ///< "Invalid path specified"

/** The reply's "result"; false when it is missing or not a boolean. */
bool resultOf (const std::optional<nlohmann::json>& reply);
/** The reply's value under key as text; empty when missing or not a string. */
std::string textOf (const nlohmann::json& reply, const char* key);
/** The reply's value under key as a 64-bit integer (any JSON number); 0 when missing or not a number. */
int64_t integerOf (const nlohmann::json& reply, const char* key);

//==============================================================================
// Reading requests on the service side. Each reader gives the value, or the failure reply to send.

template <typename T>
struct Parsed
{
    std::optional<T> value;
    nlohmann::json failure;

    explicit operator bool() const noexcept { return value.has_value(); }
    const T& operator*() const { return *value; }
    const T* operator->() const { return &*value; }
};

struct ZipStart
{
    std::vector<ZipItem> items;
    bool deleteExisting = false;
};

Parsed<std::string> readString (const nlohmann::json& request, const char* key);
Parsed<int64_t> readToken (const nlohmann::json& request);
/** Needs "zipManifest" with a non-empty "items" array of {"src", "dst"} strings and a boolean
    "zipDeleteExisting". */
Parsed<ZipStart> readZipStart (const nlohmann::json& request);
} // namespace VECore::PrivilegedHelper::Protocol
