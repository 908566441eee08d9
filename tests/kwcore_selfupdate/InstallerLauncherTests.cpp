/*
 * Starts real processes to check how launchInstaller runs an installer and when it refuses one.
 * Each test puts something at a path in a temporary folder, often a probe that reports how it was
 * started, and compares that report, or the thrown text and the log, with what is expected. The
 * later tests go through InstallerSelfUpdateFactory instead, so that download, unpacking and
 * launch run as one chain from prepare to install. The report comes from another process, so it
 * has to be waited for before it is read.
 */
#include "SelfUpdateFixture.h"

#include <kwcore/selfupdate/InstallerLauncher.h>
#include <kwcore/selfupdate/InstallerSelfUpdateFactory.h>

#include <ProcessProbe.h>

#include <unistd.h>

namespace fs = std::filesystem;
using kwtest::SelfUpdateOverTls;
using kwtest::thrownText;

namespace
{
// Decodes the bytes as UTF-8, because a juce::String built straight from a char pointer expects
// plain ASCII.
VECore::Filesystem::Path pathOf (const fs::path& file) { return VECore::Filesystem::Path (juce::String::fromUTF8 (file.c_str())); }

/** A process that holds descriptors an installer must not inherit, with a standard input that never ends. */
class Launcher : public ::testing::Test
{
protected:
    // Has to stay first: held is built from dir.path(), and members are constructed in the order
    // of their declaration.
    kwtest::TempDir dir { "kw-launch" };
    kwtest::InheritableDescriptors held { dir.path() };
    kwtest::SilentStandardInput input;
};
} // namespace

TEST_F (Launcher, StartsTheInstallerAloneInASessionOfItsOwn)
{
    kwtest::ProcessProbe installer (dir.path(), "VaduzevuRevivSetup.run");
    fs::permissions (installer.program(), static_cast<fs::perms> (0644)); // as downloaded: no execute bit

    kwcore::launchInstaller (pathOf (installer.program()));
    // The checks below read the report, so the test stops here if none arrives.
    ASSERT_TRUE (installer.waitForReport()) << "the installer did not run, or waited on our standard input";
    EXPECT_EQ (installer.name(), installer.program().string());
    EXPECT_TRUE (installer.arguments().empty());
    // getsid (0) is the session of the test process, so a different number shows that the
    // installer has left it.
    EXPECT_NE (installer.session(), static_cast<long> (::getsid (0)));
    // Reading /dev/null ends at once, while the fixture's standard input never does, so an
    // inherited input could not give this result.
    EXPECT_EQ (installer.input(), "eof");
    const auto descriptors = installer.descriptors();
    // Exactly the three standard descriptors: one leaked from held would appear as a further
    // number.
    EXPECT_EQ (installer.descriptorNumbers(), (std::vector<int> { 0, 1, 2 }));
    EXPECT_EQ (descriptors.at (0), "/dev/null");
    // The file began as 0644, so the launch has to add the owner's execute bit and take the read
    // bits from group and others.
    EXPECT_EQ (kwtest::modeOf (installer.program()), 0700u);
}

TEST_F (Launcher, APathWithBlanksAndSemicolonsIsNeverParsed)
{
    // A shell given this name would run touch three times: after the semicolon, in $( ) and in the
    // backticks. The upper-case extension has to be accepted just as .run is.
    const std::string name = "Vaduzevu Reviv; touch injected; $(touch injected-too) `touch injected-three`.RUN";
    kwtest::ProcessProbe installer (dir.path(), name);

    kwcore::launchInstaller (pathOf (installer.program()));
    ASSERT_TRUE (installer.waitForReport());
    EXPECT_EQ (installer.name(), installer.program().string());
    // A relative touch writes to the working directory of whoever runs it, so both the installer's
    // folder and the test's own are searched.
    for (const auto& folder : { dir.path(), fs::current_path() })
        for (const char* trace : { "injected", "injected-too", "injected-three" })
            EXPECT_FALSE (fs::exists (folder / trace)) << folder / trace;
}

// One path that must not start. The path is made by a function because the temporary folder exists
// only once the test runs.
struct RefusalCase
{
    const char* name;
    /** Makes the file to start in the folder and returns its path. */
    std::function<fs::path (kwtest::TempDir&)> make;
    std::string thrown;
    bool logsWhereItLooked = false;
};

class LauncherRefusals : public ::testing::TestWithParam<RefusalCase>
{
};

TEST_P (LauncherRefusals, ThrowAndStartNothing)
{
    const auto& c = GetParam();
    kwtest::TempDir dir ("kw-launch");
    kwtest::LogCapture log;
    const auto path = c.make (dir);

    EXPECT_EQ (thrownText ([&] { kwcore::launchInstaller (pathOf (path)); }), c.thrown);
    const auto line = "Unable to find update\n" + path.string()
                      + "\n\nIt may have been removed by Anti-Virus software\nPlease add this folder as an exclusion and try again";
    // An exact count: one entry where no file of its own was found at the path, none where the
    // file was there but was refused or failed to start.
    EXPECT_EQ (log.count (line), c.logsWhereItLooked ? 1 : 0);
    EXPECT_FALSE (fs::exists (dir / "probe-report.done"));
}

