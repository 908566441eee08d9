/*
 * Checks the session of the core against a scripted service: greeting, sign-in and sign-out,
 * library refresh, administrator check, the start of the log upload and the self-update. A test
 * scripts the replies it needs, drives the core through those steps in order, and then compares
 * answers, thrown texts, sent requests and log lines. One list of guarded operations is run in
 * three session states, each with its own refusal text. For the upload tests a recording uploader
 * is given to the core through a factory, and its record is shared with the fixture so that it can
 * be read after the core is gone.
 */
#include "AppTestSupport.h"

#include <kwcore/controller/LibraryController.h>
#include <kwcore/selfupdate/SelfUpdate.h>

#include <ThrownText.h>
#include <ZipMaker.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>

namespace
{
using kwtest::AppTest;
using kwtest::eventually;
using kwtest::libraryJson;
using kwtest::librariesReply;
using kwtest::requiredUpdateReply;
using kwtest::thrownText;

using Operation = std::pair<std::string, std::function<void (kwcore::App&)>>;

/** Every operation with a guard, named, with harmless arguments. */
std::vector<Operation> guardedOperations (bool includeSignIn)
{
    // The id and the path lead nowhere, as the calls are meant to be refused before they use their
    // arguments. The lambdas that need them capture copies, so the list can outlive this function.
    kwcore::OwnedLibrary record;
    record.library_version_id = 999;
    const VECore::Filesystem::Path somewhere ("/tmp/kw-nowhere");
    std::vector<Operation> list = {
        { "logout", [] (kwcore::App& a) { a.logout(); } },
        { "refreshLibraries", [] (kwcore::App& a) { a.refreshLibraries ([] {}); } },
        { "getLibraries", [] (kwcore::App& a) { a.getLibraries(); } },
        { "setCloudFrontSelected", [] (kwcore::App& a) { a.setCloudFrontSelected (false); } },
        { "setInstallLocation", [=] (kwcore::App& a) { a.setInstallLocation (record, somewhere, [] (kwcore::SetInstallLocationResponse) {}); } },
        { "assessInstallLocation", [=] (kwcore::App& a) { a.assessInstallLocation (record, somewhere); } },
        { "assessInstallLocationForLibraries", [=] (kwcore::App& a) { a.assessInstallLocationForLibraries ({ 999 }, somewhere); } },
        { "startLibraryDownload", [=] (kwcore::App& a) { a.startLibraryDownload (record, kwcore::downloadTypeFull); } },
        { "pauseLibraryDownload", [] (kwcore::App& a) { a.pauseLibraryDownload (999); } },
        { "resumeLibraryDownload", [] (kwcore::App& a) { a.resumeLibraryDownload (999); } },
        { "repairLibrary", [=] (kwcore::App& a) { a.repairLibrary (record, somewhere, false); } },
        { "resetLibrary", [=] (kwcore::App& a) { a.resetLibrary (record, false); } },
        { "relocateLibrary", [=] (kwcore::App& a) { a.relocateLibrary (record, somewhere); } },
        { "libraryNeedsOptimising", [=] (kwcore::App& a) { kwcore::SharedProperties p; a.libraryNeedsOptimising (record, p); } },
        { "optimiseVestranes", [] (kwcore::App& a) { juce::ThreadPool pool (1); a.optimiseVestranes ({}, pool, {}, {}); } },
        { "makeHdFolderBuilder", [=] (kwcore::App& a) { a.makeHdFolderBuilder (1, somewhere, somewhere, kwcore::HdFolderBuilder::CopyOrRename::Copy); } },
        { "makePreparePayload", [=] (kwcore::App& a) { a.makePreparePayload (1, "1.0", somewhere, false); } },
    };
    // A greeted but signed-out core accepts these two, so the test of that state leaves them out;
    // there they would send real requests instead of throwing.
    if (includeSignIn)
    {
        list.push_back ({ "login", [] (kwcore::App& a) { a.login ("a@b.c", "x", {}, false); } });
        list.push_back ({ "loginFromToken", [] (kwcore::App& a) { a.loginFromToken ({}, false); } });
    }
    return list;
}

TEST_F (AppTest, BeforeTheGreetingEveryGuardedOperationAsksForIt)
{
    // The three getters are added here and not to the shared list because the greeting alone is
    // enough for them: later they answer where the guarded operations still throw.
    auto operations = guardedOperations (true);
    operations.push_back ({ "isUpdateRequired", [] (kwcore::App& a) { a.isUpdateRequired(); } });
    operations.push_back ({ "isLoggedIn", [] (kwcore::App& a) { a.isLoggedIn(); } });
    operations.push_back ({ "isAdmin", [] (kwcore::App& a) { a.isAdmin(); } });
    for (const auto& [name, operation] : operations)
        EXPECT_EQ (thrownText ([&] { operation (*app); }), "Say hello first") << name;

    EXPECT_FALSE (app->isGreeted());
    EXPECT_FALSE (app->haveLibrariesBeenReceived());
    EXPECT_TRUE (requests().empty()) << "a refused operation sends nothing";
}

TEST_F (AppTest, AfterAGreetingThatRequiresAnUpdateOnlyTheGettersWork)
{
    // The demand for an update arrives in a successful answer. The core therefore counts as
    // greeted, and it is a separate check that refuses the operations.
    script ("hello", { { "reply", requiredUpdateReply() } });
    const auto answer = hello();
    ASSERT_TRUE (answer.success);
    ASSERT_TRUE (answer.update.has_value());
    EXPECT_EQ (answer.update->version_number, "3.5.0");
    EXPECT_TRUE (app->isGreeted());
    EXPECT_TRUE (app->isUpdateRequired());
    EXPECT_FALSE (app->isLoggedIn());
    EXPECT_TRUE (eventuallyLogged ("greeted"));
    EXPECT_TRUE (eventuallyLogged ("an update to KW version 3.5.0 is required"));

    // Sign-in is included this time, since a required update blocks it too; the request count
    // below confirms that no login was sent.
    for (const auto& [name, operation] : guardedOperations (true))
        EXPECT_EQ (thrownText ([&] { operation (*app); }), "Update your kestrow to the latest version") << name;
    EXPECT_EQ (requests ("login").size(), 0u);
    // setCloudFrontSelected (false) was among the refused calls, so a value still at 2 shows that
    // the guard runs before the write.
    EXPECT_EQ (app->getAppData().cdn.get(), 2) << "a refused change leaves the store as it was";
}

TEST_F (AppTest, GreetedButSignedOutOperationsAskForTheSignIn)
{
    ASSERT_TRUE (hello().success);
    EXPECT_FALSE (app->isUpdateRequired());
    for (const auto& [name, operation] : guardedOperations (false))
        EXPECT_EQ (thrownText ([&] { operation (*app); }), "Login first") << name;
    // Starts from the value that means selected, so that false would be a visible change if the
    // guard let it through.
    app->getAppData().cdn = 2;
    EXPECT_THROW (app->setCloudFrontSelected (false), std::logic_error);
    EXPECT_TRUE (app->isCloudFrontSelected()) << "the refused change did not reach the store";
}

TEST_F (AppTest, AFailedGreetingMayBeRepeated)
{
    // The refusal is limited to the first request, so the second greeting gets the ordinary reply
    // without another script.
    script ("hello", { { "reply", { { "status", false }, { "error_message", "Service closed" } } }, { "first", 1 } });
    const auto failed = hello();
    EXPECT_FALSE (failed.success);
    EXPECT_EQ (failed.message, "Service closed");
    // A refused greeting must leave the core ungreeted, or the operations behind the guard would
    // open without an accepted greeting.
    EXPECT_FALSE (app->isGreeted());
    EXPECT_TRUE (eventuallyLogged ("greeting failed: Service closed"));

    EXPECT_TRUE (hello().success);
    EXPECT_TRUE (app->isGreeted());
}

TEST_F (AppTest, PasswordSignInStoresTheTokenAndLogsThePersonId)
{
    ASSERT_TRUE (hello().success);
    const auto answer = login();
    EXPECT_TRUE (answer.success) << answer.message;
    EXPECT_TRUE (app->isLoggedIn());
    EXPECT_TRUE (app->hasLoginToken());
    EXPECT_EQ (app->getAppData().loginToken.get(), juce::String ("tok-user-8c1f0e"));
    EXPECT_EQ (app->getEmailAddress(), juce::String (userEmail));
    EXPECT_TRUE (eventuallyLogged ("4711 logged in"));

    const auto sent = requests ("login");
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (sent[0]["data"]["email_address"], userEmail);
    // A password sign-in sends the token field empty; a token sign-in does the reverse and leaves
    // the address empty.
    EXPECT_EQ (sent[0]["data"]["login_token"], "");

    // This refusal is thrown from the call itself and does not come through the callback, unlike a
    // refusal by the service.
    EXPECT_EQ (thrownText ([&] { login(); }), "Logout first");
    EXPECT_TRUE (app->getLibraries().empty()) << "no refresh was asked for";
}

TEST_F (AppTest, ASecondSignInWhileOneIsUnderWayIsAccepted)
{
    ASSERT_TRUE (hello().success);
    // The half-second delay on the first reply keeps that sign-in open while the second one is
    // made.
    script ("login", { { "delay", 0.5 }, { "first", 1 } });
    std::promise<kwcore::SimpleResponse> first, second;
    auto firstAnswer = first.get_future(), secondAnswer = second.get_future();
    app->login (userEmail, "wrong", [&] (kwcore::SimpleResponse r) { first.set_value (r); }, false);
    EXPECT_NO_THROW (app->login (userEmail, juce::String::fromUTF8 (userPassword), [&] (kwcore::SimpleResponse r) { second.set_value (r); }, false));
    // Both answers are awaited before the test ends, because the callbacks write to promises on
    // this stack. The wrong password fails on its own and does not undo the good sign-in.
    EXPECT_FALSE (kwtest::await (firstAnswer).success);
    EXPECT_TRUE (kwtest::await (secondAnswer).success);
    EXPECT_TRUE (app->isLoggedIn());
    EXPECT_EQ (requests ("login").size(), 2u);
}

TEST_F (AppTest, FrameworkLogLinesReachTheProcessLog)
{
    juce::Logger::writeToLog ("a line of the framework");
    EXPECT_TRUE (eventuallyLogged ("[M] a line of the framework"));
}

TEST_F (AppTest, TokenSignInUsesTheStoredTokenAndAFailureSignsOut)
{
    ASSERT_TRUE (hello().success);
    // Turns the callback into a blocking call. The promise lives on the lambda's stack, so it has
    // to wait for the answer before it returns.
    const auto tokenLogin = [this]
    {
        std::promise<kwcore::SimpleResponse> answer;
        auto future = answer.get_future();
        app->loginFromToken ([&answer] (kwcore::SimpleResponse r) { answer.set_value (r); }, false);
        return kwtest::await (future);
    };

    const auto refused = tokenLogin(); // no stored token: still sent, and refused
    EXPECT_FALSE (refused.success);
    EXPECT_EQ (refused.message, "Invalid e-mail address, password or login token");
    EXPECT_FALSE (app->isLoggedIn());
    ASSERT_EQ (requests ("login").size(), 1u);

    // The token is put straight into the store with no new greeting, which also shows that the
    // refused attempt does not stand in the way of the next.
    app->getAppData().loginToken = juce::String ("tok-staff-51aa2d");
    const auto accepted = tokenLogin();
    EXPECT_TRUE (accepted.success) << accepted.message;
    EXPECT_TRUE (app->isLoggedIn());
    const auto sent = requests ("login");
    ASSERT_EQ (sent.size(), 2u);
    // Index 1 is the second attempt; the refused one without a token is still at index 0.
    EXPECT_EQ (sent[1]["data"]["login_token"], "tok-staff-51aa2d");
    EXPECT_EQ (sent[1]["data"]["email_address"], "");
    EXPECT_TRUE (eventuallyLogged ("7 logged in"));
}

TEST_F (AppTest, FailedAndMalformedSignInRepliesEndSignedOut)
{
    ASSERT_TRUE (hello().success);
    const auto wrong = login (userEmail, "wrong");
    EXPECT_FALSE (wrong.success);
    EXPECT_FALSE (app->isLoggedIn());
    EXPECT_EQ (app->getAppData().loginToken.get(), juce::String()) << "no token from a refusal";

    // The body breaks off after a true status. A reply that cannot be parsed must count as a
    // failure even though its readable part looks like a success.
    script ("login", { { "body", "{\"status\": true, \"login_token\": " }, { "first", 1 } });
    const auto malformed = login();
    EXPECT_FALSE (malformed.success);
    EXPECT_EQ (malformed.message, "The JSON response was invalid");
    EXPECT_FALSE (app->isLoggedIn());

    EXPECT_TRUE (login().success) << "a sign-in may follow at once";
}

TEST_F (AppTest, AnExceptionInTheSignInJobIsReportedAndEndsAsAFailure)
{
    ASSERT_TRUE (hello().success);
    // kw.conf cannot be written while a folder stands in its place: the save after the reply throws.
    const auto settingsFile = app->getAppData().getSettingsFilePath();
    // The file has to go first, because a folder cannot be created under a name that a file still
    // holds.
    settingsFile.deleteFile();
    ASSERT_TRUE (settingsFile.createDirectory());

    // The exception arises in the job and not in this call, so it has to come back as a failed
    // answer; otherwise the wait inside login() would get none.
    const auto answer = login();
    EXPECT_FALSE (answer.success);
    EXPECT_NE (answer.message.find ("Could not write to"), std::string::npos) << answer.message;
    EXPECT_FALSE (app->isLoggedIn()) << "back to signed out";
    EXPECT_TRUE (eventuallyLogged ("Unhandled exception: Could not write to"));

    // With the folder gone the settings can be written again, and the same core must accept a
    // sign-in without a new greeting.
    settingsFile.deleteRecursively();
    EXPECT_TRUE (login().success) << "the core goes on";
}

TEST_F (AppTest, AFailedSignInAfterTheReplyKeepsTheStoredToken)
{
    ASSERT_TRUE (hello().success);
    const juce::String remembered ("tok-remembered-from-last-week");
    // This token differs from those in the scripted replies, so a wrong overwrite shows up in the
    // comparison whichever reply caused it.
    app->getAppData().loginToken = remembered;

    // Each case pairs a reply with the message the caller must see. A refusal may not store its
    // token even if it carries one, and a success without a usable token counts as a failure,
    // whether the field is missing or empty.
    const struct
    {
        const char* name;
        nlohmann::json behaviour;
        const char* message;
    } cases[] = {
        { "refusal", { { "reply", { { "status", false }, { "error_message", "Account locked" }, { "login_token", "" }, { "person_id", 0 } } } },
          "Account locked" },
        { "refusal that carries a token",
          { { "reply", { { "status", false }, { "error_message", "Account locked" }, { "login_token", "tok-unwanted" }, { "person_id", 4711 } } } },
          "Account locked" },
        { "success without a token", { { "reply", { { "status", true }, { "error_message", "" }, { "person_id", 4711 } } } },
          "The sign-in reply carried no login token" },
        { "success with an empty token",
          { { "reply", { { "status", true }, { "error_message", "" }, { "login_token", "" }, { "person_id", 4711 } } } },
          "The sign-in reply carried no login token" },
        { "malformed reply", { { "body", "{\"status\": true, \"login_token\": \"tok-half" } }, "The JSON response was invalid" },
    };
    for (const auto& c : cases)
    {
        // These scripts have no request limit, so each stays in force until the next case replaces
        // it.
        script ("login", c.behaviour);
        const auto answer = login();
        EXPECT_FALSE (answer.success) << c.name;
        EXPECT_EQ (answer.message, c.message) << c.name;
        EXPECT_FALSE (app->isLoggedIn()) << c.name;
        EXPECT_EQ (app->getAppData().loginToken.get(), remembered) << c.name;
    }
    // One look covers all five cases, since a line from any of them would still be in the log.
    EXPECT_FALSE (logged ("logged in"));

    // The reply was good but kw.conf could not be written: the sign-in fails and the new token is not kept.
    script ("login", nlohmann::json::object());
    // The empty behaviour above brings back the service's ordinary reply, so what fails from here
    // on is the write to disk alone.
    const auto settingsFile = app->getAppData().getSettingsFilePath();
    settingsFile.deleteFile();
    ASSERT_TRUE (settingsFile.createDirectory());
    EXPECT_FALSE (login().success);
    EXPECT_FALSE (app->isLoggedIn());
    // The store in memory must hold the old token too, not just the disk; otherwise a later save
    // could write the token of a sign-in that was reported as failed.
    EXPECT_EQ (app->getAppData().loginToken.get(), remembered);
    ASSERT_TRUE (settingsFile.deleteRecursively());

    // The same reply now succeeds because the path is free, which shows that the blocked file was
    // the only cause.
    EXPECT_TRUE (login().success);
    EXPECT_EQ (app->getAppData().loginToken.get(), juce::String ("tok-user-8c1f0e")) << "a good sign-in replaces the token";
}

// Diagnostic-log upload

/** What the core handed to its uploader. */
struct UploadRecord
{
    // Guards starts and stops, which the core may change from its sign-in job while the test reads
    // them.
    std::mutex lock;
    // Kept only to compare addresses. It points into the core, so it must not be followed once the
    // core has been destroyed.
    const kwcore::AppData* store = nullptr;
    std::vector<std::pair<uint64_t, std::string>> starts; ///< person id, and the store's login token at that moment
    int stops = 0;
    // Atomic because it is read outside the lock.
    std::atomic<bool> failing { false };
};

/** An uploader in place of the core's own, which records every call. */
class RecordingUploader final : public kwcore::LogUploaderBase
{
public:
    RecordingUploader (std::shared_ptr<UploadRecord> target, kwcore::AppData& settings) : record (std::move (target)), appData (settings)
    {
        record->store = &settings;
    }

