/*
 * Checks what the control tree does when the mouse enters, leaves or presses a control: it fills
 * the info panel, opens and places popups, and forwards a click that lands outside a click-away
 * control. Controls choose their part through properties, which the tree picks up when it is
 * attached to the base or when a control is registered. The cases then call the tree's mouse
 * methods with made-up events, so no window is needed. Most of the results are read back from the
 * properties and positions of the popups. The later cases cover controls destroyed while the tree
 * lives on, the stored query functions and the switching off of buttons.
 */
#include <SvgValueMatchers.h>
#include <SvgViewFixture.h>
#include <SyntheticMouse.h>

#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/SVGBaseComponent.h>

#include <gtest/gtest.h>

namespace Ids = Tandrel::Ids;
using Tandrel::SVGControlTree;
using Slot = SVGControlTree::Slot;
using kwtest::makeMouseEvent;
using kwtest::TestControl;
using kwtest::varArray;

namespace
{
// withFlags returns a changed copy, so the cases below can add Alt or Shift without altering this
// constant.
const juce::ModifierKeys rightButton (juce::ModifierKeys::rightButtonModifier);

/** A view on a base component 300 by 200 ("/View"), to which each case adds its controls. */
struct InfoPanelTest : kwtest::SvgViewFixture
{
    InfoPanelTest()
    {
        // The id becomes the first part of each control's path, so a control "knob" is found as
        // "/View/knob". The size matters to the popup cases, which compute positions against the
        // right and bottom edges.
        base.setComponentID ("View");
        base.setSize (300, 200);
    }

    ~InfoPanelTest() override
    {
        // The controls go before the base they sit on.
        while (! components.empty())
            components.pop_back();
    }

    // Adds a control with its properties already set. Place controls before attaching the tree, or
    // register them by hand afterwards, because attaching is what makes the tree read them. The
    // bounds are relative to the base.
    TestControl& place (const juce::String& id, juce::Rectangle<int> bounds, const Properties& properties = {})
    {
        auto& control = addControl (&base, id, properties);
        control.setBounds (bounds);
        return control;
    }

    // Reads the text from the panel's property and not from the screen. The fallback text keeps a
    // missing panel apart from an empty one in a failed comparison.
    juce::String panelText() const
    {
        auto* panel = tree->getSlotControl (Slot::infoPanel);
        return panel != nullptr ? panel->propertyTree[Ids::value].toString() : "(no panel)";
    }

