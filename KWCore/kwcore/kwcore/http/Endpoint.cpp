/*
 * Builds endpoints from explicit parts or a parsed URL, fills in the port a URL leaves out and
 * leaves the connection settings at their defaults for the caller to set.
 */
#include <kwcore/http/Endpoint.h>
#include <kwcore/http/UrlParts.h>

#include <stdexcept>

namespace kwcore::Http
{
const std::string Endpoint::defaultSecurePort = "443";
const std::string Endpoint::defaultPlainPort = "80";

Endpoint::Endpoint (std::string host, std::string port, int32_t schemeToUse)
    : hostName (std::move (host)), portText (std::move (port)), scheme (schemeToUse)
{
}

Endpoint Endpoint::makePlain (const std::string& host, const std::string& port) { return Endpoint (host, port, 0); }

Endpoint Endpoint::makeSecure (const std::string& host, const std::string& port) { return Endpoint (host, port, 1); }

Endpoint Endpoint::fromUrl (const UrlParts& parts)
{
    // An https URL without a port gets "443"; one with port "8443" keeps it.
    if (parts.scheme == "https")
        return makeSecure (parts.host, parts.port.empty() ? defaultSecurePort : parts.port);
    if (parts.scheme == "http")
        return makePlain (parts.host, parts.port.empty() ? defaultPlainPort : parts.port);
    throw std::logic_error ("Malformed URL");
}

bool Endpoint::hasDefaultPort() const
{
    // Compared as text and per scheme, so a secure endpoint on port "80" is not on its default
    // port.
    return portText == (isSecure() ? defaultSecurePort : defaultPlainPort);
}
} // namespace kwcore::Http
