#include <dialogues/DialogueParts.h>
#include <dialogues/LoadingDialogue.h>

#include <SvgViews/slider/ExpressionDial.h>

#include <cmath>

LoadingDialogue::LoadingDialogue (KestrowContext& c) : KWViewControllerBase (c)
{
    loadView ("LoadingDialouge");
    setupVersionLabel();
    loadingDial = DialogueParts::findChild<Tandrel::ExpressionDial> (getView(), "loadingDial");
    if (loadingDial != nullptr)
        loadingDial->setAccessible (false);
}

LoadingDialogue::~LoadingDialogue()
{
    stopTimer();
}

void LoadingDialogue::startAnimation (double ticksPerSecond, double periodSeconds)
{
    period = periodSeconds;
    step = 1.0 / ticksPerSecond;
    // startTimerHz stops the timer for a rate of 0 or less.
    startTimerHz (static_cast<int> (ticksPerSecond));
}

void LoadingDialogue::stopAnimation()
{
    stopTimer();
}

void LoadingDialogue::timerCallback()
{
    if (elapsed >= period)
        elapsed = 0.0;
    // A period of 0 or less would make the phase 0 × infinity, and the dial's value NaN.
    const auto wave = period > 0.0 ? std::sin (elapsed * (1.0 / period) * juce::MathConstants<double>::twoPi) : 0.0;
    if (loadingDial != nullptr)
        loadingDial->setValue (wave * wave, juce::sendNotificationAsync);
    elapsed += step;
}
