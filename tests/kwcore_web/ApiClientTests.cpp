#include "ApiTestSupport.h"
#include "../kwcore_model/LibraryTestSupport.h"

#include <kwcore/api/Endpoints.h>
#include <kwcore/api/ResponseDecoding.h>
#include <kwcore/http/Request.h>

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdlib>

using namespace kwcore;
using namespace kwcore::Api;
using kwtest::ApiTest;

namespace
{
const juce::String userEmail = "user@example.test";
// The spaces, `&` and `=` have a meaning in form data, so the password arrives intact only if the
// client escapes it.
const juce::String userPassword = "correct horse & battery=staple";
const std::string userToken = "tok-user-8c1f0e";
const juce::String staffEmail = "staff@example.test";
// Holds a two-byte UTF-8 character and therefore needs fromUTF8(), as JUCE's plain char
// constructor is meant for ASCII.
const juce::String staffPassword = juce::String::fromUTF8 ("staff p\xc3\xa4ssword");

using ClientTests = ApiTest;

TEST_F (ClientTests, HelloBeforeSignInSendsTheExactEnvelope)
{
    const auto reply = client->hello();
    EXPECT_TRUE (reply.isSuccess()) << reply.errorMessage();
    EXPECT_FALSE (reply.requiredUpdate());

    const auto journal = requests();
    ASSERT_EQ (journal.size(), 1u);
    EXPECT_EQ (journal[0].at ("method"), "POST");
    EXPECT_EQ (journal[0].at ("path"), "/api/");
    EXPECT_EQ (journal[0].at ("form").at ("request"), "hello");
    // Compared as raw text, not as parsed JSON. That works because the JSON library sorts object
    // keys, so the envelope has one fixed spelling.
    const std::string expected = R"({"app_api_version":11,"app_core_version":"3.4.18","app_ui_version":"7.1.0-test",)"
                                 R"("email_address":"","instance_guid":")" + guid + R"(","login_token":"","os":"win",)"
                                 R"("password":"","skip_updates":false,"version":11})";
    EXPECT_EQ (journal[0].at ("form").at ("data").get<std::string>(), expected);

    // Changed after the client was set up and used: the next request must pick up the new value,
    // not one kept from the first call.
    appData.skipUpdates = std::optional<bool> (true);
    client->hello();
    EXPECT_EQ (requests()[1].at ("data").at ("skip_updates"), true);
}

// Signs in by password, then by token, then with a wrong password, and looks after each step at
// what the following request carries or gets back.
TEST_F (ClientTests, CredentialsOfTheLastSignInTravelWithEveryRequest)
{
    const auto login = client->login (userEmail, userPassword);
    ASSERT_TRUE (login.isSuccess()) << login.errorMessage();
    EXPECT_EQ (login.loginToken(), userToken);
    EXPECT_EQ (login.personId(), 4711u);

    const auto libraries = client->getLibraries();
    ASSERT_TRUE (libraries.isSuccess()) << libraries.errorMessage();
    // The person's catalogue library (a free library granted by a test running alongside may follow it).
    ASSERT_GE (libraries.libraries().size(), 1u);
    EXPECT_EQ (libraries.libraries()[0].download_library_map_id, 5001u);
    EXPECT_TRUE (libraries.libraries()[0].files.empty());

    auto journal = requests();
    ASSERT_EQ (journal.size(), 2u);
    // Covers the sign-in and the request after it. The token in the login reply is not taken over:
    // the client goes on sending email and password.
    for (const auto& entry : journal)
    {
        EXPECT_EQ (entry.at ("data").at ("email_address"), userEmail.toStdString());
        EXPECT_EQ (entry.at ("data").at ("password"), userPassword.toStdString()) << "the form must arrive intact";
        EXPECT_EQ (entry.at ("data").at ("login_token"), "");
    }
    // The request's own fields are merged into the envelope and sorted with it, which is why
    // `include_files` stands directly before `instance_guid`.
    const auto text = journal[1].at ("form").at ("data").get<std::string>();
    EXPECT_NE (text.find (R"("include_all_tovik":1,"include_files":0,"instance_guid")"), std::string::npos) << text;

    const auto byToken = client->loginFromToken (juce::String (userToken));
    EXPECT_TRUE (byToken.isSuccess());
    client->getLibraries();
    // The journal was copied before the token sign-in, so it has to be fetched again to show
    // entries 2 and 3.
    journal = requests();
    ASSERT_EQ (journal.size(), 4u);
    // Entry 2 is the token sign-in itself and entry 3 the request after it; both must carry the
    // token in place of the email and password.
    for (size_t i : { 2u, 3u })
    {
        EXPECT_EQ (journal[i].at ("data").at ("email_address"), "");
        EXPECT_EQ (journal[i].at ("data").at ("password"), "");
        EXPECT_EQ (journal[i].at ("data").at ("login_token"), userToken);
    }

    // A failed sign-in replaces the credentials too: the next request is no longer signed in.
    const auto refused = client->login (userEmail, "wrong");
    EXPECT_FALSE (refused.isSuccess());
    EXPECT_EQ (refused.loginToken(), "");
    EXPECT_EQ (client->getCredentials().loginToken, juce::String());
    // The earlier token would still have been accepted, so this refusal shows that the client no
    // longer sends it.
    const auto after = client->getLibraries();
    EXPECT_FALSE (after.isSuccess());
    EXPECT_EQ (after.errorMessage(), "You are not signed in");
}

// Makes nine calls after the sign-in and finds them at journal entries 1 to 9, in the order they
// were made. Adding a call in between shifts the indexes below.
TEST_F (ClientTests, LibraryRunRequestsCarryTheirFields)
{
    ASSERT_TRUE (client->login (userEmail, userPassword).isSuccess());

    client->startLibraryDownload (5001, downloadTypeFull);
    client->startLibraryDownload (5001, downloadTypeFullRepair);
    client->updateLibraryDownloadPercentage (5001, 42);
    client->pauseLibraryDownload (5001);
    client->resumeLibraryDownload (5001);
    client->startLibraryInstall (5001);
    client->finishLibraryInstall (5001, juce::String::fromUTF8 ("/home/u/Vestrane/Str\xc3\xa4nge & Co"));
    const auto part = client->getLibraryFilePartUrl (5001, 7002, 10);
    const auto s3Part = client->getLibraryFilePartUrl (5001, 7002, 20);

    const auto journal = requests();
    ASSERT_EQ (journal.size(), 10u);
    // at() throws on an absent key, so a field the client forgot fails the test instead of reading
    // as null.
    const auto field = [&] (size_t i, const char* key) { return journal[i].at ("data").at (key); };
    EXPECT_EQ (journal[1].at ("request"), "startLibraryDownload");
    EXPECT_EQ (field (1, "download_library_map_id"), 5001);
    // The download type is sent as a flag: downloadTypeFull gives 1, and downloadTypeFullRepair in
    // the next entry gives 0.
    EXPECT_EQ (field (1, "is_full_download"), 1);
    EXPECT_EQ (field (2, "is_full_download"), 0);
    EXPECT_EQ (field (3, "percentage"), 42);
    EXPECT_EQ (journal[4].at ("request"), "pauseLibraryDownload");
    EXPECT_EQ (journal[5].at ("request"), "resumeLibraryDownload");
    EXPECT_EQ (journal[6].at ("request"), "startLibraryInstall");
    EXPECT_EQ (field (7, "install_location"), "/home/u/Vestrane/Str\xc3\xa4nge & Co");
    EXPECT_EQ (field (8, "content_source"), 10);
    EXPECT_EQ (field (8, "part_id"), 7002);
    EXPECT_EQ (field (9, "content_source"), 20);
    // One entry on another transport would mean that the client had fallen back after a failure.
    for (const auto& entry : journal)
        EXPECT_EQ (entry.at ("transport"), "curl");

    ASSERT_TRUE (part.isSuccess()) << part.errorMessage();
    // The content source picks the host path of the part: 10 leads to the cdn folder, and 20,
    // asked for the same part, to the s3 folder.
    EXPECT_NE (part.url().find ("/content/cdn/aurora/samples.part2"), std::string::npos) << part.url();
    EXPECT_NE (s3Part.url().find ("/content/s3/"), std::string::npos) << s3Part.url();
}

TEST_F (ClientTests, LibraryDetailsDecodeIntoTypedReplies)
{
    ASSERT_TRUE (client->loginFromToken (juce::String (userToken)).isSuccess());

    const auto library = client->getLibrary (5001);
    ASSERT_TRUE (library.isSuccess()) << library.errorMessage();
    EXPECT_EQ (library.library().product_id, 101u);
    ASSERT_EQ (library.library().files.size(), 2u);
    EXPECT_EQ (library.library().files[0].parts.size(), 2u);
    EXPECT_EQ (library.library().files[0].parts[1].bytes, 12345u);
    // The part carries the id of its library, so it can be requested without its parent at hand.
    EXPECT_EQ (library.library().files[0].parts[0].download_library_map_id, 5001u);

    const auto unknown = client->getLibrary (1);
    EXPECT_FALSE (unknown.isSuccess());
    EXPECT_EQ (unknown.errorMessage(), "Unknown library");

    const auto settings = client->getTandrelSettings (5001);
    ASSERT_EQ (settings.settings().size(), 2u);
    EXPECT_EQ (settings.settings()[1].key, "presets");
    EXPECT_EQ (settings.settings()[1].path, "Presets");

    const auto nks = client->getNksMacRegFileName (5001);
    ASSERT_EQ (nks.files().size(), 1u);
    EXPECT_EQ (nks.files()[0].filename, "com.example.aurora-strings.plist");
    EXPECT_EQ (nks.files()[0].installationTarget, 30);

    const auto tovik = client->requestTovikLibrary (900);
    ASSERT_TRUE (tovik.isSuccess());
    // The id is created by the grant and not known beforehand, so the test checks only its lower
    // bound and then uses the id itself to fetch the library.
    EXPECT_GE (tovik.downloadMapId(), 80000u);
    const auto granted = client->getLibrary (tovik.downloadMapId());
    EXPECT_TRUE (granted.isSuccess());
    EXPECT_TRUE (granted.library().is_tovik);

    const auto reset = client->resetLibrary (5001, true);
    EXPECT_TRUE (reset.isSuccess());
    // The reply lists at least the person's own library and the one granted above. The count is a
    // lower bound because tests running alongside may add more.
    EXPECT_GE (reset.libraries().size(), 2u);
    EXPECT_EQ (requests().back().at ("data").at ("reset_entire_library"), 1);

    EXPECT_FALSE (client->getPrivileges().isAdmin());
    // Without admin rights this call throws instead of returning a failed reply, so callers cannot
    // test isSuccess() here.
    EXPECT_THROW (client->adminGetLibrary (301), std::logic_error);
}

TEST_F (ClientTests, ALibraryThatDoesNotDecodeIsSkippedAndTheOthersAreListed)
{
    ASSERT_TRUE (client->loginFromToken (juce::String (userToken)).isSuccess());
    // Three kinds of damage: a key missing at the top, a value of the wrong type, and a key
    // missing deep in a part. The last one must drop the whole library, not just the part.
    auto missingKey = kwtest::libraryJson (9001);
    missingKey.erase ("html");
    auto wrongType = kwtest::libraryJson (9002);
    wrongType["download_library_map_id"] = "many";
    auto badPart = kwtest::libraryJson (9003);
    badPart["files"][0]["parts"][0].erase ("bytes");

    struct ListCase
    {
        const char* name;
        std::vector<nlohmann::json> libraries;
        // Ids expected in the reply, in the order sent; the difference in length from `libraries`
        // is also the number of errors that must be logged.
        std::vector<uint64_t> listed;
    };
    const ListCase cases[] = {
        { "bad first", { missingKey, kwtest::libraryJson (1), kwtest::libraryJson (2) }, { 1, 2 } },
        { "bad middle", { kwtest::libraryJson (1), wrongType, kwtest::libraryJson (2) }, { 1, 2 } },
        { "bad last", { kwtest::libraryJson (1), kwtest::libraryJson (2), badPart }, { 1, 2 } },
        { "not an object between", { kwtest::libraryJson (1), 5, nullptr, kwtest::libraryJson (2) }, { 1, 2 } },
        { "only bad", { missingKey, wrongType }, {} },
    };
    for (const auto& c : cases)
    {
        script ("getLibraries", { { "reply", { { "status", true }, { "error_message", "" }, { "libraries", c.libraries } } } });
        // Created anew for each case, so the count below does not include errors from the case
        // before.
        kwtest::LogCapture log;
        const auto reply = client->getLibraries();
        // Holds for "only bad" too: a list in which nothing decodes is a successful reply with no
        // libraries.
        EXPECT_TRUE (reply.isSuccess()) << c.name;
        std::vector<uint64_t> listed;
        for (const auto& library : reply.libraries())
            listed.push_back (library.download_library_map_id);
        EXPECT_EQ (listed, c.listed) << c.name;
        // One error line per skipped entry: "not an object between" sends 4 entries and lists 2,
        // so 2 lines are expected.
        EXPECT_EQ (log.count ("Error: "), static_cast<int> (c.libraries.size() - c.listed.size())) << c.name << "\n" << log.all();
    }
}

TEST_F (ClientTests, StaffRequests)
{
    ASSERT_TRUE (client->login (staffEmail, staffPassword).isSuccess());
    EXPECT_TRUE (client->getPrivileges().isAdmin());

    const auto library = client->adminGetLibrary (301);
    EXPECT_EQ (library.getNextInternalVersionNumber(), 4);
    EXPECT_EQ (library.getTitle(), "Aurora Strings");

    const auto part = client->adminGetLibraryFilePartUrl (7003);
    EXPECT_EQ (part.size(), 4096u);
    EXPECT_EQ (part.checksum().size(), 32u);

    // The values are path, compressed size, uncompressed size, checksum and the compressed flag,
    // as the sent JSON further down shows.
    const std::vector<ManifestFile> files = { { "Content/keep.wav", 10, 20, "a7d5a5ddb7a8b4a5a3fe7ad1c5f1e8d2", true },
                                              { "Content/edit.wav", 10, 20, "ffffffffffffffffffffffffffffffff", false },
                                              { "Content/new.wav", 1, 1, "00000000000000000000000000000000", false } };
    const auto staged = client->adminStageManifest (files, 301, "1.3.0", false);
    ASSERT_TRUE (staged.isSuccess()) << staged.errorMessage();
    ASSERT_TRUE (staged.hasDiff());
    ASSERT_EQ (staged.getAdded().size(), 1u);
    EXPECT_EQ (staged.getAdded()[0].path, "Content/new.wav");
    EXPECT_EQ (staged.getAdded()[0].size, 1u);
    ASSERT_EQ (staged.getEdited().size(), 2u) << "keep.wav was sent with another checksum";
    // edit.wav comes first although keep.wav was sent before it, so the reply does not follow the
    // order of the request.
    EXPECT_EQ (staged.getEdited()[0].path, "Content/edit.wav");
    ASSERT_EQ (staged.getDeleted().size(), 1u);
    // gone.wav was not in the manifest sent: the server reports what the new version lacks, and
    // `ignore_deleted` was false.
    EXPECT_EQ (staged.getDeleted()[0].path, "Content/gone.wav");
    EXPECT_EQ (staged.getS3Location(), "kw-test/staging/301/1.3.0/");

    const auto sent = requests().back().at ("data");
    EXPECT_EQ (sent.at ("ignore_deleted"), false);
    EXPECT_EQ (sent.at ("version_number"), "1.3.0");
    EXPECT_EQ (sent.at ("files")[0], (nlohmann::json { { "checksum", "a7d5a5ddb7a8b4a5a3fe7ad1c5f1e8d2" }, { "is_compressed", true },
                                                       { "path", "Content/keep.wav" }, { "size_compressed", 10 }, { "size_uncompressed", 20 } }));
    EXPECT_EQ (sent.at ("password"), staffPassword.toStdString());
}

TEST_F (ClientTests, NoLogLineShowsAPasswordOrToken)
{
    // Has to exist before the first sign-in, or lines logged by that request would escape the
    // check.
    kwtest::LogCapture log;
    client->login (userEmail, userPassword);
    client->getLibraries();
    // Valid JSON, but `status` is a text and not a boolean, so decoding fails while the reply
    // holds the token. An error line that quoted the body would reveal it.
    script ("getLibrary", { { "reply", { { "status", "yes" }, { "login_token", userToken } } } });
    EXPECT_EQ (client->getLibrary (5001).errorMessage(), invalidJsonMessage);
    // The closing brace is left out, so here the parser itself fails, with both the token and the
    // password in the body.
    script ("getTandrelSettings", { { "body", "{\"status\":true,\"login_token\":\"" + userToken + "\",\"password\":\"" + userPassword.toStdString() + "\"" } });
    EXPECT_EQ (client->getTandrelSettings (5001).errorMessage(), invalidJsonMessage);
    const auto badCurl = makeClient (1, "untrusted");
    badCurl->login (userEmail, userPassword);

    const auto text = log.all();
    // Shows that the failures were logged at all; without it, the checks for absent secrets would
    // also pass on an empty log.
    EXPECT_GE (log.find (invalidJsonMessage), 0) << text;
    EXPECT_EQ (text.find (userPassword.toStdString()), std::string::npos) << text;
    // Catches a password that was logged only in part, or with its `&` and `=` escaped, which the
    // full comparison above would miss.
    EXPECT_EQ (text.find ("correct horse"), std::string::npos) << text;
    EXPECT_EQ (text.find (userToken), std::string::npos) << text;
}

// Sends a hand-built request through send(), past the methods that fill in the envelope. The 400
// comes with a JSON body and so counts as the server's answer: the client must not repeat it on
// another transport.
TEST_F (ClientTests, StandInRefusesAnEnvelopeWithoutItsKeys)
{
    Request request;
    request.name = "hello";
    request.data = { { "instance_guid", guid }, { "os", "win" } };
    const auto reply = client->send (request, 0);
    EXPECT_FALSE (reply.isSuccess());
    EXPECT_EQ (reply.outcome().status(), 400);
    EXPECT_NE (reply.errorMessage().find ("missing key"), std::string::npos) << reply.errorMessage();
    EXPECT_EQ (requests().size(), 1u) << "a JSON error reply completes on the first transport";
}
// Write callback for libcurl, which may call it many times for one transfer, so it appends. It
// must return the number of bytes it was given, because libcurl aborts the transfer on any other
// value.
size_t collectInto (char* data, size_t size, size_t count, void* target)
{
    static_cast<std::string*> (target)->append (data, size * count);
    return size * count;
}

// Writes two lower-case digits per byte, so 0x0a becomes "0a" and the 16 bytes of an MD5 digest
// give 32 characters, the form the library's checksums have.
std::string md5Hex (const std::string& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest (bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i)
        hex += fmt::format ("{:02x}", digest[i]);
    return hex;
}

// Downloads the parts of the library's files by their URLs, checks them one by one, then checks
// the joined file. The parts are joined in the order listed, which the checksum of the whole file
// depends on.
TEST_F (ClientTests, PartUrlsServeContentMatchingTheLibraryChecksums)
{
    ASSERT_TRUE (client->loginFromToken (juce::String (userToken)).isSuccess());
    const auto library = client->getLibrary (5001);
    ASSERT_TRUE (library.isSuccess());
    for (const auto& file : library.library().files)
    {
        std::string whole;
        for (const auto& part : file.parts)
        {
            const auto url = client->getLibraryFilePartUrl (5001, part.part_id, 20).url();
            // Owned by a smart pointer because the ASSERT below leaves the function on failure,
            // and the handle must still be freed.
            std::unique_ptr<CURL, decltype (&curl_easy_cleanup)> curl (curl_easy_init(), &curl_easy_cleanup);
            std::string bytes;
            curl_easy_setopt (curl.get(), CURLOPT_URL, url.c_str());
            curl_easy_setopt (curl.get(), CURLOPT_PROXY, "");
            curl_easy_setopt (curl.get(), CURLOPT_WRITEFUNCTION, &collectInto);
            curl_easy_setopt (curl.get(), CURLOPT_WRITEDATA, &bytes);
            ASSERT_EQ (curl_easy_perform (curl.get()), CURLE_OK) << url;
            EXPECT_EQ (bytes.size(), part.bytes) << url;
            EXPECT_EQ (md5Hex (bytes), part.checksum) << url;
            whole += bytes;
        }
        EXPECT_EQ (md5Hex (whole), file.checksum) << file.filename;
        EXPECT_EQ (whole.size(), file.bytes_uncompressed) << file.filename;
    }
}

TEST (ApiEndpoints, HostsAreDeploymentSettings)
{
    // Staging access is shared by the whole process, so it is saved here and put back at the end
    // for the tests that follow.
    const auto saved = Http::stagingAccess();
    ::unsetenv ("KW_API_HOST");
    ::unsetenv ("KW_STATIC_SITE_URL");
    // Cleared, like the two variables above, so that the defaults are tested whatever the
    // surrounding environment has set.
    Http::setStagingAccess ({});
    Http::ConnectionSettings settings;
    settings.downloader = 3;
    settings.proxyAddress = "http://proxy.test:3128";

    const auto live = makeApiEndpoint (false, settings);
    EXPECT_TRUE (live.isSecure());
    EXPECT_EQ (live.port(), "443");
    EXPECT_EQ (live.host(), DeploymentHosts::defaultApiHost);
    EXPECT_EQ (live.connection, settings);
    // Asking for staging without a configured staging host falls back to the live host and does
    // not fail.
    EXPECT_EQ (makeApiEndpoint (true, settings).host(), DeploymentHosts::defaultApiHost) << "no staging host configured";

    ::setenv ("KW_API_HOST", "api.deploy.test", 1);
    ::setenv ("KW_STATIC_SITE_URL", "https://static.deploy.test/", 1);
    Http::setStagingAccess ({ "staging.deploy.test", "c3RhZmY6cGFzcw==" });
    EXPECT_EQ (makeApiEndpoint (false, settings).host(), "api.deploy.test");
    // The staging host takes precedence over KW_API_HOST, but only when staging is asked for: the
    // line before gets the variable's host from the same settings.
    EXPECT_EQ (makeApiEndpoint (true, settings).host(), "staging.deploy.test");
    const auto site = makeStaticSiteEndpoint();
    EXPECT_TRUE (site.isPlain());
    EXPECT_EQ (site.port(), "80");
    // The variable is used unchanged: scheme and trailing slash stay in host(), and the endpoint
    // is plain on port 80 even though the URL says https.
    EXPECT_EQ (site.host(), "https://static.deploy.test/");

    ::unsetenv ("KW_API_HOST");
    ::unsetenv ("KW_STATIC_SITE_URL");
    Http::setStagingAccess (saved);
}
} // namespace