    // A derived struct's members are destroyed before those of its base class, so this component
    // would go while the fixture still held its children; that is why the destructor above empties
    // the list first.
    Tandrel::SVGBaseComponent base;
};

// The default sentence in the same body tags that the tree puts around every panel text.
juce::String defaultMarkup()
{
    return "<body>" + Tandrel::SVGControlTree::getDefaultInfoText() + "</body>";
}

TEST_F (InfoPanelTest, HoveringShowsTheControlsInfoText)
{
    struct Case
    {
        const char* name;
        Properties properties; // of the hovered control
        const char* storedText; // under "TEMPO"
        juce::String expected;
    };
    // The comma divides the stored text into a title, shown bold and in capitals, and a body set
    // after " - ". With no comma, or nothing after it, the title stands alone without the dash.
    // Each "!$name!$" in the text is replaced by that property of the hovered control, or by
    // nothing if the control lacks it: value 120 turns "Value !$value!$" into "Value 120".
    // Inserted text is not searched again, so a value that itself looks like a marker appears as
    // it is, and a marker without its end stays in the text.
    const Case cases[] = {
        { "title, body and a placeholder", { { Ids::info, "tempo" }, { Ids::value, 120 } }, "Tempo,Value !$value!$",
          "<body><b>TEMPO</b> - Value 120</body>" },
        { "no info", { { Ids::value, 120 } }, "Tempo,Value", defaultMarkup() },
        { "an info without a text", { { Ids::info, "unknown" } }, "Tempo,Value", defaultMarkup() },
        { "an empty text", { { Ids::info, "tempo" } }, "", defaultMarkup() },
        { "a title alone", { { Ids::info, "Tempo" } }, "Beats per minute", "<body><b>BEATS PER MINUTE</b></body>" },
        { "an empty body", { { Ids::info, "tempo" } }, "Tempo,", "<body><b>TEMPO</b></body>" },
        { "several placeholders", { { Ids::info, "tempo" }, { Ids::value, 90 } }, "Tempo,!$value!$ (!$info!$)",
          "<body><b>TEMPO</b> - 90 (tempo)</body>" },
        { "a property the control lacks", { { Ids::info, "tempo" } }, "Tempo,[!$nothing!$][!$!$]",
          "<body><b>TEMPO</b> - [][]</body>" },
        { "a value that holds the marker", { { Ids::info, "tempo" }, { Ids::value, "!$value!$" } }, "Tempo,!$value!$!",
          "<body><b>TEMPO</b> - !$value!$!</body>" },
        { "a marker that is never closed", { { Ids::info, "tempo" }, { Ids::value, 1 } }, "Tempo,!$value!$ and !$value",
          "<body><b>TEMPO</b> - 1 and !$value</body>" },
    };

    place ("panel", { 0, 150, 300, 50 }, { { Ids::infoPanel, true } });
    tree->attach (base);
    for (const auto& c : cases)
    {
        auto& hovered = place ("hovered", { 10, 10, 50, 20 }, c.properties);
        // The tree was attached before this control existed, so it has to be registered by hand.
        tree->registerComponentTree (hovered);
        tree->setInfoEntry ("TEMPO", c.storedText);

        tree->mouseEnter (makeMouseEvent (hovered));
        EXPECT_EQ (panelText(), c.expected) << c.name;
        // Frees the path "/View/hovered" for the control of the next round.
        destroy (hovered);
    }
}

TEST_F (InfoPanelTest, HoveringSomethingUnregisteredShowsTheDefaultSentence)
{
    place ("panel", { 0, 150, 300, 50 }, { { Ids::infoPanel, true } });
    auto& plain = addComponent (&base, {});
    tree->attach (base);
    tree->setInfoEntry ("TEMPO", "Tempo,Value");
    // Puts other text in the panel first, so the check proves that the default is really written
    // and not just left over.
    tree->getSlotControl (Slot::infoPanel)->propertyTree.setProperty (Ids::value, "old", nullptr);

    tree->mouseEnter (makeMouseEvent (plain));
    EXPECT_EQ (panelText(), defaultMarkup());
    EXPECT_EQ (Tandrel::SVGControlTree::getDefaultInfoText(),
               "This is an information panel. As you rollover widgets with your mouse, information related to their "
               "usage will show up here.");
}

TEST_F (InfoPanelTest, InfoKeysAreStoredUpperCased)
{
    // Setting, getting and removing ignore case because the key is put in capitals each time.
    // Removing a key that has no entry, such as "other", does nothing.
    tree->setInfoEntry ("tempo", "a");
    EXPECT_EQ (tree->getInfoEntry ("TEMPO"), "a");
    EXPECT_EQ (tree->getInfoEntry ("Tempo"), "a");
    tree->setInfoEntry ("swing", "b");
    tree->removeInfoEntries ({ "TEMPO", "other" });
    EXPECT_EQ (tree->getInfoEntry ("tempo"), "");
    EXPECT_EQ (tree->getInfoEntry ("swing"), "b");

    // The preset text of "Short" serves "Short Tight" until that has its own.
    tree->setPresetInfoEntry ("Short", "short notes");
    EXPECT_EQ (tree->getPresetInfoEntry ("short tight"), "short notes");
    tree->setPresetInfoEntry ("Short Tight", "tight");
    // Changing "Short" again must not overwrite the text that "Short Tight" now has of its own.
    tree->setPresetInfoEntry ("Short", "shorter");
    EXPECT_EQ (tree->getPresetInfoEntry ("SHORT TIGHT"), "tight");
    EXPECT_EQ (tree->getPresetInfoEntry ("SHORT"), "shorter");
    // The fallback belongs to "Short" alone: "Long" does not serve "Long Tight", which stays
    // empty.
    tree->setPresetInfoEntry ("Long", "long notes");
    EXPECT_EQ (tree->getPresetInfoEntry ("Long Tight"), "");
}

TEST_F (InfoPanelTest, WithoutAnInfoPanelNothingIsWritten)
{
    auto& hovered = place ("hovered", { 10, 10, 50, 20 }, { { Ids::info, "tempo" } });
    tree->attach (base);
    tree->setInfoEntry ("TEMPO", "Tempo,Value");
    // Drops whatever was recorded during the set-up, so that only the hover is judged.
    hovered.notified.clear();
    tree->mouseEnter (makeMouseEvent (hovered));
    EXPECT_TRUE (hovered.notified.isEmpty());
}

TEST_F (InfoPanelTest, APopupClaimsItsSlotAndStartsHidden)
{
    auto& first = place ("first", { 0, 0, 80, 40 }, { { Ids::midiPopup, true } });
    auto& second = place ("second", { 0, 0, 80, 40 }, { { Ids::midiPopup, true } });
    // The property must be true, not merely present: this control takes no slot and stays visible.
    auto& plain = place ("plain", { 0, 0, 80, 40 }, { { Ids::midiPopup, false } });
    tree->attach (base);

    EXPECT_EQ (tree->getSlotControl (Slot::midiPopup), &second) << "a later control replaces an earlier one";
    // The first popup lost the slot to the second but is hidden all the same, so it does not stay
    // on screen with nobody to close it.
    for (auto* popup : { &first, &second })
    {
        EXPECT_FALSE (popup->isVisible());
        EXPECT_TRUE (kwtest::sameVar (popup->propertyTree[Ids::visible], false));
    }
    EXPECT_TRUE (plain.isVisible());
    EXPECT_FALSE (tree->isMidiPopupVisible());
    // The visible property drives the component itself, and hiding through the tree ends in the
    // same state.
    second.propertyTree.setProperty (Ids::visible, true, nullptr);
    EXPECT_TRUE (tree->isMidiPopupVisible());
    tree->hideMidiPopup();
    EXPECT_FALSE (second.isVisible());
}

TEST_F (InfoPanelTest, HoverPopupsOpenLeftOfTheControlAndCloseOnExit)
{
    auto& presetPopup = place ("presetPopup", { 0, 0, 80, 30 }, { { Ids::presetInfoPopup, true } });
    auto& articPopup = place ("articPopup", { 0, 0, 60, 30 }, { { Ids::articInfoPopup, true } });
    // One control may ask for both popups. Each is placed with its right edge at the control's
    // left edge and its top level with the control: x is 100 - 80 = 20 for the preset popup and
    // 100 - 60 = 40 for the other, with y 40 for both.
    auto& preset = place ("preset", { 100, 40, 50, 20 },
                          { { Ids::presetInfoButton, true }, { Ids::presetInfo, "Short" }, { Ids::articInfoButton, true },
                            { Ids::patchName, "Violins" } });
    tree->attach (base);
    tree->setPresetInfoEntry ("Short", "Short notes");
    // The articulation text is not stored in the tree but asked for at hover time, with the
    // control's patch name as the argument.
    tree->setArticulationInfoFunction ([] (const juce::String& patch) { return "Articulations of " + patch; });

    tree->mouseEnter (makeMouseEvent (preset));
    EXPECT_EQ (presetPopup.getPosition(), juce::Point<int> (20, 40));
    EXPECT_EQ (articPopup.getPosition(), juce::Point<int> (40, 40));
    EXPECT_TRUE (presetPopup.isVisible());
    EXPECT_TRUE (articPopup.isVisible());
    // A popup gets its content as a list of entries, each naming a target inside the popup, the
    // property to set there and the value. This reads one field of the first entry.
    const auto target = [] (const TestControl& popup, const char* property) {
        return popup.propertyTree[Ids::targets][0][property];
    };
    EXPECT_EQ (target (presetPopup, "target").toString(), "label");
    EXPECT_EQ (target (presetPopup, "property").toString(), "value");
    EXPECT_EQ (target (presetPopup, "value").toString(), "Short notes");
    EXPECT_EQ (target (articPopup, "value").toString(), "Articulations of Violins");

    tree->mouseExit (makeMouseEvent (preset));
    EXPECT_FALSE (presetPopup.isVisible());
    EXPECT_FALSE (articPopup.isVisible());
}

TEST_F (InfoPanelTest, ThePitPopupTurnsToTheRightNearTheLeftEdge)
{
    auto& pit = place ("pit", { 0, 0, 90, 30 }, { { Ids::pitPopup, true } });
    // The two parts of presetName are joined to form the key of the preset text, "Strings - " and
    // "Long" giving "Strings - Long", which matches the entry below whatever its case. The title
    // shows the second part alone.
    auto& near = place ("near", { 3, 50, 40, 20 },
                        { { Ids::genre, "PitButtonSmall" }, { Ids::presetName, varArray ({ "Strings - ", "Long" }) },
                          { Ids::icon, "violin" } });
    auto& far = place ("far", { 200, 80, 40, 20 },
                       { { Ids::genre, "PitButton" }, { Ids::presetName, varArray ({ "Brass", "" }) } });
    auto& other = place ("other", { 200, 120, 40, 20 },
                         { { Ids::genre, "Button" }, { Ids::presetName, varArray ({ "Brass", "" }) } });
    tree->attach (base);
    tree->setPresetInfoEntry ("strings - long", "Sustained strings");

    tree->mouseEnter (makeMouseEvent (near));
    // To the left the popup would start at 3 - 90 = -87, outside the base, so it opens at the
    // control's right edge instead: 3 + 40 = 43.
    EXPECT_EQ (pit.getPosition(), juce::Point<int> (43, 50));
    EXPECT_TRUE (pit.isVisible());
    const auto& targets = pit.propertyTree[Ids::targets];
    ASSERT_EQ (targets.size(), 3);
    EXPECT_EQ (targets[0]["target"].toString(), "titleLabel");
    EXPECT_EQ (targets[0]["value"].toString(), "Long");
    EXPECT_EQ (targets[1]["target"].toString(), "infoLabel");
    EXPECT_EQ (targets[1]["value"].toString(), "Sustained strings");
    EXPECT_EQ (targets[2]["target"].toString(), "instrumentIcon");
    EXPECT_EQ (targets[2]["property"].toString(), "icon");
    EXPECT_EQ (targets[2]["value"].toString(), "violin");

    tree->mouseExit (makeMouseEvent (near));
    EXPECT_FALSE (pit.isVisible());
    tree->mouseEnter (makeMouseEvent (far));
    // Here there is room on the left: 200 - 90 = 110.
    EXPECT_EQ (pit.getPosition(), juce::Point<int> (110, 80));
    // With an empty second part, the title falls back to the first.
    EXPECT_EQ (pit.propertyTree[Ids::targets][0]["value"].toString(), "Brass");
    // Closes the popup, so that a visible popup after the next hover could only come from that
    // hover.
    tree->mouseExit (makeMouseEvent (far));

    tree->mouseEnter (makeMouseEvent (other));
    EXPECT_FALSE (pit.isVisible()) << "only a PitButton genre opens it";
}

TEST_F (InfoPanelTest, ARightClickOpensThePopupItsKeysAsk)
{
    struct Case
    {
        const char* name;
        juce::ModifierKeys modifiers;
        bool midiOpens;
        bool odestOpens;
    };
    // Alt selects the output destination popup, whether or not Shift is held too. Without Alt the
    // MIDI popup opens, unless Shift is held, in which case neither does. The knob allows both
    // popups, so the keys alone decide.
    const Case cases[] = {
        { "right button alone", rightButton, true, false },
        { "with Alt", rightButton.withFlags (juce::ModifierKeys::altModifier), false, true },
        { "with Alt and Shift", rightButton.withFlags (juce::ModifierKeys::altModifier | juce::ModifierKeys::shiftModifier),
          false, true },
        { "with Shift and without Alt", rightButton.withFlags (juce::ModifierKeys::shiftModifier), false, false },
        { "left button", juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), false, false },
    };
    auto& midi = place ("midi", { 0, 0, 60, 60 }, { { Ids::midiPopup, true } });
    auto& odest = place ("odest", { 0, 0, 60, 60 }, { { Ids::odestPopup, true } });
    auto& knob = place ("knob", { 20, 20, 30, 30 }, { { Ids::midi, true }, { Ids::odest, true }, { Ids::cc, 11 } });
    tree->attach (base);

