/*
 * Works out the hosts from the environment and turns them into endpoints. An endpoint keeps the
 * host it was made with, so a variable changed later shows only in endpoints made after that.
 */
#include <kwcore/api/Endpoints.h>

#include <kwcore/http/Log.h>
#include <kwcore/http/Request.h>

#include <cstdlib>

namespace kwcore::Api
{
const char* const DeploymentHosts::defaultApiHost = "api.vaduzevureviv.com";
const char* const DeploymentHosts::defaultStaticSiteUrl = "https://www.vaduzevureviv.com/";

namespace
{
std::string environment (const char* name, const std::string& fallback)
{
    const char* value = std::getenv (name);
    // A variable that is set but empty counts as unset and gives the fallback.
    return value != nullptr && *value != 0 ? std::string (value) : fallback;
}
} // namespace

DeploymentHosts DeploymentHosts::fromEnvironment()
{
    // The values follow the order of the struct's fields. The staging host gets no fallback here:
    // it may stay empty, which makeApiEndpoint tests for before it leaves the live host.
    return { environment ("KW_API_HOST", defaultApiHost), Http::stagingAccess().host,
             environment ("KW_STATIC_SITE_URL", defaultStaticSiteUrl) };
}

Http::Endpoint makeApiEndpoint (bool useStaging, const Http::ConnectionSettings& settings)
{
    const auto hosts = DeploymentHosts::fromEnvironment();
    auto host = hosts.apiHost;
    if (useStaging)
    {
        if (hosts.stagingApiHost.empty())
            Http::httpLog()->warn ("the staging web API is not configured (KW_STAGING_API_HOST); using the live web API");
        else
            host = hosts.stagingApiHost;
    }
    auto endpoint = Http::Endpoint::makeSecure (host, Http::Endpoint::defaultSecurePort);
    endpoint.connection = settings;
    return endpoint;
}

Http::Endpoint makeStaticSiteEndpoint()
{
    return Http::Endpoint::makePlain (DeploymentHosts::fromEnvironment().staticSiteUrl, Http::Endpoint::defaultPlainPort);
}
} // namespace kwcore::Api
