#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace kwcore::Tasks
{
/** The install task's progress: a message and two byte counters. The install task writes it on the run
    thread while the status poller copies it; a copy never shares its state with its source. */
class InstallStatus
{
public:
    explicit InstallStatus (std::string message = {}, std::uint64_t unzipped = 0, std::uint64_t total = 0)
        : state (std::make_unique<State>())
    {
        state->message = std::move (message);
        state->unzippedBytes = unzipped;
        state->totalBytes = total;
    }

    InstallStatus (const InstallStatus& other) : InstallStatus (other.message(), other.unzippedBytes(), other.totalBytes()) {}

    InstallStatus& operator= (const InstallStatus& other)
    {
        if (this != &other)
        {
            InstallStatus copy (other);
            state = std::move (copy.state);
        }
        return *this;
    }

    std::string message() const
    {
        std::lock_guard lock (state->lock);
        return state->message;
    }

    void setMessage (std::string text)
    {
        std::lock_guard lock (state->lock);
        state->message = std::move (text);
    }

    std::uint64_t unzippedBytes() const { return state->unzippedBytes.load(); }
    std::uint64_t totalBytes() const { return state->totalBytes.load(); }
    void setUnzippedBytes (std::uint64_t n) { state->unzippedBytes = n; }
    void addUnzippedBytes (std::uint64_t n) { state->unzippedBytes += n; }
    void setTotalBytes (std::uint64_t n) { state->totalBytes = n; }

    /** 0 while either counter is 0, 100 once the unzipped bytes reach the total, else the share in percent. */
    float percentComplete() const
    {
        const auto unzipped = unzippedBytes();
        const auto total = totalBytes();
        if (unzipped == 0 || total == 0)
            return 0.0f;
        if (unzipped >= total)
            return 100.0f;
        return static_cast<float> (unzipped) * 100.0f / static_cast<float> (total);
    }

    int wholePercentComplete() const { return static_cast<int> (percentComplete()); }

    bool isComplete() const { return unzippedBytes() >= totalBytes(); }

private:
    struct State
    {
        std::mutex lock;
        std::string message;
        std::atomic<std::uint64_t> unzippedBytes { 0 };
        std::atomic<std::uint64_t> totalBytes { 0 };
    };

    std::unique_ptr<State> state;
};
} // namespace kwcore::Tasks
