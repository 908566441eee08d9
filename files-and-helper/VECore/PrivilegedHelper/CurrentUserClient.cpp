#include <VECore/PrivilegedHelper/CurrentUserClient.h>

#include <VECore/PrivilegedHelper/CurrentUserServer.h>

namespace VECore::PrivilegedHelper
{
Client::Reply CurrentUserClient::send (const nlohmann::json& request, uint32_t)
{
    auto& server = CurrentUserServer::instance();
    if (! CurrentUserServer::isAvailable())
        return std::nullopt;
    return server.handle (request);
}

void CurrentUserClient::waitBeforeStatusPoll (int64_t token)
{
    // The service is this process's own: its task says when it has ended.
    if (! CurrentUserServer::isAvailable() || ! CurrentUserServer::instance().waitForZipTask (token, pollInterval))
        Client::waitBeforeStatusPoll (token);
}
} // namespace VECore::PrivilegedHelper
