/*
 * Keeps the settings store and a JSON file in step: the constructor loads the file into the store
 * and the destructor saves it back. Loading goes through typed readers, which note an unusable
 * value in ignoredValues instead of losing it. Saving builds a new document from the store, puts
 * back the noted values whose setting has not changed since, and replaces the file. A mutex covers
 * load and save. When the file can be neither read nor copied aside, leaveFileAlone keeps save
 * from overwriting it.
 */
#include <kwcore/settings/SettingsFile.h>

#include <kwcore/settings/AppData.h>
#include <kwcore/settings/Cdn.h>
#include <kwcore/settings/Downloader.h>
#include <kwcore/settings/Filesystem.h>
#include <kwcore/settings/Secrets.h>

#include <CoreLib/json/ParseJson.h>
#include <CoreLib/text/Utf8Text.h>
#include <platform/LinuxProxyConfig.h>
#include <platform/SecretStore.h>

#include <spdlog/spdlog.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <stdexcept>
#include <tuple>
#include <unistd.h>

namespace kwcore
{
namespace
{
// LocalFilesystem ignores this mode in readFile and writeFile, and its writeFile still produces CR
// LF line breaks.
constexpr auto untranslated = std::ios::binary;

/** The keys of the plug-in folder overrides with their plug-in type and 32-bit flag, in file order. */
const std::tuple<const char*, int32_t, bool> pluginPathKeys[] = {
    { "data.user.plugin_path.vst_32", 3, true },
    { "data.user.plugin_path.vst_64", 3, false },
    { "data.user.plugin_path.vst3_32", 4, true },
    { "data.user.plugin_path.vst3_64", 4, false },
};

std::string fullPath (const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

/** Sets the protected form of a secret; when it cannot be protected the key is left out (never stored in
    the clear). Unprotected, the value is set as it is (for comparing documents, never for the file). */
void setSecret (SettingsJson& root, const juce::String& key, const std::string& value, bool protect)
{
    if (! protect)
    {
        setJsonPath (root, key, value);
        return;
    }
    try
    {
        // When protect throws, the key never enters the document. putBackIgnoredValues relies on
        // that absence to notice a new secret that was not saved.
        setJsonPath (root, key, secretStore()->protect (value));
    }
    catch (const std::exception& error)
    {
        spdlog::error ("Could not protect \"{}\", it is not saved - {}", key.toStdString(), error.what());
    }
}

// Once "data.ui.a" holds a text, a key "a.b" finds no object to go into; that value is left out
// with a warning and the rest is still saved.
void setMapValue (SettingsJson& root, const juce::String& key, const juce::String& value)
{
    if (! setJsonPath (root, key, value))
        spdlog::warn ("Cannot save \"{}\": a value on its path is not an object", key.toStdString());
}
} // namespace

// Both data and files must outlive this object, since the destructor still saves through them. A
// null proxy selects the Linux system configuration. Loading comes last because it already needs
// the other members.
SettingsFile::SettingsFile (AppData& data, Filesystem& files, const juce::File& path,
                            std::shared_ptr<const plat::ProxyConfig> proxy)
    : appData (data),
      filesystem (files),
      settingsFilePath (path),
      systemProxy (proxy != nullptr ? std::move (proxy) : std::make_shared<plat::LinuxProxyConfig>())
{
    load();
}

// An exception that leaves a destructor ends the process, so a failed save is only logged, and the
// logging itself is guarded for the same reason.
SettingsFile::~SettingsFile()
{
    try
    {
        save();
    }
    catch (const std::exception& error)
    {
        try
        {
            spdlog::error ("Settings were not saved - {}", error.what());
        }
        catch (...)
        {
        }
    }
    catch (...)
    {
    }
}

// False once load has obtained the system's proxy answer; makeDocument then leaves the proxy
// address and port out of the file.
bool SettingsFile::isWritingProxyEndpoint() const
{
    std::lock_guard guard (lock);
    return writeProxyEndpoint;
}

// Writes an empty object on the first start, because a missing file reads as empty text, which
// does not parse. A failure here is only logged; the read or write that follows reports its own.
void SettingsFile::ensureFileExists()
{
    try
    {
        filesystem.createDirectory (settingsFilePath.getParentDirectory());
        if (! filesystem.exists (settingsFilePath))
            filesystem.writeFile (settingsFilePath, "{}", untranslated);
    }
    catch (const std::exception& error)
    {
        spdlog::error ("Unable to create {} - {}", fullPath (settingsFilePath), error.what());
    }
}

// Returns true when the settings file may be overwritten: its content is empty, already copied or
// copied now. The names tried are ".bad", then ".bad.1" up to ".bad.99". The copy is written byte
// for byte here, whereas LocalFilesystem::writeFile would change line breaks and replace an
// existing file.
bool SettingsFile::keepDamagedFile (const std::string& text)
{
    if (text.empty())
        return true; // nothing to keep

    const auto base = fullPath (settingsFilePath) + ".bad";
    for (int n = 0; n < 100; ++n)
    {
        const auto copy = n == 0 ? base : base + "." + std::to_string (n);
        if (filesystem.exists (juce::File (copy)))
        {
            // An identical copy is enough, so repeated starts with the same damaged file do not
            // pile up copies. A copy that cannot be read compares unequal and is passed over.
            if (filesystem.tryReadFile (juce::File (copy), untranslated) == text)
            {
                spdlog::error ("The damaged settings file was kept as {} already", copy);
                return true;
            }
            continue; // an older copy: never replaced
        }

        // Exclusive creation: a copy that appeared meanwhile is not overwritten.
        const int fd = ::open (copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        // Only a name that is already taken moves on to the next number; any other error ends the
        // attempt.
        if (fd < 0 && errno == EEXIST)
            continue;
        // Holds the first error of the steps below, 0 meaning none; a failed open skips the write
        // loop and the flush.
        int failure = fd < 0 ? errno : 0;
        for (std::size_t done = 0; failure == 0 && done < text.size();)
        {
            // An interrupted call leaves failure at 0, so the same bytes are tried again.
            const auto count = ::write (fd, text.data() + done, text.size() - done);
            if (count > 0)
                done += static_cast<std::size_t> (count);
            else if (count == 0 || errno != EINTR)
                failure = count == 0 ? EIO : errno;
        }
        if (failure == 0 && ::fsync (fd) != 0)
            failure = errno;
        // The descriptor is closed after a failure too, but a close error does not hide an earlier
        // one.
        if (fd >= 0 && ::close (fd) != 0 && failure == 0)
            failure = errno;

        if (failure == 0)
        {
            spdlog::error ("The damaged settings file was kept as {}", copy);
            return true;
        }
        // Removes the partial copy, so it is not mistaken for a complete one. If open failed,
        // there is nothing of ours to remove.
        if (fd >= 0)
            ::unlink (copy.c_str());
        spdlog::error ("Could not keep a copy of {} as {} - {}; the file is left as it is", fullPath (settingsFilePath),
                       copy, std::strerror (failure));
        return false;
    }

    spdlog::error ("Could not keep a copy of {}: too many copies; the file is left as it is", fullPath (settingsFilePath));
    return false;
}

// Failures go to the log, not to the caller. A throw inside the try block skips the remaining
// settings, which keep the values the store had before.
void SettingsFile::load()
{
    std::lock_guard guard (lock);
    // Entries from an earlier load must not be put back into a file whose content may have changed
    // since.
    ignoredValues.clear();
    ensureFileExists();

    try
    {
        const auto text = filesystem.tryReadFile (settingsFilePath, untranslated);
        if (! text)
        {
            // Set before the throw, so that save, also the one in the destructor, refuses to
            // replace the file.
            leaveFileAlone = true;
            throw std::runtime_error ("Unable to read " + fullPath (settingsFilePath)
                                      + " - it is left as it is and settings are not saved over it; make it "
                                        "readable (or delete it) and restart the application");
        }
        leaveFileAlone = false;

        // Only an object holds settings: a damaged file, null or any other value is no settings file. Nesting
        // is bounded before anything recurses through the values.
        const bool tooDeep = ::Tandrel::isNestedTooDeeply (text->data(), text->size());
        // With exceptions switched off, parse returns a discarded value for bad syntax, so a text
        // nested too deeply and a malformed one take the same branch.
        const auto root = tooDeep ? SettingsJson (SettingsJson::value_t::discarded) : SettingsJson::parse (*text, nullptr, false);
        if (root.is_discarded() || ! root.is_object())
        {
            // Once a copy exists, a later save may replace the damaged file; without one it stays
            // untouched.
            leaveFileAlone = ! keepDamagedFile (*text);
            throw std::runtime_error ("Failed to parse " + fullPath (settingsFilePath)
                                      + " - correct (or delete) it and restart the application");
        }

        appData.resetCdn();
        // A missing log level resets to "info", while a missing instance GUID or e-mail address
        // leaves the store's value alone.
        appData.logLevel = readText (root, "data.user.log_level").value_or ("info").toStdString();
        if (const auto guid = readText (root, "config.app.instance_guid"))
            appData.instanceGuid = guid->toStdString();
        if (const auto email = readText (root, "data.user.email_address"))
            appData.emailAddress = *email;

        if (const auto token = readSecret (root, "data.user.login_token", "login token"))
            appData.loginToken = ::Tandrel::stringFromUtf8 (*token);

        // Assigned even when the key is absent, so a reload clears an earlier choice.
        appData.skipUpdates = readSwitch (root, "data.user.skip_updates");
        appData.ignoreDriveFormat = readSwitch (root, "data.user.ignore_drive_format");

        if (const auto contentPath = readFolder (root, "data.user.content_path"))
            appData.setContentPath (*contentPath);

        for (const auto& [key, type, is32Bit] : pluginPathKeys)
            if (const auto folder = readFolder (root, key))
                appData.setPluginPathOverride (type, is32Bit, *folder);

        // Cleared first, so that entries deleted from the file do not survive a reload.
        appData.clearUiValues();
        if (const auto* ui = findJsonPath (root, "data.ui"); ui != nullptr && ui->is_object())
        {
            for (const auto& [name, value] : ui->items())
            {
                if (! value.is_string())
                    continue;
                const auto text = ::Tandrel::stringFromUtf8 (value.get_ref<const std::string&>());
                // Caught for each entry, so a name the store refuses does not stop the rest from
                // loading.
                try
                {
                    appData.setUiValue (::Tandrel::stringFromUtf8 (name), text);
                }
                catch (const std::exception&)
                {
                    spdlog::info ("Empty key provided for UI Data - Value: {}", text.toStdString());
                }
            }
        }

        appData.clearAdminValues();
        if (const auto* admin = findJsonPath (root, "data.admin"); admin != nullptr && admin->is_object())
        {
            for (const auto& [name, value] : admin->items())
            {
                if (! value.is_string())
                    continue;
                const auto& stored = value.get_ref<const std::string&>();
                const auto key = ::Tandrel::stringFromUtf8 (name);
                try
                {
                    AppData::checkKey (key);
                    std::optional<std::string> text = stored;
                    // The upload secret is kept in protected form. If it cannot be revealed, text
                    // becomes empty and nothing is set, while readSecret notes the stored form for
                    // the next save.
                    if (key == "s3_secret")
                        text = readSecret (root, "data.admin.s3_secret", "upload secret");
                    if (text)
                        appData.setAdminValue (key, ::Tandrel::stringFromUtf8 (*text));
                }
                catch (const std::exception&)
                {
                    spdlog::error ("Empty key provided for Admin Data - Value: {}", stored);
                }
            }
        }

        readProxySettings (root, writeProxyEndpoint);

        constexpr auto int64Min = std::numeric_limits<int64_t>::min();
        constexpr auto int64Max = std::numeric_limits<int64_t>::max();
        if (const auto mark = readInteger (root, "data.user.logs.log_directory_modified", int64Min, int64Max))
            appData.logDirectoryModified = *mark;
        if (const auto mark = readInteger (root, "data.user.logs.latest_file_modified", int64Min, int64Max))
            appData.latestFileModified = *mark;

        // The range check comes before the cast: 4294967297 would otherwise be cut down to 1 and
        // pass for consent. A missing or unusable value gives -1.
        appData.crashReportConsent = static_cast<int32_t> (
            readInteger (root, "data.user.crash_report_consent", std::numeric_limits<int32_t>::min(),
                         std::numeric_limits<int32_t>::max())
                .value_or (-1));
        appData.crashReportGuid = readText (root, "data.user.crash_report_guid").value_or (juce::String());
    }
    catch (const std::exception& error)
    {
        spdlog::error ("{}", error.what());
    }
    // Has to follow all the reading, since it records what the store holds now; it also runs after
    // a failed load.
    rememberLoadedState();
}

// Notes the raw value under its key; atLoad stays empty until rememberLoadedState fills it in at
// the end of load.
void SettingsFile::ignoreValue (const char* key, const SettingsJson& value, const std::string& reason)
{
    ignoredValues[key] = IgnoredValue { value, std::nullopt };
    spdlog::warn ("The setting \"{}\" in {} is ignored ({}); the default is used, and the file keeps its value until "
                  "a new one is set",
                  key, fullPath (settingsFilePath), reason);
}

namespace
{
const char* kindOf (const SettingsJson& value)
{
    return value.is_object() ? "an object" : value.is_array() ? "a list" : value.is_string() ? "a text"
         : value.is_boolean() ? "a switch" : "a number";
}
} // namespace

// True tells the reader to give up, with the value already noted. Other kinds pass, so a number
// where a text is wanted is converted rather than refused.
bool SettingsFile::ignoreContainer (const char* key, const SettingsJson& value, const char* wanted)
{
    if (! value.is_object() && ! value.is_array())
        return false;
    ignoreValue (key, value, std::string ("it is ") + kindOf (value) + ", not " + wanted);
    return true;
}

// An absent key and an unusable value both give no value; only the second is noted for the next
// save.
std::optional<juce::String> SettingsFile::readText (const SettingsJson& root, const char* key)
{
    const auto* value = findJsonPath (root, key);
    if (value == nullptr || ignoreContainer (key, *value, "a text"))
        return std::nullopt;
    return toVar (*value).toString();
}

// Both limits are inclusive. With 1 to 65535, a port of 65535 is accepted, while 0 and 70000 are
// noted and ignored.
std::optional<int64_t> SettingsFile::readInteger (const SettingsJson& root, const char* key, int64_t lowest, int64_t highest)
{
    const auto* value = findJsonPath (root, key);
    if (value == nullptr || ignoreContainer (key, *value, "a number"))
        return std::nullopt;
    const auto number = integerOf (*value);
    if (number && *number >= lowest && *number <= highest)
        return number;
    ignoreValue (key, *value, "it is outside " + std::to_string (lowest) + " to " + std::to_string (highest));
    return std::nullopt;
}

// The conversion follows juce::var, so the number 1 also reads as on and 0 as off.
std::optional<bool> SettingsFile::readSwitch (const SettingsJson& root, const char* key)
{
    const auto* value = findJsonPath (root, key);
    if (value == nullptr || ignoreContainer (key, *value, "a switch"))
        return std::nullopt;
    return static_cast<bool> (toVar (*value));
}

// Stricter than the other readers, with no conversion: "plugins" or "C:\Plugins" is noted and
// ignored, because juce::File needs an absolute path.
std::optional<juce::File> SettingsFile::readFolder (const SettingsJson& root, const char* key)
{
    const auto* value = findJsonPath (root, key);
    if (value == nullptr)
        return std::nullopt;
    if (! value->is_string())
    {
        ignoreValue (key, *value, std::string ("it is ") + kindOf (*value) + ", not a folder");
        return std::nullopt;
    }
    const auto path = ::Tandrel::exactStringFromUtf8 (value->get_ref<const std::string&>());
    if (! path || ! path->startsWithChar ('/'))
    {
        ignoreValue (key, *value, "it is not an absolute path");
        return std::nullopt;
    }
    return juce::File (*path);
}

std::optional<std::string> SettingsFile::readSecret (const SettingsJson& root, const char* key, const char* name)
{
    const auto* value = findJsonPath (root, key);
    if (value == nullptr || ignoreContainer (key, *value, "a text"))
        return std::nullopt;
    // Held for the whole call, so reveal and keyProblem ask the same store even if setSecretStore
    // swaps it in between.
    auto store = secretStore();
    auto revealed = store->reveal (value->is_string() ? value->get_ref<const std::string&>() : toVar (*value).toString().toStdString());
    if (! revealed)
    {
        // Kept as it is: a key file that is repaired (or given back its mode) opens it again.
        ignoredValues[key] = IgnoredValue { *value, std::nullopt };
        const auto problem = store->keyProblem();
        spdlog::warn ("The stored {} cannot be read with this account's key{}; it is kept in the file until a new one is set",
                      name, problem.empty() ? std::string() : " (" + problem + ")");
    }
    return revealed;
}

// Records what a save would write for each ignored key right after loading; atLoad stays empty
// where nothing would be written. If the file holds [1] for crash_report_consent, the store gets
// -1 and atLoad becomes -1.
void SettingsFile::rememberLoadedState()
{
    if (ignoredValues.empty())
        return;
    const auto plain = makeDocument (false);
    for (auto& [key, ignored] : ignoredValues)
        if (const auto* now = findJsonPath (plain, key))
            ignored.atLoad = *now;
}

// Decides for each noted key whether the file's old value or the store's value is saved. In the
// consent example, -1 still equals atLoad, so [1] returns to the file; once the user's answer
// makes it 1, the note is dropped and 1 is written.
void SettingsFile::putBackIgnoredValues (SettingsJson& document)
{
    if (ignoredValues.empty())
        return;
    const auto plain = makeDocument (false);
    // No increment in the loop header, because erase already returns the next entry.
    for (auto it = ignoredValues.begin(); it != ignoredValues.end();)
    {
        const auto* now = findJsonPath (plain, it->first);
        const auto& atLoad = it->second.atLoad;
        // Unchanged means absent both times, or present both times with equal values. Secrets are
        // compared in their plain form.
        const bool unchanged = now == nullptr ? ! atLoad.has_value() : (atLoad.has_value() && *now == *atLoad);
        // A new secret that could not be protected is not in the document: the stored one stays.
        const bool notSaved = now != nullptr && findJsonPath (document, it->first) == nullptr;
        if (! unchanged && ! notSaved)
        {
            // Dropped for good: setting the default again later does not bring the old file value
            // back.
            it = ignoredValues.erase (it);
            continue;
        }
        setJsonPath (document, juce::String (it->first), it->second.stored);
        ++it;
    }
}

// Reads the user's own proxy values first and turns to the system only when they name no address.
// writeEndpoint changes only when the system gives an answer.
void SettingsFile::readProxySettings (const SettingsJson& root, bool& writeEndpoint)
{
    if (const auto address = readText (root, "data.user.proxy_address"))
        appData.proxyAddress = address->toStdString();
    if (const auto port = readInteger (root, "data.user.proxy_port", 1, 65535))
        appData.proxyPort = static_cast<int32_t> (*port);
    if (const auto user = readText (root, "data.user.proxy_username"))
        appData.proxyUsername = user->toStdString();
    // Unlike the user name, the password is emptied when the file has none or it cannot be
    // revealed.
    appData.proxyPassword = readSecret (root, "data.user.proxy_password", "proxy password").value_or (std::string());
    if (const auto transport = readText (root, "data.user.downloader"))
        appData.downloader = downloaderFromName (transport->toStdString());

    // The system's proxy is consulted whenever the file names none, also at the first start (no "data.user"
    // yet), so a user behind a proxy can connect from the first run on.
    const int32_t transport = appData.downloader;
    // With the juce or asio transport chosen, the system's proxy is not consulted, even when no
    // address is set.
    if (! appData.proxyAddress.get().empty()
        || (transport != static_cast<int32_t> (Downloader::defaultChoice)
            && transport != static_cast<int32_t> (Downloader::curl)))
        return;

    const auto proxy = systemProxy->currentUserProxy();
    // No value means the configuration could not be read; an empty address means it was read and
    // names no proxy.
    if (! proxy)
    {
        spdlog::error ("Proxy Settings - Unable to read current user config");
        return;
    }

    if (! proxy->empty())
        appData.proxyAddress = *proxy;

    // Keeps the system's address out of the file. Written there, it would count as the user's own
    // on the next load, and later changes to the system's proxy would go unnoticed.
    writeEndpoint = false;
}

// Starts from an empty object, so a key the file held survives a save only if it is set here or
// noted in ignoredValues. A new setting therefore needs a line here as well as one in load.
SettingsJson SettingsFile::makeDocument (bool protectSecrets)
{
    auto root = SettingsJson::object();

    setJsonPath (root, "version", appData.fileVersion);
    setJsonPath (root, "config.app.api_version", appData.apiVersion);
    setJsonPath (root, "config.app.core_version", appData.coreVersion);
    setJsonPath (root, "config.app.ui_version", appData.uiVersion);
    setJsonPath (root, "config.app.instance_guid", appData.instanceGuid.get());
    setJsonPath (root, "config.system.operating_system", appData.operatingSystem);
    setJsonPath (root, "config.system.hardware_concurrency", static_cast<int64_t> (appData.hardwareConcurrency));
    setJsonPath (root, "config.system.physical_concurrency", static_cast<int64_t> (appData.physicalConcurrency));

    // Without "remember me", the session, e-mail address and login token are not added to the
    // document.
    if (appData.getUiValue ("remember_me_enabled") == juce::String ("true"))
    {
        setJsonPath (root, "data.app.session_guid", appData.sessionGuid);
        setJsonPath (root, "data.user.email_address", appData.emailAddress.get());
        if (const auto token = appData.loginToken.get(); token.isNotEmpty())
            setSecret (root, "data.user.login_token", token.toStdString(), protectSecrets);
        else
            setJsonPath (root, "data.user.login_token", token);
    }

    if (const auto contentPath = appData.getContentPath())
        setJsonPath (root, "data.user.content_path", contentPath->getFullPathName());

    // Only a switch that is on is written; off and never set look the same in the file.
    if (appData.skipUpdates.get().value_or (false))
        setJsonPath (root, "data.user.skip_updates", true);
    if (appData.ignoreDriveFormat.get().value_or (false))
        setJsonPath (root, "data.user.ignore_drive_format", true);

    setJsonPath (root, "data.user.crash_report_consent", appData.crashReportConsent.get());
    setJsonPath (root, "data.user.crash_report_guid", appData.crashReportGuid.get());

    if (writeProxyEndpoint)
    {
        if (const auto address = appData.proxyAddress.get(); ! address.empty())
            setJsonPath (root, "data.user.proxy_address", address);
        // 0 stands for no port and is left out; load would refuse it as outside 1 to 65535.
        if (const int32_t port = appData.proxyPort; port != 0)
            setJsonPath (root, "data.user.proxy_port", port);
    }

    if (const auto user = appData.proxyUsername.get(); ! user.empty())
        setJsonPath (root, "data.user.proxy_username", user);
    if (const auto password = appData.proxyPassword.get(); ! password.empty())
        setSecret (root, "data.user.proxy_password", password, protectSecrets);

    if (const int32_t transport = appData.downloader; transport != 0)
        setJsonPath (root, "data.user.downloader", downloaderName (transport));

    setJsonPath (root, "data.user.cdn", cdnName (appData.cdn));
    setJsonPath (root, "data.user.log_level", appData.logLevel.get());

    for (const auto& [key, type, is32Bit] : pluginPathKeys)
        if (const auto folder = appData.getPluginPathOverride (type, is32Bit))
            setJsonPath (root, key, folder->getFullPathName());

    for (const auto& [key, value] : appData.getUiValues())
        setMapValue (root, "data.ui." + key, value);

    for (const auto& [key, value] : appData.getAdminValues())
    {
        // Only this admin value is protected; the others, and an empty secret, are stored as plain
        // text.
        if (key == "s3_secret" && value.isNotEmpty())
            setSecret (root, "data.admin." + key, value.toStdString(), protectSecrets);
        else
            setMapValue (root, "data.admin." + key, value);
    }

    setJsonPath (root, "data.user.logs.log_directory_modified", appData.logDirectoryModified.get());
    setJsonPath (root, "data.user.logs.latest_file_modified", appData.latestFileModified.get());
    return root;
}

// Throws when the file cannot be written, so a direct caller has to handle that; the destructor
// logs it.
void SettingsFile::save()
{
    std::lock_guard guard (lock);
    if (leaveFileAlone)
    {
        // The block set by load holds only while something still stands at the path; once it is
        // gone, there is nothing left to lose.
        if (filesystem.exists (settingsFilePath))
            throw std::runtime_error ("Could not write to " + fullPath (settingsFilePath)
                                      + " - the file there could not be read, so it is left as it is");
        leaveFileAlone = false; // gone meanwhile: nothing is replaced
    }
    ensureFileExists();
    auto document = makeDocument();
    // Must come between building and writing, since it replaces the defaults in the document with
    // the file's own unread values.
    putBackIgnoredValues (document);
    filesystem.writeFile (settingsFilePath, toSettingsFileText (document), untranslated);
}
} // namespace kwcore
