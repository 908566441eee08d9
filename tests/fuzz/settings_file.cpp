// kw.conf as the settings store reads it at the start: load into the store (a damaged file is kept as
// kw.conf.bad), then the save at the end.
#include "FuzzSupport.h"

#include <kwcore/folders/LocalSystemFolders.h>
#include <kwcore/settings/AppData.h>
#include <kwcore/settings/LocalFilesystem.h>
#include <kwcore/settings/SettingsFile.h>
#include <platform/FakeProxyConfig.h>

#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const auto home = [] {
        // The store's folders and its key for secrets live in a home of the fuzzer's own.
        const auto folder = kwfuzz::scratch() / "home";
        ::setenv ("HOME", folder.c_str(), 1);
        ::setenv ("XDG_CONFIG_HOME", (folder / ".config").c_str(), 1);
        ::setenv ("XDG_DATA_HOME", (folder / ".local/share").c_str(), 1);
        ::setenv ("XDG_CACHE_HOME", (folder / ".cache").c_str(), 1);
        std::filesystem::create_directories (folder);
        return folder;
    }();
    static kwcore::Tandrel::LocalSystemFolders folders;
    static kwcore::LocalFilesystem filesystem;
    static const auto noProxy = std::make_shared<plat::FakeProxyConfig> (std::string());

    const auto confFolder = kwfuzz::scratch() / "conf";
    std::filesystem::create_directories (confFolder);
    kwfuzz::writeFile (confFolder / "kw.conf", data, size);
    {
        kwcore::AppData store ("1.0.0", folders);
        kwcore::SettingsFile file (store, filesystem, juce::File ((confFolder / "kw.conf").string()), noProxy);
    }
    kwfuzz::empty (confFolder);
    return 0;
}
