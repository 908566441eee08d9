#include <ChildProcess.h>
#include <CoreTestSupport.h>
#include <Processes.h>
#include <StandIn.h>
#include <TempDir.h>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace kwtest;
namespace fs = std::filesystem;

namespace
{
const nlohmann::json& catalogueFile()
{
    // Parsed once, on first use, and kept until the process ends, so the returned reference stays
    // valid. If the file is missing, parse throws, the static stays unset and the next call tries
    // again.
    static const nlohmann::json parsed = []
    {
        std::ifstream in (std::string (KW_SOURCE_ROOT) + "/tools/standin/catalogue.json");
        return nlohmann::json::parse (in);
    }();
    return parsed;
}

// Throws if the catalogue has no such user or key. The tests below use index 0 as the customer and
// index 1 as the staff member.
std::string userPassword (int index) { return catalogueFile().at ("users").at (index).at ("password").get<std::string>(); }
std::string userEmail (int index) { return catalogueFile().at ("users").at (index).at ("email_address").get<std::string>(); }

/** The program in a home of its own (settings, data, caches, runtime folder), as an installation the stand-in
    tells apart, on the tests' X server or on none. */
struct ProgramTest : ::testing::Test
{
    TempDir home { "kwprogram" };
    StandInInstallation installation;

    void SetUp() override
    {
        // The XDG rules want the runtime folder open to its owner alone. The mode is set
        // explicitly because create_directories leaves it to the umask.
        fs::create_directories (home.path() / "run");
        ::chmod ((home.path() / "run").c_str(), 0700);
    }

    // Has to agree with HOME and XDG_CONFIG_HOME in environment(), or writeSettings would write a
    // kw.conf away from the folder the program is pointed to.
    fs::path settingsFolder() const { return home.path() / ".config/Vestrane Audio/Settings"; }
    fs::path kwLog() const { return settingsFolder() / "kw.log"; }

    /** kw.conf with this installation's id and the given admin values, as an earlier run left it. */
    void writeSettings (const nlohmann::json& admin = nlohmann::json::object())
    {
        // With an id of "abc" and no admin values this dumps an object with version 1,
        // config.app.instance_guid "abc" and an empty data.admin.
        const nlohmann::json stored = { { "version", 1 },
                                        { "config", { { "app", { { "instance_guid", installation.getGuid() } } } } },
                                        { "data", { { "admin", admin } } } };
        fs::create_directories (settingsFolder());
        // Opening truncates, so nothing from an earlier run's file remains. The temporary stream
        // is closed at the end of the statement, which puts the text on disk before a following
        // start.
        std::ofstream (settingsFolder() / "kw.conf") << stored.dump();
    }

    ChildProcess::Options environment (bool display = true) const
    {
        ChildProcess::Options options;
        const auto h = home.path();
        options.set = { { "HOME", h.string() },
                        { "XDG_CONFIG_HOME", (h / ".config").string() },
                        { "XDG_DATA_HOME", (h / ".local/share").string() },
                        { "XDG_CACHE_HOME", (h / ".cache").string() },
                        { "XDG_RUNTIME_DIR", (h / "run").string() },
                        { "XDG_CURRENT_DESKTOP", "X-Generic" },
                        { "KW_S3_ENDPOINT", "https://localhost:" + std::to_string (StandIn::get().port ("s3")) } };
        if (! display)
            options.set["DISPLAY"] = ":987"; // no such server (JUCE 7 tries ":0.0" without DISPLAY)
        return options;
    }

    std::string testingPort() const { return "--testing-port=" + std::to_string (StandIn::get().port ("https")); }

    std::unique_ptr<ChildProcess> start (std::vector<std::string> arguments, bool display = true) const
    {
        // The executable path becomes the first argument. The vector was taken by value, so the
        // caller's copy keeps its contents.
        arguments.insert (arguments.begin(), KW_APP_EXECUTABLE);
        return std::make_unique<ChildProcess> (arguments, environment (display));
    }
};
} // namespace

