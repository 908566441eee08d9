#include "ShellTestSupport.h"

#include <MessagePump.h>
#include <PixelProbe.h>
#include <RealCore.h>
#include <RecordingTrigger.h>
#include <StandIn.h>
#include <SvgTestClasses.h>
#include <TempDir.h>
#include <TestHostPage.h>
#include <Waiting.h>
#include <WindowScreenshot.h>
#include <ZipMaker.h>

#include <context/ApplicationClasses.h>
#include <context/KestrowContext.h>
#include <dialogues/AlertDialogue.h>
#include <root/AutoUpdateDialogue.h>
#include <root/MainContentComponent.h>

#include <kwcore/selfupdate/SelfUpdate.h>
#include <kwcore/selfupdate/UpdateFiles.h>

#include <SvgViews/button/ButtonIds.h>
#include <SvgViews/button/SVGButton.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/slider/PathSlider.h>
#include <SvgViews/text/SVGHtml.h>
#include <SvgViews/text/SVGLabel.h>

#include <gtest/gtest.h>

#include <thread>

using namespace kwtest;
namespace fs = std::filesystem;

TEST (UpdateProgress, IsAFractionOfTheTotalAndAFourCharacterPercentage)
{
    struct Case
    {
        std::uint64_t done, total;
        float fraction;
        const char* percentage;
    };
    // The percentage is cut to four characters, not rounded: 456789 of 1000000 is 45.6789 and
    // reads "45.6". A point left at the end or zeros after it do not appear, so a twentieth reads
    // "5". A total of zero gives 0 whatever was done, and more than the total counts as all of it:
    // 5 of 4 is 100.
    const Case cases[] = {
        { 1, 3, 1.0f / 3.0f, "33.3" },
        { 1, 20, 0.05f, "5" },
        { 0, 0, 0.0f, "0" },
        { 5, 4, 1.0f, "100" },
        { 456789, 1000000, 0.456789f, "45.6" },
        { 512345, 10000000, 0.0512345f, "5.12" },
        { 1, 100000000, 1.0e-8f, "0" }, // the general form would read "1e-06"
        { 3, 0, 0.0f, "0" },
    };
    for (const auto& c : cases)
    {
        const auto progress = updateProgressOf (c.done, c.total);
        EXPECT_FLOAT_EQ (progress.fraction, c.fraction) << c.done << " of " << c.total;
        EXPECT_EQ (progress.percentage, c.percentage) << c.done << " of " << c.total;
    }
}

namespace
{
/** The real core behind a forwarding one whose greeting offers the update, and whose self-updates are made
    over a recording trigger with the pauses between attempts left out, by the core's own factory, or not at
    all (the factory throws). */
class UpdateCore final : public ForwardingCore
{
public:
    enum class Maker { recording, realFactory, throwing };

    UpdateCore (std::shared_ptr<KestrowInterface> target, fs::path folder) : ForwardingCore (std::move (target)), updateFolder (std::move (folder)) {}

    // Only keeps the callback; the greeting never reaches the real core, and the test answers it
    // when it is ready.
    void hello (HelloCallback callback) override { helloReply = std::move (callback); }

    std::shared_ptr<kwcore::SelfUpdate> makeSelfUpdate (const kwcore::AppUpdate& offer) override
    {
        // Runs before the maker is looked at, so a screen whose update cannot be made is watched
        // as well.
        if (onMake)
            onMake();
        if (maker == Maker::throwing)
            throw std::runtime_error ("There is no settings folder");
        if (maker == Maker::realFactory)
            return ForwardingCore::makeSelfUpdate (offer);
        const VECore::Filesystem::Path folder (juce::String::fromUTF8 (updateFolder.c_str()));
        // The update shares the trigger with this core, so the test can still read what was handed
        // over once the update is gone.
        auto update = std::make_shared<kwcore::SelfUpdate> (offer, kwcore::UpdateFiles::inFolder (offer, folder), trigger);
        // A failed attempt is then repeated at once, which keeps the case with the wrong checksum
        // short.
        update->waitBetweenAttempts = [] (std::chrono::milliseconds) {};
        return update;
    }

