/*
 * Checks the parts used around the program's start and end: arguments, link scheme registration,
 * the quit check, the box for an unhandled error, the scroll bar's look, the application context
 * and the command target. The tests share no fixture; each builds the objects it needs and puts
 * recorders or counting lambdas where the core, a window or the quit would be. This makes the
 * order of effects visible, such as a quit that may come only after a dismissal. Registration is
 * the exception, as it runs the real xdg-mime against the environment's folders.
 */
#include <ForwardingCore.h>
#include <LogCapture.h>
#include <MessagePump.h>
#include <PixelProbe.h>
#include <Processes.h>
#include <ScopedEnvironment.h>
#include <TempDir.h>

#include <app/AppCommandTarget.h>
#include <app/FlexBoxLF.h>
#include <app/QuitTarget.h>
#include <app/StartParameters.h>
#include <app/UnhandledError.h>
#include <app/UrlScheme.h>
#include <context/KestrowContext.h>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <stdexcept>

using namespace kwtest;

namespace
{
/** Records the endpoints the start-up hands to the core; nothing else is called. */
class EndpointRecorder final : public ForwardingCore
{
public:
    EndpointRecorder() : ForwardingCore (nullptr) {}
    // Appends instead of overwriting, so a second call would show as a second endpoint.
    void setApiServer (const kwcore::Http::Endpoint& endpoint) override { endpoints.push_back (endpoint); }
    std::string getStaticAssetBaseUrl() override { return "https://static.example.test"; }
    std::vector<kwcore::Http::Endpoint> endpoints;
};

juce::StringArray argv (std::initializer_list<const char*> arguments)
{
    juce::StringArray result;
    for (const auto* a : arguments)
        result.add (a);
    return result;
}
} // namespace

TEST (StartParameters, TheFirstTestingPortPointsTheCoreAtLoopbackOverHttps)
{
    struct Case
    {
        // The list refers to its texts without owning them. They last as long as the array below,
        // so a Case must not be kept beyond this test.
        std::initializer_list<const char*> arguments;
        std::optional<std::string> port; // nothing: no call
    };
    // A negative number means no call, whereas a value that is no number still makes one, with
    // port 0. The first of two ports wins, and the name without an equals sign is not recognised
    // even when a value follows.
    const Case cases[] = {
        { { "--testing-port=8443" }, "8443" },
        { { "--testing-port=-1" }, std::nullopt },
        { { "--testing-port=abc" }, "0" },
        { { "--testing-port=" }, "0" },
        { { "--testing-port=9001", "--testing-port=9002" }, "9001" },
        { { "--testing-port", "x" }, std::nullopt },
        { {}, std::nullopt },
    };
    for (const auto& c : cases)
    {
        EndpointRecorder core;
        const auto parameters = argv (c.arguments);
        // The return value tells whether the core was called: true for "abc", which gives port 0,
        // and false for -1.
        EXPECT_EQ (StartParameters::applyTestingPort (parameters, core), c.port.has_value()) << parameters.joinIntoString (" ");
        if (! c.port)
        {
            EXPECT_TRUE (core.endpoints.empty());
            continue;
        }
        ASSERT_EQ (core.endpoints.size(), 1u);
        EXPECT_TRUE (core.endpoints[0].isSecure());
        EXPECT_EQ (core.endpoints[0].host(), "127.0.0.1");
        EXPECT_EQ (core.endpoints[0].port(), *c.port);
    }
}

TEST (StartParameters, OnlyLinksOfTheSchemeAreHandedOnEachOnItsOwn)
{
    LogCapture log;
    const auto links = StartParameters::linkArguments (
        argv ({ "--commandLine", "--password=s3cret", "vaduzevureviv://open?screen_id=downloads", "--email=a@b.c",
                "VADUZEVUREVIV://upper", "https://example.test", "vaduzevureviv://second" }));
    // The order is kept and the scheme is matched by case, so the upper-case link is dropped along
    // with the options and the foreign address.
    EXPECT_EQ (links, argv ({ "vaduzevureviv://open?screen_id=downloads", "vaduzevureviv://second" }));
    // Whatever is logged about the arguments, the password's value must not be part of it.
    for (const auto& text : log.texts())
        EXPECT_EQ (text.find ("s3cret"), std::string::npos) << text;
}

