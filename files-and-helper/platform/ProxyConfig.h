#pragma once

#include <optional>
#include <string>

namespace plat
{
/** The current user's system proxy configuration. */
class ProxyConfig
{
public:
    virtual ~ProxyConfig() = default;

    /** The proxy server the user's configuration names, unchanged (for example "http://proxy:3128"); an empty
        text when it names none; no value when the configuration cannot be read. */
    virtual std::optional<std::string> currentUserProxy() const = 0;
};
} // namespace plat
