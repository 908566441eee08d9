#pragma once

#include <string>
#include <system_error>
#include <vector>

namespace plat
{
/** Starts a program with an argument vector, never through a shell. */
class ProcessLauncher
{
public:
    virtual ~ProcessLauncher() = default;

    /** Starts argv[0] (looked up on PATH) with the arguments and does not wait for it to finish.
        The error is set when the program could not be started. */
    virtual std::error_code launch (const std::vector<std::string>& argv) = 0;
};
} // namespace plat
