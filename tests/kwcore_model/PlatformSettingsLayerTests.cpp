/*
 * Checks the Linux side of the platform layer: who the session user is and where their files live,
 * how secrets are sealed, and which proxy, plug-in and application folders apply. Nearly all of it
 * is steered by environment variables and by files under a temporary folder, so the tests set up
 * both before asking. Since the environment belongs to the whole process, these tests must not run
 * in parallel threads of one process.
 */
#include "SettingsTestSupport.h"

#include <Processes.h>

#include <platform/FakeUserAccounts.h>
#include <platform/LinuxPluginFolders.h>
#include <platform/LinuxProxyConfig.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

TEST (UserAccounts, MapsPathsByHomeFolderNeverByName)
{
    // The arguments are the process user and home, followed by the session user and home. The
    // first object stands for a program raised to root from alice's session.
    const plat::FakeUserAccounts elevated ("root", "/root", "alice", "/home/alice");
    const plat::FakeUserAccounts same ("alice", "/home/alice", "alice", "/home/alice");

    struct Case
    {
        const plat::FakeUserAccounts& accounts;
        fs::path in;
        fs::path expected;
    };
    // A path is moved only if it lies under the process user's home, compared by whole components:
    // "/root/.config/..." loses "/root" and gains "/home/alice", while "/rootfolder" stays as it
    // is. The same object for both users leaves paths unchanged.
    const Case cases[] = {
        { same, "/home/alice/.config/x/kw.conf", "/home/alice/.config/x/kw.conf" },
        { elevated, "/root/.config/Vestrane Audio/Settings/kw.conf", "/home/alice/.config/Vestrane Audio/Settings/kw.conf" },
        { elevated, "/root", "/home/alice" },
        { elevated, "/rootfolder/kw.conf", "/rootfolder/kw.conf" },      // the home as a mere text prefix
        { elevated, "/srv/root/kw.conf", "/srv/root/kw.conf" },          // the user name as a component elsewhere
        { elevated, "/home/rootx/root/kw.conf", "/home/rootx/root/kw.conf" },
        { elevated, "/root/../etc/passwd", "/root/../etc/passwd" },      // leaves the home once normalised
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.accounts.toSessionUserPath (c.in), c.expected) << c.in;

    EXPECT_TRUE (elevated.runningAsOtherUser());
    EXPECT_FALSE (same.runningAsOtherUser());
}

TEST (UserAccounts, SessionUserComesFromSudoOrPkexecAndIsNeverEmpty)
{
    kwtest::ScopedEnvironment env;
    // Both variables are cleared because the test run may itself have been started through sudo or
    // pkexec.
    env.clear ("SUDO_USER");
    env.clear ("PKEXEC_UID");

    const plat::LinuxUserAccounts plain;
    EXPECT_FALSE (plain.processUserName().empty());
    EXPECT_EQ (plain.sessionUserName(), plain.processUserName());
    EXPECT_FALSE (plain.runningAsOtherUser());

    // An account that does not exist falls back to the process user instead of passing the unknown
    // name on.
    env.set ("SUDO_USER", "no-such-user-kw-test");
    EXPECT_EQ (plat::LinuxUserAccounts().sessionUserName(), plain.processUserName());

    // When the tests already run as nobody, the session and process users would be the same and
    // runningAsOtherUser would rightly be false.
    if (geteuid() != kwtest::nobodyUid())
    {
        env.set ("SUDO_USER", "nobody");
        const plat::LinuxUserAccounts sudo;
        EXPECT_EQ (sudo.sessionUserName(), "nobody");
        EXPECT_TRUE (sudo.runningAsOtherUser());

        // SUDO_USER has to go first. It names the same account, so the next check would pass
        // without PKEXEC_UID ever being read.
        env.clear ("SUDO_USER");
        env.set ("PKEXEC_UID", std::to_string (kwtest::nobodyUid()));
        EXPECT_EQ (plat::LinuxUserAccounts().sessionUserName(), "nobody");

        // The uid must be numeric as a whole. Taking the leading 12 would select some unrelated
        // account.
        env.set ("PKEXEC_UID", "12abc");
        EXPECT_EQ (plat::LinuxUserAccounts().sessionUserName(), plain.processUserName());
    }
}