TEST_F (ProgramTest, TheProgramOpensOneWindowTakesLinksFromLaterStartsAndEndsOnSigterm)
{
    KW_SKIP_UNLESS_TEST_CA_TRUSTED();
    writeSettings();
    // The password is there for the last check of this test, which looks for it in the log.
    auto program = start ({ testingPort(), "--password=s3cret", "vaduzevureviv://open?screen_id=downloads" });
    ASSERT_TRUE (program->waitForWindow ("Vestrane Audio")) << program->output();
    EXPECT_TRUE (eventually ([&] { return ! installation.requests ("hello").empty(); }));
    EXPECT_TRUE (ChildProcess::waitForFileText (kwLog().string(), "Received url arguments vaduzevureviv://open?screen_id=downloads"));
    const auto desktopFile = home.path() / ".local/share/applications/vaduzevureviv.desktop";
    // Waiting here also serves the xdg-open step below, which finds the handler for the link's
    // scheme through this desktop file.
    EXPECT_TRUE (eventually ([&] { return fs::exists (desktopFile); }));

    // A second start hands its link over and ends with 0, building nothing.
    auto second = start ({ "vaduzevureviv://second?map_id=7" });
    EXPECT_EQ (second->waitForExit(), 0) << second->output();
    EXPECT_TRUE (ChildProcess::waitForFileText (kwLog().string(), "App: anotherInstanceStarted"));
    EXPECT_TRUE (ChildProcess::waitForFileText (kwLog().string(), "Received url arguments vaduzevureviv://second?map_id=7"));

    // The desktop opens a link the same way.
    ChildProcess open ({ "/usr/bin/xdg-open", "vaduzevureviv://third" }, environment());
    EXPECT_EQ (open.waitForExit(), 0) << open.output();
    EXPECT_TRUE (ChildProcess::waitForFileText (kwLog().string(), "Received url arguments vaduzevureviv://third"));
    // Neither the second start nor the desktop's link may have opened another window.
    EXPECT_EQ (program->windows ("Vestrane Audio").size(), 1u);

    program->signal (SIGTERM);
    // A process killed by the signal itself would not report 0, so this shows that the program
    // handled SIGTERM and shut down. The log is read after the exit, when no more can be added.
    EXPECT_EQ (program->waitForExit(), 0) << program->output();
    EXPECT_EQ (readFile (kwLog()).find ("s3cret"), std::string::npos);
}

