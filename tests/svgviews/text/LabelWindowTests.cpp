/*
 * Drives SVG labels inside a visible window and checks what their property trees, editors and
 * pixels show after clicks, typing, Return and Escape. A test builds its labels with make, calls
 * show once, then goes through edit, type and press, which each pump posted messages so that the
 * next check sees the result. Notices catches passing announcements that a final value would hide.
 * paint and litArea render a component and reduce it to a rectangle that can be compared.
 */
#include <MessagePump.h>
#include <SvgViewFixture.h>
#include <SyntheticMouse.h>

#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/text/LabelIds.h>
#include <SvgViews/text/SVGLabel.h>

#include <gtest/gtest.h>

namespace Ids = Tandrel::Ids;
namespace LabelIds = Tandrel::LabelIds;
using Tandrel::SVGLabel;

namespace
{
// The unfilled rectangle gives a label its 160 by 30 size, so its centre is (80, 15). Later checks
// also rely on the white fill and the x of 4.
const char* const textLayer = R"(<g id="text"><rect x="0" y="0" width="160" height="30" fill="none"/>)"
                              R"(<text x="4" y="22" font-family="ProximaNova-Regular" font-size="18" fill="#ffffff">Text</text></g>)";

/** Labels in a real window on the X server: keyboard focus and the label's modal editor need a peer. The
    editor reports text changes, Return and Escape by posted messages, so each key is followed by pumping
    the message loop. */
struct LabelWindowTest : kwtest::SvgViewFixture
{
    LabelWindowTest()
    {
        content.setSize (400, 300);
        window.setUsingNativeTitleBar (false);
        window.setTopLeftPosition (40, 40);
        window.setContentNonOwned (&content, true);
    }

    // Detaches content before any label goes, then removes the labels last to first while content,
    // their parent, still exists.
    ~LabelWindowTest() override
    {
        window.clearContentComponent();
        while (! components.empty())
            components.pop_back();
    }

    // The id carries both the name and the options, separated by double colons. components keeps
    // the label, so the reference is good until the fixture's destructor.
    SVGLabel& make (const juce::String& instanceId, int y)
    {
        const auto xml = juce::parseXML ("<g id=\"" + instanceId + "\">" + textLayer + "</g>");
        auto* label = dynamic_cast<SVGLabel*> (manager.createFromElement (*xml));
        components.emplace_back (label);
        label->setTopLeftPosition (10, y);
        content.addAndMakeVisible (label);
        return *label;
    }

    void show()
    {
        window.setVisible (true);
        ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; }));
        tree->attach (content);
    }

    /** Opens the editor, leaves the caret at the end of its text, and pumps until it is shown. */
    juce::TextEditor& edit (SVGLabel& label)
    {
        label.showEditor();
        auto* editor = label.getCurrentTextEditor();
        // Googletest's fatal assertions need a function returning void, so a missing editor is
        // reported by throwing instead.
        if (editor == nullptr)
            throw std::runtime_error ("no editor");
        // Clears any selection, so typed text is appended: a label showing "12" continues after
        // the 2.
        editor->moveCaretToEnd();
        pump();
        return *editor;
    }

    // Inserts through the editor's input filter, replacing the selection if there is one. An
    // editor must already be open.
    void type (SVGLabel& label, const juce::String& text)
    {
        label.getCurrentTextEditor()->insertTextAtCaret (text);
        pump();
    }

    // Hands the key straight to the editor. Return and Escape close it, so a reference obtained
    // from edit must not be used afterwards. With no editor open it just pumps.
    void press (SVGLabel& label, int key)
    {
        if (auto* editor = label.getCurrentTextEditor())
            editor->keyPressed (juce::KeyPress (key));
        pump();
    }

    static void pump() { ASSERT_TRUE (kwtest::runPostedMessages()); }

    juce::Component content;
    juce::DocumentWindow window { "Kestrow label test", juce::Colours::black, 0 };
};

/** Counts the notices of one property, repeated values included. */
struct Notices : juce::ValueTree::Listener
{
    // JUCE registers listeners on the individual ValueTree object, not on the shared data, so this
    // copy has to live as long as the listening.
    Notices (juce::ValueTree t, juce::Identifier p) : tree (t), property (p) { tree.addListener (this); }
    ~Notices() override { tree.removeListener (this); }
    // Stores the value at the moment of the notice, since a later change would overwrite it in the
    // tree.
    void valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& p) override
    {
        if (p == property)
            values.add (changed[p]);
    }
    juce::ValueTree tree;
    juce::Identifier property;
    juce::Array<juce::var> values;
};

