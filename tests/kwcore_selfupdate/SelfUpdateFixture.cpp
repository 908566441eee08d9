#include <Skips.h>
#include "SelfUpdateFixture.h"

#include <kwcore/properties/SettingsFolderFiles.h>
#include <kwcore/selfupdate/InstallerSelfUpdateFactory.h>
#include <kwcore/selfupdate/UpdateFiles.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace kwtest
{
// The callbacks keep pointers to this object and to the update, so this object has to outlive any
// callback the update makes.
void UpdateEvents::attach (kwcore::SelfUpdate& update)
{
    // Builds a callback that notes its name and checks the state at that moment. If "ready" came
    // while the update was still downloading, the entry would read "ready (in another state)", and
    // a comparison of the sequence would fail.
    const auto note = [this, &update] (const char* name, int32_t expectedState)
    {
        return [this, &update, name, expectedState]
        {
            std::lock_guard guard (lock);
            events.push_back (std::string (name) + (update.isInState (expectedState) ? "" : " (in another state)"));
        };
    };
    update.onDownloadStarted = note ("download started", kwcore::SelfUpdate::downloading);
    // The finished callbacks expect the state of the step that is ending: the update moves on only
    // after them.
    update.onDownloadFinished = note ("download finished", kwcore::SelfUpdate::downloading);
    update.onUnzipStarted = note ("unzip started", kwcore::SelfUpdate::unzipping);
    update.onUnzipFinished = note ("unzip finished", kwcore::SelfUpdate::unzipping);
    update.onReadyToInstall = note ("ready", kwcore::SelfUpdate::readyToInstall);
    // Progress goes to a list of its own, because the number of reports varies and would make
    // sequence() unpredictable.
    update.onDownloadProgress = [this] (uint64_t done, uint64_t total)
    {
        std::lock_guard guard (lock);
        downloads.emplace_back (done, total);
    };
    update.onUnzipProgress = [this] (uint64_t done, uint64_t total)
    {
        std::lock_guard guard (lock);
        unzips.emplace_back (done, total);
    };
}

void UpdateEvents::clear()
{
    std::lock_guard guard (lock);
    events.clear();
    downloads.clear();
    unzips.clear();
}

// Returns a copy made under the lock, so the caller can go through it while callbacks still add
// entries.
std::vector<std::string> UpdateEvents::sequence() const
{
    std::lock_guard guard (lock);
    return events;
}

std::vector<std::pair<uint64_t, uint64_t>> UpdateEvents::downloadProgress() const
{
    std::lock_guard guard (lock);
    return downloads;
}

std::vector<std::pair<uint64_t, uint64_t>> UpdateEvents::unzipProgress() const
{
    std::lock_guard guard (lock);
    return unzips;
}

void SelfUpdateFixture::SetUp()
{
    home = std::make_unique<TempDir> ("kw-selfupdate");
    served = std::make_unique<TempDir> ("kw-served");
    for (const char* name : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "http_proxy", "https_proxy",
                              "all_proxy", "no_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY" })
    {
        const char* value = std::getenv (name);
        // Copied before unsetenv, which may invalidate the pointer. An unset variable is kept as
        // nullopt, apart from one set to an empty string, so that TearDown can restore either.
        savedEnvironment[name] = value != nullptr ? std::optional<std::string> (value) : std::nullopt;
        ::unsetenv (name);
    }
    ::setenv ("HOME", home->path().c_str(), 1);
    ::setenv ("XDG_CONFIG_HOME", (home->path() / ".config").c_str(), 1);
    ::setenv ("XDG_DATA_HOME", (home->path() / ".local/share").c_str(), 1);
    ::setenv ("XDG_CACHE_HOME", (home->path() / ".cache").c_str(), 1);

    // Only now, with the variables changed, may settings() be asked; earlier it could name the
    // real user's folder.
    fs::create_directories (settings());
    home->write (fs::relative (settings() / "kw.conf", home->path()), "{\r\n  \"config\": {}\r\n}");
    home->write (fs::relative (settings() / "kw.log", home->path()), "2024-01-01 00:00:00.000000 [1] [I] earlier run\r\n");
    home->write (fs::relative (settings() / "Vestrane.properties", home->path()), "{\"libraries\": {}}");
}

void SelfUpdateFixture::TearDown()
{
    for (const auto& [name, value] : savedEnvironment)
    {
        if (value.has_value())
            ::setenv (name.c_str(), value->c_str(), 1);
        else
            ::unsetenv (name.c_str());
    }
}

