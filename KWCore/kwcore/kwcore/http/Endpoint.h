#pragma once

#include <kwcore/http/ConnectionSettings.h>

#include <cstdint>
#include <string>

namespace kwcore::Http
{
struct UrlParts;

/** Where one transfer goes: host, port, scheme and the connection settings. */
class Endpoint
{
public:
    static const std::string defaultSecurePort; ///< "443"
    static const std::string defaultPlainPort;  ///< "80"

    Endpoint() = default;
    Endpoint (std::string host, std::string port, int32_t scheme);

    static Endpoint makePlain (const std::string& host, const std::string& port);
    static Endpoint makeSecure (const std::string& host, const std::string& port);

    /** Endpoint of a URL's host and port; the default port of the scheme when the URL has none.
        Throws std::logic_error("Malformed URL") unless the scheme is exactly "http" or "https". */
    static Endpoint fromUrl (const UrlParts& parts);

    bool isPlain() const { return scheme == 0; }
    bool isSecure() const { return scheme == 1; }
    const std::string& host() const { return hostName; }
    const std::string& port() const { return portText; }

    /** The port is the scheme's default port ("80" for plain, "443" for secure). */
    bool hasDefaultPort() const;

    ConnectionSettings connection;

private:
    std::string hostName;
    std::string portText;
    int32_t scheme = 0;
};
} // namespace kwcore::Http
