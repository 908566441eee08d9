#include <StandIn.h>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kwtest
{
namespace
{
nlohmann::json readInfo (const std::filesystem::path& file, std::chrono::seconds limit, pid_t child)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline)
    {
        if (std::filesystem::exists (file))
        {
            std::ifstream in (file);
            return nlohmann::json::parse (in);
        }
        // WNOHANG makes waitpid return at once, with 0 while the child still runs. A child that
        // ended early, for example with 127 because python3 is missing, stops the wait here
        // instead of using up the whole limit.
        if (child > 0 && ::waitpid (child, nullptr, WNOHANG) == child)
            break;
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }
    throw std::runtime_error ("the stand-in of the vendor's services did not start (" + file.string() + ")");
}

/** A stand-in started for this process alone; it stops when this process ends. */
struct OwnStandIn
{
    std::filesystem::path dir;
    pid_t pid = -1;

    OwnStandIn()
    {
        // mkdtemp writes the chosen name over the X's, so it needs a mutable string, and dir can
        // only be set after the call.
        auto pattern = (std::filesystem::temp_directory_path() / "kw-standin-XXXXXX").string();
        if (::mkdtemp (pattern.data()) == nullptr)
            throw std::runtime_error ("mkdtemp failed for " + pattern);
        dir = pattern;
        const auto script = std::string (KW_SOURCE_ROOT) + "/tools/standin/standin.py";
        // Read before the fork: in the child, getpid() would give the child's own id.
        const auto parent = std::to_string (::getpid());
        pid = ::fork();
        // The child goes on past execlp only when that fails. _exit then ends it without running
        // the exit handlers and static destructors it inherited from the parent.
        if (pid == 0)
        {
            ::execlp ("python3", "python3", script.c_str(), "serve", "--dir", dir.c_str(), "--parent-pid", parent.c_str(),
                      "--max-lifetime", "1800", static_cast<char*> (nullptr));
            ::_exit (127);
        }
    }

    ~OwnStandIn()
    {
        // A failed fork leaves pid at -1, and kill (-1) would signal every process this user may
        // signal.
        if (pid > 0)
        {
            ::kill (pid, SIGTERM);
            ::waitpid (pid, nullptr, 0);
        }
        // The folder goes after the wait, when the child can no longer write to it. The error code
        // keeps remove_all from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all (dir, ignored);
    }
};

// curl may deliver one body in several pieces, so each is appended. Returning anything other than
// the number of bytes received would make curl abort the transfer.
size_t collect (char* data, size_t size, size_t count, void* target)
{
    static_cast<std::string*> (target)->append (data, size * count);
    return size * count;
}
} // namespace

StandIn& StandIn::get()
{
    static StandIn instance;
    return instance;
}

StandIn::StandIn()
{
    const char* given = std::getenv ("KW_STANDIN_INFO");
    if (given != nullptr && std::filesystem::exists (given))
    {
        info = readInfo (given, std::chrono::seconds (1), -1);
        return;
    }
    // Static, so that the child runs on after this constructor returns and is stopped at normal
    // process exit. If readInfo throws, the next get() constructs again and the new child replaces
    // this one.
    static std::unique_ptr<OwnStandIn> own;
    own = std::make_unique<OwnStandIn>();
    info = readInfo (own->dir / "ports.json", std::chrono::seconds (60), own->pid);
}

// at() throws for an unknown listener, so a misspelt name fails here and not later as a bad port.
int StandIn::port (const std::string& listener) const { return info.at ("ports").at (listener).get<int>(); }

std::string StandIn::whyCaIsNotTrusted() const
{
    if (caTrusted())
        return {};
    const char* note = std::getenv ("KW_TEST_CA_NOTE");
    if (note != nullptr && *note != 0)
        return std::string ("the test CA is not trusted in this run (") + note + ")";
    return "the test CA is not trusted here: tools/run-tests trusts it inside its test runs";
}

std::string StandIn::url (const std::string& listener, const std::string& path) const
{
    if (listener == "http")
        return "http://127.0.0.1:" + std::to_string (port (listener)) + path;
    if (listener == "wildcard" || listener == "partialwildcard")
        return "https://" + info.at ("wildcard_host").get<std::string>() + ":" + std::to_string (port (listener)) + path;
    return "https://localhost:" + std::to_string (port (listener)) + path;
}

