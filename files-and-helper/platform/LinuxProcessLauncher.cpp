#include <platform/LinuxProcessLauncher.h>

#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace plat
{
std::error_code LinuxProcessLauncher::launch (const std::vector<std::string>& argv)
{
    if (argv.empty() || argv.front().empty())
        return std::make_error_code (std::errc::invalid_argument);

    std::vector<char*> arguments;
    arguments.reserve (argv.size() + 1);
    for (const auto& argument : argv)
        arguments.push_back (const_cast<char*> (argument.c_str()));
    arguments.push_back (nullptr);

    pid_t pid = 0;
    const int result = ::posix_spawnp (&pid, arguments[0], nullptr, nullptr, arguments.data(), environ);
    if (result != 0)
        return { result, std::generic_category() };

    std::thread ([pid] {
        int status = 0;
        while (::waitpid (pid, &status, 0) < 0 && errno == EINTR)
        {
        }
    }).detach();
    return {};
}

LinuxProcessLauncher& LinuxProcessLauncher::instance()
{
    static LinuxProcessLauncher launcher;
    return launcher;
}
} // namespace plat