    for (const auto& c : cases)
    {
        // Both start hidden in each round, or a popup left open by the previous case would count
        // as opened.
        tree->hideMidiPopup();
        tree->hideOdestPopup();
        tree->mouseDown (makeMouseEvent (knob, { 5, 5 }, c.modifiers));
        EXPECT_EQ (midi.isVisible(), c.midiOpens) << c.name;
        EXPECT_EQ (odest.isVisible(), c.odestOpens) << c.name;
    }

    // A disabled control, or one without "midi", opens nothing.
    tree->hideMidiPopup();
    // The properties are changed after attaching, so the tree has to look at them at the time of
    // the click.
    knob.propertyTree.setProperty (Ids::enable, false, nullptr);
    tree->mouseDown (makeMouseEvent (knob, { 5, 5 }, rightButton));
    EXPECT_FALSE (midi.isVisible());
    // Enabled again first, so that the next check depends on midi alone.
    knob.propertyTree.setProperty (Ids::enable, true, nullptr);
    knob.propertyTree.setProperty (Ids::midi, false, nullptr);
    tree->mouseDown (makeMouseEvent (knob, { 5, 5 }, rightButton));
    EXPECT_FALSE (midi.isVisible());
}

TEST_F (InfoPanelTest, TheOutputDestinationPopupStaysInsideTheBase)
{
    auto& odest = place ("odest", { 0, 0, 80, 60 }, { { Ids::odestPopup, true } });
    auto& nearEdge = place ("nearEdge", { 250, 170, 40, 20 }, { { Ids::odest, true }, { Ids::odestIndex, 2 } });
    auto& middle = place ("middle", { 100, 50, 40, 20 }, { { Ids::odest, true } });
    tree->attach (base);
    const auto altRight = rightButton.withFlags (juce::ModifierKeys::altModifier);

    tree->mouseDown (makeMouseEvent (nearEdge, { 10, 5 }, altRight));
    // The click at (10, 5) in the control is (260, 175) in the base. An 80 by 60 popup starting
    // there would reach 340 and 235, past the base's 300 by 200, so it is moved left and up by its
    // own size to (180, 115).
    EXPECT_EQ (odest.getPosition(), juce::Point<int> (260 - 80, 175 - 60));
    // The popup remembers the path of the clicked control, which tells it whose destination it is
    // showing.
    EXPECT_EQ (odest.propertyTree[Ids::odestURL].toString(), "/View/nearEdge");
    const auto& targets = odest.propertyTree[Ids::targets];
    // There is one entry for each of the six buttons, including those to be switched off. The
    // index counts from 0 and the button names from 1, so index 2 lights "slot3Button".
    ASSERT_EQ (targets.size(), 6);
    for (int k = 0; k < 6; ++k)
    {
        EXPECT_EQ (targets[k]["target"].toString(), "slot" + juce::String (k + 1) + "Button");
        EXPECT_TRUE (kwtest::sameVar (targets[k]["value"], k == 2)) << k;
    }

    tree->mouseDown (makeMouseEvent (middle, { 10, 5 }, altRight));
    // The click lands at (110, 55) and the popup would end at (190, 115), inside the base, so it
    // opens right at the click.
    EXPECT_EQ (odest.getPosition(), juce::Point<int> (110, 55));
    // The second click must also clear the slot 3 button left on by the first, so all six values
    // are written as false.
    for (int k = 0; k < 6; ++k)
        EXPECT_TRUE (kwtest::sameVar (odest.propertyTree[Ids::targets][k]["value"], false)) << "no index: none on";
}

