/*
 * Tests the product tile from its construction to its look on the screen. Tiles are created by
 * genre through one manager; the tests write to their property trees and check the dial, tint and
 * action button that follow. The window tests place tiles side by side in a real window, send
 * mouse events through its peer or press through accessibility, and record the writes of
 * "clicked". The last test compares a screenshot with the expected states by pixel counts.
 */
#include <MessagePump.h>
#include <PixelProbe.h>
#include <SvgTestClasses.h>
#include <SyntheticMouse.h>
#include <WindowScreenshot.h>

#include <context/ApplicationClasses.h>
#include <products/ProductCell.h>

#include <CoreLib/globals/Values.h>
#include <SvgViews/button/SVGButton.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/SVGManager.h>
#include <SvgViews/slider/RotaryDial.h>
#include <SvgViews/text/SVGLabel.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using Tandrel::ProductCell;

// A tile genre without any of the children the class looks for, and without a size, so that its bounds
// stay empty until it is placed.
const char* const bareTileDocument =
    R"(<svg id="TestBareProductCell::class:ProductCell" xmlns="http://www.w3.org/2000/svg">)"
    R"(<rect x="0" y="0" width="20" height="10" fill="#808080"/></svg>)";

class ProductCellTest : public ::testing::Test
{
protected:
    ProductCellTest()
    {
        // Registers the tile's class along with the others, since the documents name the class
        // that create has to build.
        registerApplicationClasses (manager);
        kwtest::addIndexDocuments (manager);
        manager.addDocument (bareTileDocument);
    }

    // Gives the caller ownership of a new tile, or null when the genre does not make one; tests
    // check for null before using the tile.
    std::unique_ptr<ProductCell> makeTile (const juce::String& genre = "KWProduct")
    {
        auto* made = manager.create (genre);
        auto* tile = dynamic_cast<ProductCell*> (made);
        // create hands over a raw pointer. When the cast fails the object would be lost, so it is
        // deleted here; deleting null does nothing.
        if (tile == nullptr)
            delete made;
        return std::unique_ptr<ProductCell> (tile);
    }

    // As a member of the base fixture it outlives the tiles, which are locals of the tests or
    // members of the derived fixture.
    Tandrel::SVGManager manager { {} };
};

/** Records every write of "clicked" on a property tree, in order. */
struct ClickRecorder : juce::ValueTree::Listener
{
    // The recorder keeps its own handle on the shared tree data. It can therefore still unregister
    // and read the tree after the tile has been deleted.
    explicit ClickRecorder (juce::ValueTree t) : tree (std::move (t)) { tree.addListener (this); }
    ~ClickRecorder() override { tree.removeListener (this); }

    void valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property) override
    {
        if (property == juce::Identifier ("clicked"))
        {
            // Stored before the hook below runs, so the hook can look at the last entry to see
            // which write it is in.
            writes.push_back (static_cast<bool> (changed[property]));
            if (onWrite)
                onWrite();
        }
    }

    juce::ValueTree tree;
    std::vector<bool> writes;
    // Optional hook for each write of "clicked"; when empty it is skipped. One test uses it to
    // delete the tile in the middle of a click.
    std::function<void()> onWrite;
};