TEST_F (LabelWindowTest, TypingAnnouncesEveryChangeAndReturnCommitsWithAGesture)
{
    auto& label = make ("email::genre:Label::editSingleClick:true::vAlign:middle::autoResizeEditor:false", 10);
    show();
    Notices typed (label.propertyTree, LabelIds::textChange);
    Notices entered (label.propertyTree, LabelIds::enterPressed);
    Notices gestures (label.propertyTree, LabelIds::gesture);

    auto& editor = edit (label);
    type (label, "a");
    ASSERT_FALSE (typed.values.isEmpty());
    const int afterFirst = typed.values.size();
    // Selecting the "a" and typing "a" again leaves the text identical, which still has to produce
    // a notice.
    editor.selectAll();
    type (label, "a");
    EXPECT_GT (typed.values.size(), afterFirst);
    for (const auto& value : typed.values)
        EXPECT_EQ (value, juce::var ("a"));

    type (label, "nna@example.org");
    press (label, juce::KeyPress::returnKey);
    EXPECT_EQ (label.getCurrentTextEditor(), nullptr);
    EXPECT_EQ (label.propertyTree[Ids::value].toString(), "anna@example.org");
    EXPECT_EQ (label.getText(), "anna@example.org");
    // Exactly one true and false pair means the commit opened and closed one gesture and the
    // typing before it added none.
    EXPECT_EQ (gestures.values, (juce::Array<juce::var> { true, false }));
    EXPECT_EQ (entered.values.size(), 1);

    // Return without a change still announces it.
    edit (label);
    press (label, juce::KeyPress::returnKey);
    EXPECT_EQ (entered.values.size(), 2);
    EXPECT_EQ (label.propertyTree[Ids::value].toString(), "anna@example.org");

    // Escape puts the text back and leaves "value".
    edit (label);
    type (label, "zzz");
    press (label, juce::KeyPress::escapeKey);
    EXPECT_EQ (label.getCurrentTextEditor(), nullptr);
    EXPECT_EQ (label.propertyTree[Ids::value].toString(), "anna@example.org");
    EXPECT_EQ (label.getText(), "anna@example.org");
}

TEST_F (LabelWindowTest, AnIntRestrictionRevertsUnacceptableCommits)
{
    auto& label = make ("amount::genre:Label::editSingleClick:true", 10);
    // Whole numbers of at most 3 characters from 0 to 100, as the cases below show.
    label.propertyTree.setProperty (LabelIds::restrict, juce::Array<juce::var> { "int", 3, 0, 100 }, nullptr);
    label.propertyTree.setProperty (Ids::value, 12, nullptr);
    show();

    // "150" fits the three characters but exceeds 100, and "-" is allowed while typing but is no
    // number. Both get past the filter and are turned down at commit, which restores 12.
    for (const auto* rejected : { "150", "-" })
    {
        auto& editor = edit (label);
        editor.setText ("", false);
        type (label, rejected);
        EXPECT_EQ (editor.getText(), rejected);
        press (label, juce::KeyPress::returnKey);
        EXPECT_EQ (label.getCurrentTextEditor(), nullptr) << rejected;
        EXPECT_EQ (label.propertyTree[Ids::value], juce::var (12)) << rejected;
        EXPECT_EQ (label.getText(), "12") << rejected;
    }

    // Typed through the editor's filter: after "12" only one more character fits.
    edit (label);
    // The "a" is dropped and of "345" only the "3" fits, giving "123".
    type (label, "a345");
    EXPECT_EQ (label.getCurrentTextEditor()->getText(), "123");
    label.getCurrentTextEditor()->setText ("", false);
    // The minus is let through even in the middle: the filter checks characters and length, not
    // the number's form.
    type (label, "a1-2");
    EXPECT_EQ (label.getCurrentTextEditor()->getText(), "1-2");
    press (label, juce::KeyPress::escapeKey);
}

TEST_F (LabelWindowTest, ASingleClickOpensAnEditorOverTheWholeLabel)
{
    auto& label = make ("versionNumber::genre:Label::editSingleClick:true::vAlign:middle::autoResizeEditor:false", 10);
    auto& fitted = make ("fitted::genre:Label::editSingleClick:true::vAlign:middle::hAlign:centre", 60);
    auto& caption = make ("caption::genre:Label", 110);
    label.propertyTree.setProperty (Ids::value, "1.2", nullptr);
    fitted.propertyTree.setProperty (Ids::value, "ab", nullptr);
    show();

    label.mouseUp (kwtest::makeMouseEvent (label, { 20.0f, 10.0f }));
    ASSERT_NE (label.getCurrentTextEditor(), nullptr);
    EXPECT_EQ (label.getCurrentTextEditor()->getBounds(), label.getLocalBounds());
    EXPECT_EQ (label.getCurrentTextEditor()->getText(), "1.2");
    EXPECT_EQ (label.getCurrentTextEditor()->findColour (juce::TextEditor::textColourId), juce::Colours::white);
    press (label, juce::KeyPress::escapeKey);

    // With auto-resize the editor takes its text's size, centred.
    fitted.mouseUp (kwtest::makeMouseEvent (fitted, { 20.0f, 10.0f }));
    auto* editor = fitted.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    const auto font = editor->getFont();
    const int width = font.getStringWidth ("ab") + font.getStringWidth ("i");
    const int height = static_cast<int> (font.getHeight()) + 2;
    // The casts truncate after centring on (80, 15). With width 25 and height 21 the corner (67.5,
    // 4.5) becomes (67, 4); the 2 added to the width plays no part in the centring.
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (static_cast<int> (80 - width * 0.5),
                                                          static_cast<int> (15 - height * 0.5), width + 2, height));
    press (fitted, juce::KeyPress::escapeKey);

    // A caption opens nothing.
    caption.mouseUp (kwtest::makeMouseEvent (caption, { 20.0f, 10.0f }));
    EXPECT_EQ (caption.getCurrentTextEditor(), nullptr);
}

