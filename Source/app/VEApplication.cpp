#include <app/AllocatorSettings.h>
#include <app/AppCommandTarget.h>
#include <app/FlexBoxLF.h>
#include <app/QuitSignals.h>
#include <app/StartParameters.h>
#include <app/UnhandledError.h>
#include <app/UrlScheme.h>
#include <app/VEApplication.h>
#include <commandline/CommandLine.h>
#include <context/AppCommands.h>
#include <context/AppVersion.h>
#include <context/ApplicationClasses.h>
#include <context/KestrowContext.h>
#include <root/ApplicationRootDialogues.h>
#include <window/MainWindow.h>

#include <CoreLib/crash/CrashReporter.h>
#include <kwcore/folders/UserPaths.h>
#include <platform/LinuxSingleInstance.h>

#include <spdlog/spdlog.h>

VEApplication::VEApplication() = default;

VEApplication::~VEApplication()
{
    quitSignals.reset();
    context.reset();
    commands.reset();
    commandManager.reset();
    mainWindow.reset();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    lookAndFeel.reset();
    singleInstance.reset();
}

const juce::String VEApplication::getApplicationName() { return "Vestrane Audio"; }
const juce::String VEApplication::getApplicationVersion() { return appVersion; }
bool VEApplication::moreThanOneInstanceAllowed() { return true; }

void VEApplication::initialise (const juce::String&)
{
    // JUCE 7 is built without catching what leaves initialise: nothing would report it.
    try
    {
        start();
    }
    catch (const std::exception& e)
    {
        unhandledException (&e, __FILE__, __LINE__);
    }
    catch (...)
    {
        unhandledException (nullptr, __FILE__, __LINE__);
    }
}

void VEApplication::start()
{
    if (! AllocatorSettings::apply())
        spdlog::warn ("The allocator refused the program's heap settings; pictures may show more slowly");
    const auto parameters = getCommandLineParameterArray();
    commandLineRun = StartParameters::contains (parameters, StartParameters::commandLineFlag);
    const auto links = StartParameters::linkArguments (parameters);

    singleInstance = std::make_unique<plat::LinuxSingleInstance> (plat::LinuxSingleInstance::defaultFolder (*kwcore::appFolders()),
                                                                  [] (const std::string& line) { spdlog::warn ("{}", line); });
    std::vector<std::string> linkTexts;
    for (const auto& link : links)
        linkTexts.push_back (link.toStdString());
    switch (singleInstance->claim (linkTexts, commandLineRun))
    {
        case plat::SingleInstance::Claim::primary:
            break;
        case plat::SingleInstance::Claim::handedOver:
            setApplicationReturnValue (0);
            quit();
            return;
        case plat::SingleInstance::Claim::noListener:
            spdlog::error ("Vestrane Audio is already starting or running and did not take the links");
            setApplicationReturnValue (1);
            quit();
            return;
        case plat::SingleInstance::Claim::alreadyRunning:
            CommandLine::printLine ("Error: Vestrane Audio is already running");
            setApplicationReturnValue (1);
            quit();
            return;
    }

    // 1. Crash reporting before anything else can crash; the core restarts it with the user's consent.
    Tandrel::CrashReporter::Settings crashSettings;
    crashSettings.requireUserConsent = false;
    crashSettings.version = appVersion;
    Tandrel::CrashReporter::instance().initialise (crashSettings, false);

    // 2. Commands.
    commandManager = std::make_unique<juce::ApplicationCommandManager>();
    commands = std::make_unique<AppCommandTarget> (*commandManager);
    commandManager->registerAllCommandsForTarget (this);

    // 3, 4. Parameters.
    skipHelper = StartParameters::contains (parameters, StartParameters::skipHelperFlag);

    // 5. Context, with the core.
    context = std::make_unique<KestrowContext> (*commandManager);

    // 6. Test endpoint.
    StartParameters::applyTestingPort (parameters, *context->core);

    // 7. Look-and-feel with the two faces.
    lookAndFeel = std::make_unique<FlexBoxLF>();
    registerApplicationFaces (*lookAndFeel);
    juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());
    juce::Typeface::clearTypefaceCache();

    // 8. URL scheme.
    UrlScheme::registerUrlScheme (juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName());

    // 9. Minimise.
    context->minimiseMainWindow = [this] { minimiseMainWindow(); };

    if (commandLineRun)
    {
        // No window: the root's own greeting and token sign-in would race the mode's.
        const bool succeeded = CommandLine::runCommandLine (parameters, *context);
        setApplicationReturnValue (succeeded ? 0 : 1);
        quit();
        return;
    }

    // Before the window shows: a quit request from the system that arrives while the window is being made is
    // then handled once the message loop runs, not by the signal's default action, which ends the program at once.
    quitSignals = std::make_unique<QuitSignals> ([this] { systemRequestedQuit(); });

    // 10. The window, which builds the root.
    mainWindow = std::make_unique<MainWindow> (*context, getApplicationName(), *this, std::make_unique<ApplicationRootDialogues> (*context));

    // 11. Links of this start, each on its own; nothing else of the command line is handed on or logged.
    for (const auto& link : links)
        mainWindow->getMainContent().handleUrlArguments (link);

    singleInstance->listen ([this] (std::vector<std::string> handed)
                            {
                                juce::MessageManager::callAsync ([this, handed] { handOverLinks (handed); });
                            });
}

void VEApplication::handOverLinks (const std::vector<std::string>& links)
{
    if (links.empty())
    {
        anotherInstanceStarted ({});
        return;
    }
    for (const auto& link : links)
    {
        const auto text = juce::String::fromUTF8 (link.c_str());
        if (text.startsWith (StartParameters::linkPrefix))
            anotherInstanceStarted (text);
    }
}

void VEApplication::shutdown()
{
    quitSignals.reset();
    mainWindow.reset();
    singleInstance.reset(); // no more links: nothing is left to take them
}

void VEApplication::anotherInstanceStarted (const juce::String& commandLine)
{
    spdlog::info ("App: anotherInstanceStarted");
    if (mainWindow == nullptr)
        return;
    if (commandLine.isNotEmpty())
        mainWindow->getMainContent().handleUrlArguments (commandLine);
    mainWindow->toFront (true);
}

void VEApplication::systemRequestedQuit()
{
    runQuitCheck (context.get(), [] { quit(); });
}

void VEApplication::quitWithoutCheck() { quit(); }

void VEApplication::minimiseMainWindow()
{
    if (mainWindow != nullptr)
        mainWindow->setMinimised (true);
}

void VEApplication::unhandledException (const std::exception* exception, const juce::String&, int)
{
    if (commandLineRun)
    {
        // A staff script reads the output and the code; nobody would see a box.
        CommandLine::printLine ("Error: " + (exception != nullptr ? juce::String::fromUTF8 (exception->what()) : juce::String ("unknown")));
        setApplicationReturnValue (1);
        quit();
        return;
    }
    UnhandledError::report (exception, UnhandledError::nativeBox(), [] { quit(); });
}

void VEApplication::getAllCommands (juce::Array<juce::CommandID>& result)
{
    if (commands != nullptr)
        commands->getAllCommands (result);
}

void VEApplication::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    if (commands != nullptr)
        commands->getCommandInfo (commandID, result);
}

bool VEApplication::perform (const InvocationInfo& info)
{
    return commands == nullptr || commands->perform (info);
}
