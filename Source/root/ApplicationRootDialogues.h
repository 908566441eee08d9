#pragma once

#include <root/RootDialogues.h>

#include <memory>

class AlertDialogue;
class ErrorDialogue;
class KestrowContext;
class LoadingDialogue;

/** The root's dialogues made of the application's own: the error view is an AlertDialogue (icon 0, no link),
    the quit-while-busy dialogue an ErrorDialogue (icon 0, two actions and the cancel cross), the loading
    overlay a LoadingDialogue over the context. Each is made when the root asks for it, after the root has
    registered the view documents, and replaces the one made before.

    Threading: message thread only. */
class ApplicationRootDialogues final : public RootDialogues
{
public:
    explicit ApplicationRootDialogues (KestrowContext& context);
    ~ApplicationRootDialogues() override;

    juce::Component* makeAlert (const Alert& alert) override;
    void deleteAlert() override;
    juce::Component* makeQuitWarning (const QuitWarning& warning) override;
    juce::Component* makeLoading() override;
    void startLoadingAnimation (int updatesPerSecond, double secondsPerCycle) override;
    void stopLoadingAnimation() override;

    AlertDialogue* getAlert() const noexcept { return alert.get(); }
    ErrorDialogue* getQuitWarning() const noexcept { return quitWarning.get(); }
    LoadingDialogue* getLoading() const noexcept { return loading.get(); }

private:
    KestrowContext& context;
    std::unique_ptr<AlertDialogue> alert;
    std::unique_ptr<ErrorDialogue> quitWarning;
    std::unique_ptr<LoadingDialogue> loading;
};
