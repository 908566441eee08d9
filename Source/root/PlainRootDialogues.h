#pragma once

#include <root/RootDialogues.h>

#include <memory>

/** RootDialogues drawn with plain JUCE components over the design size: a dimmed backdrop, a box with the
    title, the message and the buttons; the loading overlay turns an arc. It serves until the application's
    own dialogue views take its place behind the same interface.

    Threading: message thread only. */
class PlainRootDialogues final : public RootDialogues
{
public:
    PlainRootDialogues();
    ~PlainRootDialogues() override;

    juce::Component* makeAlert (const Alert& alert) override;
    void deleteAlert() override;
    juce::Component* makeQuitWarning (const QuitWarning& warning) override;
    juce::Component* makeLoading() override;
    void startLoadingAnimation (int updatesPerSecond, double secondsPerCycle) override;
    void stopLoadingAnimation() override;

    /** The box holding a dialogue's title, relative to its view. */
    static juce::Rectangle<int> titleBox();

private:
    class Box;
    class Loading;
    std::unique_ptr<Box> alert;
    std::unique_ptr<Box> quitWarning;
    std::unique_ptr<Loading> loading;
};
