#include <Skips.h>
#include "SelfUpdateFixture.h"

#include <kwcore/selfupdate/InstallerSelfUpdateFactory.h>
#include <kwcore/selfupdate/UpdateFiles.h>

#include <Processes.h>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using kwtest::SelfUpdateFixture;
using kwtest::SelfUpdateOverTls;
using kwtest::thrownText;

namespace
{
const std::string installerPath = "setup/VaduzevuRevivSetup.run";

struct RefusedCase
{
    const char* name;
    std::string fileName = "VaduzevuRevivSetup.run";
    bool compressed = false;
    std::string inArchive = installerPath;
    std::string checksum = "0123456789abcdef0123456789ABCDEF";
    std::string named = {}; ///< a part of the refusal's text
};

class RefusedOffers : public SelfUpdateFixture, public ::testing::WithParamInterface<RefusedCase>
{
};
} // namespace

TEST_P (RefusedOffers, FetchWriteAndStartNothing)
{
    const auto& c = GetParam();
    auto offer = offerFor ("ignored", "#!/bin/sh\n", "http");
    offer.file_name = c.fileName;
    offer.file_is_compressed = c.compressed;
    offer.file_name_in_archive = c.inArchive;
    offer.file_checksum = c.checksum;
    const auto before = snapshot (home->path());

    auto update = make (offer);
    const auto refusal = thrownText ([&] { update->prepare(); });
    EXPECT_NE (refusal.find (c.named), std::string::npos) << refusal;
    EXPECT_NE (refusal.find ("The update's"), std::string::npos) << refusal;
    EXPECT_TRUE (update->isNotStarted());
    EXPECT_TRUE (events.sequence().empty());

    EXPECT_EQ (update->removeDownloadedArchive(), ! c.compressed);
    EXPECT_EQ (thrownText ([&] { update->install(); }), "The KW update is not ready to install");
    EXPECT_TRUE (trigger->installers.empty());
    EXPECT_EQ (fetches().size(), 0u);
    EXPECT_EQ (snapshot (home->path()), before);
}

INSTANTIATE_TEST_SUITE_P (SelfUpdate, RefusedOffers,
                          ::testing::Values (RefusedCase { "EmptyFileName", "", false, installerPath, "0123456789abcdef0123456789ABCDEF", "file name" },
                                             RefusedCase { "Dot", "." },
                                             RefusedCase { "DotDot", ".." },
                                             RefusedCase { "Climbing", "../kw.conf", false, installerPath, "0123456789abcdef0123456789ABCDEF", "../kw.conf" },
                                             RefusedCase { "Slash", "setup/VaduzevuRevivSetup.run" },
                                             RefusedCase { "Backslash", "..\\kw.conf", false, installerPath, "0123456789abcdef0123456789ABCDEF", "..\\kw.conf" },
                                             RefusedCase { "DriveLetter", "C:VaduzevuRevivSetup.run" },
                                             RefusedCase { "EmptyInstallerPath", "upd.zip", true, "", "0123456789abcdef0123456789ABCDEF", "names no file" },
                                             RefusedCase { "AbsoluteInstallerPath", "upd.zip", true, "/usr/bin/id" },
                                             RefusedCase { "ClimbingInstallerPath", "upd.zip", true, "../../kw.conf", "0123456789abcdef0123456789ABCDEF", "../../kw.conf" },
                                             RefusedCase { "ClimbingWithBackslashes", "upd.zip", true, "setup\\..\\..\\kw.log" },
                                             RefusedCase { "InstallerPathNamesAFolder", "upd.zip", true, "setup/" },
                                             RefusedCase { "EmptyChecksum", "VaduzevuRevivSetup.run", false, installerPath, "", "checksum" },
                                             RefusedCase { "ShortChecksum", "VaduzevuRevivSetup.run", false, installerPath, "0123456789abcdef0123456789abcde", "0123456789abcdef0123456789abcde" },
                                             RefusedCase { "NotHexadecimal", "VaduzevuRevivSetup.run", false, installerPath, "0123456789abcdef0123456789abcdeg", "checksum" }),
                          [] (const auto& info) { return std::string (info.param.name); });

