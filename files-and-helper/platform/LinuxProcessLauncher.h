#pragma once

#include <platform/ProcessLauncher.h>

namespace plat
{
/** Starts programs through startProcess: found on PATH, standard input from /dev/null, none of our other
    descriptors inherited. A background thread reaps each child when it ends. Safe from any thread. */
class LinuxProcessLauncher : public ProcessLauncher
{
public:
    std::error_code launch (const std::vector<std::string>& argv) override;

    static LinuxProcessLauncher& instance();
};
} // namespace plat
