#pragma once

#include <kwcore/settings/SettingsJson.h>

#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>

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

    /** Reads kw.conf into the store. A file that does not parse, or whose top level is no object, is kept
        as kw.conf.bad (or the next free kw.conf.bad.<n> when that name holds other content) and logged; the
        store then keeps its values. A file that exists but cannot be read is logged and left alone: saves
        refuse to replace it. Never throws. */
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
    SettingsJson makeDocument();

    AppData& appData;
    Filesystem& filesystem;
    const juce::File settingsFilePath;
    bool writeProxyEndpoint = true;
    bool leaveFileAlone = false; ///< the file could not be read, or damaged could not be kept: never replaced
    std::shared_ptr<const plat::ProxyConfig> systemProxy;
    mutable std::recursive_mutex lock;
};
} // namespace kwcore
