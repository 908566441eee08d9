/*
 * Holds the one helper service of the process, built on first use, with an atomic flag that tells
 * callers whether it is up.
 */
#include <VECore/PrivilegedHelper/WinServer.h>

#include <spdlog/spdlog.h>

#include <atomic>

namespace VECore::PrivilegedHelper
{
namespace
{
std::atomic<bool> available { false };
}

WinServer::WinServer()
{
    spdlog::info ("Creating privileged helper service");
    start();
    available = true;
}

WinServer::~WinServer()
{
    // Cleared before the base destructor waits for the pool, so callers already see the service as
    // gone during that wait.
    available = false;
}

bool WinServer::isAvailable() noexcept
{
    return available.load();
}

WinServer& WinServer::instance()
{
    static WinServer server;
    return server;
}
} // namespace VECore::PrivilegedHelper