    void startForPerson (uint64_t personId) override
    {
        {
            std::lock_guard guard (record->lock);
            // Noted before the throw below, so a start that fails still counts as an attempt. The
            // token is read at this moment to show whether the sign-in had already stored it.
            record->starts.emplace_back (personId, appData.loginToken.get().toStdString());
        }
        if (record->failing)
            throw std::runtime_error ("the logs service is unreachable");
    }

    void stop() override
    {
        std::lock_guard guard (record->lock);
        ++record->stops;
    }

private:
    // Shared with the fixture, because the core owns the uploader and destroys it while the test
    // still needs the record.
    std::shared_ptr<UploadRecord> record;
    kwcore::AppData& appData;
};

class LogUpload : public AppTest
{
protected:
    LogUpload()
    {
        // Set in the constructor because the core is made during SetUp(), too early for a test
        // body to set it. The lambda copies the shared pointer, so it does not depend on the
        // fixture object.
        uploaderFactory = [record = uploads] (kwcore::AppData& settings) { return std::make_unique<RecordingUploader> (record, settings); };
    }

    // Returns a copy made under the lock, so that callers can compare it without holding the lock
    // themselves.
    std::vector<std::pair<uint64_t, std::string>> starts()
    {
        std::lock_guard guard (uploads->lock);
        return uploads->starts;
    }