TEST_F (ProductCellTest, ConstructionHidesTheDialAndPutsTheTintOnThePicture)
{
    auto tile = makeTile();
    ASSERT_NE (tile, nullptr);
    EXPECT_EQ (tile->getBounds(), juce::Rectangle<int> (0, 0, 232, 289));

    auto* dial = tile->getProgressDial();
    ASSERT_NE (dial, nullptr);
    // The dial is built and attached at once but stays hidden until "progressVisible" turns it on.
    EXPECT_FALSE (dial->isVisible());
    EXPECT_TRUE (dial->isAlwaysOnTop());
    EXPECT_EQ (dial->getParentComponent(), tile.get());

    ASSERT_NE (tile->getActionButton(), nullptr);
    EXPECT_EQ (tile->getActionButton(), tile->findChildWithID ("actionButton"));

    auto* image = tile->findChildWithID ("productImage");
    auto* tint = tile->getTint();
    ASSERT_TRUE (image != nullptr && tint != nullptr);
    // The tint is a child of the picture and not of the tile, so it moves with the picture. Being
    // the last child, it is drawn over the others.
    EXPECT_EQ (tint->getParentComponent(), image);
    EXPECT_EQ (image->getChildren().getLast(), tint);
    EXPECT_EQ (tint->getPosition(), juce::Point<int> (0, 0));
    EXPECT_TRUE (tint->isVisible());
    EXPECT_TRUE (tint->isAlwaysOnTop());
    // The picture fills the tile's width and leaves a strip of 289 - 232 = 57 pixels below it.
    EXPECT_EQ (image->getBounds(), juce::Rectangle<int> (0, 0, 232, 232));

    EXPECT_EQ (tile->getTitle(), "Product Cell");
    // Assistive technology meets the tile as a single item; the picture, name and tint do not
    // appear as items of their own.
    EXPECT_TRUE (tile->isAccessible());
    EXPECT_FALSE (image->isAccessible());
    EXPECT_FALSE (tile->findChildWithID ("productName")->isAccessible());
    EXPECT_FALSE (tint->isAccessible());

    // Every child that the grid addresses, of the class it is written as.
    EXPECT_NE (dynamic_cast<Tandrel::SVGLabel*> (tile->findChildWithID ("productName")), nullptr);
    EXPECT_NE (dynamic_cast<Tandrel::SVGLabel*> (tile->findChildWithID ("sizeLabel")), nullptr);
    EXPECT_NE (dynamic_cast<Tandrel::SVGControl*> (image), nullptr);
}

TEST_F (ProductCellTest, PropertiesDriveTheChildren)
{
    struct Case
    {
        const char* name;
        // Applied in this order, so a later write to the same property decides the outcome.
        std::vector<std::pair<const char*, juce::var>> writes;
        bool tintShown, dialShown, buttonShown;
        double dialValue;
        const char* label;
    };
    // The first row fixes the starting state: tint and button shown, dial hidden. Rows that leave
    // a property out expect that state for it, so "button text" still expects the tint.
    const std::vector<Case> cases {
        { "no overlay state", {}, true, false, true, 0.0, "" },
        { "idle", { { "tintVisible", false }, { "progressVisible", false }, { "progressPercent", 0 } }, false, false, true, 0.0, "" },
        { "half way", { { "tintVisible", true }, { "progressVisible", true }, { "progressPercent", 50 } }, true, true, true, 0.5, "" },
        { "button text", { { "actionButtonText", "UPDATE" } }, true, false, true, 0.0, "UPDATE" },
        { "button hidden keeps its label",
          { { "actionButtonText", "INSTALLED" }, { "actionButtonVisible", false } }, true, false, false, 0.0, "INSTALLED" },
        { "shown again", { { "actionButtonVisible", false }, { "actionButtonVisible", true } }, true, false, true, 0.0, "" },
    };
    for (const auto& c : cases)
    {
        // A new tile for each row, because the properties of the previous one would stay set.
        auto tile = makeTile();
        ASSERT_NE (tile, nullptr);
        for (const auto& [name, value] : c.writes)
            tile->propertyTree.setProperty (name, value, nullptr);
        // The call that applies every property at once changes nothing the tile does not hold.
        tile->valueTreePropertyChanged (tile->propertyTree, {});

        auto* dial = tile->getProgressDial();
        auto* button = tile->getActionButton();
        EXPECT_EQ (tile->getTint()->isVisible(), c.tintShown) << c.name;
        EXPECT_EQ (dial->isVisible(), c.dialShown) << c.name;
        EXPECT_EQ (button->isVisible(), c.buttonShown) << c.name;
        // The button's own "visible" property has to agree with the component, or a later pass
        // over the button's properties could undo the change.
        EXPECT_EQ (static_cast<bool> (button->propertyTree[Tandrel::Ids::visible]), c.buttonShown) << c.name;
        // The dial runs from 0 to 1 while the property is a percentage: 50 becomes 0.5.
        EXPECT_NEAR (dial->getValue(), c.dialValue, 1e-9) << c.name;
        // An empty label in a row means that the label is not checked, not that it must be empty.
        if (juce::String (c.label).isNotEmpty())
        {
            EXPECT_EQ (button->propertyTree["label"].toString(), c.label) << c.name;
        }
        // Checked only for a shown dial; the rows with a hidden one say nothing about this
        // property.
        if (c.dialShown)
        {
            EXPECT_TRUE (static_cast<bool> (dial->propertyTree[Tandrel::Ids::visible])) << c.name;
        }
    }
}