// Starts from a transparent image, so any nonzero alpha comes from the component or its children;
// an open editor would be drawn as well.
juce::Image paint (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, false);
    return image;
}

// Finds the smallest rectangle around the pixels that reach the threshold: (2, 3) and (5, 4) give
// x 2, y 3, width 4, height 2. The default of 40 leaves out faint edge pixels; no match gives an
// empty rectangle.
juce::Rectangle<int> litArea (const juce::Image& image, int minimumAlpha = 40)
{
    juce::Rectangle<int> area;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() >= minimumAlpha)
                area = area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : area.getUnion ({ x, y, 1, 1 });
    return area;
}

TEST_F (LabelWindowTest, ThePasswordIsMaskedWithAndWithoutLeading)
{
    // _x2A_ stands for the character with hexadecimal code 2A, the asterisk, which the id gives in
    // escaped form.
    auto& password = make ("password::genre:Label::editSingleClick:true::passwordChar:_x2A_", 10);
    auto& reference = make ("reference::genre:Label", 60);
    show();
    password.propertyTree.setProperty (Ids::value, "abc", nullptr);
    reference.propertyTree.setProperty (Ids::value, "***", nullptr);
    EXPECT_EQ (password.getPasswordCharacter(), "*");
    const auto stars = litArea (paint (reference));
    // Guards the comparisons below: two blank images would have equal sizes too.
    ASSERT_FALSE (stars.isEmpty());

    // The first pass leaves leading unset and the second sets it to 0 on both labels; the setting
    // stays, so the order matters.
    for (const bool leading : { false, true })
    {
        if (leading)
        {
            password.propertyTree.setProperty (LabelIds::leading, 0.0, nullptr);
            reference.propertyTree.setProperty (LabelIds::leading, 0.0, nullptr);
        }
        const auto masked = paint (password);
        const auto expected = paint (reference);
        const auto area = litArea (masked);
        EXPECT_EQ (area.getWidth(), litArea (expected).getWidth()) << "leading " << leading;
        EXPECT_EQ (area.getHeight(), litArea (expected).getHeight()) << "leading " << leading;
    }

    // What is typed stays in "value", where the page reads it; the editor masks it too.
    password.propertyTree.removeProperty (LabelIds::leading, nullptr);
    auto& editor = edit (password);
    EXPECT_EQ (editor.getPasswordCharacter(), static_cast<juce::juce_wchar> ('*'));
    editor.setText ("", false);
    type (password, "secret");
    press (password, juce::KeyPress::returnKey);
    EXPECT_EQ (password.propertyTree[Ids::value].toString(), "secret");
}

TEST_F (LabelWindowTest, ThePlaceholderShowsFaintlyUntilTheEditorOpens)
{
    auto& label = make ("search::genre:Label::editSingleClick:true::placeholder:Search", 10);
    label.setJustificationType (juce::Justification::centredLeft);
    show();

    const auto image = paint (label);
    const auto area = litArea (image, 1);
    ASSERT_FALSE (area.isEmpty());
    // The text starts at x 4; the range allows for glyph bearing and edge smoothing.
    EXPECT_GE (area.getX(), 3);
    EXPECT_LE (area.getX(), 6);
    int strongest = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            strongest = juce::jmax (strongest, static_cast<int> (image.getPixelAt (x, y).getAlpha()));
    // 0.4 of 255 is 102, so 96 to 108 passes.
    EXPECT_NEAR (strongest, 102, 6); // white at alpha 0.4

    // The label's own painting, without its editor.
    edit (label);
    juce::Image whileEditing (juce::Image::ARGB, label.getWidth(), label.getHeight(), true);
    {
        juce::Graphics g (whileEditing);
        label.paint (g);
    }
    EXPECT_TRUE (litArea (whileEditing, 1).isEmpty());
    press (label, juce::KeyPress::escapeKey);
}

TEST_F (LabelWindowTest, AnAccessibilityFactorySetLaterIsUsedAtTheNextRequest)
{
    auto& label = make ("status::genre:Label", 10);
    label.propertyTree.setProperty (Ids::value, "Ready", nullptr);
    show();

    // This first request makes JUCE create and keep a handler, so the later ones also prove that
    // changing the factory discards it.
    auto* handler = label.getAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::label);
    EXPECT_EQ (handler->getTitle(), "Ready");

    SVGLabel* received = nullptr;
    label.setAccessibilityHandlerFactory ([&received] (SVGLabel& l) {
        received = &l;
        return std::make_unique<juce::AccessibilityHandler> (l, juce::AccessibilityRole::staticText);
    });
    handler = label.getAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::staticText);
    EXPECT_EQ (received, &label);

    label.setAccessibilityHandlerFactory ({});
    EXPECT_EQ (label.getAccessibilityHandler()->getRole(), juce::AccessibilityRole::label);
}
} // namespace
