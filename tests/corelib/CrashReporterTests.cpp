#include <CoreLib/crash/CrashReporter.h>

#include "TempDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <netinet/in.h>
#include <set>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using Tandrel::CrashReporter;

namespace
{
/** Records what would go over the network, and answers as told. */
class RecordingSender : public Tandrel::CrashSender
{
public:
    bool send (const Request& request) override
    {
        std::lock_guard<std::mutex> guard (lock);
        requests.push_back (request);
        return accept;
    }

    std::vector<Request> sent() const
    {
        std::lock_guard<std::mutex> guard (lock);
        return requests;
    }

    std::atomic<bool> accept { true };

private:
    mutable std::mutex lock;
    std::vector<Request> requests;
};

/** HOME and the XDG folders moved into a temporary folder for one test. */
class ScopedHome
{
public:
    explicit ScopedHome (const std::filesystem::path& home)
    {
        std::filesystem::create_directories (home);
        for (const char* name : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" })
        {
            const char* old = std::getenv (name);
            saved.emplace_back (name, old != nullptr ? std::optional<std::string> (old) : std::nullopt);
        }
        ::setenv ("HOME", home.c_str(), 1);
        ::setenv ("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
        ::setenv ("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
        ::setenv ("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
    }

    ~ScopedHome()
    {
        for (const auto& [name, value] : saved)
        {
            if (value)
                ::setenv (name.c_str(), value->c_str(), 1);
            else
                ::unsetenv (name.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

/** The lines of an envelope: header, then item header and payload pairs. */
std::vector<std::string> envelopeLines (const std::string& envelope)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < envelope.size())
    {
        auto end = envelope.find ('\n', start);
        if (end == std::string::npos)
            end = envelope.size();
        lines.push_back (envelope.substr (start, end - start));
        start = end + 1;
    }
    return lines;
}

nlohmann::json eventOf (const std::string& envelope)
{
    const auto lines = envelopeLines (envelope);
    return lines.size() >= 3 ? nlohmann::json::parse (lines[2]) : nlohmann::json();
}

juce::File toJuce (const std::filesystem::path& p) { return juce::File (juce::String (p.string())); }

class CrashReporterTest : public ::testing::Test
{
protected:
    CrashReporter::Settings settings (const std::string& dsn = {}) const
    {
        CrashReporter::Settings s;
        s.databasePath = toJuce (dir / "db");
        s.dsn = dsn;
        return s;
    }

    std::vector<std::filesystem::path> pending() const
    {
        std::vector<std::filesystem::path> files;
        if (std::filesystem::exists (dir / "db" / "pending"))
            for (const auto& e : std::filesystem::directory_iterator (dir / "db" / "pending"))
                files.push_back (e.path());
        return files;
    }

    kwtest::TempDir dir { "crash" };
    ScopedHome home { dir / "home" / "alice" };
    std::shared_ptr<RecordingSender> sender = std::make_shared<RecordingSender>();
    const std::string dsn = "https://publickey@reports.invalid/42";
};
} // namespace

TEST_F (CrashReporterTest, settingsHaveTheirDefaults)
{
    const CrashReporter::Settings s;
    EXPECT_TRUE (s.requireUserConsent);
    EXPECT_EQ (s.appName, "vestrane-app");
    EXPECT_EQ (s.version, "3.4.18");
    EXPECT_EQ (s.dsn, ""); // nothing is sent unless the build names a project
    EXPECT_EQ (s.handlerPath, juce::File());
    EXPECT_EQ (s.databasePath.getFullPathName(), juce::String ((dir / "home/alice/.config/Vestrane Audio/CrashReports").string()));
    EXPECT_TRUE (s.attachments.empty());
    EXPECT_EQ (s.proxyHost, "");
    EXPECT_EQ (s.proxyPort, -1);
}

TEST_F (CrashReporterTest, optionsFollowTheSettings)
{
    struct Case { const char* what; juce::String appName; juce::String version; juce::String host; int port;
                  juce::String release; juce::String proxy; };
    const Case cases[] = {
        { "release text", "My App", "1.2", "", -1, "my-app@1.2", "" },
        { "port without host", "vestrane-app", "3.4.18", "", 8080, "vestrane-app@3.4.18", "" },
        { "host without port (-1)", "vestrane-app", "3.4.18", "proxy.lan", -1, "vestrane-app@3.4.18", "" },
        { "host and port", "vestrane-app", "3.4.18", "proxy.lan", 3128, "vestrane-app@3.4.18", "proxy.lan:3128" },
        { "host with port 0", "vestrane-app", "3.4.18", "proxy.lan", 0, "vestrane-app@3.4.18", "proxy.lan" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        CrashReporter reporter (sender);
        auto s = settings();
        s.appName = c.appName;
        s.version = c.version;
        s.proxyHost = c.host;
        s.proxyPort = c.port;
        ASSERT_EQ (reporter.initialise (s, false), 0);

        const auto o = reporter.getOptions();
        EXPECT_EQ (o.release, c.release);
        EXPECT_EQ (o.proxy, c.proxy);
        EXPECT_FALSE (o.autoSessionTracking);
        EXPECT_EQ (o.handlerPath, juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("crashpad_handler"));
    }

    CrashReporter reporter (sender);
    auto s = settings();
    s.handlerPath = toJuce (dir / "handler");
    ASSERT_EQ (reporter.initialise (s, true), 0);
    EXPECT_EQ (reporter.getOptions().handlerPath, toJuce (dir / "handler"));
    EXPECT_TRUE (reporter.getOptions().autoSessionTracking);
    EXPECT_TRUE (std::filesystem::is_directory (dir / "db" / "pending"));
}

TEST_F (CrashReporterTest, databaseFolderThatCannotBeMadeFailsTheStart)
{
    kwtest::TempDir other { "crash" };
    other.write ("file", "x");
    CrashReporter reporter (sender);
    auto s = settings();
    s.databasePath = toJuce (other / "file" / "db");
    EXPECT_NE (reporter.initialise (s, false), 0);
    EXPECT_EQ (reporter.captureMessage ({ "core", "text", 0, {} }), "");
}

TEST_F (CrashReporterTest, messageEventsCarryTheirFields)
{
    CrashReporter reporter (sender);
    ASSERT_EQ (reporter.initialise (settings(), false), 0);
    reporter.setUserId ("guid-1");

    const auto plain = reporter.captureMessage ({ "zip", "bad entry", 2, {} });
    const auto withExtra = reporter.captureMessage ({ "settings", "saved", 1, { { "file", "kw.conf" }, { "size", "12" } } });
    ASSERT_NE (plain, "");
    ASSERT_NE (withExtra, "");

    const auto first = eventOf (kwtest::readFile (dir / "db/pending" / (plain + ".envelope").toStdString()));
    EXPECT_EQ (first["event_id"], plain.toStdString());
    EXPECT_EQ (first["level"], "error");
    EXPECT_EQ (first["logger"], "zip");
    EXPECT_EQ (first["message"]["formatted"], "bad entry");
    EXPECT_EQ (first["release"], "vestrane-app@3.4.18");
    EXPECT_EQ (first["user"], (nlohmann::json { { "id", "guid-1" } }));
    EXPECT_FALSE (first.contains ("extra"));

    const auto second = eventOf (kwtest::readFile (dir / "db/pending" / (withExtra + ".envelope").toStdString()));
    EXPECT_EQ (second["level"], "warning");
    EXPECT_EQ (second["extra"], (nlohmann::json { { "file", "kw.conf" }, { "size", "12" } }));
}

TEST_F (CrashReporterTest, nothingLeavesTheMachineWithoutConsentAndAProject)
{
    enum Consent { neverAsked, declined, given };
    struct Case { const char* what; Consent consent; bool withDsn; bool stored; bool sent; };
    const Case cases[] = {
        { "never asked", neverAsked, true, true, false },
        { "declined", declined, true, false, false },
        { "given, no project", given, false, true, false },
        { "given, with project", given, true, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::filesystem::remove_all (dir / "db");
        auto recorder = std::make_shared<RecordingSender>();
        CrashReporter reporter (recorder);
        ASSERT_EQ (reporter.initialise (settings (c.withDsn ? dsn : ""), true), 0);
        if (c.consent != neverAsked)
            reporter.setConsent (c.consent == given);
        EXPECT_EQ (reporter.getConsent(), c.consent == neverAsked ? -1 : (c.consent == given ? 1 : 0));

        const auto id = reporter.captureMessage ({ "core", "event", 0, {} });
        EXPECT_EQ (id.isNotEmpty(), c.consent != declined);
        EXPECT_TRUE (reporter.flush (5000));
        reporter.close();

        EXPECT_EQ (pending().size(), c.stored ? 1u : 0u);
        const auto sent = recorder->sent();
        ASSERT_EQ (sent.size(), c.sent ? 1u : 0u);
        if (c.sent)
        {
            EXPECT_EQ (sent[0].url, "https://reports.invalid/api/42/envelope/");
            EXPECT_NE (sent[0].authHeader.find ("sentry_key=publickey"), std::string::npos);
            EXPECT_EQ (eventOf (sent[0].body)["event_id"], id.toStdString());
        }
    }
}

TEST_F (CrashReporterTest, storedReportsGoOutOnceConsentIsGivenAndConsentIsKept)
{
    {
        CrashReporter reporter (sender);
        ASSERT_EQ (reporter.initialise (settings (dsn), true), 0);
        reporter.captureMessage ({ "core", "before consent", 0, {} });
        EXPECT_TRUE (reporter.flush (5000));
        EXPECT_TRUE (sender->sent().empty());

        reporter.setConsent (true);
        EXPECT_TRUE (reporter.flush (5000));
        EXPECT_EQ (sender->sent().size(), 1u);
        EXPECT_TRUE (pending().empty());
    }

    // The next start of the same database knows the consent.
    CrashReporter next (sender);
    ASSERT_EQ (next.initialise (settings (dsn), true), 0);
    EXPECT_EQ (next.getConsent(), 1);
    next.setConsent (false);
    CrashReporter third (sender);
    ASSERT_EQ (third.initialise (settings (dsn), true), 0);
    EXPECT_EQ (third.getConsent(), 0);
}

TEST_F (CrashReporterTest, reportsTheServiceDidNotTakeStayOnDisk)
{
    sender->accept = false;
    CrashReporter reporter (sender);
    ASSERT_EQ (reporter.initialise (settings (dsn), true), 0);
    reporter.setConsent (true);
    reporter.captureMessage ({ "core", "event", 0, {} });
    EXPECT_TRUE (reporter.flush (5000));
    reporter.close();
    EXPECT_GE (sender->sent().size(), 1u);
    EXPECT_EQ (pending().size(), 1u);
}

TEST_F (CrashReporterTest, attachedLogIsSentAsASanitisedCopyAndTheLogStaysUnchanged)
{
    const std::string homePath = (dir / "home" / "alice").string();
    const std::string log = "2024-01-01 [I] Settings Folder Path: " + homePath + "/.config/Vestrane Audio/Settings\r\n"
                            "[I] user alice signed in; malice and alice_x stay; (alice) goes\r\n"
                            "[I] other home " + homePath + "bob stays\r\n";
    const auto logFile = dir.write ("kw.log", log);

    CrashReporter reporter (sender);
    auto s = settings (dsn);
    s.attachments = { toJuce (logFile), toJuce (dir / "missing.log") };
    ASSERT_EQ (reporter.initialise (s, true), 0);
    reporter.setConsent (true);
    reporter.captureMessage ({ "core", "event", 2, {} });
    ASSERT_TRUE (reporter.flush (5000));
    ASSERT_EQ (sender->sent().size(), 1u);

    const auto lines = envelopeLines (sender->sent()[0].body);
    ASSERT_GE (lines.size(), 5u);
    const auto itemHeader = nlohmann::json::parse (lines[3]);
    EXPECT_EQ (itemHeader["type"], "attachment");
    EXPECT_EQ (itemHeader["filename"], "kw.log");

    const auto body = sender->sent()[0].body;
    const auto start = body.find (lines[3]) + lines[3].size() + 1;
    const auto copy = body.substr (start, itemHeader["length"].get<size_t>());
    const std::string anonymousHome = (dir / "home" / "USERNAME").string();
    EXPECT_EQ (copy, "2024-01-01 [I] Settings Folder Path: " + anonymousHome + "/.config/Vestrane Audio/Settings\r\n"
                     "[I] user USERNAME signed in; malice and alice_x stay; (USERNAME) goes\r\n"
                     "[I] other home " + homePath + "bob stays\r\n");

    EXPECT_EQ (kwtest::readFile (logFile), log);
}

TEST_F (CrashReporterTest, onlyTheNewestReportsWaitWhenNoneCanLeave)
{
    // Reports left from earlier runs, an hour apart, the newest last.
    std::vector<std::filesystem::path> earlier;
    const auto now = std::filesystem::file_time_type::clock::now();
    for (int i = 0; i < 8; ++i)
    {
        earlier.push_back (dir.write ("db/pending/earlier" + std::to_string (i) + ".envelope", "{}\n"));
        std::filesystem::last_write_time (earlier.back(), now - std::chrono::hours (8 - i));
    }
    const auto unrelated = dir.write ("db/pending/notes.txt", "not a report");

    CrashReporter reporter (sender); // no project: nothing can leave
    ASSERT_EQ (reporter.initialise (settings(), true), 0);
    reporter.setConsent (true);

    auto names = [this]
    {
        std::set<std::string> result;
        for (const auto& file : pending())
            if (file.extension() == ".envelope")
                result.insert (file.filename().string());
        return result;
    };
    EXPECT_EQ (names(), (std::set<std::string> { "earlier3.envelope", "earlier4.envelope", "earlier5.envelope",
                                                 "earlier6.envelope", "earlier7.envelope" }));

    const auto id = reporter.captureMessage ({ "core", "newest", 0, {} });
    ASSERT_NE (id, "");
    EXPECT_EQ (names(), (std::set<std::string> { "earlier4.envelope", "earlier5.envelope", "earlier6.envelope",
                                                 "earlier7.envelope", (id + ".envelope").toStdString() }));

    juce::String last;
    for (int i = 0; i < 2 * CrashReporter::maxPendingReports; ++i)
        last = reporter.captureMessage ({ "core", "more", 0, {} });
    const auto left = names();
    EXPECT_EQ (left.size(), static_cast<size_t> (CrashReporter::maxPendingReports));
    EXPECT_EQ (left.count ((last + ".envelope").toStdString()), 1u) << "the newest report stays";
    EXPECT_EQ (left.count ("earlier7.envelope"), 0u);
    EXPECT_TRUE (std::filesystem::exists (unrelated)) << "only reports are removed";
    EXPECT_TRUE (sender->sent().empty());
}

TEST_F (CrashReporterTest, aLargeAttachedLogIsAttachedAsItsLastWholeLines)
{
    const std::string homePath = (dir / "home" / "alice").string();
    std::string log;
    for (int i = 0; log.size() < 3 * CrashReporter::maxAttachmentBytes; ++i)
        log += "[I] line " + std::to_string (i) + " in " + homePath + "/.config\r\n";
    const auto logFile = dir.write ("kw.log", log);

    CrashReporter reporter (sender);
    auto s = settings();
    s.attachments = { toJuce (logFile) };
    ASSERT_EQ (reporter.initialise (s, true), 0);
    const auto id = reporter.captureMessage ({ "core", "event", 2, {} });
    ASSERT_NE (id, "");

    const auto envelope = kwtest::readFile (dir / "db/pending" / (id + ".envelope").toStdString());
    EXPECT_LT (envelope.size(), static_cast<size_t> (2 * CrashReporter::maxAttachmentBytes)) << "not the whole log";
    const auto lines = envelopeLines (envelope);
    ASSERT_GE (lines.size(), 5u);
    const auto itemHeader = nlohmann::json::parse (lines[3]);
    const auto copy = envelope.substr (envelope.find (lines[3]) + lines[3].size() + 1, itemHeader["length"].get<size_t>());

    // The last 1 MiB of the log from its first whole line on, sanitised.
    auto tail = log.substr (log.size() - static_cast<size_t> (CrashReporter::maxAttachmentBytes));
    tail.erase (0, tail.find ('\n') + 1);
    EXPECT_EQ (copy, CrashReporter::sanitise (tail, homePath));
    EXPECT_EQ (copy.rfind ("[I] line ", 0), 0u) << "starts with a whole line";
    EXPECT_NE (copy.find ((dir / "home" / "USERNAME").string()), std::string::npos);
    EXPECT_EQ (copy.find (homePath), std::string::npos);
    EXPECT_EQ (kwtest::readFile (logFile), log);
}

TEST (CrashReporterSanitise, homeAndWholeWordUserName)
{
    struct Case { const char* home; const char* text; const char* expected; };
    const Case cases[] = {
        { "/home/user1", "/home/user1/AppData/x", "/home/USERNAME/AppData/x" },
        { "/home/user1/", "at /home/user1", "at /home/USERNAME" },
        { "/data/user1/user1", "/data/user1/user1/x", "/data/user1/USERNAME/x" },
        { "/home/al", "al, alan, sal, al.log, al-1, /home/al/x", "USERNAME, alan, sal, USERNAME.log, USERNAME-1, /home/USERNAME/x" },
        { "/home/bob", "no name here", "no name here" },
        { "/", "/ stays", "/ stays" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (CrashReporter::sanitise (c.text, c.home), c.expected);
    }
}

TEST_F (CrashReporterTest, fatalSignalLeavesAReportThatIsSentLater)
{
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        rlimit noCore { 0, 0 };
        ::setrlimit (RLIMIT_CORE, &noCore);
        CrashReporter reporter (std::make_shared<RecordingSender>());
        if (reporter.initialise (settings(), false) != 0)
            ::_exit (2);
        // The user is known only after the start, and changes once more.
        reporter.setUserId ("guid-6");
        reporter.setUserId ("guid-7");
        ::raise (SIGABRT);
        ::_exit (3);
    }

    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFSIGNALED (status)) << "exit status " << status;
    EXPECT_EQ (WTERMSIG (status), SIGABRT);

    const auto files = pending();
    ASSERT_EQ (files.size(), 1u);
    const auto event = eventOf (kwtest::readFile (files[0]));
    EXPECT_EQ (event["level"], "fatal");
    EXPECT_EQ (event["release"], "vestrane-app@3.4.18");
    EXPECT_EQ (event["exception"]["values"][0]["type"], "SIGABRT");
    EXPECT_EQ (event.value ("user", nlohmann::json()), (nlohmann::json { { "id", "guid-7" } }));

    CrashReporter next (sender);
    ASSERT_EQ (next.initialise (settings (dsn), true), 0);
    next.setConsent (true);
    EXPECT_TRUE (next.flush (5000));
    ASSERT_EQ (sender->sent().size(), 1u);
    EXPECT_EQ (eventOf (sender->sent()[0].body)["exception"]["values"][0]["type"], "SIGABRT");
    EXPECT_TRUE (pending().empty());
}

TEST (CrashReportEndpoint, readsTheDsn)
{
    struct Case { const char* dsn; const char* url; const char* key; };
    const Case cases[] = {
        { "https://abc@o1.ingest.example/42", "https://o1.ingest.example/api/42/envelope/", "abc" },
        { "http://abc:secret@127.0.0.1:9000/sub/path/7/", "http://127.0.0.1:9000/sub/path/api/7/envelope/", "abc" },
        { "", nullptr, nullptr },
        { "https://o1.example/42", nullptr, nullptr },
        { "ftp://abc@o1.example/42", nullptr, nullptr },
        { "https://abc@o1.example/", nullptr, nullptr },
        { "https://abc@o1.example/4 2", nullptr, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.dsn);
        const auto endpoint = Tandrel::CrashReportEndpoint::fromDsn (c.dsn);
        ASSERT_EQ (endpoint.has_value(), c.url != nullptr);
        if (endpoint)
        {
            EXPECT_EQ (endpoint->envelopeUrl, c.url);
            EXPECT_EQ (endpoint->publicKey, c.key);
        }
    }
}

namespace
{
/** A one-request HTTP server on 127.0.0.1 that keeps what it received. */
class LoopbackServer
{
public:
    LoopbackServer()
    {
        listener = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        ::bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address));
        socklen_t length = sizeof (address);
        ::getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length);
        port = ntohs (address.sin_port);
        ::listen (listener, 4);
        thread = std::thread ([this] { serveOne(); });
    }

    ~LoopbackServer()
    {
        ::shutdown (listener, SHUT_RDWR);
        ::close (listener);
        wait();
    }

    int port = 0;
    std::string request; // complete once the thread is joined

    void wait() { if (thread.joinable()) thread.join(); }

private:
    void serveOne()
    {
        timeval timeout { 10, 0 };
        ::setsockopt (listener, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof (timeout));
        const int connection = ::accept (listener, nullptr, nullptr);
        if (connection < 0)
            return;
        ::setsockopt (connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof (timeout));

        char buffer[65536];
        size_t expected = std::string::npos;
        while (expected == std::string::npos || request.size() < expected)
        {
            const auto got = ::recv (connection, buffer, sizeof (buffer), 0);
            if (got <= 0)
                break;
            request.append (buffer, static_cast<size_t> (got));
            const auto headerEnd = request.find ("\r\n\r\n");
            if (expected == std::string::npos && headerEnd != std::string::npos)
            {
                const auto lengthAt = request.find ("Content-Length: ");
                const size_t bodyLength = lengthAt < headerEnd ? std::stoul (request.substr (lengthAt + 16)) : 0;
                expected = headerEnd + 4 + bodyLength;
            }
        }
        const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
        ::send (connection, reply.data(), reply.size(), MSG_NOSIGNAL);
        ::close (connection);
    }

    int listener = -1;
    std::thread thread;
};
} // namespace

TEST_F (CrashReporterTest, networkSenderPostsTheEnvelopeToTheProject)
{
    LoopbackServer server;
    CrashReporter reporter; // the real network sender
    ASSERT_EQ (reporter.initialise (settings ("http://publickey@127.0.0.1:" + std::to_string (server.port) + "/42"), true), 0);
    reporter.setConsent (true);
    const auto id = reporter.captureMessage ({ "core", "over the wire", 0, {} });
    ASSERT_TRUE (reporter.flush (15000));
    reporter.close();
    server.wait();

    EXPECT_EQ (server.request.rfind ("POST /api/42/envelope/ HTTP/1.1\r\n", 0), 0u) << server.request;
    EXPECT_NE (server.request.find ("X-Sentry-Auth: Sentry sentry_version=7"), std::string::npos);
    EXPECT_NE (server.request.find ("sentry_key=publickey"), std::string::npos);
    EXPECT_NE (server.request.find ("Content-Type: application/x-sentry-envelope"), std::string::npos);
    EXPECT_NE (server.request.find ("\"event_id\":\"" + id.toStdString() + "\""), std::string::npos);
    EXPECT_TRUE (pending().empty());
}
