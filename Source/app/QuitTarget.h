#pragma once

#include <functional>

class KestrowContext;

/** Where the window's close button and the root's QUIT and QUIT ANYWAY send the user's wish to end the
    program: the application object, a recording fake in tests. Message thread only. */
class QuitTarget
{
public:
    virtual ~QuitTarget() = default;

    /** The quit check: ends the program unless a long operation runs and its warning can be shown. */
    virtual void systemRequestedQuit() = 0;

    /** Ends the program without the check. */
    virtual void quitWithoutCheck() = 0;
};

/** The quit check over the context: calls `quit` when no long operation runs or no warning can be shown yet
    (no context, or its showQuitWarning not set); otherwise shows the warning and leaves the program running. */
void runQuitCheck (KestrowContext* context, const std::function<void()>& quit);
