// The settings file kw.conf: any bytes through a load and a save.

#include "FuzzSupport.h"

#include <kwcore/folders/LocalSystemFolders.h>
#include <kwcore/folders/UserPaths.h>
#include <kwcore/settings/AppData.h>
#include <kwcore/settings/LocalFilesystem.h>
#include <kwcore/settings/Secrets.h>
#include <kwcore/settings/SettingsFile.h>

#include <platform/FakeProxyConfig.h>
#include <platform/FakeSecretStore.h>
#include <platform/LinuxAppFolders.h>

#include <spdlog/spdlog.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
/** A private home of this process: the settings land there, secrets are sealed by a fake store. */
const std::filesystem::path& home()
{
    // privateHome has to be declared before folder: the initialiser of folder reads its path, and
    // statics go in reverse order, so the private folder is still there when folder is destroyed.
    static const kwfuzz::PrivateFolder privateHome ("kwfuzz-settings");
    // Runs once per process, on the first input. The environment and both process-wide
    // registrations are then in place for each later input.
    static const std::filesystem::path folder = []
    {
        const auto& path = privateHome.path();
        ::setenv ("HOME", path.c_str(), 1);
        ::setenv ("XDG_CONFIG_HOME", (path / ".config").c_str(), 1);
        ::setenv ("XDG_DATA_HOME", (path / ".local/share").c_str(), 1);
        ::unsetenv ("SUDO_USER");
        ::unsetenv ("PKEXEC_UID");
        kwcore::setAppFolders (std::make_shared<plat::LinuxAppFolders>());
        kwcore::setSecretStore (std::make_shared<plat::FakeSecretStore>());
        spdlog::set_level (spdlog::level::off);
        return path;
    }();
    return folder;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    (void) home();
    kwcore::Tandrel::LocalSystemFolders folders;
    kwcore::LocalFilesystem filesystem;
    kwcore::AppData store ("1", folders);
    const auto file = store.getSettingsFilePath();
    std::filesystem::create_directories (file.getParentDirectory().getFullPathName().toStdString());
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // SettingsFile gets the path. Truncation drops what the save for the previous input left.
    std::ofstream (file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc)
        .write (reinterpret_cast<const char*> (data), static_cast<std::streamsize> (size));

    {
        // The inner scope ends the life of settings before the sweep below looks at the folder.
        kwcore::SettingsFile settings (store, filesystem, file, std::make_shared<plat::FakeProxyConfig> (std::string()));
        try
        {
            settings.save();
        }
        catch (const std::exception&)
        {
        }
    }
    std::error_code error;
    // rfind from position 0 is a prefix test: "kw.conf.bad" and "kw.conf.bad2" match, "kw.conf"
    // does not. Without the sweep, copies of damaged inputs would pile up over a long session.
    for (const auto& entry : std::filesystem::directory_iterator (file.getParentDirectory().getFullPathName().toStdString(), error))
        if (entry.path().filename().string().rfind ("kw.conf.bad", 0) == 0)
            std::filesystem::remove (entry.path(), error);
    return 0;
}