TEST_F (ProgramTest, TheCommandLinePrintsOneLineAndACodeForEachOutcome)
{
    KW_SKIP_UNLESS_TEST_CA_TRUSTED();
    static std::atomic<int> runs { 0 };
    // For process 4321 the third run gets "9.4321.3". A version of its own lets each run's S3
    // objects be counted apart from those of earlier runs.
    const auto version = [] { return "9." + std::to_string (::getpid()) + "." + std::to_string (++runs); };
    // The space in the name, together with the quotes put into the argument below, covers a path
    // that arrives quoted. The folder holds a single file, which is the 1 in "Uploading 1 files".
    const auto payload = home.path() / "Pay load";
    fs::create_directories (payload / "Content");
    std::ofstream (payload / "Content/a.wav") << "abc";
    const auto staff = "--email=" + userEmail (1);
    const auto staffPassword = "--password=" + userPassword (1);
    const nlohmann::json s3 = catalogueFile().at ("s3");
    const nlohmann::json admin = { { "s3_key", s3.at ("access_key_id") }, { "s3_secret", s3.at ("secret_access_key") },
                                   { "s3_bucket", s3.at ("buckets").at (0) }, { "s3_region", s3.at ("region") } };

    struct Case
    {
        const char* name;
        std::vector<std::string> arguments;
        std::vector<std::string> lines; // printed, in this order
        int code;
        nlohmann::json admin = nlohmann::json::object();
        bool requiredUpdate = false;
        int uploads = 0; // S3 objects written under the run's version
    };
    const std::string folder = "--preparePayload=\"" + payload.string() + "\"";
    // Neighbouring cases differ in little, so each pins down one rule. A login without a payload
    // still ends with 1. "TRUE" in capitals stages and ends with 0 but uploads nothing, while
    // "true" needs the S3 key, and the last two cases differ in the stored admin values.
    const Case cases[] = {
        { "help", { "--help" }, { "Usage :", "Arguments :", "--email : Users email address for login" }, 0 },
        { "no password", { "--email=" + userEmail (0) }, { "Error: No password provided" }, 1 },
        { "no e-mail", { "--password=x" }, { "Error: No email/username provided" }, 1 },
        { "wrong password", { "--email=" + userEmail (0), "--password=wrong" },
          { "Server responded to hello", "Invalid e-mail address, password or login token" }, 1 },
        { "no payload", { "--email=" + userEmail (0), "--password=" + userPassword (0) },
          { "Server responded to hello", "Logged In as : " + userEmail (0) }, 1 },
        { "a customer", { "--email=" + userEmail (0), "--password=" + userPassword (0), folder },
          { "Must be logged to perform prepare payload" }, 1 },
        { "no ignoreDeleted", { staff, staffPassword, folder, "--libraryId=303" },
          { "Error: Must provide a true/false value for --ignoreDeleted" }, 1 },
        { "library id 0", { staff, staffPassword, folder, "--ignoreDeleted=false", "--libraryId=0" },
          { "Error: Invalid library id, must be more than 0" }, 1 },
        { "library id -3", { staff, staffPassword, folder, "--ignoreDeleted=false", "--libraryId=-3" },
          { "Error: Invalid library id, must be more than 0" }, 1 },
        { "empty folder", { staff, staffPassword, "--preparePayload=", "--ignoreDeleted=false", "--libraryId=303" },
          { "Error: Invalid / No directory was passed in to --preparePayload" }, 1 },
        { "update required", { staff, staffPassword }, { "Server responded to hello" }, 1, {}, true },
        { "upload in capitals", { staff, staffPassword, folder, "--ignoreDeleted=true", "--libraryId=303", "--upload=TRUE" },
          { "Began creating payload", "Staging complete" }, 0 },
        { "no S3 key", { staff, staffPassword, folder, "--ignoreDeleted=true", "--libraryId=303", "--upload=true" },
          { "Began creating payload", "S3 Key is not set..", "Staging failed" }, 1 },
        { "staging with upload", { staff, staffPassword, folder, "--ignoreDeleted=false", "--libraryId=303", "--upload=true" },
          { "Began creating payload", "Beginning S3 Upload", "Uploading 1 files", "Uploading : 100.00% (", "Staging complete" }, 0, admin,
          false, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        writeSettings (c.admin);
        // Scripted before the start, because the reply must be waiting when the run sends its
        // hello.
        if (c.requiredUpdate)
            installation.script ("hello", { { "reply", requiredUpdateReply() }, { "first", 1 } });
        auto arguments = c.arguments;
        const auto runVersion = version();
        arguments.insert (arguments.begin(), { "--commandLine", testingPort() });
        arguments.push_back ("--versionNumber=" + runVersion);
        // The installation is shared by all cases and its requests add up, so the help case
        // compares with this count instead of zero.
        const auto helloesBefore = installation.requests ("hello").size();
        auto run = start (arguments, false);
        // Output is read after the exit, so it is complete when it is searched.
        const auto code = run->waitForExit();
        const auto output = run->output();
        EXPECT_EQ (code, c.code) << output;
        size_t at = 0;
        for (const auto& line : c.lines)
        {
            const auto found = output.find (line, at);
            EXPECT_NE (found, std::string::npos) << "\"" << line << "\" in order in:\n" << output;
            // The next search begins where this match began: with a match at 120, the following
            // line is sought from 120 on. A missing line leaves the position alone, so the lines
            // after it are still judged.
            at = found == std::string::npos ? at : found;
        }
        if (std::string (c.name) == "help")
        {
            EXPECT_EQ (installation.requests ("hello").size(), helloesBefore) << "no request";
        }
        if (c.requiredUpdate)
        {
            EXPECT_NE (output.find ("update"), std::string::npos) << output;
        }
        // Asked after every case, so refused runs are also shown to have stored nothing there. The
        // check has to stay inside the loop: "9.4321.1" is a prefix of "9.4321.14" too, which does
        // not matter while the later run has yet to happen.
        const auto objects = StandIn::get().controlJson ("GET", "/s3/objects?prefix=staging/303/" + runVersion);
        EXPECT_EQ (objects.size(), static_cast<size_t> (c.uploads)) << objects.dump();
        const auto log = readFile (kwLog());
        EXPECT_EQ (log.find (userPassword (1)), std::string::npos);
        EXPECT_EQ (log.find (userPassword (0)), std::string::npos);
        EXPECT_EQ (output.find (userPassword (1)), std::string::npos);
    }
}

TEST_F (ProgramTest, ACommandLineRunBesideTheRunningProgramIsRefused)
{
    KW_SKIP_UNLESS_TEST_CA_TRUSTED();
    writeSettings();
    auto program = start ({ testingPort() });
    ASSERT_TRUE (program->waitForWindow ("Vestrane Audio")) << program->output();
    auto run = start ({ "--commandLine", "--help" }, false);
    // The same --help ends with 1 here and with 0 in the table above; the running program makes
    // the difference.
    EXPECT_EQ (run->waitForExit(), 1);
    EXPECT_NE (run->output().find ("Error: Vestrane Audio is already running"), std::string::npos) << run->output();
    // The refused run must leave the first program working, so it still has to end normally.
    program->signal (SIGTERM);
    EXPECT_EQ (program->waitForExit(), 0) << program->output();
}
