#pragma once

#include <pagebase/KWViewControllerBase.h>

namespace Tandrel
{
class ExpressionDial;
} // namespace Tandrel

/** The loading screen over the view "LoadingDialouge": the version label and the loading dial, whose value
    rises and falls as sin² of the elapsed time over the period while the animation runs. The dial is left
    out of the accessibility tree. A dial missing from the document, or of another class, is null and the
    ticks change nothing on screen.

    Threading: message thread only (its timer ticks there).
    @see KWViewControllerBase::setupVersionLabel */
class LoadingDialogue : public KWViewControllerBase, public juce::Timer
{
public:
    explicit LoadingDialogue (KestrowContext& context);
    /** Stops the animation. */
    ~LoadingDialogue() override;

    /** Ticks at the rate cut to a whole number (60 gives 16 ms), each moving the time by 1 / rate; the value
        repeats every period. A rate below 1 stops the animation instead. A new start keeps the elapsed time. */
    void startAnimation (double ticksPerSecond, double periodSeconds);
    void stopAnimation();

    /** One tick: the time wraps to 0 once it reaches the period, the dial shows the value at that time (its
        listeners told asynchronously), then the time moves on by one step. */
    void timerCallback() override;

    Tandrel::ExpressionDial* getDial() const noexcept { return loadingDial; }

private:
    Tandrel::ExpressionDial* loadingDial = nullptr;
    double period = 0.0;
    double step = 0.0;
    double elapsed = 0.0;

    JUCE_DECLARE_NON_COPYABLE (LoadingDialogue)
};
