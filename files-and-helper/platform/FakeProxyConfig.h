#pragma once

#include <platform/ProxyConfig.h>

namespace plat
{
/** A fixed proxy answer, for tests; no value stands for a configuration that cannot be read. */
class FakeProxyConfig final : public ProxyConfig
{
public:
    explicit FakeProxyConfig (std::optional<std::string> answer) : proxy (std::move (answer)) {}

    std::optional<std::string> currentUserProxy() const override { return proxy; }

private:
    std::optional<std::string> proxy;
};
} // namespace plat