TEST (SecretStore, RoundTripsWithoutTheValueInTheClear)
{
    kwtest::TempDir dir;
    // The folders above the key file do not exist yet, so the store has to create them.
    const auto keyFile = dir.path() / "data" / "Vestrane Audio" / "kw.key";
    plat::LinuxSecretStore store (keyFile);

    // The two non-ASCII bytes show that the value comes back byte for byte.
    const std::string secret = "tok-\xc3\xa4-1234567890";
    const auto sealed = store.protect (secret);

    EXPECT_EQ (sealed.rfind ("prot1:", 0), 0u);
    EXPECT_EQ (sealed.find ("1234567890"), std::string::npos);
    EXPECT_NE (store.protect (secret), sealed) << "every protection uses a new nonce";
    EXPECT_EQ (store.unprotect (sealed), secret);
    EXPECT_EQ (store.unprotect (store.protect ("")), "");

    struct stat info {};
    ASSERT_EQ (::stat (keyFile.c_str(), &info), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions: read and write
    // for the owner, nothing for others.
    EXPECT_EQ (info.st_mode & 0777, 0600u);
    EXPECT_EQ (info.st_size, 32);

    // A second store over the same key file reads what the first one wrote.
    plat::LinuxSecretStore again (keyFile);
    EXPECT_EQ (again.unprotect (sealed), secret);
}

// unprotect and reveal agree on sealed values: one made with another key gives nullopt, not an
// exception. reveal additionally hands back text without the "prot1:" mark unchanged, so tokens
// stored before sealing remain usable.
TEST (SecretStore, ValuesItCannotOpenCountAsAbsentAndPlainValuesAsLegacy)
{
    kwtest::TempDir dir;
    plat::LinuxSecretStore mine (dir.path() / "mine.key");
    plat::LinuxSecretStore foreign (dir.path() / "foreign.key");

    auto sealed = mine.protect ("token");
    EXPECT_EQ (foreign.unprotect (sealed), std::nullopt);
    EXPECT_EQ (foreign.reveal (sealed), std::nullopt);

    auto tampered = sealed;
    // The mark fills positions 0 to 5, so position 10 lies in the sealed part. The choice between
    // 'A' and 'B' guarantees that the character really changes.
    tampered[10] = tampered[10] == 'A' ? 'B' : 'A';
    EXPECT_EQ (mine.reveal (tampered), std::nullopt);

    // All of these carry the mark, so they must count as unreadable and not as legacy text. The
    // last keeps only the first eight characters after the mark.
    for (const std::string& bad : std::vector<std::string> { "prot1:", "prot1:!!!!", "prot1:YWJj", "prot1:" + sealed.substr (6, 8) })
        EXPECT_EQ (mine.reveal (bad), std::nullopt) << bad;

    EXPECT_EQ (mine.reveal ("plain-legacy-token"), "plain-legacy-token");
}

// The file holds 16 bytes where a key has 32. Writing a new key over it would make every value
// sealed with the old one unreadable for good, so protect throws and leaves the bytes alone.
TEST (SecretStore, ADamagedKeyFileIsNeverReplacedAndNothingIsProtected)
{
    kwtest::TempDir dir;
    const auto keyFile = dir.write ("short.key", "only a few bytes");
    plat::LinuxSecretStore store (keyFile);

    EXPECT_THROW (store.protect ("x"), std::runtime_error);
    EXPECT_EQ (kwtest::readFile (keyFile), "only a few bytes");
}

// The variables are set from the lowest priority to the highest, so each new one has to displace
// the answer before it. The order is https_proxy, HTTPS_PROXY, http_proxy, all_proxy.
TEST (ProxyConfig, TakesTheFirstNonEmptyEnvironmentVariable)
{
    kwtest::ScopedEnvironment env;
    const char* names[] = { "https_proxy", "HTTPS_PROXY", "http_proxy", "all_proxy" };
    for (const char* name : names)
        env.clear (name);

    // One object serves the whole test, which works only because the environment is read again on
    // every call.
    const plat::LinuxProxyConfig config;
    EXPECT_EQ (config.currentUserProxy(), "");

    env.set ("all_proxy", "http://all:1");
    EXPECT_EQ (config.currentUserProxy(), "http://all:1");
    env.set ("http_proxy", "http://plain:2");
    EXPECT_EQ (config.currentUserProxy(), "http://plain:2");
    env.set ("HTTPS_PROXY", "http://upper:3");
    EXPECT_EQ (config.currentUserProxy(), "http://upper:3");
    env.set ("https_proxy", "");
    EXPECT_EQ (config.currentUserProxy(), "http://upper:3");
    env.set ("https_proxy", "http://lower:4");
    EXPECT_EQ (config.currentUserProxy(), "http://lower:4");
}

// Type 4 maps to ".vst3" and type 3 to ".vst" under the home folder. Types 1 and 2 have no
// per-user folder, nor does any 32-bit kind.
TEST (PluginFolders, PerUserFoldersFor64BitVstKindsOnly)
{
    kwtest::EmptyHome home;
    const plat::LinuxPluginFolders folders;

    EXPECT_EQ (folders.candidates (4, false), std::vector<fs::path> { home.path() / ".vst3" });
    EXPECT_EQ (folders.candidates (3, false), std::vector<fs::path> { home.path() / ".vst" });
    for (int type : { 1, 2 })
        for (bool is32Bit : { false, true })
            EXPECT_TRUE (folders.candidates (type, is32Bit).empty()) << type;
    EXPECT_TRUE (folders.candidates (3, true).empty());
    EXPECT_TRUE (folders.candidates (4, true).empty());
}

TEST (PluginFolders, Vst2TakesTheFirstWritableVstPathEntry)
{
    kwtest::EmptyHome home;
    const auto first = home.path() / "missing";
    const auto readOnly = home.path() / "read-only";
    const auto writable = home.path() / "writable";
    fs::create_directories (readOnly);
    fs::create_directories (writable);
    // The check below runs as another user, who must be able to pass through the home folder to
    // reach the entries in it.
    fs::permissions (home.path(), fs::perms::all);
    fs::permissions (readOnly, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read
                                   | fs::perms::others_exec);
    fs::permissions (writable, fs::perms::all);

    // The writable folder comes last, so the relative, absent, blank and read-only entries before
    // it must all be skipped.
    home.env.set ("VST_PATH", "relative/dir:" + first.string() + "::" + readOnly.string() + ":" + writable.string());

    // As root every folder is writable, so the choice is checked as an ordinary user.
    const auto expected = writable;
    EXPECT_TRUE (kwtest::runAsNobody ([&] {
        const auto found = plat::LinuxPluginFolders().candidates (3, false);
        return found == std::vector<fs::path> { expected };
    }));

    // With no usable entry left, the default folder under the home is used.
    home.env.set ("VST_PATH", first.string());
    EXPECT_EQ (plat::LinuxPluginFolders().candidates (3, false), std::vector<fs::path> { home.path() / ".vst" });
}

TEST (AppFolders, FollowTheXdgRules)
{
    kwtest::EmptyHome home;
    const plat::LinuxAppFolders folders;

    EXPECT_EQ (folders.homeFolder(), home.path());
    EXPECT_EQ (folders.roamingDataFolder(), home.path() / ".config");

    home.env.clear ("XDG_CONFIG_HOME");
    // The XDG rules tell programs to ignore relative paths, so the default under the home applies.
    home.env.set ("XDG_DATA_HOME", "relative/data");
    home.env.set ("XDG_CACHE_HOME", "");
    EXPECT_EQ (folders.roamingDataFolder(), home.path() / ".config");
    EXPECT_EQ (folders.localDataFolder(), home.path() / ".local/share");
    EXPECT_EQ (folders.cacheFolder(), home.path() / ".cache");

    home.env.set ("TMPDIR", home.path().string());
    const auto temp = folders.makePrivateTempFolder ("kw-test");
    EXPECT_EQ (temp.parent_path(), home.path());
    // Only the owner may enter the folder. The same name prefix must also give a new folder on the
    // next call.
    EXPECT_EQ (fs::status (temp).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_NE (folders.makePrivateTempFolder ("kw-test"), temp);
}
