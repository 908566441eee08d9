/*
 * Hosts the root component in a window with a native title bar and keeps the window's bounds
 * within the size rules. Bounds changes come in through moved and resized; unless they are marked
 * as the window's own or the resize corner's, they restart a timer whose callback applies the
 * constrainer once. The holder lays out the root from its own size, the work area and whether the
 * window is full.
 */
#include <app/QuitTarget.h>
#include <context/KestrowContext.h>
#include <facade/KestrowInterface.h>
#include <window/MainWindow.h>

#include <platform/X11WindowState.h>

namespace
{
const juce::Colour bandColour (38, 38, 38);

// Without a display for the component's bounds the primary display serves, and without that the
// result is an empty rectangle, so callers must cope with a zero-sized area.
juce::Rectangle<int> workAreaOf (const juce::Component& component)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    if (const auto* display = displays.getDisplayForRect (component.getScreenBounds()))
        return display->userArea;
    if (const auto* primary = displays.getPrimaryDisplay())
        return primary->userArea;
    return {};
}
} // namespace

MainWindow::Holder::Holder (KestrowContext& context, QuitTarget& quitTarget, std::unique_ptr<RootDialogues> dialogues)
    : root (context, quitTarget, std::move (dialogues))
{
    addAndMakeVisible (root);
    setSize (WindowRules::designWidth, WindowRules::designHeight);
    setAccessible (false);
}

void MainWindow::Holder::paint (juce::Graphics& g) { g.fillAll (bandColour); }

void MainWindow::Holder::resized()
{
    // There is no parent yet when setSize in the constructor triggers the first layout; the holder
    // then counts as not full.
    const auto* window = findParentComponentOfClass<MainWindow>();
    const bool full = window != nullptr && window->isFull();
    const auto placement = WindowRules::placeRoot (getWidth(), getHeight(), workAreaOf (*this), full);
    // The old transform is cleared first so that the new bounds are never combined with it.
    root.setTransform ({});
    root.setBounds (placement.bounds);
    root.setTransform (placement.transform);
}

void MainWindow::Constrainer::resizeStart()
{
    window.cornerResizing = true;
    // A ratio of 0 is not saved: resizeEnd sets it for a full window, and saving it at the next
    // drag would lose the ratio to restore.
    if (getFixedAspectRatio() != 0.0)
        savedAspectRatio = getFixedAspectRatio();
}

void MainWindow::Constrainer::resizeEnd()
{
    if (window.isFull())
    {
        // A ratio of 0 switches the fixed ratio off, so the window can take a work area of another
        // shape.
        setFixedAspectRatio (0.0);
        const auto area = window.workArea();
        window.setSize (area.getWidth(), area.getHeight());
    }
    else
    {
        setFixedAspectRatio (savedAspectRatio);
    }
    window.setFullScreen (window.isFullScreen());
    // Cleared last, so that the size changes above do not start the settle timer.
    window.cornerResizing = false;
}

MainWindow::MainWindow (KestrowContext& c, const juce::String& title, QuitTarget& quit, std::unique_ptr<RootDialogues> dialogues)
    : juce::DocumentWindow (title, juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                            juce::DocumentWindow::allButtons, true),
      context (c), quitTarget (quit)
{
    // Stays above zero until the set-up is done, so that the bounds changes below do not start the
    // settle timer.
    ++ownChanges;
    setUsingNativeTitleBar (true);
    holder = new Holder (context, quitTarget, std::move (dialogues));
    setContentOwned (holder, true);
    constrainer = std::make_unique<Constrainer> (*this);
    setConstrainer (constrainer.get());
    setVisible (true);
    setResizable (true, true);
    updateConstrainer();

    auto size = context.core != nullptr ? context.core->getWindowBounds() : juce::Rectangle<int>();
    // Only four zeros count as no saved bounds; the window then keeps the bounds it has now.
    if (size.getX() == 0 && size.getY() == 0 && size.getWidth() == 0 && size.getHeight() == 0)
        size = getBounds();
    const auto* primary = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    const auto area = primary != nullptr ? primary->userArea : workArea();
    // Only the saved width and height are used, not the position. On an area of 1920 x 1040 at the
    // origin, a 1024 x 760 window lands at 448, 140.
    setBounds (juce::Rectangle<int> (size.getWidth(), size.getHeight()).withCentre (area.getCentre()));
    constrainer->checkComponentBounds (this);
    // The rules may have changed the size; the window opens centred at the size they allow.
    setBounds (getBounds().withCentre (area.getCentre()));
    --ownChanges;
}

MainWindow::~MainWindow()
{
    stopTimer();
    // The base class outlives the members and holds a plain pointer to the constrainer, so it is
    // detached before its owner is destroyed.
    setConstrainer (nullptr);
    clearContentComponent();
}

MainContentComponent& MainWindow::getMainContent() { return holder->root; }

juce::Rectangle<int> MainWindow::workArea() const { return workAreaOf (*this); }

void MainWindow::updateConstrainer()
{
    if (constrainer == nullptr)
        return;
    sizeRules.update (*constrainer, workArea());
}

bool MainWindow::isFull() const
{
    if (isFullScreen())
        return true;
    const auto* peer = getPeer();
    return peer != nullptr && plat::isX11WindowMaximised (reinterpret_cast<unsigned long> (peer->getNativeHandle()));
}

void MainWindow::closeButtonPressed()
{
    if (context.core != nullptr)
        context.core->setWindowBounds (getScreenBounds());
    quitTarget.systemRequestedQuit();
}

void MainWindow::moved()
{
    juce::DocumentWindow::moved();
    // A move can bring the window to another monitor, so the rules are renewed before the timer
    // applies them.
    updateConstrainer();
    outsideBoundsChange();
}

void MainWindow::resized()
{
    juce::DocumentWindow::resized();
    outsideBoundsChange();
}

void MainWindow::outsideBoundsChange()
{
    if (ownChanges > 0 || cornerResizing)
        return;
    // Starting a running timer begins its wait again: changes at 0, 100 and 200 ms lead to one
    // check at about 500 ms.
    startTimer (settleMs);
}

void MainWindow::timerCallback()
{
    stopTimer();
    if (isFull() || constrainer == nullptr)
        return;
    // Marks the correction as the window's own change; otherwise it would start the timer again.
    ++ownChanges;
    constrainer->checkComponentBounds (this);
    --ownChanges;
}