TEST_F (InfoPanelTest, TheMidiPopupLearnsTheClickedControlAndStartsWithItsButtonsOff)
{
    auto& midi = place ("midi", { 0, 0, 60, 60 }, { { Ids::midiPopup, true } });
    juce::ToggleButton learn;
    // Switched on beforehand, so that the check after the click can see it being switched off.
    learn.setToggleState (true, juce::dontSendNotification);
    midi.addAndMakeVisible (learn);
    auto& knob = place ("knob", { 20, 20, 30, 30 }, { { Ids::midi, true }, { Ids::cc, 11 } });
    auto& fader = place ("fader", { 60, 20, 30, 30 }, { { Ids::midi, true } });
    tree->attach (base);

    tree->mouseDown (makeMouseEvent (knob, { 1, 2 }, rightButton));
    EXPECT_TRUE (midi.isVisible());
    // The knob's corner (20, 20) plus the click at (1, 2) inside it.
    EXPECT_EQ (midi.getPosition(), juce::Point<int> (21, 22));
    EXPECT_EQ (midi.propertyTree[Ids::midiURL].toString(), "/View/knob");
    EXPECT_TRUE (kwtest::sameVar (midi.propertyTree[Ids::cc], 11));
    EXPECT_FALSE (learn.getToggleState());

    tree->mouseDown (makeMouseEvent (fader, {}, rightButton));
    // A control without a cc gives -1, so the popup does not go on showing the 11 of the knob
    // clicked before.
    EXPECT_TRUE (kwtest::sameVar (midi.propertyTree[Ids::cc], -1));
    // The button is local to this test while the popup belongs to the fixture, so it is detached
    // before it goes out of scope.
    midi.removeChildComponent (&learn);
}

