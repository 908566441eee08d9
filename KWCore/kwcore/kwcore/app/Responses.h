#pragma once

#include <kwcore/tasks/AppUpdate.h>

#include <optional>
#include <string>

namespace kwcore
{
/** The answer of a sign-in: the web service's message and whether it succeeded. */
struct SimpleResponse
{
    std::string message;
    bool success = false;
};

/** The answer of the greeting; `update` is the required update of the application the service named. */
struct HelloResponse
{
    std::string message;
    bool success = false;
    std::optional<AppUpdate> update;
};
} // namespace kwcore
