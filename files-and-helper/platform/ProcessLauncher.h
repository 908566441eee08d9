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

    /** Starts argv[0] (looked up on PATH) with the arguments and does not wait for it to finish. The
        program gets standard input from /dev/null and inherits only our standard output and error.
        The error is set when the program could not be started. */
    virtual std::error_code launch (const std::vector<std::string>& argv) = 0;
};
} // namespace plat
