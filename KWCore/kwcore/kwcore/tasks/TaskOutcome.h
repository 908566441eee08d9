#pragma once

#include <cstdint>

namespace kwcore::Tasks
{
/** The result of a download, merge, install or request-retry task. */
enum class TaskOutcome : std::int32_t
{
    none = 0,      ///< no particular result (nothing was left to do)
    completed = 1, ///< the task finished its work
    stopped = 2,   ///< the task ended because it was told to stop
    timeout = 3,   ///< the task gave up after timeouts
    error = 4      ///< the task failed
};
} // namespace kwcore::Tasks