    Maker maker = Maker::recording;
    /** Runs on the message thread when the screen asks for its update, before any step of it can be shown. */
    std::function<void()> onMake;
    fs::path updateFolder;
    std::shared_ptr<RecordingTrigger> trigger = std::make_shared<RecordingTrigger>();
    HelloCallback helloReply;
};

/** Every text of the state line with whether INSTALL was enabled at that moment. */
class StateRecord final : public juce::ValueTree::Listener
{
public:
    StateRecord (Tandrel::SVGLabel& labelToWatch, juce::Button& buttonToWatch) : label (labelToWatch), button (buttonToWatch)
    {
        label.propertyTree.addListener (this);
    }
    // Reaches into the label, so a record must be destroyed before the screen that owns the label.
    ~StateRecord() override { label.propertyTree.removeListener (this); }

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override
    {
        // The button is read during the change itself. Reading it afterwards would give its final
        // state for every text.
        if (property == Tandrel::Ids::value)
            states.push_back ({ tree[Tandrel::Ids::value].toString().toStdString(), button.isEnabled() });
    }

    // Joins neighbouring repeats only: A, A, B, A gives A, B, A. A text that comes back later is
    // kept, so the order of the steps can still be judged.
    std::vector<std::string> texts() const
    {
        std::vector<std::string> result;
        for (const auto& s : states)
            if (result.empty() || result.back() != s.first)
                result.push_back (s.first);
        return result;
    }

    std::vector<std::pair<std::string, bool>> states;

private:
    Tandrel::SVGLabel& label;
    juce::Button& button;
};

class UpdateScreenTest : public ::testing::Test, public RealCore
{
protected:
    void SetUp() override
    {
        // The offers are downloaded over https, which needs the test authority to be trusted. A
        // skip leaves the pointers empty, and TearDown copes with that.
        KW_SKIP_UNLESS_TEST_CA_TRUSTED();
        // The recording maker puts its files into this Update folder, where the tests then look
        // for installer and archive.
        core = std::make_shared<UpdateCore> (sharedFacade(), fs::path (kwcore::getSettingsFolder().getFullPathName().toStdString()) / "Update");
        context = std::make_unique<KestrowContext> (commands, core);
    }

    void TearDown() override
    {
        // The records go first because they take themselves off labels that the screen or the root
        // owns. The context follows once nothing on screen uses it, and the core goes last.
        records.clear();
        screen.reset();
        root.reset();
        host.reset();
        context.reset();
        core.reset();
    }

    /** The stand-in serves the bytes with the behaviour; the offer names them with their MD5 and size. */
    kwcore::AppUpdate offerFor (const std::string& fileName, const std::string& bytes, nlohmann::json behaviour = nlohmann::json::object())
    {
        // The counter is raised first and used for file and path alike: the first offer is offer1,
        // served at a path made from /update1. Several offers in one test thus stay apart.
        const auto file = served.write ("offer" + std::to_string (++offers), bytes);
        behaviour["body_file"] = file.string();
        const auto path = testPath ("/update" + std::to_string (offers));
        StandIn::get().script (path, behaviour);
        kwcore::AppUpdate offer;
        offer.download_from_url = StandIn::get().url ("https", path);
        // Taken from the file as written, so a scripted behaviour that alters the body on its way
        // makes the check fail.
        offer.file_checksum = md5OfFile (file);
        offer.file_name = fileName;
        offer.file_size = bytes.size();
        offer.version_number = "3.5.0";
        offer.release_date_formatted = "1 May 2024";
        offer.release_notes = "Faster downloads and <b>fewer</b> restarts.";
        return offer;
    }