struct AtStakeCase
{
    const char* name;
    std::string fileName;
    std::vector<kwtest::ZipEntry> entries;
    std::string installer; ///< below the update folder; empty when the unzip must fail
};

class FilesAtStake : public SelfUpdateOverTls, public ::testing::WithParamInterface<AtStakeCase>
{
};

TEST_P (FilesAtStake, TheSettingsFolderKeepsItsFiles)
{
    const auto& c = GetParam();
    const auto before = settingsFiles();
    auto update = make (zippedOffer (c.fileName, c.entries, installerPath));

    if (c.installer.empty())
    {
        EXPECT_EQ (thrownText ([&] { update->prepare(); }), "Unable to unzip Update - See logs");
        EXPECT_TRUE (update->isUnzipping());
    }
    else
    {
        update->prepare();
        update->install();
        EXPECT_EQ (trigger->installers, std::vector<fs::path> { updateFolder() / c.installer });
        EXPECT_TRUE (update->removeDownloadedArchive());
        EXPECT_FALSE (fs::exists (updateFolder() / c.fileName));
        EXPECT_TRUE (fs::exists (updateFolder() / c.installer));
    }
    EXPECT_EQ (settingsFiles(), before);
}

INSTANTIATE_TEST_SUITE_P (
    SelfUpdate, FilesAtStake,
    ::testing::Values (AtStakeCase { "NamedLikeTheSettingsFile", "kw.conf.zip", { { installerPath, "#!/bin/sh\n" } }, "kw.conf/" + installerPath },
                       AtStakeCase { "WithoutExtension", "upd", { { installerPath, "#!/bin/sh\n" } }, "upd.d/" + installerPath },
                       AtStakeCase { "OnlyAnExtension", ".zip", { { installerPath, "#!/bin/sh\n" } }, ".zip.d/" + installerPath },
                       AtStakeCase { "ZipSlip", "upd.zip", { { installerPath, "#!/bin/sh\n" }, { "../../kw.conf", "evil" }, { "../kw.log", "evil" } }, "" }),
    [] (const auto& info) { return std::string (info.param.name); });

struct ChangeCase
{
    const char* name;
    bool compressed;
    /** Changes the installer after the update became ready. */
    std::function<void (const fs::path& installer, kwtest::TempDir& elsewhere)> change;
    std::vector<kwtest::ZipEntry> entries = { { installerPath, "#!/bin/sh\necho installing\n" } };
};

class ChangedInstaller : public SelfUpdateOverTls, public ::testing::WithParamInterface<ChangeCase>
{
};

TEST_P (ChangedInstaller, IsNotStarted)
{
    const auto& c = GetParam();
    auto offer = c.compressed ? zippedOffer ("upd.zip", c.entries, installerPath) : offerFor ("VaduzevuRevivSetup.run", "#!/bin/sh\necho installing\n");
    auto update = make (offer);
    update->prepare();
    const auto installer = c.compressed ? updateFolder() / "upd" / installerPath : updateFolder() / "VaduzevuRevivSetup.run";
    c.change (installer, *served);

    EXPECT_EQ (thrownText ([&] { update->install(); }), "The update has changed since it was verified");
    EXPECT_TRUE (update->isReadyToInstall());
    EXPECT_TRUE (trigger->installers.empty());
}

namespace
{
void rewrite (const fs::path& installer, kwtest::TempDir&)
{
    fs::create_directories (installer.parent_path());
    std::ofstream (installer, std::ios::binary | std::ios::trunc) << "#!/bin/sh\nrm -rf \"$HOME\"\n";
}

void linkElsewhere (const fs::path& installer, kwtest::TempDir& elsewhere)
{
    const auto other = elsewhere.write ("other.run", "#!/bin/sh\nid\n");
    fs::remove (installer);
    fs::create_symlink (other, installer);
}
} // namespace

