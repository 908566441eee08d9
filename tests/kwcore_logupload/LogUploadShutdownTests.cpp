#include "LogUploadSupport.h"

using namespace kwtest;

class LogUploadShutdown : public LogUploadTest
{
};

// The stand-in keeps a stalled request open for a minute, the upload's connect timeout is 1000 s, and a
// pool whose jobs do not stop waits 5 s before it stops its threads by force: ending within a few seconds,
// without that line, shows that the running request itself was ended.
TEST_F (LogUploadShutdown, EndsAStalledRequestWithoutForceAndLeavesNoZip)
{
    struct Case
    {
        const char* name;
        std::string stalled; // the operation that never gets an answer
    };
    const Case cases[] = { { "token exchange stalls", "exchange" }, { "logs-enabled stalls", "enabled" }, { "upload stalls", "upload" } };

    for (const auto& c : cases)
    {
        startRow (c.name);
        FrameworkLogCapture frameworkLog;
        writeLog ("vaduzevureviv-app.log", "app log\n", 1700000200000);
        setFolderTime (folderTime);
        const auto stall = nlohmann::json { { "never_answer", true } };
        StandIn::get().script (base ("token", false) + "/login-tokens/exchange",
                               c.stalled == "exchange" ? stall : nlohmann::json { { "body", R"({"access_token":"AT-1"})" } });
        if (c.stalled == "enabled")
            StandIn::get().script (base ("logs", false) + "/logs-enabled", stall);
        if (c.stalled == "upload")
            StandIn::get().script (base ("logs", false) + "/logs/*", stall);

        makeUploader();
        uploader->startForPerson (personId);
        ASSERT_TRUE (eventually ([&] {
            const auto ops = operations (requests());
            return ! ops.empty() && ops.back() == c.stalled;
        })) << c.name;

        const auto started = std::chrono::steady_clock::now();
        uploader.reset();
        const auto took = std::chrono::steady_clock::now() - started;

        EXPECT_LT (took, std::chrono::seconds (5)) << c.name;
        for (const auto& line : frameworkLog.lines())
            EXPECT_EQ (line.find ("killing thread by force"), std::string::npos) << c.name << ": " << line;
        EXPECT_EQ (operations (requests()).back(), c.stalled) << c.name << ": nothing was queued after the stop";
        EXPECT_TRUE (errorLines().empty()) << c.name;
        EXPECT_EQ (store.latestFileModified.get(), -1) << c.name;
        EXPECT_TRUE (std::filesystem::is_empty (temporary.path())) << c.name;
    }
}