TEST_F (ProductCellTest, AGenreWithoutItsChildrenBuildsAndIgnoresItsProperties)
{
    auto tile = makeTile ("TestBareProductCell");
    ASSERT_NE (tile, nullptr);
    EXPECT_EQ (tile->getProgressDial(), nullptr);
    EXPECT_EQ (tile->getActionButton(), nullptr);
    EXPECT_EQ (tile->getTint(), nullptr);
    EXPECT_EQ (tile->getTitle(), "Product Cell");
    // Counted before the writes, so that a child created as a side effect of one would be noticed.
    const int children = tile->getNumChildComponents();
    for (const auto* name : { "tintVisible", "progressVisible", "actionButtonVisible" })
        tile->propertyTree.setProperty (name, true, nullptr);
    tile->propertyTree.setProperty ("progressPercent", 30, nullptr);
    // The tile has to accept these writes although there is no dial, tint or button to pass them
    // on to.
    tile->propertyTree.setProperty ("actionButtonText", "INSTALL", nullptr);
    tile->valueTreePropertyChanged (tile->propertyTree, {});
    EXPECT_EQ (tile->getNumChildComponents(), children);

    // A tint layer without a picture to sit on is kept by the tile but shown nowhere.
    manager.addDocument (R"(<svg id="TestTintOnlyCell::class:ProductCell" xmlns="http://www.w3.org/2000/svg" width="20" height="20" viewBox="0 0 20 20">)"
                         R"(<g id="tint:"><rect width="20" height="20" fill="#000000"/></g></svg>)");
    auto tintOnly = makeTile ("TestTintOnlyCell");
    ASSERT_NE (tintOnly, nullptr);
    // The tile finds the tint even though there is no picture to put it on, so the pointer is set
    // while the parent is null.
    ASSERT_NE (tintOnly->getTint(), nullptr);
    EXPECT_EQ (tintOnly->getTint()->getParentComponent(), nullptr);
    // Visibility still follows the property for a tint without a parent.
    tintOnly->propertyTree.setProperty ("tintVisible", false, nullptr);
    EXPECT_FALSE (tintOnly->getTint()->isVisible());
}

TEST_F (ProductCellTest, ResizePaddingOfAnInstanceWithEmptyBoundsIsReadAgainOnceItIsPlaced)
{
    auto tile = makeTile ("TestBareProductCell");
    ASSERT_NE (tile, nullptr);
    // An instance that its container has not placed yet.
    tile->setBounds ({});

    // The list is read in pairs of side and amount. 10 is a fixed amount, while "height" stands
    // for the tile's own height, which is 0 as long as the bounds are empty.
    tile->propertyTree.setProperty ("resizePadding", juce::Array<juce::var> { "right", 10, "bottom", "height" }, nullptr);
    EXPECT_EQ (tile->getPaddingRight(), 10);
    EXPECT_EQ (tile->getPaddingBottom(), 0);
    // The 0 for the bottom is only provisional, so the tile remembers to read the list again.
    EXPECT_TRUE (tile->needsPaddingReread());

    // Placing the tile triggers that second reading: "height" is now 30, the fixed 10 stays the
    // same, and the reminder is cleared.
    tile->setBounds (4, 6, 40, 30);
    EXPECT_EQ (tile->getPaddingRight(), 10);
    EXPECT_EQ (tile->getPaddingBottom(), 30);
    EXPECT_FALSE (tile->needsPaddingReread());

    // A list of odd length gives no padding at all.
    tile->propertyTree.setProperty ("resizePadding", juce::Array<juce::var> { "right", 10, "bottom" }, nullptr);
    // The complete pair "right", 10 is dropped together with the incomplete one, and the earlier
    // values do not linger.
    EXPECT_EQ (tile->getPaddingRight(), 0);
    EXPECT_EQ (tile->getPaddingBottom(), 0);
}

/** Tiles in a real window, clicked through its peer. */
class ProductCellWindowTest : public ProductCellTest
{
protected:
    void SetUp() override
    {
        // Room for four columns of 240 plus the left margin of 8, which makes 968 pixels. A tile
        // of 289 placed 6 from the top ends at 295, inside the 300.
        content.setSize (4 * 240 + 8, 300);
        window.setUsingNativeTitleBar (false);
        window.setTopLeftPosition (30, 30);
        window.setContentNonOwned (&content, true);
        window.setVisible (true);
        // Mouse events are sent through the peer, so no test may start without one; a fatal
        // failure in SetUp keeps the test body from running.
        ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; }));
    }

    void TearDown() override
    {
        // Tiles go first, while the component they sit on is still in the window; the window then
        // gives up the content, which it does not own.
        for (auto& tile : tiles)
            tile.reset();
        window.clearContentComponent();
    }

    // The returned reference stays valid when more tiles are added, because the vector moves
    // pointers and the tiles themselves stay where they are. It ends when its tile is removed from
    // the vector.
    ProductCell& addTile (int column)
    {
        auto tile = makeTile();
        // Thrown because the fatal assertions of GoogleTest work only in functions that return
        // void.
        if (tile == nullptr)
            throw std::runtime_error ("no tile");
        // Column 0 starts at x = 8 and column 3 at 8 + 3 * 240 = 728, ending at 960.
        tile->setTopLeftPosition (8 + column * 240, 6);
        content.addAndMakeVisible (tile.get());
        tiles.push_back (std::move (tile));
        return *tiles.back();
    }

    // Declared before the window and the tiles, so it is destroyed after both.
    juce::Component content;
    juce::DocumentWindow window { "Product tiles", juce::Colour (0xff404040), 0 };
    std::vector<std::unique_ptr<ProductCell>> tiles;
};

