/*
 * Builds the alert, quit warning and loading views on request and keeps the owner of each, handing
 * the root only a raw view pointer. Making a dialogue again, or deleting the alert, destroys the
 * previous owner, so the root must not go on using the pointer it got before.
 */
#include <root/ApplicationRootDialogues.h>

#include <dialogues/AlertDialogue.h>
#include <dialogues/ErrorDialogue.h>
#include <dialogues/LoadingDialogue.h>

ApplicationRootDialogues::ApplicationRootDialogues (KestrowContext& c) : context (c) {}

// Defined here because destroying the unique_ptr members needs the complete dialogue types, which
// the header only forward-declares.
ApplicationRootDialogues::~ApplicationRootDialogues() = default;

juce::Component* ApplicationRootDialogues::makeAlert (const Alert& a)
{
    // Destroys the old alert before the new one is built; assignment alone would let the two exist
    // side by side for a moment.
    alert.reset();
    alert = std::make_unique<AlertDialogue> (context);
    alert->setTitle (a.title);
    alert->setMessage (a.message, {});
    alert->setIcon (0);
    alert->setActionButtonText (a.buttonText);
    alert->setActionHandler (a.action);
    return alert->getView();
}

void ApplicationRootDialogues::deleteAlert()
{
    alert.reset();
}

juce::Component* ApplicationRootDialogues::makeQuitWarning (const QuitWarning& w)
{
    quitWarning.reset();
    quitWarning = std::make_unique<ErrorDialogue> (context);
    quitWarning->setTitle (w.title);
    quitWarning->setMessage (w.message, {});
    quitWarning->setIcon (0);
    quitWarning->setAction1Text (w.action1Text);
    quitWarning->setAction1Handler (w.action1);
    quitWarning->setAction2Text (w.action2Text);
    quitWarning->setAction2Handler (w.action2);
    quitWarning->setCancelHandler (w.cancel);
    return quitWarning->getView();
}

juce::Component* ApplicationRootDialogues::makeLoading()
{
    loading.reset();
    loading = std::make_unique<LoadingDialogue> (context);
    return loading->getView();
}

void ApplicationRootDialogues::startLoadingAnimation (int updatesPerSecond, double secondsPerCycle)
{
    if (loading != nullptr)
        loading->startAnimation (updatesPerSecond, secondsPerCycle);
}

void ApplicationRootDialogues::stopLoadingAnimation()
{
    if (loading != nullptr)
        loading->stopAnimation();
}
