#pragma once

#include <platform/PowerPolicy.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace plat
{
/** Keeps the machine awake with a sleep inhibitor child process: while there are holders, a
    `systemd-inhibit --what=sleep` child runs with a pipe as its standard input and ends when the pipe is
    closed (also when this process dies). Where the inhibitor cannot run (no logind, as in containers), the
    first failure is reported once through `note` and keep-awake does nothing from then on. */
class LinuxPowerPolicy final : public PowerPolicy
{
public:
    using Note = std::function<void (const std::string&)>;

    /** The default inhibitor command. It must read standard input until end of file. */
    static std::vector<std::string> defaultCommand();

    explicit LinuxPowerPolicy (Note note, std::vector<std::string> command = defaultCommand());
    ~LinuxPowerPolicy() override;

    LinuxPowerPolicy (const LinuxPowerPolicy&) = delete;
    LinuxPowerPolicy& operator= (const LinuxPowerPolicy&) = delete;

    void keepAwake() override;
    void allowSleep() override;
    int holders() const override;

    /** Whether an inhibitor child runs at the moment. */
    bool isInhibiting() const;

    /** False once the inhibitor failed; keep-awake then does nothing. */
    bool isAvailable() const;

private:
    /** Shared with the threads that reap the inhibitor children, which may outlive this object. */
    struct State
    {
        Note note;
        std::vector<std::string> command;
        std::mutex lock;
        int count = 0;
        pid_t child = -1;
        int pipeWrite = -1;
        bool available = true;

        void start();
        void stop();
        void markUnavailable (const std::string& reason);
    };

    static void watch (std::shared_ptr<State> state, pid_t pid);

    std::shared_ptr<State> state;
};
} // namespace plat