//======================================================================================================
// Click-away

TEST_F (InfoPanelTest, OnlyTheSubFormRegistersForClickAway)
{
    // Only the exact text "sub" counts: other texts, a capital letter, an empty text and a number
    // are all passed over.
    for (const auto& [id, value] : std::initializer_list<std::pair<const char*, juce::var>> {
             { "sub", "sub" }, { "full", "full" }, { "capital", "Sub" }, { "empty", "" }, { "number", 1 } })
        place (id, { 0, 0, 10, 10 }, { { Ids::fwdClickAway, value } });
    place ("none", { 0, 0, 10, 10 });
    tree->attach (base);
    tree->attach (base);

    const auto listed = tree->getClickAwayControls();
    ASSERT_EQ (listed.size(), 1) << "listed once, also after a second registration";
    EXPECT_EQ (listed[0], controlAt ("/View/sub"));
}

TEST_F (InfoPanelTest, AClickOutsideAClickAwayControlForwardsItsValue)
{
    struct Case
    {
        const char* name;
        juce::String clicked; // the path of the clicked component; empty: a nameless one
        // Sets the visible property of the click-away control; a hidden one forwards nothing.
        bool visible;
        bool forwards;
    };
    // The clicked component is judged by its name, taken as a path. "/View/popup/item" begins with
    // "/View/popup" and counts as inside, and so does "/View/popupButton", since the comparison
    // does not look for a slash after the prefix.
    const Case cases[] = {
        { "outside", "/View/elsewhere", true, true },
        { "inside", "/View/popup/item", true, false },
        { "on a sibling whose path starts with its path (a plain prefix test)", "/View/popupButton", true, false },
        { "in a combo box list", "/ComboBox/list/item", true, false },
        { "on the forward target", "/View/opener", true, false },
        { "while hidden", "/View/elsewhere", false, false },
    };
    for (const auto& c : cases)
    {
        // The fwd value lists a target, a property and the value to set there. "../opener" is
        // relative to the popup, so it leads to "/View/opener".
        auto& popup = place ("popup", { 0, 0, 50, 50 },
                             { { Ids::fwdClickAway, "sub" }, { Ids::fwd, varArray ({ "../opener", "closed", true }) } });
        auto& opener = place ("opener", { 60, 0, 20, 20 });
        auto& clicked = addComponent (&base, {});
        // The controls are built anew for each case, so each case also gets its own tree.
        SVGControlTree::Ptr caseTree = new Tandrel::SVGControlTree (manager);
        caseTree->attach (base);
        popup.propertyTree.setProperty (Ids::visible, c.visible, nullptr);
        // Named after attaching, so that the click meets exactly the path given by the case.
        clicked.setName (c.clicked);

        caseTree->mouseDown (makeMouseEvent (clicked));
        // The opener has no such property at first, so its presence alone shows that the value was
        // forwarded.
        EXPECT_EQ (opener.propertyTree.hasProperty ("closed"), c.forwards) << c.name;
        destroy (clicked);
        destroy (opener);
        destroy (popup);
    }
}

