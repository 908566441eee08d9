#pragma once

#include <pagebase/KWViewControllerBase.h>

#include <kwcore/tasks/AppUpdate.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

class QuitTarget;

namespace kwcore
{
class SelfUpdate;
}

namespace Tandrel
{
class PathSlider;
class SVGButton;
class SVGDynamicIcon;
class SVGHtml;
class SVGLabel;
} // namespace Tandrel

/** What the update screen shows for a progress report: the bar's fraction and the percentage text. */
struct UpdateProgress
{
    float fraction = 0.0f;
    juce::String percentage;
};

/** The fraction done / total (both made 32-bit floats first) clamped to 0...1, 0 for a total of 0; and the
    first four characters of fraction x 100 in general notation with six significant digits, "0" below
    0.0001 % (where that notation would show an exponent). */
UpdateProgress updateProgressOf (std::uint64_t done, std::uint64_t total);

/** The full-window screen of a required update of the application, on the view "AutoUpdateScreen": it
    downloads the offered installer (and unpacks it when compressed) on a worker of its own, shows each step
    in a state line and a bar, enables INSTALL once the installer is ready, and then starts it and asks the
    application to quit. Every failure ends in an alert whose only button quits.

    The worker posts each step to the message thread, where the step runs only while the screen exists. The
    screen owns the worker: its destructor cancels the update and waits for the worker, so no transfer
    outlives it.

    Threading: message thread only, apart from the worker, which runs SelfUpdate::prepare and posts. */
class AutoUpdateDialogue : public KWViewControllerBase
{
public:
    AutoUpdateDialogue (KestrowContext& context, kwcore::AppUpdate update, QuitTarget& quitTarget);
    ~AutoUpdateDialogue() override;

    /** Makes the update object, replaces its callbacks with the screen's and starts the worker. A failure to
        make either shows the failure alert with "Error obtaining update - " and the reason. Once only. */
    void beginSelfUpdateProcess();

    const kwcore::AppUpdate& getUpdate() const noexcept { return update; }
    bool hasBegun() const noexcept { return begun; }
    /** The failure alert's view, or null before the first failure. */
    juce::Component* getAlertView() const;

private:
    void setupDefaultState();
    void showSomethingWentWrongView (const juce::String& message);
    void showProgress (std::uint64_t done, std::uint64_t total, const juce::String& key);
    void install();
    /** Runs the step on the message thread while the screen still exists. */
    void post (std::function<void (AutoUpdateDialogue&)> step);

    void setTitle (const juce::String& text);
    void setSubTitle (const juce::String& text);
    void setReleaseNotes (const juce::String& text);
    void setStateText (const juce::String& text);
    void setProgress (float fraction);
    void setIcon (int index);
    void setActionButtonEnabled (bool enabled);
    void setActionButtonText (const juce::String& text);

    std::unique_ptr<class AlertDialogue> alert;
    Tandrel::SVGLabel* titleLabel = nullptr;
    Tandrel::SVGLabel* subTitleLabel = nullptr;
    Tandrel::SVGHtml* releaseNotes = nullptr;
    Tandrel::SVGLabel* stateLabel = nullptr;
    Tandrel::PathSlider* progressBar = nullptr;
    Tandrel::SVGDynamicIcon* dynamicIcon = nullptr;
    Tandrel::SVGButton* actionButton = nullptr;
    std::shared_ptr<kwcore::SelfUpdate> selfUpdate;
    kwcore::AppUpdate update;
    QuitTarget& quitTarget;
    std::thread worker;
    bool begun = false;
};
