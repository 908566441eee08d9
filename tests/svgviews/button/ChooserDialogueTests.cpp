#include <MessagePump.h>
#include <PixelProbe.h>
#include <Processes.h>
#include <Skips.h>
#include <SvgViewFixture.h>
#include <TempDir.h>
#include <WindowScreenshot.h>

#include <SvgViews/button/ButtonIds.h>
#include <SvgViews/button/SVGFileChooserButton.h>

#include <gtest/gtest.h>

namespace BIds = Tandrel::ButtonIds;
using Tandrel::SVGFileChooserButton;

namespace
{
const juce::String dialogueTitle = "Kestrow test folder chooser";

/** Runs xdotool against the test's X server; its input arrives at JUCE's windows as a person's would. */
bool xdotool (std::vector<std::string> arguments)
{
    arguments.insert (arguments.begin(), "xdotool");
    return kwtest::runCommand (arguments).exitCode == 0;
}

/** True when the X server shows a window with the title (JUCE may still hold its requests). */
bool windowMapped (const juce::String& title)
{
    return xdotool ({ "search", "--onlyvisible", "--name", "^" + title.toStdString() + "$" });
}

bool dialogueWindowMapped()
{
    return windowMapped (dialogueTitle);
}

template <typename Type>
Type* findChild (juce::Component& parent, const std::function<bool (Type&)>& matches = {})
{
    for (auto* child : parent.getChildren())
    {
        if (auto* c = dynamic_cast<Type*> (child); c != nullptr && (! matches || matches (*c)))
            return c;
        if (auto* inner = findChild<Type> (*child, matches))
            return inner;
    }
    return nullptr;
}

/** JUCE's own folder dialogue, when one is on the desktop. */
juce::FileChooserDialogBox* openDialogue()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (desktop.getComponent (i)))
            return box;
    return nullptr;
}

/** A press and release of the left button at the middle of the component, through the X server. */
bool clickOnScreen (juce::Component& component)
{
    const auto centre = component.getScreenBounds().getCentre();
    return xdotool ({ "mousemove", "--sync", std::to_string (centre.x), std::to_string (centre.y), "click", "1" });
}

/** A folder chooser button alone in a real window, opening JUCE's default launcher (no launcher replaced)
    with the start folder "libraries", which holds the one folder "Sample Libraries é". Everything reaches
    the button and its dialogue as X input through xdotool. */
struct ChooserDialogueTest : kwtest::SvgViewFixture
{
    ChooserDialogueTest()
    {
        EXPECT_TRUE (folder.createDirectory());
        const auto xml = juce::parseXML ("<g id=\"chooser::genre:TestChooser\"/>");
        auto* component = manager.createFromElement (*xml);
        components.emplace_back (component);
        chooser = dynamic_cast<SVGFileChooserButton*> (component);
        if (chooser == nullptr)
            throw std::runtime_error ("TestChooser is no folder chooser");
        state = chooser->propertyTree;
        state.setProperty (BIds::dialogTitle, dialogueTitle, nullptr);
        state.setProperty (BIds::initialPath, libraries.getFullPathName(), nullptr);

        window.setUsingNativeTitleBar (false);
        window.setTopLeftPosition (20, 20);
    }

    ~ChooserDialogueTest() override
    {
        window.clearContentComponent();
        // A case that failed half-way leaves no dialogue for the next one.
        if (auto* box = openDialogue())
            box->exitModalState (0);
        EXPECT_TRUE (kwtest::runMessageLoopUntil ([] { return openDialogue() == nullptr; }));
    }

    /** Shows the button and clicks it; true once JUCE's dialogue is on the X server and has listed the
        start folder. */
    bool openThroughTheButton (bool nativeDialogue)
    {
        state.setProperty (BIds::nativeDiagBox, nativeDialogue, nullptr);
        window.setContentNonOwned (chooser, true);
        window.setVisible (true);
        if (! kwtest::runMessageLoopUntil ([&] { return window.isShowing() && window.getPeer() != nullptr && windowMapped (window.getName()); }))
            return false;
        if (! clickOnScreen (*chooser))
            return false;
        if (! kwtest::runMessageLoopUntil ([&] { return openDialogue() != nullptr && openDialogue()->isShowing() && dialogueWindowMapped(); }))
            return false;
        list = findChild<juce::FileListComponent> (*openDialogue());
        browser = findChild<juce::FileBrowserComponent> (*openDialogue());
        if (list == nullptr || browser == nullptr || ! kwtest::runMessageLoopUntil ([&] {
                return browser->getRoot() == libraries && ! list->directoryContentsList.isStillLoading()
                       && list->directoryContentsList.getNumFiles() == 1 && list->getComponentForRowNumber (0) != nullptr;
            }))
            return false;
        // The listing thread reports its end only after it has stopped loading, and the list clears its
        // selection when it hears of a new folder for the first time: a click between the two would be
        // undone. The list hears of the finished listing now; a report that comes later changes nothing.
        list->directoryContentsList.sendSynchronousChangeMessage();
        return true;
    }

    /** Clicks the listed folder; true once the browser has it selected. */
    bool selectTheFolder()
    {
        auto* row = list->getComponentForRowNumber (0);
        return row != nullptr && clickOnScreen (*row)
               && kwtest::runMessageLoopUntil ([&] { return browser->getNumSelectedFiles() == 1 && browser->getSelectedFile (0) == folder; });
    }