TEST_F (InfoPanelTest, AClickOnANamelessComponentEndsThePass)
{
    // This control is on the click-away list but has nothing to forward. It must not keep the ones
    // after it from being handled, which the last two checks confirm.
    auto& withoutFwd = place ("withoutFwd", { 0, 0, 10, 10 }, { { Ids::fwdClickAway, "sub" } });
    // The target "tree" stands for the tree itself: the value is written to its root tree, where
    // the checks look for it.
    auto& first = place ("first", { 0, 0, 10, 10 },
                         { { Ids::fwdClickAway, "sub" }, { Ids::fwd, varArray ({ "tree", "firstClosed", true }) } });
    auto& second = place ("second", { 0, 0, 10, 10 },
                          { { Ids::fwdClickAway, "sub" }, { Ids::fwd, varArray ({ "tree", "secondClosed", true }) } });
    auto& nameless = addComponent (&base, {});
    tree->attach (base);
    juce::ignoreUnused (withoutFwd, first, second);

    // With no name there is no path to compare, so the tree cannot tell inside from outside and
    // forwards nothing for any control.
    tree->mouseDown (makeMouseEvent (nameless));
    EXPECT_FALSE (tree->getRootTree().hasProperty ("firstClosed"));
    EXPECT_FALSE (tree->getRootTree().hasProperty ("secondClosed"));

    nameless.setName ("/View/somewhere");
    tree->mouseDown (makeMouseEvent (nameless));
    EXPECT_TRUE (tree->getRootTree().hasProperty ("firstClosed"));
    EXPECT_TRUE (tree->getRootTree().hasProperty ("secondClosed"));
}

