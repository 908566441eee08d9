#pragma once

#include <kwcore/settings/SettingsJson.h>

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace plat
{
class ProxyConfig;
}

namespace kwcore
{
class AppData;
class Filesystem;

/** Loads the settings store from kw.conf at construction and saves it back: after every change the UI
    makes, and a last time at destruction. Secrets (login token, proxy password, staff upload secret) are
    stored protected by the process-wide secret store. Load and save may be called from any thread. */
class SettingsFile
{
public:
    /** Keeps the three and loads the file. The proxy configuration of the system is the Linux one unless
        another is given. */
    SettingsFile (AppData& appData, Filesystem& filesystem, const juce::File& settingsFilePath,
                  std::shared_ptr<const plat::ProxyConfig> systemProxy = nullptr);

    /** Saves; a failure is logged, never thrown. */
    ~SettingsFile();

    SettingsFile (const SettingsFile&) = delete;
    SettingsFile& operator= (const SettingsFile&) = delete;

    /** Reads kw.conf into the store. A file that does not parse, is nested deeper than
        Tandrel::maxJsonDepth, or whose top level is no object, is kept as kw.conf.bad (or the next free
        kw.conf.bad.<n> when that name holds other content) and logged; the store then keeps its values. A
        file that exists but cannot be read is logged and left alone: saves refuse to replace it.

        A value that cannot be used (an object or array where a text, number or switch belongs, a number out
        of its range, a proxy port outside 1-65535, a folder that is no absolute path, a secret that this
        account's key cannot open) is ignored with a warning and the default is used; the saves write it
        back as it was until the store's value changes. Never throws. */
    void load();

    /** Writes the store to kw.conf; throws std::runtime_error "Could not write to <path>" when that fails,
        and when the file there could not be read (or, damaged, could not be kept) at the load, so that
        nothing replaces settings that were never read. */
    void save();

    /** Reads the proxy settings and the transfer choice from the parsed file, falling back to the system's
        proxy configuration when the file names no proxy address; clears writeProxyEndpoint when the
        fallback ran. */
    void readProxySettings (const SettingsJson& root, bool& writeProxyEndpoint);

    /** False once the proxy came from the system's configuration: its address and port are not saved. */
    bool isWritingProxyEndpoint() const;

    const juce::File& getSettingsFilePath() const { return settingsFilePath; }

private:
    void ensureFileExists();
    bool keepDamagedFile (const std::string& text);
    /** With protectSecrets false the secrets are written as they are: for comparing, never for the file. */
    SettingsJson makeDocument (bool protectSecrets = true);

    // Typed readers of the loaded file: no value when the key is absent or its value was ignored.
    std::optional<juce::String> readText (const SettingsJson& root, const char* key);
    std::optional<int64_t> readInteger (const SettingsJson& root, const char* key, int64_t lowest, int64_t highest);
    std::optional<bool> readSwitch (const SettingsJson& root, const char* key);
    std::optional<juce::File> readFolder (const SettingsJson& root, const char* key);
    std::optional<std::string> readSecret (const SettingsJson& root, const char* key, const char* name);
    void ignoreValue (const char* key, const SettingsJson& value, const std::string& reason);
    /** True, with the value ignored, when an object or array stands where `wanted` belongs. */
    bool ignoreContainer (const char* key, const SettingsJson& value, const char* wanted);
    void rememberLoadedState();
    void putBackIgnoredValues (SettingsJson& document);

    /** A value of the file that was ignored at the load, and what the document held for its key then. */
    struct IgnoredValue
    {
        SettingsJson stored;
        std::optional<SettingsJson> atLoad;
    };

    AppData& appData;
    Filesystem& filesystem;
    const juce::File settingsFilePath;
    bool writeProxyEndpoint = true;
    bool leaveFileAlone = false; ///< the file could not be read, or damaged could not be kept: never replaced
    std::map<std::string, IgnoredValue> ignoredValues; ///< by dotted key; dropped once the store's value changes
    std::shared_ptr<const plat::ProxyConfig> systemProxy;
    mutable std::recursive_mutex lock;
};
} // namespace kwcore
