#pragma once

#include <VECore/Zip/Task.h>
#include <VECore/Zip/TargetLocks.h>

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace VECore::PrivilegedHelper
{
/** A helper service in this process: answers the helper requests one at a time, on the sender's thread,
    while its zip tasks run on its own pool of threads named "Pool". */
class Server
{
public:
    using Handler = std::function<nlohmann::json (const nlohmann::json&)>;

    Server();
    /** Asks every zip task to stop before its next entry and waits for the pool before anything the jobs
        use goes away. */
    virtual ~Server();

    Server (const Server&) = delete;
    Server& operator= (const Server&) = delete;

    /** Logs that the service starts; true. */
    virtual bool start();

    void registerHandler (const std::string& name, Handler handler);

    /** Answers one request; never throws for a request of the wrong shape. */
    nlohmann::json handle (const nlohmann::json& request);

    /** Waits until the zip task of the token has ended, at most `limit`; true when the token names a task
        (ended or not), false at once otherwise. Lets a client of this process ask for the status as soon
        as the task has ended. */
    bool waitForZipTask (int64_t token, std::chrono::milliseconds limit);

protected:
    virtual const char* startMessage() const = 0;

private:
    nlohmann::json handleVersion (const nlohmann::json&);
    nlohmann::json handleShutdown (const nlohmann::json&);
    nlohmann::json handleCopyFile (const nlohmann::json&);
    nlohmann::json handleCreateDirectories (const nlohmann::json&);
    nlohmann::json handleRename (const nlohmann::json&);
    nlohmann::json handleRemoveAll (const nlohmann::json&);
    nlohmann::json handleSetWritable (const nlohmann::json&);
    nlohmann::json handleSetExecute (const nlohmann::json&);
    nlohmann::json handleInstallUpdate (const nlohmann::json&);
    nlohmann::json handleZipBytesUnzipped (const nlohmann::json&);
    nlohmann::json handleZipErrorMessage (const nlohmann::json&);
    nlohmann::json handleZipFileName (const nlohmann::json&);
    nlohmann::json handleZipStart (const nlohmann::json&);
    nlohmann::json handleZipStop (const nlohmann::json&);
    nlohmann::json handleZipStatus (const nlohmann::json&);

    /** Runs fn with the task of the request's token, or answers the token's failure reply. */
    nlohmann::json withZipTask (const nlohmann::json& request,
                                const std::function<nlohmann::json (Zip::Task&)>& fn);
    std::shared_ptr<Zip::Task> findZipTask (int64_t token);

    std::mutex handlerLock;
    std::unordered_map<std::string, Handler> handlers;

    std::mutex taskLock;
    std::unordered_map<int64_t, std::shared_ptr<Zip::Task>> tasks;
    int64_t nextToken = 1;

    std::shared_ptr<Zip::TargetLocks> targetLocks = std::make_shared<Zip::TargetLocks>();
    std::unique_ptr<juce::ThreadPool> pool;
};
} // namespace VECore::PrivilegedHelper
