/*
 * Returns four values fixed at construction, so a test can give the process user and the session
 * user different names and homes without needing real accounts.
 */
#pragma once

#include <platform/UserAccounts.h>

namespace plat
{
/** Accounts with fixed names and homes, for tests. */
class FakeUserAccounts final : public UserAccounts
{
public:
    // The parameters pair each name with its home, while the initialisers follow the members'
    // declared order, both names first.
    FakeUserAccounts (std::string processUser, std::filesystem::path processHomeFolder, std::string sessionUser,
                      std::filesystem::path sessionHomeFolder)
        : processName (std::move (processUser)), sessionName (std::move (sessionUser)),
          processHome (std::move (processHomeFolder)), sessionHome (std::move (sessionHomeFolder))
    {
    }

    std::string processUserName() const override { return processName; }
    std::string sessionUserName() const override { return sessionName; }
    std::filesystem::path processUserHome() const override { return processHome; }
    std::filesystem::path sessionUserHome() const override { return sessionHome; }

private:
    std::string processName, sessionName;
    std::filesystem::path processHome, sessionHome;
};
} // namespace plat
