#include "LogUploadSupport.h"

#include <gmock/gmock.h>

#include <regex>
#include <unistd.h>

using namespace kwtest;
using ::testing::ElementsAre;

namespace
{
// The journal keeps headers as a list of name and value pairs, which preserves their order and
// lets the order be checked.
std::vector<std::string> headerNames (const nlohmann::json& entry)
{
    std::vector<std::string> names;
    for (const auto& header : entry.at ("headers"))
        names.push_back (header.at (0).get<std::string>());
    return names;
}

std::string header (const nlohmann::json& entry, const std::string& name)
{
    for (const auto& h : entry.at ("headers"))
        if (h.at (0).get<std::string>() == name)
            return h.at (1).get<std::string>();
    return "<none>";
}

// An absent name gives the length of the list, one past the last index. The order checks therefore
// lean on the value checks before them to show that the headers are there.
long indexOf (const std::vector<std::string>& names, const std::string& name)
{
    return std::find (names.begin(), names.end(), name) - names.begin();
}
} // namespace

class LogUploadChain : public LogUploadTest
{
};

TEST_F (LogUploadChain, UploadsTheChangedLogsAndStoresWhatWasSent)
{
    struct Case
    {
        const char* name;
        bool staging;
        const char* clientId;
        const char* loginToken;
    };
    const Case cases[] = {
        { "live", false, "8", "login-token-5b1d" },
        // A token with the form's own characters must arrive as one field.
        { "staging", true, "14", "a&b=c+d%" },
    };

    for (const auto& c : cases)
    {
        startRow (c.name);
        if (c.staging)
            store.setAdminValue ("use_staging", "true");
        store.loginToken = juce::String (c.loginToken);
        // The first time is the log folder's, the second that of the newest file already sent. The
        // files below are dated around the second.
        store.setLogsModified (1700000000000, 1700000100000);
        StandIn::get().script (base ("token", c.staging) + "/login-tokens/exchange",
                               { { "body", nlohmann::json ({ { "access_token", accessToken }, { "expires_in", 3600 } }).dump() } });

        // Two of these should be sent: both names match whatever their case, and both times are
        // later than the stored 1700000100000. The old log has exactly that time, so equal counts
        // as sent. The rest fail on one point each: a foreign name, another extension, a place in
        // a sub-folder, or being a folder with a log's name.
        writeLog ("vaduzevureviv-app.log", "app log\n", 1700000200000);
        writeLog ("VADUZEVUREVIV-Crash.LOG", "crash log\n", 1700000300000);
        writeLog ("vaduzevureviv-old.log", "already sent\n", 1700000100000);
        writeLog ("other.log", "not ours\n", 1700000400000);
        writeLog ("vaduzevureviv-notes.txt", "not a log\n", 1700000400000);
        writeLog ("sub/vaduzevureviv-deep.log", "in a sub-folder\n", 1700000400000);
        std::filesystem::create_directories (logFolder() / "vaduzevureviv-folder.log");
        // Done after the files are written, because creating entries in a folder changes its
        // modification time.
        setFolderTime (folderTime);

        makeUploader();
        uploader->startForPerson (personId);
        waitForChainEnd();

        EXPECT_THAT (jobNames(), ElementsAre ("AuthJob", "CheckEnabledJob", "FileListJob", "ZipJob", "FileUploadJob")) << c.name;
        const auto journal = requests();
        // An assertion that stops the test, since the entries are read by index below and a
        // shorter journal would not have them.
        ASSERT_EQ (operations (journal), (std::vector<std::string> { "exchange", "enabled", "upload" })) << c.name << journal.dump();

        const auto& exchange = journal[0];
        EXPECT_EQ (exchange["method"], "POST") << c.name;
        EXPECT_EQ (exchange["path"], base ("token", c.staging) + "/login-tokens/exchange") << c.name;
        EXPECT_EQ (exchange["form"], (nlohmann::json { { "user_id", "1234" }, { "login_token", c.loginToken } })) << c.name;
        // The decoded form alone would not show how the token travelled. In the staging row &, =,
        // + and % must be percent-encoded, with lower-case hex digits, or the token would split
        // into further fields.
        EXPECT_EQ (exchange["body_text"], "user_id=1234&login_token=" + std::string (c.staging ? "a%26b%3dc%2bd%25" : c.loginToken))
            << c.name;
        EXPECT_EQ (exchange["client_id"], c.clientId) << c.name;
        EXPECT_EQ (exchange["transport"], "juce") << c.name;

        const auto& enabled = journal[1];
        EXPECT_EQ (enabled["method"], "GET") << c.name;
        EXPECT_EQ (enabled["path"], base ("logs", c.staging) + "/logs-enabled") << c.name;
        EXPECT_EQ (enabled["stage"], c.name) << c.name;
        EXPECT_EQ (enabled["authorization"], std::string ("Bearer ") + accessToken) << c.name;
        EXPECT_EQ (enabled["client_id"], c.clientId) << c.name;

        const auto& upload = journal[2];
        EXPECT_EQ (upload["method"], "POST") << c.name;
        EXPECT_EQ (upload["transport"], "curl") << c.name;
        const auto name = upload["upload_name"].get<std::string>();
        // The name is the person's id followed by date and time down to the second, six numbers in
        // all; only the shape is checked, as the time depends on when the test runs.
        EXPECT_TRUE (std::regex_match (name, std::regex (R"(1234_\d{4}-\d\d-\d\d-\d\d-\d\d-\d\d\.zip)"))) << name;
        EXPECT_EQ (upload["path"], base ("logs", c.staging) + "/logs/" + name) << c.name;
        EXPECT_EQ (header (upload, "Authorization"), std::string ("Bearer ") + accessToken) << c.name;
        EXPECT_EQ (header (upload, "Content-Type"), "multipart/form-data") << c.name;
        EXPECT_EQ (header (upload, "X-Vestrane-Client-Id"), c.clientId) << c.name;
        const auto names = headerNames (upload);
        EXPECT_LT (indexOf (names, "Authorization"), indexOf (names, "Content-Type")) << c.name;
        EXPECT_LT (indexOf (names, "Content-Type"), indexOf (names, "X-Vestrane-Client-Id")) << c.name;

        const auto zip = upload["body_file"].get<std::string>();
        EXPECT_EQ (zipEntryNames (zip), (std::vector<std::string> { "VADUZEVUREVIV-Crash.LOG", "vaduzevureviv-app.log" })) << c.name;
        EXPECT_EQ (zipEntry (zip, "vaduzevureviv-app.log"), "app log\n") << c.name;
        EXPECT_EQ (zipEntry (zip, "VADUZEVUREVIV-Crash.LOG"), "crash log\n") << c.name;

        // The times of what was sent are stored, in whole milliseconds; the zip is gone.
        EXPECT_EQ (store.logDirectoryModified.get(), folderTime) << c.name;
        // This is the time of the crash log, the newest file that was sent. The skipped files are
        // dated 1700000400000; storing that would make later logs with earlier times look already
        // sent.
        EXPECT_EQ (store.latestFileModified.get(), 1700000300000) << c.name;
        const auto zipFile = uploader->getZipFile();
        EXPECT_EQ (zipFile.getFileName().toStdString(), name) << c.name;
        EXPECT_FALSE (zipFile.exists()) << c.name;

        // It was made in a private folder of the user's, inside the temporary folder, not directly in it.
        const std::filesystem::path privateFolder = zipFile.getParentDirectory().getFullPathName().toStdString();
        EXPECT_EQ (privateFolder.parent_path(), temporary.path()) << c.name;
        struct stat info {};
        ASSERT_EQ (::stat (privateFolder.c_str(), &info), 0) << c.name;
        // The mask removes the file type but keeps the set-id and sticky bits, so the folder must
        // have exactly the owner's three permissions and nothing else.
        EXPECT_EQ (info.st_mode & 07777, 0700u) << c.name;
        EXPECT_EQ (info.st_uid, ::geteuid()) << c.name;

        // The zip is already gone, but its private folder stays until the uploader is destroyed,
        // so the temporary folder can be empty only after this.
        uploader.reset();
        EXPECT_TRUE (std::filesystem::is_empty (temporary.path())) << c.name;
        EXPECT_TRUE (errorLines().empty()) << c.name;
        EXPECT_TRUE (logNeverShows (c.loginToken)) << c.name;
        EXPECT_TRUE (logNeverShows (accessToken)) << c.name;
    }
}

TEST_F (LogUploadChain, WithoutAStagingServiceTheStartIsLeftForALaterSignIn)
{
    store.setAdminValue ("use_staging", "true");
    writeLog ("vaduzevureviv-app.log", "app log\n", 1700000200000);
    setFolderTime (folderTime);
    // Only the staging addresses are cleared; the live ones stay, so a start that fell back to
    // them would show up as queued jobs.
    auto onlyLive = services();
    onlyLive.stagingTokenBase = {};
    onlyLive.stagingLogsBase = {};
    makeUploader (onlyLive);

    uploader->startForPerson (personId);
    EXPECT_TRUE (jobNames().empty());
    EXPECT_TRUE (log->mentions ("the staging token and logs services are not configured"));

    // The same uploader is used again, which shows that the refused start left no mark: with the
    // setting gone, the whole chain runs against the live services.
    store.removeAdminValue ("use_staging");
    uploader->startForPerson (personId);
    waitForChainEnd();
    EXPECT_EQ (operations (requests()), (std::vector<std::string> { "exchange", "enabled", "upload" }));
}
