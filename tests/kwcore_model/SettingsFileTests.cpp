/*
 * Checks how the settings file is loaded into an AppData store and saved back, mostly as a round
 * trip: write a file, open it, look at the store, save, and look at the file again. Opening loads
 * the values, so the store is meaningful only after open(); saving writes the whole store. Much of
 * the code is about not losing data: damaged files are copied aside, unreadable ones are left in
 * place, and values that cannot be used are written back as they were. Secrets pass through a
 * secret store that is set for the whole process, which tests exchange before opening a file.
 */
#include "SettingsTestSupport.h"
#include <Skips.h>

#include <kwcore/folders/LocalSystemFolders.h>
#include <kwcore/settings/AppData.h>
#include <kwcore/settings/LocalFilesystem.h>
#include <kwcore/settings/SettingsFile.h>

#include <platform/FakeProxyConfig.h>
#include <platform/FakeSecretStore.h>
#include <platform/LinuxProxyConfig.h>

#include <Processes.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;

namespace
{
// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again: turning "\n" into "\r\n" would otherwise never end. The searched text must
// not be empty, because it would then match at each position.
std::string replaceAll (std::string text, const std::string& from, const std::string& to)
{
    for (auto at = text.find (from); at != std::string::npos; at = text.find (from, at + to.size()))
        text.replace (at, from.size(), to);
    return text;
}

/** The golden file's text with its placeholders filled and its line breaks as CR LF, without the final
    line break an editor adds. */
std::string golden (const std::string& name, const kwcore::AppData& store)
{
    auto text = kwtest::readFile (fs::path (KW_TEST_SOURCE_DIR) / "golden" / name);
    while (! text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    // First brings CR LF down to LF, so that a golden file checked out with CR LF does not end up
    // with "\r\r\n" after the last step.
    text = replaceAll (text, "\r\n", "\n");
    // The identifiers differ from store to store and the thread count from machine to machine, so
    // the golden file holds placeholders for them.
    text = replaceAll (text, "@INSTANCE_GUID@", store.instanceGuid.get());
    text = replaceAll (text, "@SESSION_GUID@", store.sessionGuid);
    text = replaceAll (text, "@HARDWARE_CONCURRENCY@", std::to_string (store.hardwareConcurrency));
    return replaceAll (text, "\n", "\r\n");
}

class SettingsFileTest : public ::testing::Test
{
protected:
    kwtest::EmptyHome home;
    kwcore::Tandrel::LocalSystemFolders folders;
    kwcore::LocalFilesystem filesystem;
    // An empty string stands for a system that was asked and has no proxy. A configuration that
    // could not be read is std::nullopt instead, and is treated differently.
    std::shared_ptr<plat::ProxyConfig> noProxy = std::make_shared<plat::FakeProxyConfig> (std::string());

    juce::File confFile() const { return home.file (".config/Vestrane Audio/Settings/kw.conf"); }
    fs::path confPath() const { return confFile().getFullPathName().toStdString(); }
    std::string confText() const { return kwtest::readFile (confPath()); }

    // Binary mode keeps the text byte for byte, which the tests of damaged files depend on.
    void writeConf (const std::string& text) const
    {
        fs::create_directories (confPath().parent_path());
        std::ofstream (confPath(), std::ios::binary) << text;
    }

    // Opening already loads the file into the store. Without a proxy argument the system is taken
    // to have none, so a proxy set on the developer's machine cannot change a result. The store
    // has to outlive the returned file, which goes on using it when it saves.
    std::unique_ptr<kwcore::SettingsFile> open (kwcore::AppData& store,
                                                std::shared_ptr<const plat::ProxyConfig> proxy = nullptr)
    {
        return std::make_unique<kwcore::SettingsFile> (store, filesystem, store.getSettingsFilePath(),
                                                       proxy != nullptr ? proxy : noProxy);
    }

    // The ordered variant keeps the members in file order; the plain one would sort them by name
    // and make a check of the order pointless.
    nlohmann::ordered_json savedJson() const { return nlohmann::ordered_json::parse (confText()); }

    /** Saves a store that remembers the sign-in and holds the three secrets. */
    void saveSecrets (const juce::String& token, const std::string& password, const juce::String& uploadSecret)
    {
        kwcore::AppData store ("1", folders);
        auto file = open (store);
        // Without this value the save leaves the login token out.
        store.setUiValue ("remember_me_enabled", "true");
        store.loginToken = token;
        store.proxyPassword = password;
        store.setAdminValue ("s3_secret", uploadSecret);
        file->save();
    }

    /** A store loaded afresh from the file holds these three secrets. */
    void expectSecrets (const juce::String& token, const std::string& password, const juce::String& uploadSecret)
    {
        kwcore::AppData store ("1", folders);
        auto file = open (store);
        EXPECT_EQ (store.loginToken.get(), token);
        EXPECT_EQ (store.proxyPassword.get(), password);
        EXPECT_EQ (store.getAdminValue ("s3_secret"), uploadSecret);
    }
};
} // namespace

TEST_F (SettingsFileTest, FirstStartCreatesTheFileAndSavesTheGoldenLayout)
{
    kwcore::AppData store ("1.2.3", folders);
    auto file = open (store);

    // Opening alone creates the file, still without any settings.
    EXPECT_EQ (confText(), "{}");
    file->save();

    EXPECT_EQ (confText(), golden ("first-start.kw.conf", store));
    struct stat info {};
    ASSERT_EQ (::stat (confPath().c_str(), &info), 0);
    // Read and write for the owner and nothing for others. The mask removes the file type bits,
    // which stat delivers in the same field.
    EXPECT_EQ (info.st_mode & 0777, 0600u);
    EXPECT_EQ (std::distance (fs::directory_iterator (confPath().parent_path()), fs::directory_iterator()), 1)
        << "no temporary file is left beside kw.conf";

    // The instance identifier stays the same from then on.
    kwcore::AppData next ("1.2.3", folders);
    // A new store begins with an identifier of its own, and loading replaces it with the one in
    // the file. The session identifier is not replaced.
    EXPECT_NE (next.instanceGuid.get(), store.instanceGuid.get());
    auto reopened = open (next);
    EXPECT_EQ (next.instanceGuid.get(), store.instanceGuid.get());
    EXPECT_NE (next.sessionGuid, store.sessionGuid);
}

TEST_F (SettingsFileTest, EverySettingInTheGoldenLayout)
{
    // With the fake store the protected form of the secrets is predictable, so it can stand in a
    // golden file. It has to be in place before the file is opened.
    auto secrets = std::make_shared<plat::FakeSecretStore>();
    kwcore::setSecretStore (secrets);
    writeConf (R"({"data":{"user":{"proxy_address":"proxy.example","proxy_port":3128,"proxy_username":"bob",)"
               R"("proxy_password":"pw","downloader":"asio","log_level":"debug"}}})");

    kwcore::AppData store ("1.2.3", folders);
    auto file = open (store);
    store.setUiValue ("remember_me_enabled", "true");
    store.setUiValue ("window_bounds", "10 20 800 600");
    // A quote, a tab, a backslash, a control character and a non-ASCII letter: the text has to be
    // escaped correctly and come back the same.
    store.setUiValue ("note", juce::String::fromUTF8 ("say \"hi\"\t\\ \x01 \xc3\xbc"));
    store.setUiValue ("a.b", "x");
    store.setAdminValue ("show_admin_panel", "true");
    store.setAdminValue ("s3_key", "AK");
    store.setAdminValue ("s3_secret", "sec");
    store.emailAddress = juce::String::fromUTF8 ("j\xc3\xbcrgen@example.com");
    store.loginToken = "tok";
    store.setContentPath (juce::File ("/data/Vestrane Bibliothek"));
    store.skipUpdates = true;
    // Set to false on purpose: a false is not kept, so after loading it reads as not set.
    store.ignoreDriveFormat = false;
    store.crashReportConsent = 1;
    store.crashReportGuid = "report-1";
    store.cdn = 1;
    store.setPluginPathOverride (3, false, juce::File ("/home/u/.vst"));
    store.setPluginPathOverride (4, true, juce::File ("/opt/v3"));
    store.setPluginPathOverride (1, false, juce::File ("/ignored"));
    // The first number is the time of the log folder, the second that of the latest file; they are
    // read back as 5 and 6 below.
    store.setLogsModified (5, 6);
    file->save();

    EXPECT_EQ (confText(), golden ("every-setting.kw.conf", store));

    // Everything but the CDN choice and the dotted UI key comes back.
    kwcore::AppData loaded ("1.2.3", folders);
    auto reopened = open (loaded);
    EXPECT_EQ (loaded.loginToken.get(), "tok");
    EXPECT_EQ (loaded.emailAddress.get(), store.emailAddress.get());
    EXPECT_EQ (loaded.proxyPassword.get(), "pw");
    // The name "asio" from the file becomes choice 3.
    EXPECT_EQ (loaded.downloader.get(), 3);
    // The store was saved with 1, yet loading gives 2, just as it does for the stored "s3" in
    // LoadRulesForStoredValues.
    EXPECT_EQ (loaded.cdn.get(), 2);
    EXPECT_EQ (loaded.logLevel.get(), "debug");
    EXPECT_EQ (loaded.getAdminValue ("s3_secret"), juce::String ("sec"));
    EXPECT_EQ (loaded.getUiValue ("note"), store.getUiValue ("note"));
    EXPECT_EQ (loaded.getUiValue ("a.b"), std::nullopt);
    EXPECT_EQ (loaded.getPluginPathOverride (3, false), juce::File ("/home/u/.vst"));
    EXPECT_EQ (loaded.getPluginPathOverride (4, true), juce::File ("/opt/v3"));
    // An override belongs to the pair of number and flag, so the one set for 3 and false does not
    // show up for 3 and true.
    EXPECT_EQ (loaded.getPluginPathOverride (3, true), std::nullopt);
    EXPECT_EQ (loaded.getContentPath(), juce::File ("/data/Vestrane Bibliothek"));
    EXPECT_EQ (loaded.skipUpdates.get(), true);
    EXPECT_EQ (loaded.ignoreDriveFormat.get(), std::nullopt);
    EXPECT_EQ (loaded.crashReportConsent.get(), 1);
    EXPECT_EQ (loaded.crashReportGuid.get(), "report-1");
    EXPECT_EQ (loaded.logDirectoryModified.get(), 5);
    EXPECT_EQ (loaded.latestFileModified.get(), 6);
}

TEST_F (SettingsFileTest, SignInKeysAreSavedOnlyWithRememberMe)
{
    kwcore::AppData store ("1", folders);
    auto file = open (store);
    store.emailAddress = "a@example.com";
    store.loginToken = "token";

    // The empty text stands for a value that was not set at all. Only "true" in lower case
    // switches the saving on; "TRUE" does not.
    for (const char* rememberMe : { "", "false", "TRUE", "true" })
    {
        if (*rememberMe != 0)
            store.setUiValue ("remember_me_enabled", rememberMe);
        file->save();
        const auto saved = savedJson();
        const bool on = std::string (rememberMe) == "true";
        EXPECT_EQ (saved["data"].contains ("app"), on) << rememberMe;
        EXPECT_EQ (saved["data"]["user"].contains ("email_address"), on) << rememberMe;
        EXPECT_EQ (saved["data"]["user"].contains ("login_token"), on) << rememberMe;
        // The "app" group is written in front of "user", so when it is left out "user" moves to
        // the first place.
        EXPECT_EQ (saved["data"].begin().key(), on ? "app" : "user") << rememberMe;
    }
}

TEST_F (SettingsFileTest, LoadRulesForStoredValues)
{
    // Holds values of an unexpected type next to proper ones, to fix which of them are converted
    // and which are dropped.
    writeConf (R"({"config":{"app":{"instance_guid":"kept-guid"}},)"
               R"("data":{"user":{"cdn":"s3","skip_updates":false,"ignore_drive_format":1,)"
               R"("crash_report_consent":"1","email_address":5,"log_level":7,"proxy_address":"h","proxy_port":"8080",)"
               R"("logs":"not an object"},)"
               R"("ui":{"":"x","k":"v","n":3,"o":{"p":"q"}},"admin":{"":"y","use_staging":"true"}}})");

    kwcore::AppData store ("1", folders);
    // Has to exist before the file is opened, because the messages come from loading.
    kwtest::LogCapture log;
    auto file = open (store);

    EXPECT_EQ (store.instanceGuid.get(), "kept-guid");
    EXPECT_EQ (store.cdn.get(), 2);
    EXPECT_EQ (store.skipUpdates.get(), false);
    // A stored 1 counts as true, the text "1" as the number 1, the number 5 as the text "5" and
    // the text "8080" as a port.
    EXPECT_EQ (store.ignoreDriveFormat.get(), true);
    EXPECT_EQ (store.crashReportConsent.get(), 1);
    EXPECT_EQ (store.emailAddress.get(), "5");
    EXPECT_EQ (store.logLevel.get(), "7");
    EXPECT_EQ (store.proxyPort.get(), 8080);
    // "logs" holds a text where an object is expected, so its members are absent and the default
    // of -1 stays.
    EXPECT_EQ (store.logDirectoryModified.get(), -1);
    // Of the four UI entries one is left: the empty key, the number and the object are not taken
    // over.
    EXPECT_EQ (store.getUiValues(), (kwcore::AppData::StringMap { { "k", "v" } }));
    EXPECT_TRUE (store.useStagingServer());
    // The two groups differ in level: an empty key is an info for UI data and an error for admin
    // data.
    EXPECT_TRUE (log.contains (spdlog::level::info, "Empty key provided for UI Data - Value: x"));
    EXPECT_TRUE (log.contains (spdlog::level::err, "Empty key provided for Admin Data - Value: y"));

    file->save();
    const auto saved = savedJson();
    EXPECT_FALSE (saved["data"]["user"].contains ("skip_updates")) << "a stored false disappears";
    // The 1 from the file is written back as a proper boolean.
    EXPECT_EQ (saved["data"]["user"]["ignore_drive_format"], true);
    EXPECT_EQ (saved["data"]["user"]["cdn"], "cloudfront");
    EXPECT_EQ (saved["config"]["app"]["instance_guid"], "kept-guid");
}

TEST_F (SettingsFileTest, MembersOnTheWayThatAreNoObjectsReadAsAbsent)
{
    // The path to each user setting leads through the number 5. Such a step is treated as if the
    // member were missing, so defaults apply and the file is not taken for damaged.
    writeConf (R"({"data":{"user":5}})");
    kwcore::AppData store ("1", folders);
    kwtest::LogCapture log;
    auto file = open (store);

    EXPECT_EQ (store.crashReportConsent.get(), -1);
    EXPECT_EQ (store.logLevel.get(), "info");
    EXPECT_FALSE (log.mentions ("Failed to parse"));

    // Setting a value under an empty key throws, whereas an empty key found in a file is just
    // logged and skipped.
    EXPECT_THROW (store.setUiValue ("", "v"), std::runtime_error);
    try
    {
        store.setAdminValue ("", "v");
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ (error.what(), "supplied key was empty");
    }
}

TEST_F (SettingsFileTest, AFileThatDoesNotParseIsKeptAsBadAndDefaultsAreUsed)
{
    // Cut off in the middle of an object, after a consent of 1 that must not be picked up from the
    // broken text.
    const std::string broken = "{\"data\":{\"user\":{\"crash_report_consent\":1,\n";
    writeConf (broken);

    kwcore::AppData store ("1", folders);
    kwtest::LogCapture log;
    auto file = open (store);

    EXPECT_TRUE (log.contains (spdlog::level::err, "Failed to parse " + confPath().string()
                                                       + " - correct (or delete) it and restart the application"));
    EXPECT_EQ (store.crashReportConsent.get(), -1);
    const auto bad = confPath().string() + ".bad";
    EXPECT_EQ (kwtest::readFile (bad), broken);
    EXPECT_EQ (confText(), broken) << "the file is left as it is until the next save";

    struct stat info {};
    ASSERT_EQ (::stat (bad.c_str(), &info), 0);
    // The copy may hold the same secrets as the original, so it gets the same narrow permissions.
    EXPECT_EQ (info.st_mode & 0777, 0600u);

    file->save();
    // The save puts valid JSON in place of the broken text and leaves the copy alone.
    EXPECT_NO_THROW (savedJson());
    EXPECT_EQ (kwtest::readFile (bad), broken);
}

TEST_F (SettingsFileTest, ATopLevelValueThatIsNoObjectIsDamagedLikeBrokenJson)
{
    struct Case
    {
        const char* text;
        bool damaged;
    };
    // Valid JSON is not enough: the top level has to be an object, so 42, null and an array count
    // as damaged, as do an empty file and one of blanks. Blanks around an object do no harm.
    const Case cases[] = {
        { "42", true },       { "\"x\"", true },        { "true", true },          { "[{\"data\":{}}]", true },
        { "null", true },     { "{\"data\":", true },  { " \r\n ", true },        { "", true },
        { " {} ", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string ("\"") + c.text + "\"");
        // Removes the whole folder, so that a ".bad" copy of the previous case cannot be mistaken
        // for one of this case.
        fs::remove_all (confPath().parent_path());
        writeConf (c.text);
        const auto bad = confPath().string() + ".bad";

        kwcore::AppData store ("1", folders);
        kwtest::LogCapture log;
        auto file = open (store);

        EXPECT_EQ (log.contains (spdlog::level::err, "Failed to parse " + confPath().string()
                                                         + " - correct (or delete) it and restart the application"),
                   c.damaged);
        EXPECT_EQ (confText(), c.text) << "the file is left as it is until the next save";
        // An empty file holds nothing that could be lost.
        const bool kept = c.damaged && *c.text != 0;
        // Fatal when it fails, since the next steps read the copy.
        ASSERT_EQ (fs::exists (bad), kept);
        if (kept)
        {
            EXPECT_EQ (kwtest::readFile (bad), c.text);
        }

        file->save();
        EXPECT_EQ (savedJson()["version"], 1);
        if (kept)
        {
            EXPECT_EQ (kwtest::readFile (bad), c.text) << "the copy outlives the save";
        }
    }
}

TEST_F (SettingsFileTest, AnOlderCopyOfADamagedFileIsNeverReplaced)
{
    const auto bad = confPath().string() + ".bad";
    // The first text goes to ".bad". The second differs from it and goes to ".bad.1". The third
    // equals the second, so no further copy is made.
    for (const std::string damaged : { "[\"first\"]", "{\"second\"", "{\"second\"" })
    {
        writeConf (damaged);
        kwcore::AppData store ("1", folders);
        auto file = open (store);
    }

    EXPECT_EQ (kwtest::readFile (bad), "[\"first\"]");
    EXPECT_EQ (kwtest::readFile (bad + ".1"), "{\"second\"");
    EXPECT_FALSE (fs::exists (bad + ".2")) << "the same content is kept once";
}

TEST_F (SettingsFileTest, AFileThatCannotBeReadIsNeverReplaced)
{
    // A folder where kw.conf should be: it exists, but cannot be read as a file.
    fs::create_directories (confPath());
    // A save that cleared the folder out of its way would take this file along; it has to be there
    // at the end.
    const auto inside = confPath() / "notes.txt";
    std::ofstream (inside) << "keep me";
    {
        kwcore::AppData store ("1", folders);
        kwtest::LogCapture log;
        auto file = open (store);
        EXPECT_TRUE (log.mentions ("Unable to read " + confPath().string() + " - it is left as it is"));
        EXPECT_FALSE (log.mentions ("Failed to parse"));

        try
        {
            file->save();
            ADD_FAILURE() << "save should refuse";
        }
        catch (const std::runtime_error& error)
        {
            // Compares the beginning only, as more text may follow the path.
            EXPECT_EQ (std::string (error.what()).rfind ("Could not write to " + confPath().string(), 0), 0u)
                << error.what();
        }
        // Destroyed here by hand, so that the destructor's own attempt to save falls within the
        // life of the log capture.
        file.reset();
        EXPECT_TRUE (log.mentions ("Settings were not saved"));
    }
    EXPECT_EQ (kwtest::readFile (inside), "keep me");
    EXPECT_FALSE (fs::exists (confPath().string() + ".bad"));

    // Once the obstacle is gone, the settings of the run are saved.
    {
        // The file is opened while the folder is still in the way and saved after it is gone. The
        // refusal is therefore decided anew at each save and does not stick from loading.
        kwcore::AppData store ("1", folders);
        auto file = open (store);
        store.crashReportConsent = 1;
        fs::remove_all (confPath());
        file->save();
        EXPECT_EQ (savedJson()["data"]["user"]["crash_report_consent"], 1);
    }
}

TEST_F (SettingsFileTest, AFileThisUserMayNotReadIsNeverReplaced)
{
    KW_SKIP_UNLESS_ROOT ("needs root to switch to nobody");

    // The folder belongs to nobody, kw.conf to root alone (0600): nobody could replace it, but not read it.
    kwtest::TempDir folder ("kw-unreadable");
    const std::string settings = R"({"data":{"user":{"crash_report_consent":1,"log_level":"debug"}}})";
    const auto conf = folder.write ("kw.conf", settings);
    fs::permissions (conf, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ (::chown (folder.path().c_str(), kwtest::nobodyUid(), kwtest::nobodyGid()), 0);

    const bool refused = kwtest::runAsNobody ([&]
    {
        kwcore::AppData store ("1", folders);
        kwcore::SettingsFile file (store, filesystem, juce::File (conf.string()), noProxy);
        // The stored consent is 1, so any value other than the default of -1 would mean that the
        // file could be read after all, and the test would prove nothing.
        if (store.crashReportConsent.get() != -1)
            return false;
        try
        {
            file.save();
            return false;
        }
        catch (const std::runtime_error&)
        {
            return true;
        }
    });

    EXPECT_TRUE (refused);
    EXPECT_EQ (kwtest::readFile (conf), settings);
    // The user could have created files here, as the folder is his, so a single entry shows that
    // none was left.
    EXPECT_EQ (std::distance (fs::directory_iterator (folder.path()), fs::directory_iterator()), 1)
        << "no copy and no temporary file beside kw.conf";
}

TEST_F (SettingsFileTest, SecretsAreStoredProtectedAndPlainOnesAreProtectedAtTheNextSave)
{
    // Secrets stored in the clear, without the "prot1:" mark, are taken as they stand. Remember-me
    // is on in the file, so the token is written again at the save.
    writeConf (R"({"data":{"ui":{"remember_me_enabled":"true"},"user":{"login_token":"legacy-token-123",)"
               R"("proxy_password":"legacy-pass-456"},"admin":{"s3_secret":"legacy-s3-789"}}})");

    kwcore::AppData store ("1", folders);
    auto file = open (store);
    EXPECT_EQ (store.loginToken.get(), "legacy-token-123");
    EXPECT_EQ (store.proxyPassword.get(), "legacy-pass-456");
    EXPECT_EQ (store.getAdminValue ("s3_secret"), juce::String ("legacy-s3-789"));

    file->save();
    const auto text = confText();
    for (const char* secret : { "legacy-token-123", "legacy-pass-456", "legacy-s3-789" })
        EXPECT_EQ (text.find (secret), std::string::npos) << secret;
    const auto saved = savedJson();
    // The mark at the start tells a protected text from a plain one at the next load.
    EXPECT_EQ (saved["data"]["user"]["login_token"].get<std::string>().rfind ("prot1:", 0), 0u);

    // The key lies outside the settings folder and is readable for its owner alone.
    const auto keyFile = home.path() / ".local/share/Vestrane Audio/kw.key";
    struct stat info {};
    ASSERT_EQ (::stat (keyFile.c_str(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0600u);

    // A fresh store has to open the protected texts with the key that was saved.
    expectSecrets ("legacy-token-123", "legacy-pass-456", "legacy-s3-789");
}

TEST_F (SettingsFileTest, SecretsProtectedWithAnotherKeyCountAsAbsent)
{
    saveSecrets ("token", "password", "secret");

    // A different key file, so the texts just saved cannot be opened. The token and the password
    // then read as empty, the admin value as not set.
    kwcore::setSecretStore (std::make_shared<plat::LinuxSecretStore> (home.path() / "other.key"));
    kwcore::AppData store ("1", folders);
    kwtest::LogCapture log;
    auto file = open (store);

    EXPECT_EQ (store.loginToken.get(), "");
    EXPECT_EQ (store.proxyPassword.get(), "");
    EXPECT_EQ (store.getAdminValue ("s3_secret"), std::nullopt);
    // The protected text must not get into the log either, even when opening it fails.
    EXPECT_FALSE (log.mentions ("prot1:"));
}

TEST_F (SettingsFileTest, ASecretThatCannotBeProtectedIsLeftOutNeverWrittenInTheClear)
{
    auto secrets = std::make_shared<plat::FakeSecretStore>();
    secrets->failProtect = true;
    kwcore::setSecretStore (secrets);

    kwcore::AppData store ("1", folders);
    auto file = open (store);
    store.setUiValue ("remember_me_enabled", "true");
    store.loginToken = "clear-token";
    store.proxyPassword = "clear-password";
    file->save();

    // Both secrets begin with "clear-", so one search covers them.
    EXPECT_EQ (confText().find ("clear-"), std::string::npos);
    // The member is missing altogether, rather than present with an empty text.
    EXPECT_FALSE (savedJson()["data"]["user"].contains ("login_token"));
}

TEST_F (SettingsFileTest, ProxyFromTheFileIsWrittenBackUnchanged)
{
    // The environment names a proxy as well; the address in the file has to win over it.
    home.env.set ("https_proxy", "http://env-proxy:3128");
    writeConf (R"({"data":{"user":{"proxy_address":"file-proxy","proxy_port":8080}}})");

    kwcore::AppData store ("1", folders);
    auto file = open (store, std::make_shared<plat::LinuxProxyConfig>());
    EXPECT_EQ (store.proxyAddress.get(), "file-proxy");
    // An endpoint that came from the file may be written back; one taken from the system may not.
    EXPECT_TRUE (file->isWritingProxyEndpoint());

    file->save();
    EXPECT_EQ (savedJson()["data"]["user"]["proxy_address"], "file-proxy");
    EXPECT_EQ (savedJson()["data"]["user"]["proxy_port"], 8080);
}

TEST_F (SettingsFileTest, ProxyFromTheEnvironmentIsUsedAtEveryStartAndNeverWritten)
{
    home.env.set ("https_proxy", "http://env-proxy:3128");
    const auto environment = std::make_shared<plat::LinuxProxyConfig>();

    // The second text has a port but no address. The address decides: without it the system's
    // proxy is used, and the stored port 9000 is gone after the save.
    for (const std::string start : { "{}", R"({"data":{"user":{"proxy_port":9000,"downloader":"curl"}}})" })
    {
        writeConf (start);
        // The second run starts from what the first one saved. Had the first written the proxy,
        // the second would find it in the file and treat it as the user's own choice.
        for (int run = 0; run < 2; ++run)
        {
            kwcore::AppData store ("1", folders);
            auto file = open (store, environment);
            EXPECT_EQ (store.proxyAddress.get(), "http://env-proxy:3128") << start << " run " << run;
            EXPECT_FALSE (file->isWritingProxyEndpoint());
            file->save();
            const auto user = savedJson()["data"]["user"];
            EXPECT_FALSE (user.contains ("proxy_address"));
            EXPECT_FALSE (user.contains ("proxy_port"));
        }
    }
}

TEST_F (SettingsFileTest, TransferChoiceNamesAndTheirEffectOnTheSystemFallback)
{
    const auto environment = std::make_shared<plat::FakeProxyConfig> (std::string ("http://sys:1"));
    struct Case
    {
        const char* stored;
        int32_t expected;
        bool systemProxyUsed;
        const char* written; // null: not written
    };
    // Names are matched exactly, so "Curl" and " asio" give 0 just like an unknown name, and 0 is
    // not written. The system's proxy is used for choices 0 and 1 but not for 2 and 3.
    const Case cases[] = {
        { "curl", 1, true, "curl" },   { "juce", 2, false, "juce" }, { "asio", 3, false, "asio" },
        { "Curl", 0, true, nullptr },  { " asio", 0, true, nullptr }, { "default", 0, true, nullptr },
    };

    for (const auto& c : cases)
    {
        writeConf (std::string (R"({"data":{"user":{"downloader":")") + c.stored + "\"}}}");
        kwcore::AppData store ("1", folders);
        auto file = open (store, environment);
        EXPECT_EQ (store.downloader.get(), c.expected) << c.stored;
        EXPECT_EQ (store.proxyAddress.get() == "http://sys:1", c.systemProxyUsed) << c.stored;
        file->save();
        const auto user = savedJson()["data"]["user"];
        if (c.written != nullptr)
            EXPECT_EQ (user["downloader"], c.written) << c.stored;
        else
            EXPECT_FALSE (user.contains ("downloader")) << c.stored;
    }
}

TEST_F (SettingsFileTest, AnUnreadableSystemProxyConfigurationIsLogged)
{
    writeConf (R"({"data":{"user":{"proxy_port":8080}}})");
    kwcore::AppData store ("1", folders);
    kwtest::LogCapture log;
    // std::nullopt says that the system could not be asked, unlike the empty string for no proxy.
    auto file = open (store, std::make_shared<plat::FakeProxyConfig> (std::nullopt));

    EXPECT_TRUE (log.contains (spdlog::level::err, "Proxy Settings - Unable to read current user config"));
    // As nothing was taken from the system, the endpoint still belongs to the file, and the port
    // survives the save even without an address.
    EXPECT_TRUE (file->isWritingProxyEndpoint());
    file->save();
    EXPECT_EQ (savedJson()["data"]["user"]["proxy_port"], 8080);
}

TEST_F (SettingsFileTest, SeveralThreadsChangeAndSaveTheStore)
{
    kwcore::AppData store ("1", folders);
    auto file = open (store);
    std::atomic<bool> failed { false };
    std::vector<std::thread> threads;

    // Each thread writes its own UI key, so the last value of each is known, while the other
    // fields are shared and contested on purpose. The getters run in between to mix reads with the
    // writes.
    for (int t = 0; t < 6; ++t)
        threads.emplace_back ([&, t] {
            for (int i = 0; i < 25; ++i)
            {
                store.setUiValue ("key" + juce::String (t), juce::String (i));
                store.emailAddress = "user" + juce::String (t) + "@example.com";
                store.proxyAddress = "proxy" + std::to_string (i);
                store.setLogsModified (i, t);
                (void) store.getUiValues();
                (void) store.useStagingServer();
                try
                {
                    // An exception that left the thread's function would end the whole process, so
                    // it is caught and kept in the flag.
                    file->save();
                }
                catch (...)
                {
                    failed = true;
                }
            }
        });
    for (auto& thread : threads)
        thread.join();

    EXPECT_FALSE (failed);
    // Saved once more after all threads have ended, so the file surely holds the final state: the
    // last round is i = 24.
    file->save();
    const auto ui = savedJson()["data"]["ui"];
    for (int t = 0; t < 6; ++t)
        EXPECT_EQ (ui["key" + std::to_string (t)], "24");
}

TEST_F (SettingsFileTest, AFailedSaveThrowsButNeverOutOfTheDestructor)
{
    kwcore::AppData store ("1", folders);
    const auto blocked = home.file ("blocked/kw.conf");
    // With a regular file in this place the folder cannot be created, not even by root, so the
    // failure does not depend on who runs the test.
    ASSERT_TRUE (blocked.getParentDirectory().create().wasOk()); // a regular file where the folder should be

    kwtest::LogCapture log;
    {
        kwcore::SettingsFile file (store, filesystem, blocked, noProxy);
        // The constructor reports the problem in the log but does not throw; only an explicit save
        // does.
        EXPECT_TRUE (log.mentions ("Unable to create " + blocked.getFullPathName().toStdString()));
        try
        {
            file.save();
            ADD_FAILURE() << "save should fail";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_EQ (std::string (error.what()), "Could not write to " + blocked.getFullPathName().toStdString());
        }
    }
    // Checked after the block, because this line comes from the destructor, which has to log the
    // failure instead of throwing.
    EXPECT_TRUE (log.mentions ("Settings were not saved"));
}

TEST_F (SettingsFileTest, UnusableValuesAreIgnoredWithAWarningAndKeptInTheFileUntilANewOneIsSet)
{
    // Each value is of a type or a range the setting cannot take; each would once have been used (a path
    // "Object 0x...", a relative folder, port 70000) or converted with undefined behaviour (1e30, -2.5e20).
    const std::string user = R"("content_path":{"a":1},"plugin_path":{"vst3_64":"relative/dir","vst_64":7},)"
                             R"("proxy_address":"proxy.example","proxy_port":70000,"email_address":["x"],)"
                             R"("crash_report_consent":-2.5e20,"logs":{"log_directory_modified":1e30,"latest_file_modified":5})";
    writeConf (R"({"data":{"user":{)" + user + "}}}");
    // Kept for comparing values after the save, as numbers such as 1e30 may be spelled differently
    // when written.
    const auto original = nlohmann::ordered_json::parse (confText());

    kwcore::AppData store ("1", folders);
    kwtest::LogCapture log;
    auto file = open (store);

    EXPECT_EQ (store.getContentPath(), std::nullopt);
    EXPECT_EQ (store.getPluginPathOverride (4, false), std::nullopt);
    EXPECT_EQ (store.getPluginPathOverride (3, false), std::nullopt);
    EXPECT_EQ (store.proxyAddress.get(), "proxy.example");
    // Port 70000 lies above the highest possible port, 65535, so the default of 0 stays. The
    // address beside it is used all the same.
    EXPECT_EQ (store.proxyPort.get(), 0);
    EXPECT_EQ (store.emailAddress.get(), "");
    EXPECT_EQ (store.crashReportConsent.get(), -1);
    EXPECT_EQ (store.logDirectoryModified.get(), -1);
    // One bad member does not spoil its neighbours: the other value in "logs" is still read.
    EXPECT_EQ (store.latestFileModified.get(), 5);
    const char* ignored[] = { "data.user.content_path", "data.user.plugin_path.vst3_64", "data.user.plugin_path.vst_64",
                              "data.user.proxy_port", "data.user.email_address", "data.user.crash_report_consent",
                              "data.user.logs.log_directory_modified" };
    // Each ignored value is named in a warning by its full dotted path, so that the user can find
    // it in the file.
    for (const char* key : ignored)
        EXPECT_TRUE (log.mentions (std::string ("The setting \"") + key + "\" in " + confPath().string() + " is ignored"))
            << key;

    // Saved back exactly as they were.
    file->save();
    auto saved = savedJson();
    for (const char* key : ignored)
    {
        // Turns the dotted name into a JSON pointer: "data.user.proxy_port" becomes
        // "/data/user/proxy_port". This works because none of the names contains a dot or a slash
        // itself.
        const auto pointer = nlohmann::json::json_pointer ("/" + replaceAll (key, ".", "/"));
        EXPECT_EQ (saved.at (pointer), original.at (pointer)) << key;
    }

    // A value the user sets replaces the kept one; the others stay kept.
    store.setContentPath (home.file ("Content"));
    store.proxyPort = 8080;
    file->save();
    saved = savedJson();
    EXPECT_EQ (saved["data"]["user"]["content_path"], home.file ("Content").getFullPathName().toStdString());
    EXPECT_EQ (saved["data"]["user"]["proxy_port"], 8080);
    EXPECT_EQ (saved["data"]["user"]["plugin_path"]["vst3_64"], "relative/dir");
    EXPECT_EQ (saved["data"]["user"]["logs"]["log_directory_modified"], original["data"]["user"]["logs"]["log_directory_modified"]);
}

TEST_F (SettingsFileTest, AFileNestedTooDeeplyIsKeptAsBadLikeADamagedOne)
{
    // 10,000 levels in 20 KB: every reader that recurses through it would overflow the stack.
    const std::string deep = R"({"data":{"user":{"log_level":)" + std::string (10000, '[') + std::string (10000, ']') + "}}}";
    // The text is well-formed JSON, so only a limit on the depth can make the loader turn it down.
    writeConf (deep);

    kwcore::AppData store ("1", folders);
    kwtest::LogCapture log;
    auto file = open (store);

    EXPECT_TRUE (log.mentions ("Failed to parse " + confPath().string()));
    EXPECT_EQ (store.logLevel.get(), "info");
    // Compared as plain text, because parsing it here would run into the same depth.
    EXPECT_EQ (kwtest::readFile (confPath().string() + ".bad"), deep);
    file->save();
    EXPECT_EQ (savedJson()["data"]["user"]["log_level"], "info");
}

TEST_F (SettingsFileTest, SecretsAreKeptWhileTheKeyFileIsDamagedOrOpenToOthersAndReadableOnceItIsMended)
{
    const auto keyFile = home.path() / ".local/share/Vestrane Audio/kw.key";
    // Three ways to make the key unusable: cut to 5 bytes, opened to other users, or replaced by a
    // folder. In each of them the secrets count as absent for the run, but their protected texts
    // must stay in the file.
    const struct
    {
        const char* label;
        std::function<void()> breakKey;
        const char* problem; ///< the warning names it
    } cases[] = {
        { "damaged", [&] { fs::resize_file (keyFile, 5); }, "is damaged" },
        { "readable by others", [&] { fs::permissions (keyFile, fs::perms (0644)); }, "may be read by others (mode 0644)" },
        { "unreadable", [&] { fs::remove (keyFile); fs::create_directory (keyFile); }, "is damaged" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // Both the settings and the key are removed, so each case starts with a new key.
        // remove_all is needed for the key, since it may be a folder.
        fs::remove_all (home.path() / ".config");
        fs::remove_all (keyFile);
        // Drops the current store, so that the next use falls back to the default one and reads or
        // creates the key file anew.
        kwcore::setSecretStore (nullptr);
        saveSecrets ("token-1", "password-1", "secret-1");
        // Taken before the key is broken; the save below has to reproduce these texts exactly.
        const auto protectedTexts = savedJson();
        const auto goodKey = kwtest::readFile (keyFile);

        c.breakKey();
        // Without this the store from before could go on with the key it already had, and the
        // broken file would not be noticed.
        kwcore::setSecretStore (nullptr);
        {
            kwcore::AppData store ("1", folders);
            kwtest::LogCapture log;
            auto file = open (store);
            EXPECT_EQ (store.loginToken.get(), "");
            EXPECT_EQ (store.proxyPassword.get(), "");
            EXPECT_EQ (store.getAdminValue ("s3_secret"), std::nullopt);
            EXPECT_TRUE (log.mentions (c.problem)) << ::testing::PrintToString (log.texts());
            EXPECT_FALSE (log.mentions ("prot1:"));
            // The store holds empty secrets at this point. Writing those, or leaving the members
            // out, would lose the user's sign-in for good.
            file->save();
        }
        const auto saved = savedJson();
        EXPECT_EQ (saved["data"]["user"]["login_token"], protectedTexts["data"]["user"]["login_token"]);
        EXPECT_EQ (saved["data"]["user"]["proxy_password"], protectedTexts["data"]["user"]["proxy_password"]);
        EXPECT_EQ (saved["data"]["admin"]["s3_secret"], protectedTexts["data"]["admin"]["s3_secret"]);

        // Mended, the key opens them again.
        fs::remove_all (keyFile);
        std::ofstream (keyFile, std::ios::binary) << goodKey;
        // The new file gets its permissions from the umask, which commonly lets others read it,
        // and a key readable by others is refused.
        fs::permissions (keyFile, fs::perms (0600));
        kwcore::setSecretStore (nullptr);
        expectSecrets ("token-1", "password-1", "secret-1");
    }
}

TEST_F (SettingsFileTest, ASecretOfAnotherKeyStaysUntilTheUserGivesANewOne)
{
    saveSecrets ("old-token", "old-password", "old-secret");
    const auto before = savedJson();

    // A settings file copied from another account: its secrets are sealed with a key this account lacks.
    kwcore::setSecretStore (std::make_shared<plat::LinuxSecretStore> (home.path() / "other.key"));
    kwcore::AppData store ("1", folders);
    auto file = open (store);
    // Only the token is given anew. The password is not touched, so its old protected text has to
    // stay although this key cannot open it.
    store.loginToken = "new-token";
    file->save();

    const auto saved = savedJson();
    EXPECT_EQ (saved["data"]["user"]["proxy_password"], before["data"]["user"]["proxy_password"]);
    EXPECT_NE (saved["data"]["user"]["login_token"], before["data"]["user"]["login_token"]);
    kwcore::AppData again ("1", folders);
    auto reopened = open (again);
    // The new token was sealed with the key in use now, so it can be read again beside a password
    // that cannot.
    EXPECT_EQ (again.loginToken.get(), "new-token");
}