    /** The root greeted with the offer: it shows the screen and begins the update. */
    AutoUpdateDialogue& rootWithOffer (const kwcore::AppUpdate& offer)
    {
        root = std::make_unique<MainContentComponent> (*context, quit, std::make_unique<FakeDialogues> (dialogues));
        // The root has to ask for the greeting while it is being made; calling an empty reply
        // below would throw.
        EXPECT_NE (core->helloReply, nullptr);
        // The state line is watched from the moment the screen begins: its first text may come while the
        // message loop below still runs.
        core->onMake = [this]
        {
            // Without a screen nothing is watched, and the count of records below reports it.
            if (root != nullptr && root->getAutoUpdateDialogue() != nullptr)
                watch (*root->getAutoUpdateDialogue());
        };
        // The reply comes from another thread, as a core's worker would give it. The join blocks
        // the message thread meanwhile, so the root must not wait for that thread inside the
        // reply; it can show the screen only in the loop that follows.
        std::thread worker ([&] { core->helloReply ({ "", true, offer }); });
        worker.join();
        EXPECT_TRUE (runMessageLoopUntil ([&] { return root->getAutoUpdateDialogue() != nullptr; }));
        // Exactly one record also means that the update was asked for once and not twice.
        EXPECT_EQ (records.size(), 1u) << "the screen began without asking for its update";
        return *root->getAutoUpdateDialogue();
    }

    /** The screen on the test host in a real window, not begun. */
    AutoUpdateDialogue& screenInWindow (const kwcore::AppUpdate& offer)
    {
        // The view is built from the manager's classes and documents, so both are put in before
        // the screen is made.
        registerApplicationClasses (*context->svgManager);
        addIndexDocuments (*context->svgManager);
        host = std::make_unique<TestHostPage> (*context);
        EXPECT_TRUE (host->openWindow());
        // The hook looks for a screen inside a root, and there is none here; the screen is watched
        // directly below.
        core->onMake = nullptr;
        screen = std::make_unique<AutoUpdateDialogue> (*context, offer, quit);
        host->showPage (*screen);
        EXPECT_TRUE (runMessageLoopUntil ([&] { return screen->getView()->isShowing(); }));
        // Done before the test begins the update, so no text is missed.
        watch (*screen);
        return *screen;
    }

    void watch (AutoUpdateDialogue& shown)
    {
        records.push_back (std::make_unique<StateRecord> (label (shown, "StateLabel"), button (shown)));
    }

    // The id must name a label in the view that is shown; the tests use it for the title, the
    // message and the state line.
    static Tandrel::SVGLabel& label (AutoUpdateDialogue& shown, const char* id)
    {
        return *dynamic_cast<Tandrel::SVGLabel*> (shown.getView()->findChildWithID (id));
    }
    static Tandrel::SVGButton& button (AutoUpdateDialogue& shown)
    {
        return *dynamic_cast<Tandrel::SVGButton*> (shown.getView()->findChildWithID ("ActionButton"));
    }
    static Tandrel::PathSlider& bar (AutoUpdateDialogue& shown)
    {
        return *dynamic_cast<Tandrel::PathSlider*> (shown.getView()->findChildWithID ("ProgressBar"));
    }
    // A control that has no value yet gives an empty text.
    static juce::String valueOf (Tandrel::SVGControl& control) { return control.propertyTree[Tandrel::Ids::value].toString(); }

    /** The alert's message (its markup), title and button text, once it shows. */
    static std::optional<std::array<juce::String, 3>> alertOf (AutoUpdateDialogue& shown)
    {
        auto* view = shown.getAlertView();
        // An alert counts only when it is visible and sits in this screen's own view; one that is
        // merely made is reported as absent.
        if (view == nullptr || ! view->isVisible() || view->getParentComponent() != shown.getView())
            return std::nullopt;
        juce::String texts[3];
        // The parts are told apart by their class, not by an id. A part that is not there leaves
        // its text empty, which the comparisons in the tests then show.
        for (auto* child : view->getChildren())
        {
            if (auto* html = dynamic_cast<Tandrel::SVGHtml*> (child))
                texts[0] = valueOf (*html);
            else if (auto* title = dynamic_cast<Tandrel::SVGLabel*> (child))
                texts[1] = valueOf (*title);
            else if (auto* action = dynamic_cast<Tandrel::SVGButton*> (child))
                texts[2] = action->propertyTree[Tandrel::ButtonIds::label].toString();
        }
        return std::array<juce::String, 3> { texts[0], texts[1], texts[2] };
    }

