/*
 * Works out which account the process runs as and which account started it through sudo or pkexec.
 * The constructor looks up the effective uid, then the session account, and stores names and homes
 * that do not change afterwards. Lookups go through the reentrant passwd calls, and a failed one
 * leads to the next source instead of an error. giveToUser uses the same lookup to hand a file
 * over to a named user.
 */
#include <platform/LinuxUserAccounts.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace plat
{
namespace
{
// Owns copies of its texts, because the pointers in a passwd entry lead into a lookup buffer that
// ends with the lookup function.
struct Account
{
    std::string name;
    std::string home;
    uid_t uid = 0;
    gid_t gid = 0;
};

// Must run while the lookup buffer still exists. A missing or empty name counts as no account; a
// missing home becomes an empty text.
std::optional<Account> toAccount (bool found, const passwd& entry)
{
    if (! found || entry.pw_name == nullptr || *entry.pw_name == 0)
        return std::nullopt;
    return Account { entry.pw_name, entry.pw_dir != nullptr ? entry.pw_dir : "", entry.pw_uid, entry.pw_gid };
}

std::optional<Account> accountByUid (uid_t uid)
{
    passwd entry {};
    passwd* result = nullptr;
    std::vector<char> buffer (16384);
    // The call returns 0 for an unknown uid too, and only the null result tells that apart. An
    // entry too big for the buffer counts as not found.
    const bool found = getpwuid_r (uid, &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr;
    return toAccount (found, entry);
}

std::optional<Account> accountByName (const std::string& name)
{
    passwd entry {};
    passwd* result = nullptr;
    std::vector<char> buffer (16384);
    const bool found = getpwnam_r (name.c_str(), &entry, buffer.data(), buffer.size(), &result) == 0
                       && result != nullptr;
    return toAccount (found, entry);
}

std::string environment (const char* name)
{
    const char* value = std::getenv (name);
    return value != nullptr ? value : "";
}

// SUDO_USER goes first; when it names no known account, PKEXEC_UID still gets its turn.
std::optional<Account> sessionAccount()
{
    if (const auto sudoUser = environment ("SUDO_USER"); ! sudoUser.empty())
        if (auto account = accountByName (sudoUser))
            return account;

    if (const auto pkexecUid = environment ("PKEXEC_UID"); ! pkexecUid.empty())
    {
        // strtoul sets errno on overflow but does not clear it on success. The test of *end
        // refuses trailing text: "1000" passes, "1000x" does not.
        errno = 0;
        char* end = nullptr;
        const auto uid = std::strtoul (pkexecUid.c_str(), &end, 10);
        if (errno == 0 && end != nullptr && *end == 0)
            if (auto account = accountByUid (static_cast<uid_t> (uid)))
                return account;
    }

    return std::nullopt;
}
} // namespace

bool giveToUser (const std::filesystem::path& path, const std::string& userName)
{
    const auto account = accountByName (userName);
    // lchown changes a symbolic link itself, not its target. The group becomes the account's
    // primary group.
    return account && ::lchown (path.c_str(), account->uid, account->gid) == 0;
}

LinuxUserAccounts::LinuxUserAccounts()
{
    const auto uid = geteuid();
    const auto self = accountByUid (uid);
    // A uid without an account is shown as its number, such as "1000".
    processName = self ? self->name : std::to_string (uid);

    const auto homeVariable = environment ("HOME");
    // HOME wins over the account's home folder, which serves only when HOME is unset or empty.
    processHome = ! homeVariable.empty() ? std::filesystem::path (homeVariable)
                                         : std::filesystem::path (self ? self->home : "");

    const auto session = sessionAccount();

    // When both names are equal, the session takes processHome, so a HOME that differs from the
    // account's folder holds for both.
    if (session && session->name != processName)
    {
        sessionName = session->name;
        sessionHome = session->home;
    }
    else
    {
        sessionName = processName;
        sessionHome = processHome;
    }
}
} // namespace plat