    juce::TextButton* dialogueButton (const juce::String& text)
    {
        auto* box = openDialogue();
        return box == nullptr ? nullptr : findChild<juce::TextButton> (*box, [&] (juce::TextButton& b) { return b.getButtonText() == text; });
    }

    /** True once the dialogue has left JUCE's desktop and the X server, and the button has released it. */
    bool dialogueGone()
    {
        return kwtest::runMessageLoopUntil ([&] { return openDialogue() == nullptr && ! dialogueWindowMapped(); })
               && kwtest::runMessageLoopUntil ([&] { return ! chooser->isChooserOpen(); });
    }

    kwtest::TempDir temp;
    juce::File libraries = juce::File (juce::String (temp.path().string())).getChildFile ("libraries");
    juce::File folder = libraries.getChildFile (juce::CharPointer_UTF8 ("Sample Libraries \xc3\xa9"));
    SVGFileChooserButton* chooser = nullptr;
    juce::ValueTree state;
    juce::DocumentWindow window { "Kestrow chooser test", juce::Colours::black, 0 };
    juce::FileListComponent* list = nullptr;
    juce::FileBrowserComponent* browser = nullptr;
};

/** Picks the folder in the dialogue and presses its Open button; the button must hold the folder's exact
    path (JUCE hands it back through a URL, which must not change the "é"). */
void confirmThroughTheDialogue (ChooserDialogueTest& test, bool nativeDialogue)
{
    ASSERT_TRUE (test.openThroughTheButton (nativeDialogue));
    ASSERT_TRUE (test.selectTheFolder());
    EXPECT_FALSE (test.state.hasProperty (BIds::selectedFilePath)) << "nothing is written before the dialogue is confirmed";

    // As a person sees it: the folder's row highlighted in the list.
    auto& box = *openDialogue();
    const auto row = test.list->getComponentForRowNumber (0)->getScreenBounds() - box.getScreenPosition();
    const auto highlight = test.list->findColour (juce::ListBox::backgroundColourId)
                               .overlaidWith (test.list->findColour (juce::DirectoryContentsDisplayComponent::highlightColourId));
    const auto png = juce::File (KW_TEST_OUTPUT_DIR).getChildFile (nativeDialogue ? "FolderChooserDialogueNative.png" : "FolderChooserDialogue.png");
    juce::String error;
    const auto shown = [&] (const juce::Image& i) { return static_cast<bool> (kwtest::pixelNear (i, row.getRight() - 20, row.getCentreY(), highlight, 12)); };
    const auto picture = kwtest::captureWindow (box, png, shown, error);
    ASSERT_TRUE (picture.isValid()) << error.toStdString();
    EXPECT_TRUE (shown (picture)) << "see " << png.getFullPathName() << " for " << highlight.toDisplayString (true);

    auto* open = test.dialogueButton ("Open");
    ASSERT_NE (open, nullptr);
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return open->isEnabled(); }));
    ASSERT_TRUE (clickOnScreen (*open));
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return test.state.hasProperty (BIds::selectedFilePath); }));
    EXPECT_EQ (test.state[BIds::selectedFilePath].toString(), test.folder.getFullPathName());
    EXPECT_FALSE (static_cast<bool> (test.state[BIds::clicked]));
    EXPECT_TRUE (test.dialogueGone());
}

TEST_F (ChooserDialogueTest, ConfirmingJucesOwnDialogueWritesTheChosenFolder)
{
    confirmThroughTheDialogue (*this, false);
}

TEST_F (ChooserDialogueTest, WithoutZenityOrKdialogTheNativeChoiceOpensJucesOwnDialogue)
{
    if (juce::FileChooser::isPlatformDialogAvailable())
        KW_SKIP_GROUP ("JUCE's own folder dialogue for a native choice", "zenity or kdialog is installed and would open instead");
    confirmThroughTheDialogue (*this, true);
}

TEST_F (ChooserDialogueTest, CancellingWritesNothingAndTheNextClickOpensAgain)
{
    ASSERT_TRUE (openThroughTheButton (false));
    ASSERT_TRUE (selectTheFolder());
    ASSERT_TRUE (xdotool ({ "key", "Escape" }));
    ASSERT_TRUE (dialogueGone());
    ASSERT_TRUE (kwtest::runPostedMessages());
    EXPECT_FALSE (state.hasProperty (BIds::selectedFilePath));

    // Released: the next click opens a new dialogue, which Cancel closes, again without a word.
    ASSERT_TRUE (openThroughTheButton (false));
    auto* cancel = dialogueButton ("Cancel");
    ASSERT_NE (cancel, nullptr);
    ASSERT_TRUE (clickOnScreen (*cancel));
    ASSERT_TRUE (dialogueGone());
    ASSERT_TRUE (kwtest::runPostedMessages());
    EXPECT_FALSE (state.hasProperty (BIds::selectedFilePath));
}

TEST_F (ChooserDialogueTest, DeletingTheButtonClosesTheOpenDialogueAndWritesNothing)
{
    ASSERT_TRUE (openThroughTheButton (false));
    ASSERT_TRUE (selectTheFolder());
    window.clearContentComponent();
    destroy (*chooser);
    chooser = nullptr;
    // AddressSanitizer: JUCE's dialogue ends without calling back into the deleted button.
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return openDialogue() == nullptr && ! dialogueWindowMapped(); }));
    ASSERT_TRUE (kwtest::runPostedMessages());
    EXPECT_FALSE (state.hasProperty (BIds::selectedFilePath));
}
} // namespace
