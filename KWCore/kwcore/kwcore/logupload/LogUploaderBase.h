#pragma once

#include <cstdint>

namespace kwcore
{
/** What the core asks of its diagnostic-log uploader, so that tests can give the core another one.
    @see LogUploader */
class LogUploaderBase
{
public:
    virtual ~LogUploaderBase() = default;

    /** Starts the upload chain for the signed-in person when the user agreed to crash reporting and the logs
        changed since the last upload; otherwise does nothing. Returns at once; callable from any thread. */
    virtual void startForPerson (uint64_t personId) = 0;

    /** Ends the uploader's work: removes its pool's jobs (interrupting running ones, waiting up to 1000 ms)
        and its temporary files. Run by the owner's destruction; later calls do nothing. */
    virtual void stop() = 0;
};
} // namespace kwcore
