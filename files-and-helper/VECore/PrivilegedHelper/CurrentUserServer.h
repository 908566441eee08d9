#pragma once

#include <VECore/PrivilegedHelper/Server.h>

namespace VECore::PrivilegedHelper
{
/** The normal-user helper service. */
class CurrentUserServer : public Server
{
public:
    CurrentUserServer();
    /** The process-wide instance, made on first use. */
    static CurrentUserServer& instance();
    /** False before the instance is made and once it is being destroyed (at process exit). */
    static bool isAvailable() noexcept;
    ~CurrentUserServer() override;

protected:
    const char* startMessage() const override { return "Starting normal user helper service"; }
};
} // namespace VECore::PrivilegedHelper