// The first two rows are working probes, so only their names can cause the refusal. The last two
// have a good name and get as far as the system's attempt to run them: a missing interpreter gives
// "No such file or directory" although the script exists, and text without a #! line gives "Exec
// format error". A launch through a shell would have run that text as a script.
INSTANTIATE_TEST_SUITE_P (
    SelfUpdate, LauncherRefusals,
    ::testing::Values (
        RefusalCase { "WindowsInstaller",
                      [] (kwtest::TempDir& d) { return kwtest::ProcessProbe (d.path(), "VaduzevuRevivSetup.exe").program(); },
                      "The path is not executable" },
        RefusalCase { "NoExtension", [] (kwtest::TempDir& d) { return kwtest::ProcessProbe (d.path(), "VaduzevuRevivSetup").program(); },
                      "The path is not executable" },
        RefusalCase { "Missing", [] (kwtest::TempDir& d) { return d.path() / "VaduzevuRevivSetup.run"; }, "Unable to find update", true },
        RefusalCase { "Folder",
                      [] (kwtest::TempDir& d)
                      {
                          fs::create_directories (d.path() / "VaduzevuRevivSetup.run");
                          return d.path() / "VaduzevuRevivSetup.run";
                      },
                      "Unable to find update", true },
        RefusalCase { "Link",
                      [] (kwtest::TempDir& d)
                      {
                          // The target is a working probe with an accepted extension, so the link
                          // itself is the only reason left to refuse.
                          const auto target = kwtest::ProcessProbe (d.path(), "probe.run").program();
                          fs::create_symlink (target, d.path() / "VaduzevuRevivSetup.run");
                          return d.path() / "VaduzevuRevivSetup.run";
                      },
                      "Unable to find update", true },
        RefusalCase { "MissingInterpreter", [] (kwtest::TempDir& d) { return d.write ("VaduzevuRevivSetup.run", "#!/nonexistent/interpreter\n"); },
                      "Unable to start update: No such file or directory" },
        RefusalCase { "NotAProgram", [] (kwtest::TempDir& d) { return d.write ("VaduzevuRevivSetup.run", "echo not a program\n"); },
                      "Unable to start update: Exec format error" }),
    [] (const auto& info) { return std::string (info.param.name); });

// Uses the application's factory and not the fixture's make, so a real process is started instead
// of a call being recorded.
TEST_F (SelfUpdateOverTls, TheApplicationsUpdateStartsTheDownloadedInstallerAndLogsEachStep)
{
    kwtest::LogCapture log;
    kwtest::ProcessProbe probe (served->path(), "probe");
    // Offers the probe's own bytes for download; the copy in the update folder is what runs, as
    // its reported name shows below.
    auto update = kwcore::InstallerSelfUpdateFactory().make (offerFor ("VaduzevuRevivSetup.run", kwtest::readFile (probe.program())));
    update->prepare();
    update->install();

    ASSERT_TRUE (probe.waitForReport());
    const auto installer = (updateFolder() / "VaduzevuRevivSetup.run").string();
    EXPECT_EQ (probe.name(), installer);
    EXPECT_TRUE (update->isInstallTriggered());
    for (const auto& line : { std::string ("self update: started downloading update"), std::string ("self update: finished downloading update"),
                              std::string ("self update: ready to install"), "self update: triggering installation of " + installer,
                              std::string ("self update: triggered, UI should quit") })
        EXPECT_EQ (log.count (line), 1) << line;
}

struct FailedStartCase
{
    const char* name;
    std::string fileName;
    // The bytes of the download itself or, in a compressed offer, of the readme.txt inside the
    // archive.
    std::string content;
    bool compressed;
    std::string thrown;
};

class FailedStarts : public SelfUpdateOverTls, public ::testing::WithParamInterface<FailedStartCase>
{
};

TEST_P (FailedStarts, LeaveTheUpdateReadyToInstall)
{
    const auto& c = GetParam();
    kwtest::LogCapture log;
    // The zipped offer names an installer that its archive does not hold, so prepare succeeds and
    // the gap shows only at install.
    const auto offer = c.compressed ? zippedOffer (c.fileName, { { "readme.txt", c.content } }, "setup/VaduzevuRevivSetup.run")
                                    : offerFor (c.fileName, c.content);
    auto update = kwcore::InstallerSelfUpdateFactory().make (offer);
    update->prepare();

    EXPECT_EQ (thrownText ([&] { update->install(); }), c.thrown);
    // A failed start must not use up the update: the state stays at ready, and the log has the
    // attempt but not the final "triggered" line.
    EXPECT_TRUE (update->isReadyToInstall());
    EXPECT_EQ (log.count ("self update: triggering installation of "), 1);
    EXPECT_EQ (log.count ("self update: triggered, UI should quit"), 0);
}

INSTANTIATE_TEST_SUITE_P (
    SelfUpdate, FailedStarts,
    ::testing::Values (FailedStartCase { "WindowsInstaller", "VaduzevuRevivSetup.exe", "MZ", false, "The path is not executable" },
                       FailedStartCase { "ArchiveWithoutTheInstaller", "upd.zip", "no installer here", true, "Unable to find update" },
                       FailedStartCase { "MissingInterpreter", "VaduzevuRevivSetup.run", "#!/nonexistent/interpreter\n", false,
                                         "Unable to start update: No such file or directory" }),
    [] (const auto& info) { return std::string (info.param.name); });