TEST_F (InfoPanelTest, APopupOpenedByTheClickIsNotClosedByIt)
{
    // The popup is its own forward target: "../odest" leads back to it, and the forwarded value
    // hides it.
    auto& odest = place ("odest", { 0, 0, 60, 60 },
                         { { Ids::odestPopup, true }, { Ids::fwdClickAway, "sub" },
                           { Ids::fwd, varArray ({ "../odest", "visible", false }) } });
    auto& knob = place ("knob", { 100, 20, 30, 30 }, { { Ids::odest, true } });
    tree->attach (base);

    // The knob lies outside the popup. If click-away were handled after the opening, it would find
    // a visible popup and a click outside it, and close it at once.
    tree->mouseDown (makeMouseEvent (knob, {}, rightButton.withFlags (juce::ModifierKeys::altModifier)));
    EXPECT_TRUE (odest.isVisible());
    // The next click elsewhere closes it.
    tree->mouseDown (makeMouseEvent (knob));
    EXPECT_FALSE (odest.isVisible());
}

TEST_F (InfoPanelTest, DestroyedControlsAreNeverTouched)
{
    auto& panel = place ("panel", { 0, 150, 300, 50 }, { { Ids::infoPanel, true } });
    auto& closer = place ("closer", { 0, 0, 10, 10 },
                          { { Ids::fwdClickAway, "sub" }, { Ids::fwd, varArray ({ "tree", "closed", true }) } });
    // One control may take several slots, and its destruction has to clear each of them.
    auto& popup = place ("popup", { 0, 0, 10, 10 }, { { Ids::midiPopup, true }, { Ids::presetInfoPopup, true } });
    // Still asks for the panel, the preset popup and the MIDI popup, so the events below lead to
    // every slot whose control is gone.
    auto& hovered = place ("hovered", { 10, 10, 50, 20 },
                           { { Ids::info, "tempo" }, { Ids::midi, true }, { Ids::presetInfoButton, true } });
    tree->attach (base);
    tree->setInfoEntry ("tempo", "Tempo,Value");

    destroy (panel);
    destroy (closer);
    destroy (popup);
    // The slots read as null once their controls are destroyed, so callers have to expect null
    // even after a control was registered.
    EXPECT_EQ (tree->getSlotControl (Slot::infoPanel), nullptr);
    EXPECT_EQ (tree->getSlotControl (Slot::midiPopup), nullptr);
    EXPECT_TRUE (tree->getClickAwayControls().isEmpty());

    // Under AddressSanitizer, a touch of any of them would end the run here.
    tree->mouseEnter (makeMouseEvent (hovered));
    tree->mouseDown (makeMouseEvent (hovered, {}, rightButton));
    tree->mouseExit (makeMouseEvent (hovered));
    tree->hideMidiPopup();
    EXPECT_FALSE (tree->isMidiPopupVisible());
    EXPECT_FALSE (tree->getRootTree().hasProperty ("closed"));
}

