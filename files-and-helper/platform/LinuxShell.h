#pragma once

#include <platform/ProcessLauncher.h>
#include <platform/Shell.h>

#include <vector>

namespace plat
{
/** The shell through xdg-open, started with an argument vector (never through a command line). */
class LinuxShell : public Shell
{
public:
    explicit LinuxShell (ProcessLauncher& launcher);

    std::error_code openLink (const std::string& url) override;
    std::error_code revealFile (const std::filesystem::path& file) override;

    /** True for an absolute http or https link (scheme without regard to case) without control characters
        or spaces. */
    static bool isWebLink (const std::string& url);

    /** The shell over the real process launcher. */
    static LinuxShell& instance();

private:
    ProcessLauncher& launcher;
};
} // namespace plat
