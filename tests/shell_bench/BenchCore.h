#pragma once

// The benchmarks' way to a real core signed in to the stand-in with its libraries refreshed. Message thread
// only (the programs' main thread, JUCE initialised).
#include <MessagePump.h>

#include <context/AppVersion.h>
#include <facade/KestrowCore.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace kwbench
{
[[noreturn]] inline void fail (const std::string& text)
{
    std::fprintf (stderr, "%s\n", text.c_str());
    std::exit (2);
}

/** Exits with the usage line unless the arguments are "https|http API_PORT EMAIL PASSWORD". */
inline void checkArguments (int argc, char** argv)
{
    const std::string scheme = argc > 1 ? argv[1] : "";
    if (argc != 5 || (scheme != "https" && scheme != "http"))
    {
        std::fprintf (stderr, "usage: %s https|http API_PORT EMAIL PASSWORD\n", argv[0]);
        std::exit (2);
    }
}

/** Runs the message loop until the callback has given its answer. */
template <typename Response, typename Start>
Response await (Start start, const char* what)
{
    std::optional<Response> answer;
    start ([&answer] (Response r) { answer = std::move (r); });
    if (! kwtest::runMessageLoopUntil ([&] { return answer.has_value(); }, 120000))
        fail (std::string ("no answer to ") + what);
    return *answer;
}

/** A KestrowCore of the program's version that greeted the web API at "https" (localhost, its CA trusted by
    the system) or "http" (127.0.0.1) on the port, signed in and refreshed its libraries; fails the program
    otherwise. */
inline std::shared_ptr<KestrowCore> signedInCore (const std::string& scheme, const char* port, const char* email, const char* password)
{
    auto core = std::make_shared<KestrowCore> (appVersion);
    core->setApiServer (scheme == "https" ? kwcore::Http::Endpoint::makeSecure ("localhost", port)
                                          : kwcore::Http::Endpoint::makePlain ("127.0.0.1", port));
    if (! await<kwcore::HelloResponse> ([&] (auto callback) { core->hello (callback); }, "hello").success)
        fail ("hello failed");
    const auto login = await<kwcore::SimpleResponse> (
        [&] (auto callback) { core->login (juce::String::fromUTF8 (email), juce::String::fromUTF8 (password), callback, false); }, "login");
    if (! login.success)
        fail ("sign-in failed");
    std::optional<bool> refreshed;
    core->refreshLibraries ([&refreshed] { refreshed = true; });
    if (! kwtest::runMessageLoopUntil ([&refreshed] { return refreshed.has_value(); }, 300000))
        fail ("no refresh");
    return core;
}
} // namespace kwbench