TEST (UrlScheme, TheExecKeyQuotesOnlyPathsWithReservedCharacters)
{
    struct Case
    {
        const char* path;
        const char* exec;
    };
    // Quoting and percent doubling are independent: 100% becomes 100%% without quotes, while a
    // space brings quotes and nothing else. Inside quotes a reserved character is escaped twice,
    // first for the quoted argument and then for the entry's text value.
    const Case cases[] = {
        { "/opt/vestrane/VaduzevuRevivApp", "/opt/vestrane/VaduzevuRevivApp" },
        { "/opt/100%/VaduzevuRevivApp", "/opt/100%%/VaduzevuRevivApp" },
        { "/home/a b/App", "\"/home/a b/App\"" },
        // `"` -> \" -> \\" ; `$` -> \$ -> \\$ ; `\` -> \\ -> \\\\ ; `%` -> %% ; '`' -> \` -> \\`
        { "/x/a\"b$c\\d%e`f g/App", "\"/x/a\\\\\"b\\\\$c\\\\\\\\d%%e\\\\`f g/App\"" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (UrlScheme::execProgram (c.path), juce::String (c.exec)) << c.path;

    // The program goes in already quoted, and %u stays outside the quotes, where the desktop
    // replaces it with the link.
    EXPECT_EQ (UrlScheme::desktopEntry ("/home/a b/App"),
               "[Desktop Entry]\nType=Application\nName=Vestrane Audio\nNoDisplay=true\nTerminal=false\n"
               "Exec=\"/home/a b/App\" %u\nMimeType=x-scheme-handler/vaduzevureviv;\n");
}

TEST (UrlScheme, RegistrationMakesTheEntryTheSchemesDefaultHandler)
{
    // The first half needs the real tool, so its absence stops the test here and does not show up
    // as a failed registration.
    ASSERT_TRUE (haveProgram ("xdg-mime"));
    const auto executable = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    ASSERT_TRUE (UrlScheme::registerUrlScheme (executable));
    EXPECT_EQ (UrlScheme::desktopFile().loadFileAsString(), UrlScheme::desktopEntry (executable));

    // Looks at the stored association itself; the query below then asks for it as another program
    // would.
    const auto config = juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {}));
    EXPECT_TRUE (config.getChildFile ("mimeapps.list").loadFileAsString().contains ("x-scheme-handler/vaduzevureviv=vaduzevureviv.desktop"));
    const auto query = runCommand ({ "xdg-mime", "query", "default", "x-scheme-handler/vaduzevureviv" });
    // Searches within the output, which may carry a line end after the name.
    EXPECT_NE (query.output.find ("vaduzevureviv.desktop"), std::string::npos) << query.output;

    // Without xdg-mime the entry is still written, and the answer is false with one warning.
    TempDir emptyPath;
    // Declared only now because everything above still needs the usual PATH.
    ScopedEnvironment environment;
    environment.set ("PATH", emptyPath.path().string());
    LogCapture log;
    EXPECT_FALSE (UrlScheme::registerUrlScheme (executable));
    // Lines of other levels may be logged too, so only the warnings are counted.
    int warnings = 0;
    for (const auto& line : log.lines())
        warnings += line.level == spdlog::level::warn ? 1 : 0;
    EXPECT_EQ (warnings, 1);
}

TEST (QuitCheck, QuitsAtOnceUnlessALongOperationCanBeWarnedAbout)
{
    juce::ApplicationCommandManager commands;
    KestrowContext context (commands, nullptr);
    int quits = 0, warnings = 0;
    const auto quit = [&] { ++quits; };

    // Without a context there is nothing to ask, and the quit goes ahead.
    runQuitCheck (nullptr, quit);
    EXPECT_EQ (quits, 1);

    context.hasActiveProcess = true; // busy, but the root has not installed its warning yet
    runQuitCheck (&context, quit);
    EXPECT_EQ (quits, 2);

    // Busy and with a warning installed, the check shows the warning in place of quitting: quits
    // stays at 2.
    context.showQuitWarning = [&] { ++warnings; };
    runQuitCheck (&context, quit);
    EXPECT_EQ (quits, 2);
    EXPECT_EQ (warnings, 1);

    // The warning is still installed, so this shows that it is the activity that holds the quit
    // back.
    context.hasActiveProcess = false;
    runQuitCheck (&context, quit);
    EXPECT_EQ (quits, 3);
    EXPECT_EQ (warnings, 1);
}

