/*
 * Looks up the proxy in a fixed order of environment variables; with none set, the result is an
 * empty string, not nullopt.
 */
#include <platform/LinuxProxyConfig.h>

#include <cstdlib>

namespace plat
{
std::optional<std::string> LinuxProxyConfig::currentUserProxy() const
{
    for (const char* name : { "https_proxy", "HTTPS_PROXY", "http_proxy", "all_proxy" })
        if (const char* value = std::getenv (name); value != nullptr && *value != 0)
            return std::string (value);

    return std::string();
}
} // namespace plat
