/*
 * Breaks the log upload at one step at a time and checks that the chain stops there, leaves the
 * stored times alone and logs just the expected lines. The table covers bad replies and dropped
 * connections for each of the three requests. A separate test makes the zip step fail by running
 * the upload as a user who cannot write to the temporary folder. The access token is placed in
 * many of the bad replies to show that it does not reach the log.
 */
#include <Skips.h>
#include "LogUploadSupport.h"

using namespace kwtest;

class LogUploadFailures : public LogUploadTest
{
};

TEST_F (LogUploadFailures, EndTheChainWithoutStoringAnything)
{
    // The order matters: the values follow the order of the requests and are used below to count
    // how many should have been sent.
    enum Step
    {
        exchange,
        enabled,
        upload
    };
    struct Case
    {
        const char* name;
        Step step;
        nlohmann::json behaviour;
        std::vector<std::string> errorLines;
    };
    // Echoes the token back, so that a reply copied into the log would expose it; the 201 row
    // expects a placeholder in its place.
    const std::string tokenInBody = std::string ("{\"error\":\"rejected\",\"echo\":\"") + accessToken + "\"}";
    const std::string notAnObject = "Error parsing JSON: 1:1: error: Expected '{' or '['";
    const auto notUtf8 = home.path() / "not-utf8.json";
    // The bytes ff and fe cannot occur in UTF-8. The reply goes through a file because the JSON
    // library refuses to dump a string that is not valid UTF-8. The unnamed stream closes at the
    // end of this statement, so the file is complete before it is served.
    std::ofstream (notUtf8, std::ios::binary) << "{\"access_token\":\"\xff\xfe\"}";
    // An empty list of error lines means the failure must leave none, as with a refused or dropped
    // token request. Text that does not parse gives a parse error, yet an empty reply gives
    // nothing. A failed upload logs two lines, the status and the body, with 0 when no status
    // came; 201 and 204 count as failures too.
    const Case cases[] = {
        { "token reply is an array", exchange, { { "body", std::string ("[{\"access_token\":\"") + accessToken + "\"}]" } }, {} },
        { "token reply lacks access_token", exchange, { { "body", R"({"token":"x","token_type":"Bearer"})" } }, {} },
        { "access_token is a number", exchange, { { "body", R"({"access_token":12345})" } }, {} },
        { "token reply is not JSON", exchange, { { "body", std::string ("<html>") + accessToken + "</html>" } }, { notAnObject } },
        { "token reply is a bare JSON string", exchange, { { "body", std::string ("\"") + accessToken + "\"" } }, { notAnObject } },
        { "token reply is cut inside the object", exchange, { { "body", std::string ("{\"access_token\":\"") + accessToken } },
          { "Error parsing JSON: 1:27: error: Unexpected EOF in string constant" } },
        { "token reply is not UTF-8", exchange, { { "body_file", notUtf8.string() } }, { "Error parsing JSON: the reply is not UTF-8 text" } },
        { "token reply is empty", exchange, { { "body", "" } }, {} },
        { "token service answers 500", exchange, { { "status", 500 }, { "body", std::string ("{\"access_token\":\"") + accessToken + "\"}" } }, {} },
        { "token service drops the connection", exchange, { { "close_before_status", true } }, {} },
        { "logs-enabled answers 403", enabled, { { "status", 403 }, { "body", tokenInBody } }, {} },
        { "logs-enabled answers 404", enabled, { { "status", 404 } }, {} },
        { "upload answered 201", upload, { { "status", 201 }, { "body", tokenInBody } },
          { "201", R"({"error":"rejected","echo":"<access token>"})" } },
        { "upload answered 204", upload, { { "status", 204 } }, { "204", "" } },
        { "upload dropped", upload, { { "close_before_status", true } }, { "0", "" } },
    };

    for (const auto& c : cases)
    {
        startRow (c.name);
        store.setLogsModified (1700000000000, 1700000100000);
        writeLog ("vaduzevureviv-app.log", "app log\n", 1700000200000);
        setFolderTime (folderTime);
        // The later steps are reached only with a usable token, so they get a good reply here; a
        // row that breaks the exchange scripts that same path itself.
        if (c.step != exchange)
            StandIn::get().script (base ("token", false) + "/login-tokens/exchange",
                                   { { "body", nlohmann::json ({ { "access_token", accessToken } }).dump() } });
        // The upload path ends in a wildcard because the zip's name holds the time and is not
        // known beforehand.
        const std::string path = c.step == exchange  ? base ("token", false) + "/login-tokens/exchange"
                                 : c.step == enabled ? base ("logs", false) + "/logs-enabled"
                                                     : base ("logs", false) + "/logs/*";
        StandIn::get().script (path, c.behaviour);

        makeUploader();
        uploader->startForPerson (personId);
        waitForChainEnd();

        const std::vector<std::string> all { "exchange", "enabled", "upload" };
        // Takes the requests up to and including the failing one: exchange is 0 and gives one
        // name, upload is 2 and gives all three.
        EXPECT_EQ (operations (requests()), std::vector<std::string> (all.begin(), all.begin() + c.step + 1)) << c.name;
        EXPECT_EQ (errorLines(), c.errorLines) << c.name;
        // Both times must still be the seeded ones, so the next start sees the same logs as
        // unsent.
        EXPECT_EQ (store.logDirectoryModified.get(), 1700000000000) << c.name;
        EXPECT_EQ (store.latestFileModified.get(), 1700000100000) << c.name;

        // A zip whose upload failed stays until the uploader ends.
        const auto zip = uploader->getZipFile();
        EXPECT_EQ (zip.existsAsFile(), c.step == upload) << c.name;
        uploader.reset();
        EXPECT_TRUE (std::filesystem::is_empty (temporary.path())) << c.name;

        EXPECT_TRUE (logNeverShows (accessToken)) << c.name;
        EXPECT_TRUE (logNeverShows ("login-token-5b1d")) << c.name;
    }
}

