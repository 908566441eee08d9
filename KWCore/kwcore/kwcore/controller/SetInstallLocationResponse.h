#pragma once

#include <string>

namespace kwcore
{
/** The answer to setting a library's install location: a message for the user and whether it was set. */
struct SetInstallLocationResponse
{
    std::string message;
    bool success = false;
};
} // namespace kwcore