    // Searches within the text, since the message is held as markup and other words may stand
    // around it.
    static bool alertSays (AutoUpdateDialogue& shown, const juce::String& message)
    {
        const auto alert = alertOf (shown);
        return alert.has_value() && (*alert)[0].contains (message);
    }

    // Gives the first button among the alert's children, or null if it has none. The alert must
    // exist when this is called.
    static juce::Button* alertButton (AutoUpdateDialogue& shown)
    {
        for (auto* child : shown.getAlertView()->getChildren())
            if (auto* action = dynamic_cast<Tandrel::SVGButton*> (child))
                return action;
        return nullptr;
    }

    std::shared_ptr<UpdateCore> core;
    juce::ApplicationCommandManager commands;
    std::unique_ptr<KestrowContext> context;
    RecordingQuit quit;
    // Shared with the fake dialogues, which belong to the root and go with it.
    std::shared_ptr<FakeDialogues::Record> dialogues = std::make_shared<FakeDialogues::Record>();
    std::unique_ptr<MainContentComponent> root;
    std::unique_ptr<TestHostPage> host;
    std::unique_ptr<AutoUpdateDialogue> screen;
    std::vector<std::unique_ptr<StateRecord>> records;
    TempDir served { "kw-offers" };
    int offers = 0;
};

// A shell script that ends at once, 17 bytes long, followed by 60000 characters that are never run
// because the script has exited before them.
const std::string installerBytes = "#!/bin/sh\nexit 0\n" + std::string (60000, '#');

TEST_F (UpdateScreenTest, AnUncompressedOfferDownloadsThenInstallHandsOverTheInstallerAndQuits)
{
    auto& shown = rootWithOffer (offerFor ("VaduzevuRevivSetup.run", installerBytes));
    EXPECT_EQ (valueOf (label (shown, "TitleLabel")), "Vestrane Audio Update");
    EXPECT_EQ (valueOf (label (shown, "SubTitleLabel")),
               "This version of Vestrane Audio (3.4.18) must be updated, please click the button below to automatically "
               "update to version 3.5.0 released 1 May 2024.");
    auto* icon = shown.getView()->findChildWithID ("DynamicIcon");
    ASSERT_NE (icon, nullptr);
    EXPECT_EQ (dynamic_cast<Tandrel::SVGControl*> (icon)->propertyTree[Tandrel::ButtonIds::icon].toString(), "1");
    EXPECT_EQ (button (shown).getButtonText(), "INSTALL");

    // Enabling INSTALL is the last step of the preparation, so the texts recorded up to here are
    // complete.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return button (shown).isEnabled(); }, 60000));
    const auto texts = records[0]->texts();
    // The three fixed texts are certain, but how many "Downloading" ones lie between depends on
    // how the bytes arrive.
    ASSERT_GE (texts.size(), 3u);
    EXPECT_EQ (texts.front(), "Started download");
    EXPECT_EQ (texts[texts.size() - 2], "Download Complete");
    EXPECT_EQ (texts.back(), "Ready To Install");
    // Leaves out the first text and the last two. With five texts it looks at indexes 1 and 2,
    // with three at none.
    for (size_t i = 1; i + 2 < texts.size(); ++i)
        EXPECT_TRUE (juce::String (texts[i]).startsWith ("Downloading ")) << texts[i];
    // This includes "Ready To Install": the text is set first and the button enabled after it.
    for (const auto& [text, enabled] : records[0]->states)
        EXPECT_FALSE (enabled) << "INSTALL enabled at \"" << text << "\"";
    EXPECT_EQ (valueOf (bar (shown)).getFloatValue(), 1.0f);

    button (shown).triggerClick();
    // The click is delivered as a message, so nothing has happened until the posted messages have
    // run.
    ASSERT_TRUE (runPostedMessages());
    EXPECT_EQ (core->trigger->handedOver(), std::vector<fs::path> { core->updateFolder / "VaduzevuRevivSetup.run" });
    EXPECT_EQ (quit.checkedQuits, 1);
    EXPECT_EQ (shown.getAlertView(), nullptr);
}

TEST_F (UpdateScreenTest, ACompressedOfferIsUnzippedAndItsArchiveRemoved)
{
    const auto archive = served.path() / "update.zip";
    makeZip (archive, { { "VaduzevuRevivSetup.run", installerBytes } });
    // The bytes offered are the archive's, so checksum and size describe the zip and not the
    // installer inside it.
    auto offer = offerFor ("VaduzevuRevivUpdate.zip", readFile (archive));
    offer.file_is_compressed = true;
    offer.file_name_in_archive = "VaduzevuRevivSetup.run";
    auto& shown = rootWithOffer (offer);

    ASSERT_TRUE (runMessageLoopUntil ([&] { return button (shown).isEnabled(); }, 60000));
    const auto texts = records[0]->texts();
    // A text that was not seen gives the size of the list. If "Started unzipping" is missing, the
    // second comparison fails, as no position is greater than that size.
    const auto at = [&] (const std::string& text) { return std::find (texts.begin(), texts.end(), text) - texts.begin(); };
    EXPECT_LT (at ("Download Complete"), at ("Started unzipping"));
    EXPECT_LT (at ("Started unzipping"), at ("Unzip Complete"));
    EXPECT_EQ (texts.back(), "Ready To Install");
    EXPECT_FALSE (fs::exists (core->updateFolder / "VaduzevuRevivUpdate.zip")) << "the archive stays";
}

TEST_F (UpdateScreenTest, FailuresEndInTheAlertWhoseOnlyButtonQuits)
{
    struct Case
    {
        const char* name;
        UpdateCore::Maker maker;
        nlohmann::json behaviour;
        const char* message;
    };
    const Case cases[] = {
        { "a checksum that never matches", UpdateCore::Maker::recording, { { "corrupt_first", 1000 } },
          "Error obtaining update - Unable to download Update - See logs" },
        { "the update cannot be made", UpdateCore::Maker::throwing, nlohmann::json::object(),
          "Error obtaining update - There is no settings folder" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Records before root, for they still point at labels of the root's screen. Both must go
        // before the next round makes its own.
        records.clear();
        root.reset();
        // Sets the counters back to zero in place, so each round can expect exactly one quit. The
        // context and the core stay the same.
        quit = {};
        core->maker = c.maker;
        auto& shown = rootWithOffer (offerFor ("VaduzevuRevivSetup.run", installerBytes, c.behaviour));
        ASSERT_TRUE (runMessageLoopUntil ([&] { return alertSays (shown, c.message); }, 60000));
        const auto alert = *alertOf (shown);
        EXPECT_EQ (alert[1], "Something went wrong");
        EXPECT_EQ (alert[2], "QUIT");
        EXPECT_FALSE (button (shown).isEnabled());
        const auto texts = records[0]->texts();
        // When the update cannot be made there may be no text at all, and the line must then be
        // empty. Otherwise the failure appears in the alert only and does not overwrite the last
        // step.
        EXPECT_EQ (valueOf (label (shown, "StateLabel")).toStdString(), texts.empty() ? std::string() : texts.back())
            << "the state line keeps its last text";
        EXPECT_TRUE (core->trigger->handedOver().empty());

        alertButton (shown)->triggerClick();
        ASSERT_TRUE (runPostedMessages());
        // The alert's button goes through the quit that may be checked, not the one without a
        // check.
        EXPECT_EQ (quit.checkedQuits, 1);
    }
}

TEST_F (UpdateScreenTest, OnScreenFromOfferedThroughAStalledTransferToItsEnd)
{
    // The transfer stops after 10000 of 30000 bytes, which is a third, and so holds the screen at
    // 33.3% for as long as the pictures take.
    auto& shown = screenInWindow (offerFor ("VaduzevuRevivSetup.run", std::string (30000, 'x'), { { "stall_after", 10000 } }));
    auto& window = host->getWindow();
    // Turns screen positions into positions within the window, which are those of the captured
    // picture.
    const auto offset = [&] (juce::Component& c) { return c.getScreenBounds() - window.getScreenPosition(); };
    const auto lightPixels = [] (const juce::Image& image, juce::Rectangle<int> box) { return countPixelsBrighterThan (image, box, 0.5f); };
    const auto output = juce::File (KW_TEST_OUTPUT_DIR);
    juce::String error;

    // Offered: the document's empty state line and empty bar, INSTALL disabled, title and message drawn.
    EXPECT_EQ (valueOf (label (shown, "StateLabel")), "");
    EXPECT_EQ (valueOf (bar (shown)).getFloatValue(), 0.0f);
    EXPECT_FALSE (button (shown).isEnabled());
    EXPECT_TRUE (bar (shown).isVisible());
    EXPECT_TRUE (bar (shown).isAlwaysOnTop());
    const auto title = offset (label (shown, "TitleLabel"));
    const auto message = offset (label (shown, "SubTitleLabel"));
    const auto install = offset (button (shown));
    // Close to the left edge at half height, where the button's face is sampled and not its
    // centred caption.
    const juce::Point<int> buttonFace { install.getX() + 8, install.getCentreY() };
    // The condition tells the capture when the picture is ready, as drawing may lag behind the
    // components' state. The checks below repeat it on the picture that was returned.
    auto shot = captureWindow (window, output.getChildFile ("UpdateOffered.png"), [&] (const juce::Image& image)
    {
        return lightPixels (image, title) > 100 && lightPixels (image, message) > 100;
    }, error);
    ASSERT_TRUE (shot.isValid()) << error;
    EXPECT_GT (lightPixels (shot, title), 100);
    EXPECT_GT (lightPixels (shot, message), 100);
    // Disabled, the button is drawn dimmed: far from its enabled blue, and darker.
    const auto face = shot.getPixelAt (buttonFace.x, buttonFace.y);
    // The colour that must not appear here is the one awaited for the enabled button in the test
    // with the Windows installer.
    EXPECT_FALSE (coloursNear (face, juce::Colour (0xff2f8fd8), 24)) << "INSTALL looks enabled";
    EXPECT_LT (face.getBrightness(), juce::Colour (0xff2f8fd8).getBrightness()) << "INSTALL looks enabled";

    // Transferring, stalled at a third.
    shown.beginSelfUpdateProcess();
    // The stall keeps this text in place. Without it the transfer could pass a third between two
    // looks at the label.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return valueOf (label (shown, "StateLabel")) == "Downloading 33.3%"; }, 60000));
    EXPECT_NEAR (valueOf (bar (shown)).getDoubleValue(), 1.0 / 3.0, 1.0e-6);
    const auto track = offset (bar (shown));
    // A sixth of the width is the middle of the filled third, and two thirds lie well beyond it.
    // On a track 300 wide the fill ends at 100 and the samples are at 50 and 200.
    const auto filled = juce::Point<int> (track.getX() + track.getWidth() / 6, track.getCentreY());
    const auto empty = juce::Point<int> (track.getX() + track.getWidth() * 2 / 3, track.getCentreY());
    shot = captureWindow (window, output.getChildFile ("UpdateTransferring.png"), [&] (const juce::Image& image)
    {
        return static_cast<bool> (coloursNear (image.getPixelAt (filled.x, filled.y), juce::Colour (0xff2f8fd8), 24))
            && static_cast<bool> (coloursNear (image.getPixelAt (empty.x, empty.y), juce::Colour (0xff2a3439), 24));
    }, error);
    ASSERT_TRUE (shot.isValid()) << error;
    EXPECT_TRUE (pixelNear (shot, filled.x, filled.y, juce::Colour (0xff2f8fd8), 24)) << "the bar's filled third";
    EXPECT_TRUE (pixelNear (shot, empty.x, empty.y, juce::Colour (0xff2a3439), 24)) << "the track beyond it";
    EXPECT_FALSE (button (shown).isEnabled());

    // Destroyed during a stall that never ends: only the cancel lets the destructor return.
    host->hidePage (shown);
    // The record must be gone before the screen, whose label it listens to.
    records.clear();
    screen.reset();
    juce::MessageManager::callAsync ([] {}); // a message after it: no step of the screen may run
    ASSERT_TRUE (runPostedMessages());
    // A cancelled update is not a finished one: destroying the screen asks for no quit.
    EXPECT_EQ (quit.checkedQuits, 0);
}

TEST_F (UpdateScreenTest, OnScreenAWindowsInstallerIsRefusedAtInstallAndASecondAlertReplacesTheFirst)
{
    // The recording trigger would accept the file; the core's own factory brings the real
    // handover, which refuses it.
    core->maker = UpdateCore::Maker::realFactory;
    auto& shown = screenInWindow (offerFor ("VaduzevuRevivSetup.exe", "MZ" + std::string (40000, '\x90')));
    shown.beginSelfUpdateProcess();
    // The download itself succeeds, since checksum and size match. The refusal comes only at
    // INSTALL.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return button (shown).isEnabled(); }, 60000));
    auto& window = host->getWindow();
    const auto install = button (shown).getScreenBounds() - window.getScreenPosition();
    const juce::Point<int> buttonFace { install.getX() + 8, install.getCentreY() };
    const auto output = juce::File (KW_TEST_OUTPUT_DIR);
    juce::String error;
    auto shot = captureWindow (window, output.getChildFile ("UpdateReady.png"), [&] (const juce::Image& image)
    {
        return static_cast<bool> (coloursNear (image.getPixelAt (buttonFace.x, buttonFace.y), juce::Colour (0xff2f8fd8), 24));
    }, error);
    ASSERT_TRUE (shot.isValid()) << error;
    EXPECT_TRUE (pixelNear (shot, buttonFace.x, buttonFace.y, juce::Colour (0xff2f8fd8), 24)) << "INSTALL looks enabled";
    EXPECT_EQ (valueOf (label (shown, "StateLabel")), "Ready To Install");

    button (shown).triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return alertSays (shown, "The path is not executable"); }));
    EXPECT_FALSE ((*alertOf (shown))[0].contains ("Error obtaining update")) << "an install failure shows alone";
    EXPECT_EQ (quit.checkedQuits, 0) << "nothing started, so no quit";
    // Turns null when the component is deleted. A plain pointer could not show this, as a new
    // alert may be given the same address.
    juce::Component::SafePointer<juce::Component> first (shown.getAlertView());

    // INSTALL still works with the alert up, so a second failure can occur and must not leave two
    // alerts behind.
    button (shown).triggerClick(); // a second failure
    ASSERT_TRUE (runPostedMessages());
    EXPECT_EQ (first, nullptr) << "the first alert is deleted";
    ASSERT_TRUE (alertSays (shown, "The path is not executable"));

    auto* quitButton = alertButton (shown);
    ASSERT_NE (quitButton, nullptr);
    const auto quitBox = quitButton->getScreenBounds() - window.getScreenPosition();
    shot = captureWindow (window, output.getChildFile ("UpdateFailed.png"), [&] (const juce::Image& image)
    {
        // Waits until a point three pixels below the button's top edge no longer has the
        // surrounding colour, which means the button has been painted.
        return ! static_cast<bool> (coloursNear (image.getPixelAt (quitBox.getCentreX(), quitBox.getY() + 3), juce::Colour (0xff1c2527), 24));
    }, error);
    ASSERT_TRUE (shot.isValid()) << error;
    // Counts the pixels that differ from the surrounding colour. For a button of 100 by 40, more
    // than 1000 of its 4000 pixels must differ.
    int drawn = 0;
    for (int y = quitBox.getY(); y < quitBox.getBottom(); ++y)
        for (int x = quitBox.getX(); x < quitBox.getRight(); ++x)
            drawn += static_cast<bool> (coloursNear (shot.getPixelAt (x, y), juce::Colour (0xff1c2527), 24)) ? 0 : 1;
    EXPECT_GT (drawn, quitBox.getWidth() * quitBox.getHeight() / 4) << "the alert's QUIT is drawn";

    quitButton->triggerClick();
    ASSERT_TRUE (runPostedMessages());
    // One quit in all: neither of the two failed installs asked for one, only the alert's button
    // did.
    EXPECT_EQ (quit.checkedQuits, 1);
}
} // namespace
