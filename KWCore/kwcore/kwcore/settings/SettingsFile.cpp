#include <kwcore/settings/SettingsFile.h>

#include <kwcore/settings/AppData.h>
#include <kwcore/settings/Cdn.h>
#include <kwcore/settings/Downloader.h>
#include <kwcore/settings/Filesystem.h>
#include <kwcore/settings/Secrets.h>

#include <platform/LinuxProxyConfig.h>
#include <platform/SecretStore.h>

#include <spdlog/spdlog.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <tuple>
#include <unistd.h>

namespace kwcore
{
namespace
{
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

/** The value of a stored secret, or no value when it is protected and cannot be unprotected. */
std::optional<std::string> revealSecret (const std::string& stored, const char* name)
{
    auto value = secretStore()->reveal (stored);
    if (! value)
        spdlog::warn ("The stored {} cannot be read with this account's key; it is ignored", name);
    return value;
}

/** Sets the protected form of a secret; when it cannot be protected the key is left out (never stored in
    the clear). */
void setSecret (SettingsJson& root, const juce::String& key, const std::string& value)
{
    try
    {
        setJsonPath (root, key, secretStore()->protect (value));
    }
    catch (const std::exception& error)
    {
        spdlog::error ("Could not protect \"{}\", it is not saved - {}", key.toStdString(), error.what());
    }
}

void setMapValue (SettingsJson& root, const juce::String& key, const juce::String& value)
{
    if (! setJsonPath (root, key, value))
        spdlog::warn ("Cannot save \"{}\": a value on its path is not an object", key.toStdString());
}
} // namespace

SettingsFile::SettingsFile (AppData& data, Filesystem& files, const juce::File& path,
                            std::shared_ptr<const plat::ProxyConfig> proxy)
    : appData (data),
      filesystem (files),
      settingsFilePath (path),
      systemProxy (proxy != nullptr ? std::move (proxy) : std::make_shared<plat::LinuxProxyConfig>())
{
    load();
}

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

bool SettingsFile::isWritingProxyEndpoint() const
{
    std::lock_guard guard (lock);
    return writeProxyEndpoint;
}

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
            if (filesystem.tryReadFile (juce::File (copy), untranslated) == text)
            {
                spdlog::error ("The damaged settings file was kept as {} already", copy);
                return true;
            }
            continue; // an older copy: never replaced
        }

        // Exclusive creation: a copy that appeared meanwhile is not overwritten.
        const int fd = ::open (copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        int failure = fd < 0 ? errno : 0;
        for (std::size_t done = 0; failure == 0 && done < text.size();)
        {
            const auto count = ::write (fd, text.data() + done, text.size() - done);
            if (count > 0)
                done += static_cast<std::size_t> (count);
            else if (count == 0 || errno != EINTR)
                failure = count == 0 ? EIO : errno;
        }
        if (failure == 0 && ::fsync (fd) != 0)
            failure = errno;
        if (fd >= 0 && ::close (fd) != 0 && failure == 0)
            failure = errno;

        if (failure == 0)
        {
            spdlog::error ("The damaged settings file was kept as {}", copy);
            return true;
        }
        if (fd >= 0)
            ::unlink (copy.c_str());
        spdlog::error ("Could not keep a copy of {} as {} - {}; the file is left as it is", fullPath (settingsFilePath),
                       copy, std::strerror (failure));
        return false;
    }

    spdlog::error ("Could not keep a copy of {}: too many copies; the file is left as it is", fullPath (settingsFilePath));
    return false;
}