TEST_F (InfoPanelTest, TheQueriesAreStoredFunctions)
{
    // Until functions are set, the queries answer with a pair of zeros and a null pointer.
    EXPECT_EQ (tree->queryValue (1, 2), std::make_pair (0, 0));
    EXPECT_EQ (tree->querySlot (1, 2, {}), nullptr);

    int slotValue = 5;
    tree->setValueQueryFunction ([] (int a, int b) { return std::make_pair (a + b, a * b); });
    // The pointer comes back from the query unchanged. It points to a local variable here, so this
    // function must not be called once the test body has ended.
    tree->setSlotQueryFunction ([&] (int, int, const juce::var&) -> void* { return &slotValue; });
    EXPECT_EQ (tree->queryValue (3, 4), std::make_pair (7, 12));
    EXPECT_EQ (tree->querySlot (0, 0, "x"), &slotValue);
}

TEST (SwitchOffButtons, SwitchesEveryButtonBelowWithoutTellingIt)
{
    juce::Component holder;
    juce::ToggleButton top;
    // A plain component between the holder and the second button, so the search has to go deeper
    // than the direct children.
    juce::Component middle;
    juce::ToggleButton deep;
    holder.addAndMakeVisible (top);
    holder.addAndMakeVisible (middle);
    middle.addAndMakeVisible (deep);
    int clicks = 0;
    for (auto* button : { &top, &deep })
    {
        button->setToggleState (true, juce::dontSendNotification);
        // Counts clicks, to show that the buttons are switched off silently and no handler acts as
        // if the user had pressed them.
        button->onClick = [&] { ++clicks; };
    }

    Tandrel::SVGControlTree::switchOffButtons (holder);
    EXPECT_FALSE (top.getToggleState());
    EXPECT_FALSE (deep.getToggleState());
    EXPECT_EQ (clicks, 0);
}
} // namespace
