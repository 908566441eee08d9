/*
 * Shows an offered update, prepares it on a worker thread and lets the user install it once that
 * is done. Construction loads the view and fills it with the button disabled;
 * beginSelfUpdateProcess then makes the update and starts the worker. The update's callbacks only
 * post steps to the message thread, where the labels, the bar and the button are changed.
 * Installing ends with a quit request, and a failure in either stage opens an alert whose button
 * also quits.
 */
#include <root/AutoUpdateDialogue.h>

#include <app/QuitTarget.h>
#include <context/KestrowContext.h>
#include <dialogues/AlertDialogue.h>
#include <facade/KestrowInterface.h>

#include <kwcore/selfupdate/SelfUpdate.h>

#include <SvgViews/button/ButtonIds.h>
#include <SvgViews/button/SVGButton.h>
#include <SvgViews/button/SVGDynamicIcon.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/slider/PathSlider.h>
#include <SvgViews/text/SVGHtml.h>
#include <SvgViews/text/SVGLabel.h>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace
{
/** The application's own version in the message, as the service knows it. */
constexpr const char* applicationVersion = "3.4.18";

// Looks at direct children only, and both the id and the control type must match. A missing
// element is logged and yields null, which setProperty accepts, so the rest of the screen still
// works.
template <typename Control>
Control* findElement (juce::Component* view, const char* id)
{
    if (view != nullptr)
        for (auto* child : view->getChildren())
            if (child->getComponentID() == id)
                if (auto* control = dynamic_cast<Control*> (child))
                    return control;
    spdlog::error ("The update screen's view has no element \"{}\"", id);
    return nullptr;
}

template <typename Control>
void setProperty (Control* control, const juce::Identifier& property, const juce::var& value)
{
    // The null undo manager leaves the change unrecorded. A ValueTree tells its listeners only
    // when the new value differs from the stored one.
    if (control != nullptr)
        control->propertyTree.setProperty (property, value, nullptr);
}
} // namespace

// A total of 0 gives the fraction 0 instead of a division by zero, and done beyond total is held
// at 1. For 1 of 3 bytes the text is "33.3333", cut to "33.3"; a finished stage gives "100".
UpdateProgress updateProgressOf (std::uint64_t done, std::uint64_t total)
{
    const auto doneBytes = static_cast<float> (done);
    const auto totalBytes = static_cast<float> (total);
    const float fraction = totalBytes <= 0.0f ? 0.0f : std::clamp (doneBytes / totalBytes, 0.0f, 1.0f);

    char text[32] {};
    // std::to_chars ignores the locale, so the decimal sign is a point, and it writes no
    // terminator, which is why the string is built up to the returned end pointer.
    const auto written = std::to_chars (text, text + sizeof (text) - 1, static_cast<double> (fraction) * 100.0, std::chars_format::general, 6);
    std::string percentage (text, written.ptr);
    // The general form writes an exponent below 0.0001: its first four characters would read as a number.
    if (percentage.find ('e') != std::string::npos)
        percentage = "0";
    return { fraction, juce::String (percentage.substr (0, 4)) };
}

AutoUpdateDialogue::AutoUpdateDialogue (KestrowContext& c, kwcore::AppUpdate offer, QuitTarget& quit)
    : KWViewControllerBase (c), update (std::move (offer)), quitTarget (quit)
{
    loadView ("AutoUpdateScreen");
    auto* view = getView();
    titleLabel = findElement<Tandrel::SVGLabel> (view, "TitleLabel");
    subTitleLabel = findElement<Tandrel::SVGLabel> (view, "SubTitleLabel");
    releaseNotes = findElement<Tandrel::SVGHtml> (view, "ReleaseNotes");
    stateLabel = findElement<Tandrel::SVGLabel> (view, "StateLabel");
    progressBar = findElement<Tandrel::PathSlider> (view, "ProgressBar");
    dynamicIcon = findElement<Tandrel::SVGDynamicIcon> (view, "DynamicIcon");
    actionButton = findElement<Tandrel::SVGButton> (view, "ActionButton");
    if (progressBar != nullptr)
    {
        progressBar->setVisible (true);
        progressBar->setAlwaysOnTop (true);
    }
    setupDefaultState();
}

