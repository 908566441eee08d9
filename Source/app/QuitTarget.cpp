/*
 * Sends a quit wish either straight to `quit` or to the context's warning, never both.
 */
#include <app/QuitTarget.h>
#include <context/KestrowContext.h>

void runQuitCheck (KestrowContext* context, const std::function<void()>& quit)
{
    if (context == nullptr || ! context->hasActiveProcess || ! context->showQuitWarning)
    {
        quit();
        return;
    }
    context->showQuitWarning();
}