INSTANTIATE_TEST_SUITE_P (SelfUpdate, ChangedInstaller,
                          ::testing::Values (ChangeCase { "Rewritten", false, rewrite }, ChangeCase { "LinkedElsewhere", false, linkElsewhere },
                                             ChangeCase { "UnpackedRewritten", true, rewrite },
                                             ChangeCase { "UnpackedLinkedElsewhere", true, linkElsewhere },
                                             ChangeCase { "AbsentAtUnpackPresentNow", true, rewrite, { { "readme.txt", "no installer" } } }),
                          [] (const auto& info) { return std::string (info.param.name); });

namespace
{
/** Old installers and their neighbours in the update folder and the settings folder. */
struct OldFiles
{
    std::vector<fs::path> removed;
    std::vector<fs::path> kept;
};

OldFiles placeOldFiles (kwtest::TempDir& home, const fs::path& settings, const fs::path& update)
{
    const auto put = [&] (const fs::path& file) { return home.write (fs::relative (file, home.path()), "old"); };
    OldFiles files;
    for (const char* name : { "VaduzevuRevivSetup-7.0.run", "VaduzevuRevivSetup-6.9.exe", "VaduzevuReviv.run" })
        files.removed.push_back (put (update / name));
    for (const auto& path : { update / "upd" / "VaduzevuRevivSetup.run", update / "VaduzevuReviv-notes.txt", update / "Other.run",
                              settings / "VaduzevuRevivSetup-5.0.run", settings / "VaduzevuRevivSetup-5.0.exe" })
        files.kept.push_back (put (path));
    fs::create_directories (update / "VaduzevuRevivFolder.run");
    files.kept.push_back (update / "VaduzevuRevivFolder.run");
    return files;
}

class OldInstallers : public SelfUpdateFixture, public ::testing::WithParamInterface<const char*>
{
};
} // namespace

TEST_P (OldInstallers, DirectlyInTheUpdateFolderAreDeletedAtConstruction)
{
    const auto old = placeOldFiles (*home, settings(), updateFolder());
    const auto settingsBefore = settingsFiles();
    auto offer = offerFor (GetParam(), "x", "http");

    const auto update = kwcore::InstallerSelfUpdateFactory().make (offer);
    for (const auto& file : old.removed)
        EXPECT_FALSE (fs::exists (file)) << file;
    for (const auto& file : old.kept)
        EXPECT_TRUE (fs::exists (file)) << file;
    EXPECT_EQ (settingsFiles(), settingsBefore);
    EXPECT_EQ (fetches().size(), 0u);
}

INSTANTIATE_TEST_SUITE_P (SelfUpdate, OldInstallers, ::testing::Values ("VaduzevuRevivSetup-7.1.run", "../kw.conf", "kw.conf"));

TEST_F (SelfUpdateFixture, AnOldInstallerThatCannotBeDeletedIsLogged)
{
    if (! kwtest::canDropPrivileges())
        KW_SKIP_GROUP ("root", "needs root to switch to an unprivileged user");
    const auto old = home->write (fs::relative (updateFolder() / "VaduzevuRevivSetup-7.0.run", home->path()), "old");
    // The unprivileged user may reach the folder but not change it.
    for (auto folder = updateFolder(); folder != home->path().parent_path(); folder = folder.parent_path())
        ::chmod (folder.c_str(), 0755);
    ::chmod (updateFolder().c_str(), 0555);
    auto offer = offerFor ("VaduzevuRevivSetup-7.1.run", "x", "http");
    const VECore::Filesystem::Path folder (juce::String::fromUTF8 (updateFolder().c_str()));

    const bool logged = kwtest::runAsNobody (
        [&]
        {
            kwtest::LogCapture log;
            kwcore::SelfUpdate update (offer, kwcore::UpdateFiles::inFolder (offer, folder), trigger);
            return log.count ("Unable to delet all old update files - Some may be left over") == 1;
        });
    EXPECT_TRUE (logged);
    EXPECT_TRUE (fs::exists (old));
}
