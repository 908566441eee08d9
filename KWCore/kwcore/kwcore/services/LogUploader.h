#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

namespace kwcore
{
class AppData;

/** Sends the vendor's diagnostic logs to its logs service after a sign-in, on a job pool of its own. */
class LogUploader
{
public:
    virtual ~LogUploader() = default;

    /** Starts the upload chain for the signed-in person when the user agreed to crash reporting and the logs
        changed since the last upload; otherwise does nothing. Returns at once. */
    virtual void startForPerson (uint64_t personId) = 0;

    /** Removes the pool's jobs, interrupting running ones and waiting up to 1000 ms. Run at destruction. */
    virtual void stop() = 0;
};

/** The folder whose logs are uploaded: the application identifier's folder in the user's data folder. */
juce::File getLogUploadFolder();

/** The core's uploader: over the settings store, the upload folder and a pool of two threads. */
std::unique_ptr<LogUploader> makeLogUploader (AppData& appData);
} // namespace kwcore