TEST_F (ProductCellWindowTest, AnyButtonReleasedAnywhereClicksTheTileAndTheActionButtonDoesNot)
{
    auto& tile = addTile (0);
    ClickRecorder recorder (tile.propertyTree);
    // In the tile's own coordinates: the middle of its 232 pixels across, and a height that lies
    // on the picture, away from the action button.
    const juce::Point<int> centre (116, 120);
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);

    struct Step
    {
        const char* name;
        juce::ModifierKeys held;
        // Also relative to the tile, so x = 600 is far beyond its right edge at 232.
        juce::Point<int> release;
    };
    for (const auto& step : { Step { "left", left, centre }, Step { "right", right, centre },
                              Step { "dragged outside", left, { 600, 200 } } })
    {
        recorder.writes.clear();
        kwtest::sendPeerMouse (tile, centre, step.held);
        // Moves with the button still held, so the release outside follows a drag and not a jump.
        if (step.release != centre)
            kwtest::sendPeerMouse (tile, step.release, step.held);
        kwtest::sendPeerMouse (tile, step.release, {});
        // One click is a pair of writes, true and then false. The reset makes the next click a
        // change again, since a property tree reports only values that differ.
        EXPECT_EQ (recorder.writes, (std::vector<bool> { true, false })) << step.name;
    }

    recorder.writes.clear();
    auto* button = tile.getActionButton();
    // The action button handles its own mouse events; press and release on it must not reach the
    // tile as a click.
    kwtest::sendPeerMouse (*button, button->getLocalBounds().getCentre(), left);
    kwtest::sendPeerMouse (*button, button->getLocalBounds().getCentre(), {});
    EXPECT_TRUE (recorder.writes.empty());
}

TEST_F (ProductCellWindowTest, TheAccessiblePressClicksOnceAndNothingOffAPeer)
{
    auto& tile = addTile (1);
    // Available here because the tile is on a visible window; the loose tile further down has to
    // be asked in another way.
    auto* handler = tile.getAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::button);
    EXPECT_EQ (handler->getTitle(), "Product Cell");
    const auto& actions = handler->getActions();
    EXPECT_TRUE (actions.contains (juce::AccessibilityActionType::press));
    // Press is the only action on offer among these, so a screen reader does not present the tile
    // as a switch or a menu.
    for (auto other : { juce::AccessibilityActionType::toggle, juce::AccessibilityActionType::focus,
                        juce::AccessibilityActionType::showMenu })
        EXPECT_FALSE (actions.contains (other));

    ClickRecorder recorder (tile.propertyTree);
    EXPECT_TRUE (actions.invoke (juce::AccessibilityActionType::press));
    EXPECT_EQ (recorder.writes, (std::vector<bool> { true, false }));

    // Off the window: no peer, no click.
    recorder.writes.clear();
    // Never added to a window, so it has no peer.
    auto loose = makeTile();
    ClickRecorder looseRecorder (loose->propertyTree);
    // JUCE makes no handler for a component off the desktop; the tile's own one is asked directly.
    loose->createAccessibilityHandler()->getActions().invoke (juce::AccessibilityActionType::press);
    // The earlier tile is checked too, since its recorder was cleared just before: the press must
    // not land on any tile.
    EXPECT_TRUE (looseRecorder.writes.empty());
    EXPECT_TRUE (recorder.writes.empty());
}