void SettingsFile::load()
{
    std::lock_guard guard (lock);
    ensureFileExists();

    try
    {
        const auto text = filesystem.tryReadFile (settingsFilePath, untranslated);
        if (! text)
        {
            leaveFileAlone = true;
            throw std::runtime_error ("Unable to read " + fullPath (settingsFilePath)
                                      + " - it is left as it is and settings are not saved over it; make it "
                                        "readable (or delete it) and restart the application");
        }
        leaveFileAlone = false;

        // Only an object holds settings: a damaged file, null or any other value is no settings file.
        const auto root = SettingsJson::parse (*text, nullptr, false);
        if (root.is_discarded() || ! root.is_object())
        {
            leaveFileAlone = ! keepDamagedFile (*text);
            throw std::runtime_error ("Failed to parse " + fullPath (settingsFilePath)
                                      + " - correct (or delete) it and restart the application");
        }

        appData.resetCdn();
        appData.logLevel = getJsonStdString (root, "data.user.log_level", "info");
        appData.instanceGuid = getJsonStdString (root, "config.app.instance_guid", appData.instanceGuid);
        appData.emailAddress = getJsonString (root, "data.user.email_address", appData.emailAddress);

        if (const auto token = getJsonString (root, "data.user.login_token"))
            if (const auto value = revealSecret (token->toStdString(), "login token"))
                appData.loginToken = juce::String::fromUTF8 (value->c_str());

        appData.skipUpdates = getJsonBool (root, "data.user.skip_updates");
        appData.ignoreDriveFormat = getJsonBool (root, "data.user.ignore_drive_format");

        if (const auto contentPath = getJsonString (root, "data.user.content_path"))
            appData.setContentPath (juce::File (*contentPath));

        for (const auto& [key, type, is32Bit] : pluginPathKeys)
            if (const auto folder = getJsonString (root, key))
                appData.setPluginPathOverride (type, is32Bit, juce::File (*folder));

        appData.clearUiValues();
        if (const auto* ui = findJsonPath (root, "data.ui"); ui != nullptr && ui->is_object())
        {
            for (const auto& [name, value] : ui->items())
            {
                if (! value.is_string())
                    continue;
                const auto text = juce::String::fromUTF8 (value.get_ref<const std::string&>().c_str());
                try
                {
                    appData.setUiValue (juce::String::fromUTF8 (name.c_str()), text);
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
                const auto key = juce::String::fromUTF8 (name.c_str());
                try
                {
                    AppData::checkKey (key);
                    std::optional<std::string> text = stored;
                    if (key == "s3_secret")
                        text = revealSecret (stored, "upload secret");
                    if (text)
                        appData.setAdminValue (key, juce::String::fromUTF8 (text->c_str()));
                }
                catch (const std::exception&)
                {
                    spdlog::error ("Empty key provided for Admin Data - Value: {}", stored);
                }
            }
        }

        readProxySettings (root, writeProxyEndpoint);

        if (const auto* logs = findJsonPath (root, "data.user.logs"); logs != nullptr && logs->is_object())
        {
            appData.logDirectoryModified = getJsonInt64 (*logs, "log_directory_modified", appData.logDirectoryModified);
            appData.latestFileModified = getJsonInt64 (*logs, "latest_file_modified", appData.latestFileModified);
        }

        appData.crashReportConsent = getJsonInt (root, "data.user.crash_report_consent", -1);
        appData.crashReportGuid = getJsonString (root, "data.user.crash_report_guid", juce::String());
    }
    catch (const std::exception& error)
    {
        spdlog::error ("{}", error.what());
    }
}

void SettingsFile::readProxySettings (const SettingsJson& root, bool& writeEndpoint)
{
    if (const auto* user = findJsonPath (root, "data.user"); user != nullptr && user->is_object())
    {
        for (const auto& [name, value] : user->items())
        {
            if (name == "proxy_address")
                appData.proxyAddress = toVar (value).toString().toStdString();
            else if (name == "proxy_port")
                appData.proxyPort = static_cast<int32_t> (static_cast<int> (toVar (value)));
            else if (name == "proxy_username")
                appData.proxyUsername = toVar (value).toString().toStdString();
            else if (name == "proxy_password")
                appData.proxyPassword = revealSecret (toVar (value).toString().toStdString(), "proxy password")
                                            .value_or (std::string());
            else if (name == "downloader")
                appData.downloader = downloaderFromName (toVar (value).toString().toStdString());
        }
    }

    // The system's proxy is consulted whenever the file names none, also at the first start (no "data.user"
    // yet), so a user behind a proxy can connect from the first run on.
    const int32_t transport = appData.downloader;
    if (! appData.proxyAddress.get().empty()
        || (transport != static_cast<int32_t> (Downloader::defaultChoice)
            && transport != static_cast<int32_t> (Downloader::curl)))
        return;

    const auto proxy = systemProxy->currentUserProxy();
    if (! proxy)
    {
        spdlog::error ("Proxy Settings - Unable to read current user config");
        return;
    }

    if (! proxy->empty())
        appData.proxyAddress = *proxy;

    writeEndpoint = false;
}

SettingsJson SettingsFile::makeDocument()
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

    if (appData.getUiValue ("remember_me_enabled") == juce::String ("true"))
    {
        setJsonPath (root, "data.app.session_guid", appData.sessionGuid);
        setJsonPath (root, "data.user.email_address", appData.emailAddress.get());
        if (const auto token = appData.loginToken.get(); token.isNotEmpty())
            setSecret (root, "data.user.login_token", token.toStdString());
        else
            setJsonPath (root, "data.user.login_token", token);
    }

    if (const auto contentPath = appData.getContentPath())
        setJsonPath (root, "data.user.content_path", contentPath->getFullPathName());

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
        if (const int32_t port = appData.proxyPort; port != 0)
            setJsonPath (root, "data.user.proxy_port", port);
    }

    if (const auto user = appData.proxyUsername.get(); ! user.empty())
        setJsonPath (root, "data.user.proxy_username", user);
    if (const auto password = appData.proxyPassword.get(); ! password.empty())
        setSecret (root, "data.user.proxy_password", password);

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
        if (key == "s3_secret" && value.isNotEmpty())
            setSecret (root, "data.admin." + key, value.toStdString());
        else
            setMapValue (root, "data.admin." + key, value);
    }

    setJsonPath (root, "data.user.logs.log_directory_modified", appData.logDirectoryModified.get());
    setJsonPath (root, "data.user.logs.latest_file_modified", appData.latestFileModified.get());
    return root;
}

void SettingsFile::save()
{
    std::lock_guard guard (lock);
    if (leaveFileAlone)
    {
        if (filesystem.exists (settingsFilePath))
            throw std::runtime_error ("Could not write to " + fullPath (settingsFilePath)
                                      + " - the file there could not be read, so it is left as it is");
        leaveFileAlone = false; // gone meanwhile: nothing is replaced
    }
    ensureFileExists();
    filesystem.writeFile (settingsFilePath, toSettingsFileText (makeDocument()), untranslated);
}
} // namespace kwcore
