#pragma once

#include <kwcore/http/ConnectionSettings.h>
#include <kwcore/http/Endpoint.h>

#include <string>

namespace kwcore::Api
{
/** The vendor's hosts: settings of the deployment, read from the process environment on each call
    (KW_API_HOST, KW_STAGING_API_HOST, KW_STATIC_SITE_URL), with the live service as the default. */
struct DeploymentHosts
{
    static const char* const defaultApiHost;        ///< the live web API
    static const char* const defaultStaticSiteUrl; ///< the static web-asset site, ending in "/"

    std::string apiHost;
    std::string stagingApiHost; ///< empty when this deployment has no staging service
    std::string staticSiteUrl;

    static DeploymentHosts fromEnvironment();
};

/** The web API: a secure endpoint, port "443", on the staging host when asked for and configured (else the
    live host, with a warning), carrying the connection settings. */
Http::Endpoint makeApiEndpoint (bool useStaging, const Http::ConnectionSettings& settings);

/** A plain endpoint, port "80", whose host text is the whole static web-asset base URL. */
Http::Endpoint makeStaticSiteEndpoint();
} // namespace kwcore::Api
