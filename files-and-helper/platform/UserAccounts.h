#pragma once

#include <filesystem>
#include <string>

namespace plat
{
/** The two accounts the program cares about: the one the process runs under, and the one of the desktop
    session that started it (different when the program was started through sudo or pkexec). */
class UserAccounts
{
public:
    virtual ~UserAccounts() = default;

    /** The name of the effective user of the process. */
    virtual std::string processUserName() const = 0;
    /** The name of the desktop session's user; never empty (the process user when unknown). */
    virtual std::string sessionUserName() const = 0;
    /** The home folder of the process user. */
    virtual std::filesystem::path processUserHome() const = 0;
    /** The home folder of the desktop session's user. */
    virtual std::filesystem::path sessionUserHome() const = 0;

    /** True when the two user names differ. */
    bool runningAsOtherUser() const;

    /** The same file as seen from the session user's home: a path inside the process user's home folder
        (compared by whole path components) is moved to the same place inside the session user's home.
        Every other path, and every path while both users are the same, is returned unchanged. */
    std::filesystem::path toSessionUserPath (const std::filesystem::path& file) const;
};

/** Gives `path` (not what a link points to) to the account named `userName`, with that account's primary
    group. False when the account is unknown or the change is refused (only root may give files away). */
bool giveToUser (const std::filesystem::path& path, const std::string& userName);

/** True when `inner` is `outer` or lies below it, compared by whole path components of the normalised
    paths (so "/home/al" does not contain "/home/alice"). */
bool isSameOrInside (const std::filesystem::path& inner, const std::filesystem::path& outer);
} // namespace plat
