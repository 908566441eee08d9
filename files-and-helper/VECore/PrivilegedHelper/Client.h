#pragma once

#include <VECore/Filesystem/Path.h>

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace VECore::PrivilegedHelper
{
/** The result of an unzip through a helper service. */
struct UnzipResult
{
    int32_t status = 3;                 ///< the last zip status code, or 3 when the unzip could not start or its status did not arrive
    VECore::Filesystem::Path archive;   ///< the failing archive named by a failing status reply, else empty
};

/** The way into a helper service: builds the requests, hands them to the service and turns the replies
    into plain results. Every operation blocks until the service has answered. */
class Client
{
public:
    using Reply = std::optional<nlohmann::json>;
    using Items = std::vector<std::pair<VECore::Filesystem::Path, VECore::Filesystem::Path>>; ///< archive, destination
    using Progress = std::function<void (int64_t)>;

    /** The transport argument every caller passes; the in-process services ignore it. */
    static constexpr uint32_t anyTransport = 0xffffffffu;

    virtual ~Client() = default;

    /** Hands the request to the service; no reply when the service does not answer. */
    virtual Reply send (const nlohmann::json& request, uint32_t transport) = 0;

    /** No reply, and nothing sent, when the request has no "request" key or is no object. */
    Reply sendRequest (const nlohmann::json& request, uint32_t transport = anyTransport);

    /** Sets text to the service's version when it answers; returns the reply's result. */
    bool version (juce::String& text, uint32_t transport = anyTransport);
    /** True only when a reply came back and is empty. */
    bool shutdown (uint32_t transport = anyTransport);

    // Each returns the reply's "result" (false when there is no reply), so that callers can check it.
    bool copyFile (const VECore::Filesystem::Path& source, const VECore::Filesystem::Path& destination,
                   uint32_t transport = anyTransport);
    bool createDirectories (const VECore::Filesystem::Path& folder, uint32_t transport = anyTransport);
    bool rename (const VECore::Filesystem::Path& source, const VECore::Filesystem::Path& destination,
                 uint32_t transport = anyTransport);
    bool removeAll (const VECore::Filesystem::Path& path, uint32_t transport = anyTransport);
    bool setWritable (const VECore::Filesystem::Path& path, uint32_t transport = anyTransport);
    bool setExecute (const VECore::Filesystem::Path& path, uint32_t transport = anyTransport);
    bool installUpdate (const VECore::Filesystem::Path& bundle, uint32_t transport = anyTransport);
    bool zipStop (int64_t token, uint32_t transport = anyTransport);
    bool crashReportInit (const VECore::Filesystem::Path& handler, const VECore::Filesystem::Path& directory,
                          const juce::String& proxyAddress, int consent, uint32_t transport = anyTransport);

    /** The reply as it came. */
    Reply zipStatus (int64_t token, uint32_t transport = anyTransport);
    /** The reply's value when "result" is true; 0 / empty otherwise. */
    int64_t zipBytesUnzipped (int64_t token, uint32_t transport = anyTransport);
    std::string zipErrorMessage (int64_t token, uint32_t transport = anyTransport);
    juce::String zipFileName (int64_t token, uint32_t transport = anyTransport);

    /** Starts a zip task for the items and polls its status every 500 ms (and once it has ended) until it
        has ended, the service fails a status request or stops answering. token is set as soon as the task exists; progress (may be
        empty) receives 0 first and then the byte count of every poll. */
    UnzipResult unzip (const Items& items, bool deleteExisting, int64_t& token, const Progress& progress,
                       uint32_t transport = anyTransport);

protected:
    /** Waits before the next status poll of unzip: pollInterval. A client of a service in this process
        may end the wait as soon as the task has ended, so that its end is not noticed up to a poll late. */
    virtual void waitBeforeStatusPoll (int64_t token);

    /** Time between two status polls of unzip. */
    std::chrono::milliseconds pollInterval { 500 };
};

/** The helper's name: the application identifier followed by ".KestrowHelper". */
inline constexpr const char* helperName = "com.vestrane.kestrow.KestrowHelper";

/** A client of the privileged helper service (a WinClient). */
std::unique_ptr<Client> makeClient();
} // namespace VECore::PrivilegedHelper
