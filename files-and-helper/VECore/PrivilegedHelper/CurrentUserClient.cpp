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
} // namespace VECore::PrivilegedHelper