TEST (UnhandledError, TheBoxShowsTheMessageAndTheProgramQuitsOnlyOnceItIsDismissed)
{
    const std::runtime_error thrown ("kw.conf is damaged");
    struct Case
    {
        const std::exception* exception;
        const char* text;
    };
    // The expected text for an exception is its message after a leading space; without an
    // exception it is empty, and the box must still appear.
    for (const auto& c : { Case { &thrown, " kw.conf is damaged" }, Case { nullptr, "" } })
    {
        LogCapture log;
        juce::String title, text;
        std::function<void()> dismiss;
        int quits = 0;
        // The first callback stands for the box: it keeps the dismissal for later, which lets the
        // test look at the state while the box would be open.
        UnhandledError::report (c.exception,
                                [&] (const juce::String& t, const juce::String& m, std::function<void()> d)
                                {
                                    title = t;
                                    text = m;
                                    dismiss = std::move (d);
                                },
                                [&] { ++quits; });
        // Checked before the message loop is run, so the log entry cannot depend on the box having
        // been shown there.
        EXPECT_TRUE (log.contains (spdlog::level::err, c.text));
        ASSERT_TRUE (runMessageLoopUntil ([&] { return dismiss != nullptr; }));
        EXPECT_EQ (title, "Error");
        EXPECT_EQ (text, c.text);
        // Still zero with the box up; the quit hangs on the dismissal alone.
        EXPECT_EQ (quits, 0);
        dismiss();
        EXPECT_EQ (quits, 1);
    }
}

TEST (FlexBoxLF, TheScrollBarThumbIsInsetRoundedAndBrighterWhenHovered)
{
    FlexBoxLF lookAndFeel;
    juce::ScrollBar bar (true);
    const auto thumbColour = juce::Colour (0x80ff8000);
    bar.setColour (juce::ScrollBar::thumbColourId, thumbColour);

    // Draws a thumb that starts at 20 and is 60 long in a bar 12 wide and 100 high; only the hover
    // flag varies.
    const auto paint = [&] (bool over)
    {
        // Cleared to transparent, so an alpha of 0 later means that nothing was drawn there.
        juce::Image image (juce::Image::ARGB, 12, 100, true);
        juce::Graphics g (image);
        lookAndFeel.drawScrollbar (g, bar, 0, 0, 12, 100, true, 20, 60, over, false);
        return image;
    };
    const auto idle = paint (false);
    const auto hovered = paint (true);

    // Inset 3: the thumb spans x 3..8 and y 23..76; outside it nothing is drawn.
    for (int x : { 0, 1, 10, 11 })
        EXPECT_EQ (idle.getPixelAt (x, 50).getAlpha(), 0) << x;
    // Rows 21 and 78 lie within the thumb's 20 to 79 but in its inset of 3, so they must stay
    // empty.
    EXPECT_EQ (idle.getPixelAt (6, 21).getAlpha(), 0);
    EXPECT_EQ (idle.getPixelAt (6, 78).getAlpha(), 0);
    // Inside, the thumb colour; hovered, its alpha doubled (0x80 -> 0xff).
    EXPECT_TRUE (coloursNear (idle.getPixelAt (6, 50), thumbColour, 12));
    // Twice 128 would be 256, one more than a channel holds, so full opacity is expected.
    EXPECT_TRUE (coloursNear (hovered.getPixelAt (6, 50), thumbColour.withAlpha ((juce::uint8) 0xff), 12));
    // The outline contrasts with the fill; the corner (radius 3) leaves the thumb's corner pixel clear.
    EXPECT_FALSE (coloursNear (hovered.getPixelAt (3, 50), hovered.getPixelAt (6, 50), 40));
    // Compared with the middle of the same edge, not with zero, as smoothing may leave a trace of
    // colour in the corner.
    EXPECT_LT (hovered.getPixelAt (3, 23).getAlpha(), hovered.getPixelAt (3, 50).getAlpha());
}

