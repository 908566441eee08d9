#pragma once

#include <platform/ProcessLauncher.h>

namespace plat::fakes
{
/** Records every argument vector instead of starting anything; answers with result. */
class RecordingProcessLauncher : public ProcessLauncher
{
public:
    std::vector<std::vector<std::string>> launched;
    std::error_code result;

    std::error_code launch (const std::vector<std::string>& argv) override
    {
        launched.push_back (argv);
        return result;
    }
};
} // namespace plat::fakes
