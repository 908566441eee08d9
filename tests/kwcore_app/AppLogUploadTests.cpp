#include "AppTestSupport.h"

#include <ScopedEnvironment.h>

#include <fcntl.h>
#include <sys/stat.h>

using namespace kwtest;

namespace
{
void setTime (const std::filesystem::path& path, int64_t ms)
{
    // UTIME_OMIT leaves the access time alone. The milliseconds are split into seconds and
    // nanoseconds: 1700000200123 becomes 1700000200 s and 123000000 ns.
    timespec times[2] = { { 0, UTIME_OMIT }, { static_cast<time_t> (ms / 1000), static_cast<long> (ms % 1000) * 1000000 } };
    ASSERT_EQ (::utimensat (AT_FDCWD, path.c_str(), times, 0), 0) << path;
}
} // namespace

/** The core with its own uploader, whose token and logs services are the stand-in's. */
class CoreLogUpload : public AppTest
{
protected:
    void SetUp() override
    {
        pointServicesAt ("first");
        AppTest::SetUp();
    }

    /** Names the services by environment, as a deployment does; read when the core is made. */
    void pointServicesAt (const std::string& row)
    {
        servicesBase = testPath ("/" + row);
        environment.set ("KW_TOKEN_SERVICE_URL", StandIn::get().url ("https", servicesBase + "/token"));
        environment.set ("KW_LOGS_SERVICE_URL", StandIn::get().url ("https", servicesBase + "/logs/live"));
        StandIn::get().script (servicesBase + "/token/login-tokens/exchange", { { "body", R"({"access_token":"AT-core"})" } });
    }

    std::filesystem::path logFolder() const { return home->path() / ".config" / "com.vestrane.kestrow"; }

    ScopedEnvironment environment;
    std::string servicesBase;
};

TEST_F (CoreLogUpload, ASignInUploadsTheLogsAndTheNextSaveKeepsTheTimes)
{
    struct Case
    {
        const char* name;
        bool byStoredToken;
    };
    const Case cases[] = { { "by password", false }, { "by stored token", true } };

    for (const auto& c : cases)
    {
        if (c.byStoredToken)
        {
            // The old core goes before its home is swapped, and the new one is made only once home
            // and addresses are in place.
            app.reset();
            home = std::make_unique<TempDir> ("kwapp");
            useAsHome (home->path());
            pointServicesAt ("second");
            makeApp();
            app->getAppData().loginToken = juce::String ("tok-user-8c1f0e");
        }
        std::filesystem::create_directories (logFolder());
        std::ofstream (logFolder() / "vaduzevureviv-main.log") << "main log\n";
        setTime (logFolder() / "vaduzevureviv-main.log", 1700000200123);
        // The folder's time is set last, because creating the log file in it changes the folder's
        // own modification time.
        setTime (logFolder(), 1700000300456);
        app->getAppData().crashReportConsent = 1;

        ASSERT_TRUE (hello().success) << c.name;
        if (c.byStoredToken)
        {
            std::promise<kwcore::SimpleResponse> answer;
            auto future = answer.get_future();
            app->loginFromToken ([&answer] (kwcore::SimpleResponse r) { answer.set_value (r); }, false);
            ASSERT_TRUE (await (future).success) << c.name;
        }
        else
            ASSERT_TRUE (login().success) << c.name;

        auto& store = app->getAppData();
        // The upload goes on after the sign-in has answered, so the test waits for the stored time
        // to leave -1.
        ASSERT_TRUE (eventually ([&] { return store.latestFileModified.get() != -1; }, std::chrono::seconds (30))) << c.name;
        const auto journal = StandIn::get().journal (servicesBase + "/");
        ASSERT_EQ (journal.size(), 3u) << c.name << journal.dump();
        EXPECT_EQ (journal[0]["form"], (nlohmann::json { { "user_id", "4711" }, { "login_token", "tok-user-8c1f0e" } })) << c.name;
        // rfind with position 0 matches only at the start, so the upload name must begin with the
        // person id.
        EXPECT_EQ (journal[2]["upload_name"].get<std::string>().rfind ("4711_", 0), 0u) << c.name;

        // The path is copied out now because store refers into the core, which the reset below
        // destroys.
        const auto settingsFile = store.getSettingsFilePath();
        EXPECT_FALSE (logged ("AT-core")) << c.name;
        app.reset();
        const auto saved = nlohmann::json::parse (settingsFile.loadFileAsString().toStdString());
        EXPECT_EQ (saved["data"]["user"]["logs"]["log_directory_modified"], 1700000300456) << c.name;
        EXPECT_EQ (saved["data"]["user"]["logs"]["latest_file_modified"], 1700000200123) << c.name;
    }
}
