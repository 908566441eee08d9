#pragma once

#include <kwcore/pools/ThreadPoolHandlerBase.h>
#include <kwcore/services/LogUploader.h>

#include <atomic>
#include <memory>

namespace kwcore
{
/** The uploader of this build: log upload is not available yet, so it never starts a chain. It keeps what
    the uploader keeps (settings, folder, its own pool) and owns the pool, which it empties when stopped. */
class InactiveLogUploader final : public LogUploader
{
public:
    InactiveLogUploader (AppData& appData, juce::File uploadFolder, std::unique_ptr<ThreadPoolHandlerBase> pool);
    ~InactiveLogUploader() override;

    /** Logs at debug level that no upload runs. */
    void startForPerson (uint64_t personId) override;
    void stop() override;

    const juce::File& getUploadFolder() const { return folder; }

private:
    AppData& appData;
    const juce::File folder;
    std::unique_ptr<ThreadPoolHandlerBase> pool;
};
} // namespace kwcore
