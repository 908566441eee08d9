#pragma once

#include <platform/ProcessLauncher.h>

namespace plat
{
/** posix_spawnp with the argument vector; a background thread reaps the child when it ends. */
class LinuxProcessLauncher : public ProcessLauncher
{
public:
    std::error_code launch (const std::vector<std::string>& argv) override;

    static LinuxProcessLauncher& instance();
};
} // namespace plat
