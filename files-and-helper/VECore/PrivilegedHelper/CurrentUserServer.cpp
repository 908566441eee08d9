/*
 * Creates the in-process service on first use; an atomic flag, kept outside it, stays readable
 * after its destruction.
 */
#include <VECore/PrivilegedHelper/CurrentUserServer.h>

#include <spdlog/spdlog.h>

#include <atomic>

namespace VECore::PrivilegedHelper
{
namespace
{
std::atomic<bool> available { false };
}

CurrentUserServer::CurrentUserServer()
{
    spdlog::info ("Creating Normal user helper service");
    // Runs here because startMessage() would not reach this class's override from the base
    // constructor.
    start();
    available = true;
}

CurrentUserServer::~CurrentUserServer()
{
    available = false;
}

bool CurrentUserServer::isAvailable() noexcept
{
    return available.load();
}

CurrentUserServer& CurrentUserServer::instance()
{
    static CurrentUserServer server;
    return server;
}
} // namespace VECore::PrivilegedHelper
