#pragma once

#include <Skips.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <string>

namespace kwtest
{
/** The local stand-in of the vendor's services (tools/standin). Under CTest it runs as a fixture and
    KW_STANDIN_INFO names its ports file; otherwise the first use starts one for this process. */
class StandIn
{
public:
    static StandIn& get();

    int port (const std::string& listener) const;
    bool caTrusted() const { return info.value ("ca_trusted", false); }
    /** Why the test CA is not trusted in this run, or empty when it is. */
    std::string whyCaIsNotTrusted() const;

    /** "http://127.0.0.1:port" + path for "http", "https://<wildcard host>:port" + path for "wildcard" and
        "partialwildcard", "https://localhost:port" + path for the other TLS listeners. */
    std::string url (const std::string& listener, const std::string& path) const;

    void script (const std::string& path, const nlohmann::json& behaviour) const;
    nlohmann::json journal (const std::string& prefix, const std::string& listener = {}) const;

    /** Polls the journal (bounded) until the predicate holds for it; returns the last journal read. */
    nlohmann::json waitForJournal (const std::string& prefix, const std::string& listener,
                                   const std::function<bool (const nlohmann::json&)>& done,
                                   std::chrono::milliseconds limit = std::chrono::seconds (30)) const;

    struct Proxy
    {
        std::string name;
        int port = 0;
        std::string address() const { return "http://127.0.0.1:" + std::to_string (port); }
    };
    /** A request to the control endpoint ("/s3/objects", "/s3/rules", ...) with a JSON body; its JSON answer. */
    nlohmann::json controlJson (const std::string& method, const std::string& path, const nlohmann::json& body = nullptr) const;

    /** A fresh forward proxy, optionally requiring Basic credentials. */
    Proxy newProxy (const std::string& username = {}, const std::string& password = {}, bool credentials = false) const;

private:
    StandIn();
    std::string control (const std::string& method, const std::string& path, const std::string& body) const;

    nlohmann::json info;
};

/** Skips the running test unless the stand-in's test CA is trusted in this run. */
#define KW_SKIP_UNLESS_TEST_CA_TRUSTED()                                                                        \
    if (const auto kwWhyNotTrusted = kwtest::StandIn::get().whyCaIsNotTrusted(); ! kwWhyNotTrusted.empty()) \
    KW_SKIP_GROUP ("TLS with the trusted test CA", kwWhyNotTrusted)

/** A path unique to the running test in this process: "/t/<pid>/<suite>.<test>" + suffix. */
std::string testPath (const std::string& suffix);
} // namespace kwtest