TEST_F (ProductCellWindowTest, AClickedHandlerThatDeletesTheTileLeavesItUntouched)
{
    // Run under AddressSanitizer: a write after the handler would touch freed memory.
    for (const bool byPress : { false, true })
    {
        // The reference is dead once the handler has run, so nothing after the click may use it.
        auto& tile = addTile (2);
        ClickRecorder recorder (tile.propertyTree);
        recorder.onWrite = [&] {
            // Deletes on the true write only. If a second write of false did come, popping the
            // then empty vector would be undefined behaviour, and the guard avoids that.
            if (recorder.writes.back())
                tiles.pop_back();
        };
        if (byPress)
        {
            tile.getAccessibilityHandler()->getActions().invoke (juce::AccessibilityActionType::press);
        }
        else
        {
            kwtest::sendPeerMouse (tile, { 116, 120 }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
            // The release is addressed through the content, because the tile is deleted by its own
            // click. The point is the same spot: 8 + 480 + 116 = 604 across and 6 + 120 = 126
            // down.
            kwtest::sendPeerMouse (content, { 8 + 2 * 240 + 116, 126 }, {});
        }
        // The usual false is missing: after the handler returns, the tile must notice that it is
        // gone and write nothing more.
        EXPECT_EQ (recorder.writes, (std::vector<bool> { true })) << byPress;
        EXPECT_TRUE (tiles.empty()) << byPress;
        // Lets messages still queued for the deleted tile run, so that a late use of it would
        // happen inside this test.
        ASSERT_TRUE (kwtest::runPostedMessages());
    }
}

// Builds the value of a tile's "targets" property: a list of objects, each naming a child, one of
// its properties and the value for it, in the order given.
juce::var targets (std::initializer_list<std::tuple<const char*, const char*, juce::var>> entries)
{
    juce::Array<juce::var> list;
    for (const auto& [target, property, value] : entries)
        list.add (Tandrel::makePropertyObject (target, juce::String (property), value));
    return list;
}

TEST_F (ProductCellWindowTest, TilesInTheirStatesAsTheScreenShowsThem)
{
    const juce::var normal (juce::Array<juce::var> { "0xffbcccd4", "", "0xffbcccd4" });
    const juce::var warning (juce::Array<juce::var> { "0x7fff0000", "", "0xffff0000" });

    // Column 0 is an idle tile. "targets" reaches the children by name, while the overlay
    // properties below are written on the tile itself.
    auto& install = addTile (0);
    install.propertyTree.setProperty ("targets", targets ({ { "sizeLabel", "value", "1.50 GB" }, { "sizeLabel", "visible", true },
                                                            { "productName", "visible", true }, { "productName", "value", "Tidal Strings" },
                                                            { "actionButton", "label", "INSTALL" }, { "actionButton", "buttonStateColours", normal } }),
                                      nullptr);
    for (const auto& [name, value] : { std::pair<const char*, juce::var> { "tintVisible", false }, { "progressVisible", false }, { "progressPercent", 0 } })
        install.propertyTree.setProperty (name, value, nullptr);

    // Column 1 is the only tile with tint and dial shown together, at 60 percent; the dial checks
    // compare it with column 0.
    auto& running = addTile (1);
    running.propertyTree.setProperty ("targets", targets ({ { "sizeLabel", "value", "812.4 MB" }, { "sizeLabel", "visible", true },
                                                            { "productName", "visible", true }, { "productName", "value", "Brass Ensemble" },
                                                            { "actionButton", "label", "PAUSE" }, { "actionButton", "buttonStateColours", normal } }),
                                      nullptr);
    for (const auto& [name, value] : { std::pair<const char*, juce::var> { "tintVisible", true }, { "progressVisible", true }, { "progressPercent", 60 } })
        running.propertyTree.setProperty (name, value, nullptr);

    // Column 2 hides both size and button, which leaves the lower strip empty except for the
    // window's background.
    auto& installed = addTile (2);
    installed.propertyTree.setProperty ("targets", targets ({ { "sizeLabel", "visible", false }, { "productName", "visible", true },
                                                              { "productName", "value", "Felt Piano" }, { "actionButton", "label", "INSTALLED" },
                                                              { "actionButton", "visible", false } }),
                                        nullptr);

    auto& warned = addTile (3);
    warned.propertyTree.setProperty ("targets", targets ({ { "sizeLabel", "value", "20 KB" }, { "sizeLabel", "visible", true },
                                                           { "productName", "visible", true }, { "productName", "value", "Choir" },
                                                           { "actionButton", "label", "!" }, { "actionButton", "buttonStateColours", warning } }),
                                     nullptr);
    warned.propertyTree.setProperty ("tintVisible", false, nullptr);

    const auto offset = content.getScreenPosition() - window.getScreenPosition();
    // Adds the tile's place in the content and the content's place in the window, which turns a
    // box inside a tile into pixels of the screenshot.
    const auto area = [&] (juce::Component& tile, juce::Rectangle<int> local) { return local + tile.getPosition() + offset; };
    const auto childArea = [&] (juce::Component& tile, const char* id) {
        return area (tile, tile.findChildWithID (id)->getBounds());
    };
    const auto lightPixels = [] (const juce::Image& image, juce::Rectangle<int> box) { return kwtest::countPixelsBrighterThan (image, box); };
    const juce::Colour dialBlue (0xff2f8fd8);
    // Worked out at each call from the dial's current bounds.
    const auto dialArea = [&] { return area (running, running.getProgressDial()->getBounds()); };
    const auto png = juce::File (KW_TEST_OUTPUT_DIR).getChildFile ("ProductTiles.png");
    juce::String error;
    // Waits for the two things checked later that need drawing: the blue arc of the running tile
    // and the name on the first one.
    const auto image = kwtest::captureWindow (window, png, [&] (const juce::Image& shot) {
        return kwtest::countPixelsNear (shot, dialArea(), dialBlue, 24) > 100
               && lightPixels (shot, childArea (install, "productName")) > 20;
    }, error);
    ASSERT_TRUE (image.isValid()) << error;

    // The window's grey shows through where the tint is hidden; a tint or the dark background square darkens it.
    const auto pictureCorner = [&] (juce::Component& tile) { return image.getPixelAt (area (tile, { 4, 4, 1, 1 }).getX(), area (tile, { 4, 4, 1, 1 }).getY()); };
    // The window's grey has a brightness of 64 / 255, about 0.25, so a value below 0.2 means that
    // something dark is drawn over it even without the tint.
    EXPECT_LT (pictureCorner (install).getBrightness(), 0.2f);
    // Both tiles have the same dark corner, so the extra loss of brightness comes from the tint.
    EXPECT_LT (pictureCorner (running).getBrightness(), pictureCorner (install).getBrightness() - 0.02f);

    // The running tile's dial draws its arc; the others have none.
    EXPECT_GT (kwtest::countPixelsNear (image, dialArea(), dialBlue, 24), 100);
    // Uses the running tile's dial box, moved to column 0, since both tiles share one layout; no
    // blue there means that the hidden dial is not drawn.
    EXPECT_EQ (kwtest::countPixelsNear (image, area (install, running.getProgressDial()->getBounds()), dialBlue, 24), 0);

    // Text in the size, button and name boxes of the installable tile.
    for (const auto* id : { "sizeLabel", "actionButton", "productName" })
        EXPECT_GT (lightPixels (image, childArea (install, id)), 10) << id;
    // No button and no size on the installed tile: its whole lower strip is the window's grey.
    const auto strip = area (installed, { 0, 240, 232, 45 });
    // The strip is 232 by 45, so all 10440 pixels have to match; one stray glyph or button edge is
    // enough to fail.
    EXPECT_EQ (kwtest::countPixelsNear (image, strip, juce::Colour (0xff404040), 6), strip.getWidth() * strip.getHeight());
    // The warning button's outline is red.
    const auto warningButton = childArea (warned, "actionButton");
    // The first warning colour is red at about half opacity. Over the window's 0x40 grey it mixes
    // to roughly 0.5 * 255 + 0.5 * 64 = 159, or 0x9f, for red and 32, or 0x20, for green and blue,
    // which is why pure red is not expected.
    EXPECT_GT (kwtest::countPixelsNear (image, warningButton, juce::Colour (0xff9f2020), 40), 60);
}
} // namespace
