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

/** The proxy address as the transports take it: an address without a scheme ("127.0.0.1:3128", as the
    settings file or the environment may give it) is an http proxy and gets "http://" in front; an empty
    address and one with a scheme stay as they are. */
inline std::string proxyUrl (const std::string& address)
{
    if (address.empty() || address.find ("://") != std::string::npos)
        return address;
    return "http://" + address;
}

/** The settings with the proxy address made a URL (proxyUrl). */
inline ConnectionSettings withProxyUrl (ConnectionSettings settings)
{
    settings.proxyAddress = proxyUrl (settings.proxyAddress);
    return settings;
}
} // namespace kwcore::Http
