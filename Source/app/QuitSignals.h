#pragma once

#include <functional>
#include <thread>

/** SIGTERM and SIGHUP as quit requests: the handlers only write to a pipe, and a thread of its own turns each
    into a call of `onQuitRequest` on the message thread. SIGINT keeps JUCE's immediate quit.

    Threading: made and destroyed on the message thread; one instance per process. Destruction puts the
    default actions back. */
class QuitSignals
{
public:
    explicit QuitSignals (std::function<void()> onQuitRequest);
    ~QuitSignals();

    QuitSignals (const QuitSignals&) = delete;
    QuitSignals& operator= (const QuitSignals&) = delete;

private:
    std::function<void()> onQuitRequest;
    std::thread watcher;
};