TEST_F (LogUploadFailures, AnUnwritableTemporaryFolderEndsTheChainAtTheZip)
{
    // Permissions do not hold root back, so the failure can be produced only by giving up root,
    // which takes root to begin with.
    if (! canDropPrivileges())
        KW_SKIP_GROUP ("root", "needs root to run the upload as an unprivileged user");

    // The log folder and its file are readable by everyone; the temporary folder is root's own.
    std::filesystem::permissions (home.path(), std::filesystem::perms::all);
    // Each folder on the way to the log needs opening, since reaching a file requires search
    // permission on all of its parents.
    std::filesystem::permissions (home.path() / ".config", std::filesystem::perms::all);
    std::filesystem::permissions (logFolder(), std::filesystem::perms::all);
    writeLog ("vaduzevureviv-app.log", "app log\n", 1700000200000);
    std::filesystem::permissions (logFolder() / "vaduzevureviv-app.log", std::filesystem::perms::all);
    setFolderTime (folderTime);
    // Others may list and enter the folder but not create anything in it, which makes the zip step
    // the first to fail.
    std::filesystem::permissions (temporary.path(), std::filesystem::perms (0755));
    StandIn::get().script (base ("token", false) + "/login-tokens/exchange",
                           { { "body", nlohmann::json ({ { "access_token", accessToken } }).dump() } });

    // Made here: the service bases name this process, not the child.
    const auto bases = services();
    // The work happens in the child process, so the objects changed there have to be examined
    // inside the function, and the result comes back as a single bool.
    const bool asExpected = runAsNobody ([this, &bases] {
        makeUploader (bases);
        uploader->startForPerson (personId);
        if (! eventually ([this] { return pool->isIdle(); }, std::chrono::seconds (30)))
            return false;
        // Copied before the uploader is destroyed, so it can still be compared afterwards; an
        // empty path shows that no zip file was ever named.
        const auto zip = uploader->getZipFile();
        uploader.reset();
        const auto lines = errorLines();
        const auto expected = "Unable to write Zip file - Could not create a temporary folder in " + temporary.path().string()
                              + ": Permission denied";
        // Nothing was stored beforehand in this test, so -1 is the value of a time that has not
        // been set.
        return lines == std::vector<std::string> { expected } && zip.getFullPathName().isEmpty()
               && store.latestFileModified.get() == -1;
    });
    EXPECT_TRUE (asExpected) << "the zip step did not fail with the expected line alone";
    EXPECT_EQ (operations (requests()), (std::vector<std::string> { "exchange", "enabled" }));
    EXPECT_TRUE (std::filesystem::is_empty (temporary.path()));
}
