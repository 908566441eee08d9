#pragma once

#include <functional>
#include <string>
#include <vector>

namespace plat
{
/** Decides, first thing at start, whether this process is the program's one running instance, and carries the
    links of a later start over to it.

    The first start becomes the primary and receives the links of every later start through the listener. A
    later start hands its links over and ends. A command-line run never hands anything over: it holds the
    instance without listening, and refuses to run beside another instance.

    Threading: claim and listen are called on the message thread, once each. The listener's callback comes on
    the listener's own thread. */
class SingleInstance
{
public:
    enum class Claim
    {
        primary,        ///< this process is the one instance (listening unless it is a command-line run)
        handedOver,     ///< another instance runs and took the links: end with code 0, having built nothing
        noListener,     ///< another instance holds the lock but nobody took the links in time: end with code 1
        alreadyRunning, ///< a command-line run found another instance: end with code 1
    };

    using LinksCallback = std::function<void (std::vector<std::string> links)>;

    virtual ~SingleInstance() = default;

    /** Takes the instance, or hands the links to the one that holds it. A command-line run never hands over. */
    virtual Claim claim (const std::vector<std::string>& links, bool commandLineRun) = 0;

    /** The primary (not a command-line run) starts listening; each later start's links reach the callback. */
    virtual void listen (LinksCallback onLinks) = 0;
};
} // namespace plat
