#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The dialogues the root shows, behind one interface of the root's own: the error view (an alert with one
    button), the quit-while-busy dialogue (two buttons and a cancel) and the loading overlay. The root decides
    when each shows and what it says; an implementation makes the dialogue, owns it and gives the root its view,
    which the root adds on top and removes. Making a dialogue of a kind deletes the previous one of that kind.
    Buttons answer through the callbacks given.

    Threading: message thread only. The callbacks are called on it. */
class RootDialogues
{
public:
    /** The error view: title, message (no link), icon 0, one action button. */
    struct Alert
    {
        juce::String title;
        juce::String message;
        juce::String buttonText;
        std::function<void()> action;
    };

    /** The quit-while-busy dialogue: title, message (no link), icon 0, two actions and a cancel button. */
    struct QuitWarning
    {
        juce::String title;
        juce::String message;
        juce::String action1Text;
        juce::String action2Text;
        std::function<void()> action1;
        std::function<void()> action2;
        std::function<void()> cancel;
    };

    virtual ~RootDialogues() = default;

    /** Makes the alert (deleting the previous one) and returns its view. */
    virtual juce::Component* makeAlert (const Alert& alert) = 0;
    /** Deletes the alert; its view must be removed first. */
    virtual void deleteAlert() = 0;

    /** Makes the quit-while-busy dialogue (deleting the previous one) and returns its view. */
    virtual juce::Component* makeQuitWarning (const QuitWarning& warning) = 0;

    /** Makes the loading overlay (deleting the previous one) and returns its view. */
    virtual juce::Component* makeLoading() = 0;
    /** Animates the overlay's dial: updates per second and seconds per cycle. */
    virtual void startLoadingAnimation (int updatesPerSecond, double secondsPerCycle) = 0;
    virtual void stopLoadingAnimation() = 0;
};
