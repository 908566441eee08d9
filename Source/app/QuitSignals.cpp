/*
 * Carries termination signals out of handler context through a pipe: the handler writes the
 * signal's number, and the watcher thread, blocked in read, posts the callback. Pipe and watcher
 * exist before the handlers go in, and the destructor takes them down in reverse order.
 */
#include <app/QuitSignals.h>

#include <juce_events/juce_events.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace
{
int signalPipe[2] = { -1, -1 };

void onSignal (int number)
{
    // The write may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const auto byte = static_cast<char> (number);
    [[maybe_unused]] const auto n = ::write (signalPipe[1], &byte, 1);
    errno = saved;
}
} // namespace

QuitSignals::QuitSignals (std::function<void()> callback) : onQuitRequest (std::move (callback))
{
    // Without a pipe no handler is installed and the watcher stays unjoinable, which the
    // destructor checks.
    if (::pipe2 (signalPipe, O_CLOEXEC) != 0)
        return;
    watcher = std::thread ([this]
                           {
                               for (;;)
                               {
                                   char byte = 0;
                                   const auto n = ::read (signalPipe[0], &byte, 1);
                                   if (n < 0 && errno == EINTR)
                                       continue;
                                   if (n <= 0 || byte == 0)
                                       return;
                                   juce::MessageManager::callAsync (onQuitRequest);
                               }
                           });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction (SIGTERM, &action, nullptr);
    ::sigaction (SIGHUP, &action, nullptr);
}

QuitSignals::~QuitSignals()
{
    ::signal (SIGTERM, SIG_DFL);
    ::signal (SIGHUP, SIG_DFL);
    if (watcher.joinable())
    {
        // No signal has number 0, so this byte can only mean stop; joining before the close keeps
        // the watcher off closed descriptors.
        const char stop = 0;
        [[maybe_unused]] const auto n = ::write (signalPipe[1], &stop, 1);
        watcher.join();
    }
    for (auto& fd : signalPipe)
    {
        if (fd >= 0)
            ::close (fd);
        fd = -1;
    }
}
