/*
 * Draws the root's dialogues and its loading overlay with ordinary JUCE components. One box class
 * serves both the alert and the quit warning, which differ only in their list of actions and in
 * whether a cancel callback is given. Each make call stores the new component in its own owning
 * pointer and hands back a raw one, valid until that kind is made again or deleted. The overlay
 * stands still until its animation is started, and a timer then advances and repaints it.
 */
#include <root/PlainRootDialogues.h>
#include <window/WindowRules.h>

namespace
{
const juce::Colour boxColour (0xff303030);
const juce::Colour titleColour (0xff3d8bd9);
} // namespace

juce::Rectangle<int> PlainRootDialogues::titleBox()
{
    return { 262, 230, 500, 60 };
}

/** A dialogue: backdrop, title box, message and one or two buttons (and a cancel cross). */
class PlainRootDialogues::Box final : public juce::Component
{
public:
    Box (const juce::String& titleText, const juce::String& messageText, std::vector<std::pair<juce::String, std::function<void()>>> actions,
         std::function<void()> cancelAction)
        : title (titleText), message (messageText), cancel (std::move (cancelAction))
    {
        for (auto& [text, action] : actions)
        {
            auto& button = buttons.emplace_back (std::make_unique<juce::TextButton> (text));
            button->onClick = action;
            addAndMakeVisible (*button);
        }
        // An empty callback means no cross: the button is then not added as a child and stays
        // invisible.
        if (cancel)
        {
            cancelButton.onClick = cancel;
            addAndMakeVisible (cancelButton);
        }
        // Setting the size calls resized() at once, so the buttons must already exist to be laid
        // out.
        setSize (WindowRules::designWidth, WindowRules::designHeight);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::black.withAlpha (0.6f));
        const auto box = titleBox().withHeight (300);
        g.setColour (boxColour);
        g.fillRect (box);
        g.setColour (titleColour);
        g.fillRect (titleBox());
        g.setColour (juce::Colours::white);
        g.setFont (24.0f);
        g.drawText (title, titleBox().reduced (16, 0), juce::Justification::centredLeft);
        g.setFont (18.0f);
        // The message gets what lies between the title and the button row: the box spans y 230 to
        // 530, the text 306 to 454.
        g.drawFittedText (message, box.withTrimmedTop (titleBox().getHeight()).reduced (16).withTrimmedBottom (60),
                          juce::Justification::topLeft, 6);
    }

    void resized() override
    {
        const auto box = titleBox().withHeight (300);
        // The row is the bottom 60 pixels of the box less its margins, 468 wide. Two buttons take
        // 234 each, 226 after the gap; a single one fills the row. They run from left to right in
        // the order of the actions.
        auto row = box.withTop (box.getBottom() - 60).reduced (16, 10);
        const int width = buttons.empty() ? 0 : row.getWidth() / static_cast<int> (buttons.size());
        for (auto& button : buttons)
            button->setBounds (row.removeFromLeft (width).reduced (4, 0));
        cancelButton.setBounds (titleBox().removeFromRight (60).reduced (14));
    }

private:
    juce::String title;
    juce::String message;
    std::function<void()> cancel;
    std::vector<std::unique_ptr<juce::TextButton>> buttons;
    juce::TextButton cancelButton { "X" };
};

/** The loading overlay: an opaque backdrop with an arc that turns while animated. */
class PlainRootDialogues::Loading final : public juce::Component, private juce::Timer
{
public:
    Loading() { setSize (WindowRules::designWidth, WindowRules::designHeight); }

    void start (int updatesPerSecond, double secondsPerCycle)
    {
        // The share of a turn made per tick: 30 updates per second and 2 seconds per cycle give
        // 1/60. A cycle of zero or less gives a step of 0, so the arc stands still.
        step = secondsPerCycle > 0.0 ? 1.0 / (updatesPerSecond * secondsPerCycle) : 0.0;
        startTimerHz (updatesPerSecond);
    }

    // The phase is kept, so a later start goes on from the same angle.
    void stop() { stopTimer(); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff262626));
        const auto centre = getLocalBounds().getCentre().toFloat();
        juce::Path arc;
        const auto angle = static_cast<float> (phase * juce::MathConstants<double>::twoPi);
        // Three quarters of a circle, turned as a whole by the phase: 0.25 rotates it by 90
        // degrees.
        arc.addCentredArc (centre.x, centre.y, 40.0f, 40.0f, angle, 0.0f, juce::MathConstants<float>::pi * 1.5f, true);
        g.setColour (titleColour);
        g.strokePath (arc, juce::PathStrokeType (6.0f));
    }

private:
    void timerCallback() override
    {
        // The wrap keeps the phase below 1, so 0.75 plus a step of 0.5 becomes 0.25.
        phase = std::fmod (phase + step, 1.0);
        repaint();
    }

    double phase = 0.0;
    double step = 0.0;
};

// Both are defined here because deleting through the unique_ptr members needs the complete Box and
// Loading, which the header only declares.
PlainRootDialogues::PlainRootDialogues() = default;
PlainRootDialogues::~PlainRootDialogues() = default;

juce::Component* PlainRootDialogues::makeAlert (const Alert& a)
{
    // The callback is copied into the box, so the Alert passed in need not outlive this call.
    alert = std::make_unique<Box> (a.title, a.message, std::vector<std::pair<juce::String, std::function<void()>>> { { a.buttonText, a.action } },
                                   nullptr);
    return alert.get();
}

void PlainRootDialogues::deleteAlert() { alert.reset(); }

juce::Component* PlainRootDialogues::makeQuitWarning (const QuitWarning& w)
{
    quitWarning = std::make_unique<Box> (w.title, w.message,
                                         std::vector<std::pair<juce::String, std::function<void()>>> { { w.action1Text, w.action1 },
                                                                                                       { w.action2Text, w.action2 } },
                                         w.cancel);
    return quitWarning.get();
}

juce::Component* PlainRootDialogues::makeLoading()
{
    // A replacement starts at phase 0 with no timer running, even if the previous overlay was
    // turning; the animation has to be started again.
    loading = std::make_unique<Loading>();
    return loading.get();
}

void PlainRootDialogues::startLoadingAnimation (int updatesPerSecond, double secondsPerCycle)
{
    if (loading != nullptr)
        loading->start (updatesPerSecond, secondsPerCycle);
}

void PlainRootDialogues::stopLoadingAnimation()
{
    if (loading != nullptr)
        loading->stop();
}
