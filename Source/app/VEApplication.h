#pragma once

#include <app/QuitTarget.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class AppCommandTarget;
class FlexBoxLF;
class KestrowContext;
class MainWindow;
class QuitSignals;

namespace plat
{
class SingleInstance;
}

/** The application object: fixes the program's identity, runs the start-up that builds everything else and
    answers the framework's lifecycle calls. The start-up's decisions live in StartParameters, UrlScheme,
    runQuitCheck, UnhandledError and CommandLine; this class only calls them in order.

    One instance runs per user: plat::SingleInstance decides first thing, and a later start hands its links to
    the running one (JUCE 7's own hand-over is a stub on Linux, so JUCE is told that many may run). A
    "--commandLine" start never hands over and refuses to run beside the program.

    Threading: message thread, except unhandledException, which may come on any thread. */
class VEApplication final : public juce::JUCEApplication, public QuitTarget
{
public:
    VEApplication();
    ~VEApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;
    void unhandledException (const std::exception* exception, const juce::String& sourceFile, int lineNumber) override;

    // The command target (JUCEApplication is one): Logout and Refresh, answered by AppCommandTarget.
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform (const InvocationInfo& info) override;

    void quitWithoutCheck() override;
    void minimiseMainWindow();

private:
    void start();
    void handOverLinks (const std::vector<std::string>& links);

    std::unique_ptr<FlexBoxLF> lookAndFeel;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<juce::ApplicationCommandManager> commandManager;
    std::unique_ptr<AppCommandTarget> commands;
    std::unique_ptr<KestrowContext> context;
    std::unique_ptr<plat::SingleInstance> singleInstance;
    std::unique_ptr<QuitSignals> quitSignals;
    bool skipHelper = false;
    bool commandLineRun = false;
};