AutoUpdateDialogue::~AutoUpdateDialogue()
{
    // The worker must not outlive the screen or the program's statics: the cancel ends its transfer or wait.
    if (selfUpdate != nullptr)
        selfUpdate->cancel();
    // The join must come before any member is destroyed, because the update's callbacks and the
    // worker's catch block use this to post. The thread is joinable only if beginSelfUpdateProcess
    // got as far as starting it.
    if (worker.joinable())
        worker.join();
}

juce::Component* AutoUpdateDialogue::getAlertView() const { return alert != nullptr ? alert->getView() : nullptr; }

void AutoUpdateDialogue::setupDefaultState()
{
    const auto title = getText ("AUTO_UPDATE_SCREEN_TITLE");
    const auto message = getText ("AUTO_UPDATE_SCREEN_MESSAGE",
                                  { applicationVersion, juce::String::fromUTF8 (update.version_number.c_str()),
                                    juce::String::fromUTF8 (update.release_date_formatted.c_str()) });
    const auto buttonText = getText ("AUTO_UPDATE_SCREEN_ACTION_BUTTON_WIN");

    // Stays off until the step posted by onReadyToInstall turns it on, so a click cannot start the
    // installation before then.
    setActionButtonEnabled (false);
    setTitle (title);
    setSubTitle (message);
    setReleaseNotes (juce::String::fromUTF8 (update.release_notes.c_str()));
    setIcon (1);
    setActionButtonText (buttonText);
    handleButtonClick ("/AutoUpdateScreen/ActionButton", false, [this] { install(); });
}

void AutoUpdateDialogue::beginSelfUpdateProcess()
{
    if (begun)
        return;
    // Set before the attempt, so a failed start is not tried again by a later call.
    begun = true;
    try
    {
        selfUpdate = context.core->makeSelfUpdate (update);
        if (selfUpdate == nullptr)
            throw std::runtime_error ("no update was made");

        // The callbacks are all assigned before the thread starts, so the worker cannot meet one
        // half written. Each outer lambda may run on the worker and touches nothing but post();
        // the inner one does the work on the message thread.
        auto& u = *selfUpdate;
        u.onDownloadStarted = [this] { post ([] (auto& s) { s.setStateText (s.getText ("AUTO_UPDATE_SCREEN_DOWNLOAD_STARTED")); }); };
        u.onDownloadProgress = [this] (std::uint64_t done, std::uint64_t total)
        { post ([done, total] (auto& s) { s.showProgress (done, total, "AUTO_UPDATE_SCREEN_DOWNLOADING"); }); };
        u.onDownloadFinished = [this] { post ([] (auto& s) { s.setStateText (s.getText ("AUTO_UPDATE_SCREEN_DOWNLOAD_COMPLETE")); }); };
        u.onUnzipStarted = [this] { post ([] (auto& s) { s.setStateText (s.getText ("AUTO_UPDATE_SCREEN_UNZIPPING_STARTED")); }); };
        u.onUnzipProgress = [this] (std::uint64_t done, std::uint64_t total)
        { post ([done, total] (auto& s) { s.showProgress (done, total, "AUTO_UPDATE_SCREEN_UNZIPPING"); }); };
        u.onUnzipFinished = [this]
        {
            post ([] (auto& s)
            {
                s.setStateText (s.getText ("AUTO_UPDATE_SCREEN_UNZIPPING_COMPLETE"));
                s.selfUpdate->removeDownloadedArchive(); // a failed deletion is of no consequence
            });
        };
        u.onReadyToInstall = [this]
        {
            post ([] (auto& s)
            {
                s.setStateText (s.getText ("AUTO_UPDATE_SCREEN_READY_TO_INSTALL"));
                s.setActionButtonEnabled (true);
            });
        };

        // The thread works on its own copy of the pointer and so never reads the selfUpdate
        // member.
        worker = std::thread ([this, running = selfUpdate]
        {
            try
            {
                running->prepare();
            }
            catch (const std::exception& e)
            {
                // An exception leaving the thread function would end the program through
                // std::terminate. Its text is copied into the message here, because e is gone by
                // the time the step runs.
                post ([message = "Error obtaining update - " + juce::String::fromUTF8 (e.what())] (auto& s)
                      { s.showSomethingWentWrongView (message); });
            }
        });
    }
    catch (const std::exception& e)
    {
        // Raised into the root's posted call it would end the program (JUCE catches nothing there).
        showSomethingWentWrongView ("Error obtaining update - " + juce::String::fromUTF8 (e.what()));
    }
}

