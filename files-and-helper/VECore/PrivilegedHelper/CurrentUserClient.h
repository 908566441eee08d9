#pragma once

#include <VECore/PrivilegedHelper/Client.h>

namespace VECore::PrivilegedHelper
{
/** Reaches the normal-user helper service of this process. */
class CurrentUserClient : public Client
{
public:
    explicit CurrentUserClient (juce::String nameOfHelper = {}) : name (std::move (nameOfHelper)) {}
    Reply send (const nlohmann::json& request, uint32_t transport) override;

protected:
    void waitBeforeStatusPoll (int64_t token) override;

private:
    juce::String name;
};
} // namespace VECore::PrivilegedHelper