// Throws only when the transfer itself fails; an answer with an HTTP error status is returned like
// any other.
std::string StandIn::control (const std::string& method, const std::string& path, const std::string& body) const
{
    std::unique_ptr<CURL, decltype (&curl_easy_cleanup)> curl (curl_easy_init(), &curl_easy_cleanup);
    std::string answer;
    const auto target = "http://127.0.0.1:" + std::to_string (port ("control")) + path;
    curl_easy_setopt (curl.get(), CURLOPT_URL, target.c_str());
    // The empty string turns proxies off, including those that curl would take from environment
    // variables such as http_proxy.
    curl_easy_setopt (curl.get(), CURLOPT_PROXY, "");
    curl_easy_setopt (curl.get(), CURLOPT_TIMEOUT, 120L);
    curl_easy_setopt (curl.get(), CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt (curl.get(), CURLOPT_WRITEDATA, &answer);
    // This option also turns the request into a POST and copies the body. Any other method name is
    // sent as a GET, without the body.
    if (method == "POST")
        curl_easy_setopt (curl.get(), CURLOPT_COPYPOSTFIELDS, body.c_str());
    const auto code = curl_easy_perform (curl.get());
    if (code != CURLE_OK)
        throw std::runtime_error (std::string ("stand-in control request failed: ") + curl_easy_strerror (code));
    return answer;
}

void StandIn::script (const std::string& path, const nlohmann::json& behaviour) const
{
    control ("POST", "/script", nlohmann::json { { "path", path }, { "behaviour", behaviour } }.dump());
}

nlohmann::json StandIn::journal (const std::string& prefix, const std::string& listener) const
{
    // This handle sends nothing; it is only used for escaping. A prefix "/t/12/A.b" becomes
    // "%2Ft%2F12%2FA.b", so characters such as "&" cannot end the parameter.
    std::unique_ptr<CURL, decltype (&curl_easy_cleanup)> curl (curl_easy_init(), &curl_easy_cleanup);
    std::string query = "/journal?prefix=";
    char* escaped = curl_easy_escape (curl.get(), prefix.c_str(), static_cast<int> (prefix.size()));
    query += escaped;
    curl_free (escaped);
    if (! listener.empty())
        query += "&listener=" + listener;
    return nlohmann::json::parse (control ("GET", query, {}));
}

nlohmann::json StandIn::waitForJournal (const std::string& prefix, const std::string& listener,
                                        const std::function<bool (const nlohmann::json&)>& done,
                                        std::chrono::milliseconds limit) const
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Read once before the loop, so the predicate is tried even with a limit of zero. Running out
    // of time does not throw, so the caller must still check the entries returned.
    auto entries = journal (prefix, listener);
    while (! done (entries) && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        entries = journal (prefix, listener);
    }
    return entries;
}

nlohmann::json StandIn::controlJson (const std::string& method, const std::string& path, const nlohmann::json& body) const
{
    // A null body is sent as empty text, not as the JSON word "null".
    return nlohmann::json::parse (control (method, path, body.is_null() ? std::string() : body.dump()));
}

StandIn::Proxy StandIn::newProxy (const std::string& username, const std::string& password, bool credentials) const
{
    // Without the credentials flag the request stays "{}", even when a username or password is
    // given.
    nlohmann::json request = nlohmann::json::object();
    if (credentials)
        request = { { "username", username }, { "password", password } };
    const auto answer = nlohmann::json::parse (control ("POST", "/proxies", request.dump()));
    return { answer.at ("name").get<std::string>(), answer.at ("port").get<int>() };
}

std::string testPath (const std::string& suffix)
{
    // GoogleTest gives null here outside a running test, so call this only from within one.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string (test->test_suite_name()) + "." + test->name();
    // Names of parameterised tests contain slashes: "Sizes/Upload.Works/0" becomes
    // "Sizes_Upload.Works_0", which keeps the name one path segment.
    for (auto& c : name)
        if (c == '/')
            c = '_';
    return "/t/" + std::to_string (::getpid()) + "/" + name + suffix;
}
} // namespace kwtest
