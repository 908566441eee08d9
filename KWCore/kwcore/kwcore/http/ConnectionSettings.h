#pragma once

#include <cstdint>
#include <string>

namespace kwcore::Http
{
/** The user's connection choices, copied into every endpoint and engine the core builds. */
struct ConnectionSettings
{
    std::string proxyAddress;  ///< empty: no proxy; otherwise an absolute http(s) URL of the proxy
    int32_t proxyPort = 0;     ///< the proxy's port for transports that take it separately
    int32_t downloader = 0;    ///< transport choice: 0 default, 1 curl, 2 juce, 3 asio
    std::string proxyUsername;
    std::string proxyPassword;

    bool operator== (const ConnectionSettings&) const = default;
};
} // namespace kwcore::Http