TEST (ApplicationContext, TheImageCacheLivesInTheCacheFolderAndAnUncreatableSettingsFolderIsNoFailure)
{
    TempDir folder;
    ScopedEnvironment environment;
    environment.set ("XDG_CACHE_HOME", (folder.path() / "cache").string());
    // The settings folder cannot be made: its parent is a file.
    const auto blocker = folder.write ("config", "a file where the settings' parent would be");
    // No folder can be created below a regular file, whoever runs the test, which a folder without
    // write permission would not ensure.
    environment.set ("XDG_CONFIG_HOME", blocker.string());

    EndpointRecorder core;
    juce::ApplicationCommandManager commands;
    // The core lives on the stack, so the shared pointer gets a deleter that does nothing. The
    // core is declared before the context and outlives it.
    KestrowContext context (commands, std::shared_ptr<KestrowInterface> (&core, [] (KestrowInterface*) {}));
    EXPECT_EQ (context.versionText, "Version : 3.4.18");
    EXPECT_TRUE (context.activeProcessMessage.isEmpty());
    EXPECT_FALSE (context.hasActiveProcess);
    EXPECT_NE (context.productState, nullptr);
    EXPECT_NE (context.menu, nullptr);
    // These are empty until somebody installs them, so callers have to test them before a call.
    EXPECT_FALSE (context.showQuitWarning || context.showLoading || context.hideLoading || context.minimiseMainWindow);
    const auto cache = folder.path() / "cache/Vestrane Audio/.ImageCache";
    // Making the context is enough to create the folder; no image has been asked for yet.
    EXPECT_TRUE (std::filesystem::is_directory (cache));
    EXPECT_EQ (context.imageService.getCacheChild ("x").toStdString(), (cache / "x").string());
}

TEST (AppCommandTarget, ADirectInvocationReachesListenersAgainAsFromTheMenuAndOthersOnce)
{
    juce::ApplicationCommandManager manager;
    AppCommandTarget target (manager);
    manager.registerAllCommandsForTarget (&target);
    manager.setFirstCommandTarget (&target);

    struct Listener final : juce::ApplicationCommandManagerListener
    {
        void applicationCommandInvoked (const juce::ApplicationCommandTarget::InvocationInfo& info) override
        {
            // Keeps copies of the two values that are compared, as the info belongs to the call in
            // progress.
            heard.push_back ({ info.commandID, info.invocationMethod });
        }
        void applicationCommandListChanged() override {}
        std::vector<std::pair<juce::CommandID, juce::ApplicationCommandTarget::InvocationInfo::InvocationMethod>> heard;
    } listener;
    manager.addListener (&listener);

    using Info = juce::ApplicationCommandTarget::InvocationInfo;
    // The false asks for a call that is not asynchronous, so the listener has heard everything
    // when it returns.
    ASSERT_TRUE (manager.invokeDirectly (1, false));
    // One direct invocation is heard twice, first as itself and then as if it came from the menu.
    EXPECT_EQ (listener.heard, (decltype (listener.heard) { { 1, Info::direct }, { 1, Info::fromMenu } }));

    listener.heard.clear();
    Info fromKey (2);
    // A new info counts as direct, which would bring the second notice; the method has to be set
    // before the invocation.
    fromKey.invocationMethod = Info::fromKeyPress;
    ASSERT_TRUE (manager.invoke (fromKey, false));
    EXPECT_EQ (listener.heard, (decltype (listener.heard) { { 2, Info::fromKeyPress } }));

    juce::ApplicationCommandInfo logout (1);
    target.getCommandInfo (1, logout);
    EXPECT_EQ (logout.shortName, "Logout");
    EXPECT_EQ (logout.categoryName, "Account");
    manager.removeListener (&listener);
}