// The message may be delivered after the dialogue has gone, so the weak flag is tested first and
// the step is dropped if it has expired or is false; this is not touched before that test.
void AutoUpdateDialogue::post (std::function<void (AutoUpdateDialogue&)> step)
{
    juce::MessageManager::callAsync ([alive = getAliveFlag(), this, step = std::move (step)]
    {
        if (auto flag = alive.lock(); flag != nullptr && *flag)
            step (*this);
    });
}

void AutoUpdateDialogue::install()
{
    try
    {
        if (selfUpdate == nullptr)
            throw std::logic_error ("The KW update is not ready to install");
        // The quit is requested only after install() has returned without throwing; a failure
        // leaves the program running with the alert showing.
        selfUpdate->install();
        quitTarget.systemRequestedQuit();
    }
    catch (const std::exception& e)
    {
        showSomethingWentWrongView (juce::String::fromUTF8 (e.what()));
    }
}

// Downloading and unzipping share the bar and the state label, so the bar falls back when the
// second stage reports its first small fraction.
void AutoUpdateDialogue::showProgress (std::uint64_t done, std::uint64_t total, const juce::String& key)
{
    const auto progress = updateProgressOf (done, total);
    setStateText (getText (key, { progress.percentage }));
    setProgress (progress.fraction);
}

void AutoUpdateDialogue::showSomethingWentWrongView (const juce::String& message)
{
    const auto title = getText ("SOMETHING_WENT_WRONG_ALERT_TITLE");
    const auto buttonText = getText ("SOMETHING_WENT_WRONG_BUTTON_TITLE");
    alert = std::make_unique<AlertDialogue> (context); // the previous alert goes with its view
    alert->setTitle (title);
    alert->setMessage (message, {});
    alert->setIcon (0);
    alert->setActionButtonText (buttonText);
    // Capturing this is sound because the dialogue owns the alert, which therefore cannot outlive
    // it.
    alert->setActionHandler ([this] { quitTarget.systemRequestedQuit(); });
    showComponent (alert->getView(), false);
}

void AutoUpdateDialogue::setTitle (const juce::String& text) { setProperty (titleLabel, Tandrel::Ids::value, text); }
void AutoUpdateDialogue::setSubTitle (const juce::String& text) { setProperty (subTitleLabel, Tandrel::Ids::value, text); }
void AutoUpdateDialogue::setReleaseNotes (const juce::String& text) { setProperty (releaseNotes, Tandrel::Ids::value, text); }
void AutoUpdateDialogue::setStateText (const juce::String& text) { setProperty (stateLabel, Tandrel::Ids::value, text); }
void AutoUpdateDialogue::setProgress (float fraction) { setProperty (progressBar, Tandrel::Ids::value, fraction); }
void AutoUpdateDialogue::setIcon (int index) { setProperty (dynamicIcon, Tandrel::ButtonIds::icon, juce::String (index)); }
void AutoUpdateDialogue::setActionButtonEnabled (bool enabled) { setProperty (actionButton, Tandrel::Ids::enable, enabled ? 1 : 0); }
void AutoUpdateDialogue::setActionButtonText (const juce::String& text) { setProperty (actionButton, Tandrel::ButtonIds::label, text); }
