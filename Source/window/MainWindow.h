#pragma once

#include <root/MainContentComponent.h>
#include <window/WindowRules.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class KestrowContext;
class QuitTarget;

/** The program's one window. The interface is drawn at 1024 x 760 and scaled to the window, which keeps the
    design's aspect ratio, stays on its monitor, is never smaller than half the design and remembers its
    size (saved when the close button is pressed). Closing goes through the quit check.

    On X11 a window manager's frame drag or maximise reaches the window only as new bounds: JUCE 7 gives the
    manager no aspect ratio and never reports full screen. So the window counts as full also while its
    _NET_WM_STATE holds both maximised atoms, and 300 ms after the last bounds change that neither the resize
    corner nor the window itself made, a window that is not full passes its bounds once through the size rules.

    Threading: message thread only. */
class MainWindow final : public juce::DocumentWindow, private juce::Timer
{
public:
    MainWindow (KestrowContext& context, const juce::String& title, QuitTarget& quitTarget, std::unique_ptr<RootDialogues> dialogues);
    ~MainWindow() override;

    MainContentComponent& getMainContent();

    /** Sets the size rules for the monitor the window is on, when that monitor's work area changed. */
    void updateConstrainer();

    /** Full screen, or maximised by the window manager. */
    bool isFull() const;

    void closeButtonPressed() override;
    void moved() override;
    void resized() override;

    /** How long after the last outside bounds change the size rules are applied; 300 ms. */
    static constexpr int settleMs = 300;

    class Holder;
    class Constrainer;

private:
    void timerCallback() override;
    void outsideBoundsChange();
    juce::Rectangle<int> workArea() const;

    KestrowContext& context;
    QuitTarget& quitTarget;
    std::unique_ptr<Constrainer> constrainer;
    WindowRules::SizeRules sizeRules;
    Holder* holder = nullptr;
    int ownChanges = 0;
    bool cornerResizing = false;
};

/** The window's content: fills itself with RGB 38, 38, 38 and places the root by WindowRules::placeRoot. */
class MainWindow::Holder final : public juce::Component
{
public:
    Holder (KestrowContext& context, QuitTarget& quitTarget, std::unique_ptr<RootDialogues> dialogues);

    void paint (juce::Graphics& g) override;
    void resized() override;

    MainContentComponent root;
};

/** The size rules; it keeps the ratio over a resize by the corner and lets a full window take its monitor. */
class MainWindow::Constrainer final : public juce::ComponentBoundsConstrainer
{
public:
    explicit Constrainer (MainWindow& window) : window (window) {}

    void resizeStart() override;
    void resizeEnd() override;

private:
    MainWindow& window;
    double savedAspectRatio = 0.0;
};
