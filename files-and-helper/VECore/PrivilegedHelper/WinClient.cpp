#include <VECore/PrivilegedHelper/WinClient.h>

#include <VECore/PrivilegedHelper/WinServer.h>

namespace VECore::PrivilegedHelper
{
Client::Reply WinClient::send (const nlohmann::json& request, uint32_t)
{
    auto& server = WinServer::instance();
    if (! WinServer::isAvailable())
        return std::nullopt;
    return server.handle (request);
}

void WinClient::waitBeforeStatusPoll (int64_t token)
{
    // The service is this process's own: its task says when it has ended.
    if (! WinServer::isAvailable() || ! WinServer::instance().waitForZipTask (token, pollInterval))
        Client::waitBeforeStatusPoll (token);
}

std::unique_ptr<Client> makeClient()
{
    return std::make_unique<WinClient> (helperName);
}
} // namespace VECore::PrivilegedHelper