void SelfUpdateOverTls::SetUp()
{
    // Comes before the skip. GoogleTest runs TearDown after a skipped SetUp too, so the
    // environment changed here is still restored.
    SelfUpdateFixture::SetUp();
    if (! StandIn::get().caTrusted())
        KW_SKIP_GROUP ("TLS with the trusted test CA", kwtest::StandIn::get().whyCaIsNotTrusted());
}

fs::path SelfUpdateFixture::settings() const { return fs::path (kwcore::getSettingsFolder().getFullPathName().toStdString()); }

kwcore::AppUpdate SelfUpdateFixture::offerFor (const std::string& fileName, const std::string& bytes, const std::string& listener,
                                               const nlohmann::json& behaviour)
{
    // The counter gives each offer its own file and path, offer1 at /update1 and offer2 at
    // /update2, so a later offer does not replace an earlier one.
    const auto file = served->write ("offer" + std::to_string (++offers), bytes);
    auto scripted = behaviour;
    scripted["body_file"] = file.string();
    const auto path = testPath ("/update" + std::to_string (offers));
    StandIn::get().script (path, scripted);

    kwcore::AppUpdate offer;
    offer.download_from_url = StandIn::get().url (listener, path);
    offer.file_checksum = md5OfFile (file);
    offer.file_is_compressed = false;
    offer.file_name = fileName;
    offer.file_size = bytes.size();
    offer.release_date_formatted = "1 May 2024";
    offer.release_notes = "Fixes";
    offer.version_number = "9.1.0";
    return offer;
}

kwcore::AppUpdate SelfUpdateFixture::zippedOffer (const std::string& fileName, const std::vector<ZipEntry>& entries,
                                                  const std::string& inArchive, const std::string& listener)
{
    const auto archive = served->path() / "archive.zip";
    // A second call in the same test must not build on the archive of the first.
    fs::remove (archive);
    makeZip (archive, entries);
    // offerFor writes the bytes to a file of its own, so earlier offers survive the removal above.
    // Size and MD5 describe the archive, not the installer in it.
    auto offer = offerFor (fileName, readFile (archive), listener);
    offer.file_is_compressed = true;
    offer.file_name_in_archive = inArchive;
    return offer;
}

std::shared_ptr<kwcore::SelfUpdate> SelfUpdateFixture::make (const kwcore::AppUpdate& offer)
{
    const VECore::Filesystem::Path folder (juce::String::fromUTF8 (updateFolder().c_str()));
    auto update = std::make_shared<kwcore::SelfUpdate> (offer, kwcore::UpdateFiles::inFolder (offer, folder), trigger);
    // Returns at once, so retries cost no time. A test that needs a real wait can replace this
    // after make.
    update->waitBetweenAttempts = [this] (std::chrono::milliseconds pause) { waits.push_back (pause); };
    events.attach (*update);
    return update;
}

nlohmann::json SelfUpdateFixture::fetches() const { return StandIn::get().journal (testPath ("/update")); }

std::map<std::string, std::string> SelfUpdateFixture::snapshot (const fs::path& root)
{
    std::map<std::string, std::string> entries;
    std::error_code error;
    // With the error code, a missing root gives an empty map instead of an exception, and a failed
    // step ends the walk.
    for (auto it = fs::recursive_directory_iterator (root, error); ! error && it != fs::recursive_directory_iterator(); it.increment (error))
    {
        const auto relative = fs::relative (it->path(), root).string();
        // Has to come before is_directory, which follows links and would record a link to a folder
        // as a folder.
        if (it->is_symlink())
            entries[relative] = "<link to " + fs::read_symlink (it->path()).string() + ">";
        else if (it->is_directory())
            entries[relative] = "<folder>";
        else
            entries[relative] = readFile (it->path());
    }
    return entries;
}

std::map<std::string, std::string> SelfUpdateFixture::settingsFiles() const
{
    std::map<std::string, std::string> files;
    // A missing file keeps its key, so a deletion shows up as a changed value.
    for (const char* name : { "kw.conf", "kw.log", "Vestrane.properties" })
        files[name] = fs::exists (settings() / name) ? readFile (settings() / name) : "<missing>";
    return files;
}

unsigned modeOf (const fs::path& path)
{
    struct stat info {};
    // lstat looks at a link itself, not its target. The mask drops the file type: a regular file
    // with st_mode 0100700 gives 0700. A path that cannot be read gives 0.
    return ::lstat (path.c_str(), &info) == 0 ? static_cast<unsigned> (info.st_mode & 07777) : 0u;
}
} // namespace kwtest
