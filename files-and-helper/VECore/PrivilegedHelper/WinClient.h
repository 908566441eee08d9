#pragma once

#include <VECore/PrivilegedHelper/Client.h>

namespace VECore::PrivilegedHelper
{
/** Reaches the privileged helper service of this process. */
class WinClient : public Client
{
public:
    explicit WinClient (juce::String nameOfHelper) : name (std::move (nameOfHelper)) {}
    Reply send (const nlohmann::json& request, uint32_t transport) override;

protected:
    void waitBeforeStatusPoll (int64_t token) override;

private:
    juce::String name;
};
} // namespace VECore::PrivilegedHelper
