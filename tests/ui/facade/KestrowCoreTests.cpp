// What KestrowCore adds to the contract: its callbacks' threads and its answers to a failing service.

#include "FacadeTestSupport.h"

namespace
{
using kwtest::Answers;
using kwtest::FacadeTest;
using kwtest::libraryJson;
using kwtest::librariesReply;

TEST_F (FacadeTest, CallbacksNeverComeOnTheMessageThread)
{
    // The counts at the end mean something only if this thread, which starts every operation, is
    // the message thread itself.
    ASSERT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread()) << "the test runs on the message thread";
    installation.script ("getLibraries", { { "reply", librariesReply ({ libraryJson (11, 501, "Strings", "Strings") }) } });

    Answers<kwcore::HelloResponse> greeting;
    facade().hello (greeting.callback());
    ASSERT_TRUE (greeting.waitForCall());

    Answers<kwcore::SimpleResponse> signIn;
    facade().login (userEmail, userPassword, signIn.callback(), true);
    ASSERT_TRUE (signIn.waitForCall());
    ASSERT_TRUE (signIn.arguments()[0].success);

    Answers<bool> refreshed;
    // The refresh callback takes no argument, so the wrapper passes a placeholder true that
    // Answers<bool> can record.
    facade().refreshLibraries ([callback = refreshed.callback()] { callback (true); });
    ASSERT_TRUE (refreshed.waitForCall());

    Answers<kwcore::SetInstallLocationResponse> location;
    // This has to follow the completed refresh, because getLibrary throws std::out_of_range for an
    // id it does not know.
    facade().setInstallLocation (facade().getLibrary (11), home.path().string().c_str(), location.callback());
    ASSERT_TRUE (location.waitForCall());

    Answers<std::uint64_t> status;
    // The status callback receives two arguments; the wrapper records the id alone, since this
    // case looks only at the calling thread.
    auto statusCallback = status.callback();
    facade().setLibraryStatusUpdateCallback (10, [statusCallback] (std::uint64_t id, kwcore::LibraryDownloaderStatus) { statusCallback (id); });
    ASSERT_TRUE (status.waitForCall());

    // The counts are read after the last operation, so a repeated call that arrived meanwhile is
    // included.
    EXPECT_EQ (greeting.callsOnMessageThread(), 0);
    EXPECT_EQ (signIn.callsOnMessageThread(), 0);
    EXPECT_EQ (refreshed.callsOnMessageThread(), 0);
    EXPECT_EQ (location.callsOnMessageThread(), 0);
    EXPECT_EQ (status.callsOnMessageThread(), 0);
}

TEST_F (FacadeTest, MalformedRepliesAnswerOnceWithAFailureAndTheNextRefreshCompletes)
{
    // The text breaks off inside a literal, so it cannot be parsed as JSON at all, which differs
    // from a valid reply that reports a failure.
    const std::string malformed = "{\"status\": tr";

    // With "first" set to 1 only one request gets the broken body, so the hello() further down
    // succeeds without a new script.
    installation.script ("hello", { { "body", malformed }, { "first", 1 } });
    Answers<kwcore::HelloResponse> failedGreeting;
    facade().hello (failedGreeting.callback());
    // Waiting for the release of the callback, not just for a call, makes the count final: a
    // second answer could no longer slip in after the check.
    ASSERT_TRUE (failedGreeting.waitUntilReleased());
    ASSERT_EQ (failedGreeting.arguments().size(), 1u);
    EXPECT_FALSE (failedGreeting.arguments()[0].success);
    EXPECT_FALSE (facade().isGreeted());
    ASSERT_TRUE (hello().success);

    installation.script ("login", { { "body", malformed }, { "first", 1 } });
    Answers<kwcore::SimpleResponse> failedSignIn;
    facade().login (userEmail, userPassword, failedSignIn.callback(), false);
    ASSERT_TRUE (failedSignIn.waitUntilReleased());
    ASSERT_EQ (failedSignIn.arguments().size(), 1u);
    EXPECT_FALSE (failedSignIn.arguments()[0].success);
    // The failed attempt must leave the user signed out, or the login() that follows would be
    // refused with "Logout first".
    EXPECT_FALSE (facade().isLoggedIn());
    ASSERT_TRUE (login().success);

    // No "first" limit here: the broken body stays in force until the next script for this request
    // replaces it.
    installation.script ("getLibraries", { { "body", malformed } });
    Answers<bool> failedRefresh;
    facade().refreshLibraries ([callback = failedRefresh.callback()] { callback (true); });
    ASSERT_TRUE (failedRefresh.waitUntilReleased());
    EXPECT_EQ (failedRefresh.arguments().size(), 1u);
    // The refresh callback carries no result, so the failure shows only in this flag.
    EXPECT_FALSE (facade().haveLibrariesBeenReceived());

    // The failed refresh let go of the refresh mutex: the next one runs through both hooks.
    installation.script ("getLibraries", { { "reply", librariesReply ({ libraryJson (11, 501, "Strings", "Strings") }) } });
    refresh();
    EXPECT_TRUE (facade().haveLibrariesBeenReceived());
    EXPECT_EQ (facade().getOwnedProducts().size(), 1u);
}

TEST_F (FacadeTest, ASecondSignInWhileTheFirstIsUnderWayIsAccepted)
{
    ASSERT_TRUE (hello().success);
    // The delay applies to the first login request alone and keeps it unanswered while the second
    // sign-in is made.
    installation.script ("login", { { "delay", 1.0 }, { "first", 1 } });
    Answers<kwcore::SimpleResponse> first, second;
    facade().login (userEmail, userPassword, first.callback(), false);
    // Waiting until the service holds one request makes sure that the delayed reply goes to the
    // first sign-in and not to the second.
    ASSERT_TRUE (kwtest::eventually ([&] { return installation.requests ("login").size() == 1; }, answerLimit));

    EXPECT_NO_THROW (facade().login (userEmail, userPassword, second.callback(), false));
    ASSERT_TRUE (first.waitUntilReleased());
    ASSERT_TRUE (second.waitUntilReleased());
    // Which sign-in finishes first is left open; the case asks for one answer to each and a
    // signed-in user at the end.
    EXPECT_EQ (first.arguments().size(), 1u);
    EXPECT_EQ (second.arguments().size(), 1u);
    EXPECT_TRUE (facade().isLoggedIn());
}
} // namespace
