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

std::unique_ptr<Client> makeClient()
{
    return std::make_unique<WinClient> (helperName);
}
} // namespace VECore::PrivilegedHelper
