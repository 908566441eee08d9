#pragma once

#include <VECore/PrivilegedHelper/Server.h>

namespace VECore::PrivilegedHelper
{
/** The privileged helper service. It runs in this process with the rights of the user who started it. */
class WinServer : public Server
{
public:
    WinServer();
    /** The process-wide instance, made on first use. */
    static WinServer& instance();
    /** False before the instance is made and once it is being destroyed (at process exit). */
    static bool isAvailable() noexcept;
    ~WinServer() override;

protected:
    const char* startMessage() const override { return "Starting privileged helper service"; }
};
} // namespace VECore::PrivilegedHelper
