#pragma once

#include <platform/UserAccounts.h>

namespace plat
{
/** The accounts of this process on Linux. The process user is the effective user; the session user is
    named by SUDO_USER or PKEXEC_UID (when that names a known account), else it is the process user.
    Both are read once, at construction. */
class LinuxUserAccounts final : public UserAccounts
{
public:
    LinuxUserAccounts();

    std::string processUserName() const override { return processName; }
    std::string sessionUserName() const override { return sessionName; }
    std::filesystem::path processUserHome() const override { return processHome; }
    std::filesystem::path sessionUserHome() const override { return sessionHome; }

private:
    std::string processName, sessionName;
    std::filesystem::path processHome, sessionHome;
};
} // namespace plat
