#pragma once

#include <platform/ProxyConfig.h>

namespace plat
{
/** The proxy of the environment: the first non-empty one of https_proxy, HTTPS_PROXY, http_proxy and
    all_proxy, read at every call. */
class LinuxProxyConfig final : public ProxyConfig
{
public:
    std::optional<std::string> currentUserProxy() const override;
};
} // namespace plat