    // The initialiser here runs before the constructor's body, so the factory captures a record
    // that already exists.
    std::shared_ptr<UploadRecord> uploads = std::make_shared<UploadRecord>();
};

TEST_F (LogUpload, EverySuccessfulSignInStartsTheUploadForItsPerson)
{
    EXPECT_EQ (uploads->store, &app->getAppData()) << "the uploader works on the core's settings store";
    ASSERT_TRUE (hello().success);
    EXPECT_FALSE (login (userEmail, "wrong").success);
    EXPECT_TRUE (starts().empty()) << "a refused sign-in never reaches the uploader";

    ASSERT_TRUE (login().success);
    app->logout();
    // Set after the sign-out and not before, because logout() forgets the stored token.
    app->getAppData().loginToken = juce::String ("tok-staff-51aa2d");
    std::promise<kwcore::SimpleResponse> answer;
    auto future = answer.get_future();
    app->loginFromToken ([&answer] (kwcore::SimpleResponse r) { answer.set_value (r); }, false);
    ASSERT_TRUE (kwtest::await (future).success);

    // The token of the sign-in is in the store by the time the upload starts.
    EXPECT_EQ (starts(), (std::vector<std::pair<uint64_t, std::string>> { { 4711, "tok-user-8c1f0e" }, { 7, "tok-staff-51aa2d" } }));

    // The stop count is read only after the core is gone, when its shutdown has run to the end.
    app.reset();
    EXPECT_EQ (uploads->stops, 1) << "the core stops its uploader when it goes";
}

TEST_F (LogUpload, AnUploadThatCannotStartLeavesTheSignInStanding)
{
    // Makes the uploader throw on each start, as if its service could not be reached.
    uploads->failing = true;
    ASSERT_TRUE (hello().success);
    script ("getLibraries", { { "reply", librariesReply ({ libraryJson (11, 501, "G", "One") }) } });
    // The last argument asks for a library refresh after the sign-in, a later step that an
    // escaping exception would have skipped.
    const auto answer = login (userEmail, userPassword, true);
    EXPECT_TRUE (answer.success) << answer.message;
    EXPECT_TRUE (app->isLoggedIn());
    EXPECT_EQ (app->getLibraries().size(), 1u) << "the refresh after the sign-in still ran";
    EXPECT_EQ (starts().size(), 1u);
    EXPECT_TRUE (eventuallyLogged ("log upload for 4711 not started: the logs service is unreachable"));
    EXPECT_TRUE (logged ("4711 logged in"));
    // The failed start has its own log line and must not reach the general handler, which would
    // turn the whole sign-in into a failure as it does when the settings cannot be saved.
    EXPECT_FALSE (logged ("Unhandled exception"));
}

TEST_F (AppTest, SignInWithRefreshCallsBackAfterTheTableIsFilled)
{
    ASSERT_TRUE (hello().success);
    script ("getLibraries", { { "reply", librariesReply ({ libraryJson (11, 501, "G", "One"), libraryJson (12, 502, "G", "Two") }) } });
    size_t seenInCallback = 0;
    bool receivedInCallback = false;
    std::promise<void> done;
    auto future = done.get_future();
    // The values are taken inside the callback because the point is what a caller can see at that
    // moment. Setting the promise comes last, so the test reads them only after they have been
    // written.
    app->login (userEmail, juce::String::fromUTF8 (userPassword), [&] (kwcore::SimpleResponse r)
    {
        EXPECT_TRUE (r.success);
        seenInCallback = app->getLibraries().size();
        receivedInCallback = app->haveLibrariesBeenReceived();
        done.set_value();
    }, true);
    kwtest::await (future);
    EXPECT_EQ (seenInCallback, 2u);
    EXPECT_TRUE (receivedInCallback);
}

TEST_F (AppTest, SignOutKeepsTheGreetingEmptiesTheTableAndForgetsTheToken)
{
    signInWith ({ libraryJson (11, 501, "G", "One") });
    ASSERT_EQ (app->getLibraries().size(), 1u);

    app->logout();
    EXPECT_TRUE (app->isGreeted());
    EXPECT_FALSE (app->isLoggedIn());
    EXPECT_TRUE (app->getNotInstalledLibraries().empty());
    EXPECT_FALSE (app->hasLoginToken());
    // The file is read straight after the sign-out, so the token must have left the disk by then
    // and not only the memory.
    const auto saved = app->getAppData().getSettingsFilePath().loadFileAsString();
    EXPECT_FALSE (saved.contains ("tok-user-8c1f0e"));
    EXPECT_TRUE (eventuallyLogged ("4711 logged out"));
    // The wait for the line with the person id comes first; without it this check could pass
    // merely because nothing had been logged yet.
    EXPECT_FALSE (logged (std::string (userEmail) + " logged out")) << "no e-mail address in the log";

    EXPECT_TRUE (login().success) << "no new greeting needed";
}

TEST_F (AppTest, RefreshOrdersTheListsByGroupTitleAndId)
{
    // The data makes each sorting key count. Ids 4 and 5 share group and title, so the id decides;
    // 1 follows with title B; 3 has title A but comes last, because Group 10 sorts after Group 2
    // by number, where plain text order would put it first. Id 7 is installed and belongs to the
    // other list.
    signInWith ({ libraryJson (3, 503, "Group 10", "A"), libraryJson (1, 501, "Group 2", "B"), libraryJson (5, 505, "Group 2", "A"),
                  libraryJson (4, 504, "Group 2", "A"), libraryJson (7, 507, "Group 2", "C", 2, 1000, true) });
    std::vector<uint64_t> order;
    for (const auto& record : app->getNotInstalledLibraries())
        order.push_back (record.library_version_id);
    EXPECT_EQ (order, (std::vector<uint64_t> { 4, 5, 1, 3 }));
    const auto installed = app->getInstalledLibraries();
    ASSERT_EQ (installed.size(), 1u);
    EXPECT_EQ (installed[0].library_version_id, 7u);
    EXPECT_EQ (app->getLibraries().size(), 5u);
    EXPECT_EQ (app->getLibrary (5).title_without_version_number, juce::String ("A"));
    // An unknown id throws; the caller does not get an empty record.
    EXPECT_THROW (app->getLibrary (99), std::out_of_range);

    const auto sent = requests ("getLibraries");
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (sent[0]["data"]["include_files"], 0);
    EXPECT_EQ (sent[0]["data"]["include_all_tovik"], 1);

    // A library the service no longer lists keeps its controller until sign-out.
    script ("getLibraries", { { "reply", librariesReply ({ libraryJson (3, 503, "Group 10", "A") }) } });
    refresh();
    EXPECT_EQ (app->getLibraries().size(), 5u);
}

TEST_F (AppTest, RefreshFailuresLeaveTheTableAndRunBothHooks)
{
    signInWith ({ libraryJson (11, 501, "G", "One") });
    // Atomic because the hooks may run outside the test's thread.
    std::atomic<int> before { 0 }, after { 0 };
    app->setRefreshHooks ([&] { ++before; }, [&] { ++after; });

    const struct
    {
        const char* name;
        nlohmann::json behaviour;
        const char* logLine;
    } cases[] = {
        { "transfer failure", { { "close_before_status", true } }, "library data NOT received" },
        { "status false", { { "reply", { { "status", false }, { "error_message", "Library service down" } } } },
          "the library list was refused: Library service down" },
        { "malformed reply", { { "body", "{\"status\": tr" } }, "the library list was refused: The JSON response was invalid" },
    };
    // The counters are never reset, so comparing them with the number of rounds shows that each
    // hook ran exactly once per refresh, neither skipped nor doubled.
    int runs = 0;
    for (const auto& c : cases)
    {
        script ("getLibraries", c.behaviour);
        refresh();
        ++runs;
        // A failed refresh clears the received flag but keeps the records, so the two have to be
        // looked at separately.
        EXPECT_FALSE (app->haveLibrariesBeenReceived()) << c.name;
        EXPECT_EQ (app->getLibraries().size(), 1u) << c.name;
        EXPECT_EQ (before, runs) << c.name;
        EXPECT_EQ (after, runs) << c.name;
        EXPECT_TRUE (eventuallyLogged (c.logLine)) << c.name;
    }

    // A good reply must set the flag again, which shows that the failures before it leave nothing
    // behind.
    script ("getLibraries", { { "reply", librariesReply ({ libraryJson (11, 501, "G", "One") }) } });
    refresh();
    EXPECT_TRUE (app->haveLibrariesBeenReceived());
}

TEST_F (AppTest, AnExceptionInTheRefreshIsReportedAndTheRefreshStillEnds)
{
    signInWith ({ libraryJson (11, 501, "G", "One") });
    std::atomic<int> after { 0 };
    // Only the first hook throws, so the test shows whether the second hook and the callback that
    // refresh() waits for still run after it.
    app->setRefreshHooks ([] { throw std::runtime_error ("facade lock failed"); }, [&] { ++after; });
    refresh(); // the callback still arrives
    EXPECT_FALSE (app->haveLibrariesBeenReceived());
    EXPECT_EQ (after, 1) << "the after hook releases the facade's lock";
    EXPECT_TRUE (eventuallyLogged ("Unhandled exception: facade lock failed"));
}

TEST_F (AppTest, SignOutDuringASlowRefreshLeavesNoControllersOfTheOldUser)
{
    ASSERT_TRUE (hello().success);
    ASSERT_TRUE (login().success);
    // The one-second delay leaves time to sign out while the reply is still on its way.
    script ("getLibraries", { { "reply", librariesReply ({ libraryJson (11, 501, "G", "One") }) }, { "delay", 1.0 } });
    std::promise<void> done;
    auto future = done.get_future();
    app->refreshLibraries ([&] { done.set_value(); });
    // Waits until the service has the request. Without this the sign-out could come before the
    // refresh had sent anything, and the test would miss the overlap.
    ASSERT_TRUE (eventually ([&] { return requests ("getLibraries").size() == 1; }));
    app->logout();
    // The callback must arrive even after the sign-out. The lists are checked only now, since a
    // late reply could otherwise fill them after the check.
    kwtest::await (future);
    EXPECT_TRUE (app->getNotInstalledLibraries().empty());
    EXPECT_TRUE (app->getInstalledLibraries().empty());
    EXPECT_FALSE (app->haveLibrariesBeenReceived());
}

TEST_F (AppTest, AdminCheckIsAskedOncePerSignIn)
{
    ASSERT_TRUE (hello().success);
    auto beforeSignIn = app->isAdmin();
    // A wait of zero tells a finished future from one that still has to ask the service; signed
    // out, the answer is a ready false and no request goes out.
    ASSERT_EQ (beforeSignIn.wait_for (std::chrono::seconds (0)), std::future_status::ready);
    EXPECT_FALSE (beforeSignIn.get());
    EXPECT_TRUE (requests ("getPrivileges").empty());

    ASSERT_TRUE (login (staffEmail, staffPassword).success);
    auto first = app->isAdmin();
    EXPECT_TRUE (kwtest::await (first));
    // The second answer comes from the first one, so it is ready at once and the request count
    // stays at 1.
    auto second = app->isAdmin();
    ASSERT_EQ (second.wait_for (std::chrono::seconds (0)), std::future_status::ready);
    EXPECT_TRUE (second.get());
    EXPECT_EQ (requests ("getPrivileges").size(), 1u);

    // The sign-out must drop the remembered answer; if it stayed, the ordinary user who signs in
    // next would be taken for staff. The count therefore rises to 2.
    app->logout();
    ASSERT_TRUE (login().success);
    auto plainUser = app->isAdmin();
    EXPECT_FALSE (kwtest::await (plainUser)) << "a new sign-in asks again";
    EXPECT_EQ (requests ("getPrivileges").size(), 2u);
}

TEST_F (AppTest, StaffToolsNeedAdministratorPrivileges)
{
    ASSERT_TRUE (hello().success);
    ASSERT_TRUE (login().success);
    const VECore::Filesystem::Path folder (juce::String (home->path().c_str()));
    // isAdmin() has not been called in this session, so the staff tools must find out the
    // privileges themselves before they refuse.
    EXPECT_EQ (thrownText ([&] { app->makeHdFolderBuilder (12, folder, folder, kwcore::HdFolderBuilder::CopyOrRename::Copy); }), "Access denied");
    EXPECT_EQ (thrownText ([&] { app->makePreparePayload (301, "1.3.0", folder, false); }), "Access denied");
    // Needed before the staff sign-in, because login() throws while someone is signed in.
    app->logout();

    ASSERT_TRUE (login (staffEmail, staffPassword).success);
    auto builder = app->makeHdFolderBuilder (12, folder, folder, kwcore::HdFolderBuilder::CopyOrRename::Rename);
    ASSERT_NE (builder, nullptr);
    EXPECT_EQ (builder->getMode(), kwcore::HdFolderBuilder::CopyOrRename::Rename);
    // Text given to either tool must reach the process log. The builder's lines carry its id 12 in
    // front, while the stager's text follows the closing bracket of the log prefix directly.
    builder->onMessage ("copied 3 parts");
    auto stager = app->makePreparePayload (301, "1.3.0", folder, false);
    ASSERT_NE (stager, nullptr);
    stager->sendMessage ("staging line");
    EXPECT_TRUE (eventuallyLogged ("HD Builder 12: copied 3 parts"));
    EXPECT_TRUE (eventuallyLogged ("] staging line"));
}

TEST_F (AppTest, AGreetingThatRequiresAnUpdateGivesAWorkingSelfUpdate)
{
    kwtest::TempDir served ("kw-served");
    const auto archive = served.path() / "upd.zip";
    kwtest::makeZip (archive, { { "setup/", "" }, { "setup/VaduzevuRevivSetup.run", "#!/bin/sh\n" } });
    const auto path = kwtest::testPath ("/upd.zip");
    kwtest::StandIn::get().script (path, { { "body_file", archive.string() } });
    auto reply = requiredUpdateReply();
    // A reference into reply, so the changes below alter the reply itself; the script call has to
    // come after them.
    auto& offer = reply["required_update"];
    offer["download_from_url"] = kwtest::StandIn::get().url ("http", path);
    offer["file_checksum"] = kwtest::md5OfFile (archive);
    offer["file_size"] = std::filesystem::file_size (archive);
    offer["file_name"] = "upd.zip";
    // Names the entry with its folder inside the archive, exactly as makeZip was given it.
    offer["file_name_in_archive"] = "setup/VaduzevuRevivSetup.run";
    script ("hello", { { "reply", reply } });

    const auto answer = hello();
    ASSERT_TRUE (answer.update.has_value());
    const auto update = app->makeSelfUpdate (*answer.update);
    ASSERT_NE (update, nullptr);
    // Returns only when download and unpacking are over, which is why the next line can ask for
    // the result without waiting.
    update->prepare();
    EXPECT_TRUE (update->isReadyToInstall());
    const auto settings = app->getAppData().getSettingsFolder();
    // The unpacked path is made of the Update folder, the archive's name without its ending and
    // the entry's own path: upd.zip with setup/VaduzevuRevivSetup.run gives
    // Update/upd/setup/VaduzevuRevivSetup.run.
    EXPECT_TRUE (settings.getChildFile ("Update/upd/setup/VaduzevuRevivSetup.run").existsAsFile());
    for (const char* line : { "self update: started downloading update", "self update: finished downloading update",
                              "self update: started unzipping update", "self update: finished unzipping update",
                              "self update: ready to install" })
        EXPECT_TRUE (eventuallyLogged (line)) << line;
}
} // namespace
