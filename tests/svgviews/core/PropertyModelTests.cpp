/*
 * Checks how the properties in a control's JUCE ValueTree become component state, and how creation
 * from SVG ids fills that tree. Most tests build a control from an SVG string, write through
 * SVGControl::setProperty, then read the component, the tree or the names recorded in "notified".
 * The later ones go through the manager's documents and cover controls made inside a panel,
 * properties files, layers, hit areas and cell data. The manager lives in the fixture, which gtest
 * builds anew for each test, so it outlives the controls that a test body owns.
 */
#include <SvgTestClasses.h>
#include <SvgValueMatchers.h>

#include <CoreLib/globals/Values.h>
#include <SvgViews/core/PlaceholderControl.h>
#include <SvgViews/core/SVGBaseComponent.h>
#include <SvgViews/core/SVGControlTree.h>
#include <SvgViews/core/SVGManager.h>
#include <SvgViews/media/SVGImageView.h>

#include <gtest/gtest.h>

using Tandrel::SVGControl;
using Tandrel::SVGManager;
using kwtest::TestContainer;
using kwtest::TestControl;
using kwtest::sameVar;
using kwtest::varArray;

namespace
{
struct PropertyModelTest : ::testing::Test
{
    PropertyModelTest()
    {
        kwtest::registerTestClasses (manager);
        kwtest::addIndexDocuments (manager);
    }

    // Adds the SVG as a document, takes the name from the root element's id and asks the manager
    // to create that name. The text must be well-formed XML, because the parsed root is
    // dereferenced at once. The result is null when the created object is not a TestControl.
    // Calling it again with the same text gives a further, separate control.
    std::unique_ptr<TestControl> control (const juce::String& svg = "<svg id='TestC::class:TestControl' width='10' height='10'/>")
    {
        manager.addDocument (svg);
        juce::ValueTree scratch ("svgProperties");
        // parseId needs a tree to work on; this one is thrown away, since only the returned name
        // matters here.
        const auto name = SVGManager::parseId (juce::parseXML (svg)->getStringAttribute ("id"), scratch, nullptr);
        return std::unique_ptr<TestControl> (dynamic_cast<TestControl*> (manager.create (name)));
    }

    SVGManager manager { {} };
};

TEST_F (PropertyModelTest, DefaultsOfANewControl)
{
    // A manager of its own, without the fixture's classes and documents, so the values checked are
    // those a bare control starts with.
    const SVGManager plain ({});
    Tandrel::PlaceholderControl c (plain, nullptr, nullptr);
    const auto& tree = c.propertyTree;
    EXPECT_EQ (tree.getType(), juce::Identifier ("svgProperties"));
    // GenericRowsDriveTheComponent relies on this value: it disables a control without setting
    // "alphaDisabled" and expects an alpha of 0.4.
    EXPECT_TRUE (sameVar (tree["alphaDisabled"], 0.4));
    EXPECT_TRUE (sameVar (tree["enable"], true));
    EXPECT_TRUE (sameVar (tree["buffered"], false));
    EXPECT_TRUE (sameVar (tree["visible"], true));
    // The component's own flags: a fresh JUCE 7 component takes clicks and leaves its children's to them.
    bool self = false;
    // Both flags start as the opposite of the expected pair, so a call that failed to fill them in
    // could not pass.
    bool children = true;
    c.getInterceptsMouseClicks (self, children);
    // The first check ties the property to the component's real flags; the second pins the pair
    // itself, so a shift in both together is noticed too.
    EXPECT_TRUE (sameVar (tree["click"], varArray ({ self, children })));
    EXPECT_TRUE (sameVar (tree["click"], varArray ({ true, false })));
    EXPECT_EQ (c.getComponentID(), "");
}

TEST_F (PropertyModelTest, ADestroyedControlLeavesItsParentTree)
{
    juce::ValueTree root ("controlTree");
    auto c = control();
    // Copies of a ValueTree share their data, so this handle can still read the properties once
    // the control is gone.
    auto tree = c->propertyTree;
    root.appendChild (tree, nullptr);
    // Written straight to the tree because SVGControl::setProperty refuses these names. The
    // numbers are only markers whose removal can be seen.
    tree.setProperty ("control", 1, nullptr);
    tree.setProperty ("tree", 2, nullptr);
    tree.setProperty ("absoluteURL", "/TestC", nullptr);

    // Destruction must detach the node and drop "control" and "tree", while the path stays
    // readable for whoever still holds the tree.
    c.reset();
    EXPECT_EQ (root.getNumChildren(), 0);
    EXPECT_FALSE (tree.hasProperty ("control"));
    EXPECT_FALSE (tree.hasProperty ("tree"));
    EXPECT_TRUE (tree.hasProperty ("absoluteURL"));
}

// The control shows only when both properties are true, and an absent "settingsVisibility" counts
// as true. The values are converted first: 1 and the text "true" are on, the text "false" is off.
// The text "yes" is off as well, although juce::var's own conversion to bool would accept it.
TEST_F (PropertyModelTest, VisibilityFromVisibleAndSettingsVisibility)
{
    struct Row
    {
        juce::var visible;
        juce::var settingsVisibility; // void: absent
        bool shown;
    };
    const Row rows[] = {
        { true, {}, true },       { false, {}, false },      { true, false, false }, { true, true, true },
        { false, true, false },   { "true", "false", false }, { 1, 1, true },         { true, "yes", false },
    };
    for (const auto& row : rows)
    {
        // A fresh control per row, since a "settingsVisibility" once written would carry over into
        // the rows where it should be absent.
        auto c = control();
        if (! row.settingsVisibility.isVoid())
            SVGControl::setProperty (*c, "settingsVisibility", row.settingsVisibility);
        // Written last, so the change of "visible" has to take the stored "settingsVisibility"
        // into account.
        SVGControl::setProperty (*c, "visible", row.visible);
        EXPECT_EQ (c->isVisible(), row.shown)
            << juce::JSON::toString (row.visible) << " / " << juce::JSON::toString (row.settingsVisibility);
    }
}

TEST_F (PropertyModelTest, GenericRowsDriveTheComponent)
{
    auto c = control();
    SVGControl::setProperty (*c, "enable", false);
    EXPECT_FALSE (c->isEnabled());
    EXPECT_FLOAT_EQ (c->getAlpha(), 0.4f); // the hook ran: disabled look
    // The control is still disabled here, so the new value has to reach the alpha at once, without
    // "enable" being written again.
    SVGControl::setProperty (*c, "alphaDisabled", 0.2);
    EXPECT_FLOAT_EQ (c->getAlpha(), 0.2f);
    // Text is accepted as a bool, and enabling returns the alpha to 1 rather than leaving the 0.2
    // of the disabled look.
    SVGControl::setProperty (*c, "enable", "true");
    EXPECT_TRUE (c->isEnabled());
    EXPECT_FLOAT_EQ (c->getAlpha(), 1.0f);

    SVGControl::setProperty (*c, "buffered", true);
    EXPECT_NE (c->getCachedComponentImage(), nullptr);

    // With only one entry the missing second one counts as false, so clicks on children are
    // switched off.
    SVGControl::setProperty (*c, "click", varArray ({ true }));
    bool self = true;
    bool children = true;
    c->getInterceptsMouseClicks (self, children);
    EXPECT_TRUE (self);
    EXPECT_FALSE (children);
    SVGControl::setProperty (*c, "click", false); // a single value does nothing
    c->getInterceptsMouseClicks (self, children);
    EXPECT_TRUE (self);

    SVGControl::setProperty (*c, "size", varArray ({ 40, 30 }));
    EXPECT_EQ (c->getBounds(), juce::Rectangle<int> (0, 0, 40, 30));
    SVGControl::setProperty (*c, "size", 12); // a font size in some label genres
    EXPECT_EQ (c->getBounds(), juce::Rectangle<int> (0, 0, 40, 30));

    // "baseSize" is meant for the enclosing SVGBaseComponent, not the direct parent. With a plain
    // component between the two, base takes 640 by 480 and middle keeps its empty bounds.
    Tandrel::SVGBaseComponent base;
    juce::Component middle;
    base.addChildComponent (middle);
    middle.addChildComponent (*c);
    SVGControl::setProperty (*c, "baseSize", varArray ({ 640, 480 }));
    EXPECT_EQ (base.getBounds(), juce::Rectangle<int> (0, 0, 640, 480));
    EXPECT_EQ (middle.getBounds(), juce::Rectangle<int>());
    // base and middle are declared after c and so are destroyed before it; c is taken out while
    // they all still exist.
    middle.removeChildComponent (c.get());
}

TEST_F (PropertyModelTest, MimicDisableActsOnANamedChangeOnly)
{
    // A control without a disabled look of its own (the image view), so only "mimicDisable" touches its alpha.
    std::unique_ptr<juce::Component> made (dynamic_cast<juce::Component*> (manager.create ("ImageView")));
    auto* c = dynamic_cast<Tandrel::SVGImageView*> (made.get());
    ASSERT_NE (c, nullptr);
    // Changes the look alone: the alpha falls to 0.4 while the component stays enabled.
    SVGControl::setProperty (*c, "mimicDisable", true);
    EXPECT_FLOAT_EQ (c->getAlpha(), 0.4f);
    EXPECT_TRUE (c->isEnabled());

    // 0.7 is neither the dimmed 0.4 nor the full 1, so it reveals whether the pass that follows
    // touches the alpha.
    c->setAlpha (0.7f);
    c->applyProperty (*c, nullptr, true); // everything, but not "mimicDisable"
    // JUCE keeps the alpha in steps of 1/255. 0.4 and 0.2 are 102 and 51 steps and come back
    // exactly, but 0.7 would be 178.5, so it returns as about 0.698 or 0.702 and needs a
    // tolerance.
    EXPECT_NEAR (c->getAlpha(), 0.7f, 0.01f); // stored in 8 bits

    SVGControl::setProperty (*c, "mimicDisable", false);
    EXPECT_FLOAT_EQ (c->getAlpha(), 1.0f);
}

// Both ways in are covered, a single setProperty and a whole set through applyProperties. A
// reserved name in a set is skipped without stopping the others, so "info" beside "tree" still
// arrives.
TEST_F (PropertyModelTest, ReservedNamesAreNeverWritten)
{
    auto c = control();
    for (const auto* reserved : { "absoluteURL", "tree", "control" })
    {
        SVGControl::setProperty (*c, reserved, "x");
        EXPECT_FALSE (c->propertyTree.hasProperty (reserved)) << reserved;
    }
    juce::NamedValueSet fromJson;
    fromJson.set ("tree", 1);
    fromJson.set ("info", "i");
    c->applyProperties (fromJson, nullptr);
    EXPECT_FALSE (c->propertyTree.hasProperty ("tree"));
    EXPECT_EQ (c->propertyTree["info"].toString(), "i");

    // setProperty tells everyone, the control included, unless told otherwise.
    c->notified.clear();
    SVGControl::setProperty (*c, "info", "j");
    // The third argument names who is not to be told. Two writes therefore leave one entry in
    // "notified", while the tree holds the second value.
    SVGControl::setProperty (*c, "info", "k", c.get());
    EXPECT_EQ (c->notified, juce::Array<juce::Identifier> ({ "info" }));
    EXPECT_EQ (c->propertyTree["info"].toString(), "k");
}

TEST_F (PropertyModelTest, TargetsReachDirectChildrenOnly)
{
    auto parent = control();
    auto direct = control();
    auto other = control();
    auto grandchild = control();
    direct->setComponentID ("selectedItem");
    other->setComponentID ("other");
    // Has the same id as the direct child and sits below "other", which is added first. A search
    // that went down into children would meet this one before the right one.
    grandchild->setComponentID ("selectedItem");
    parent->addChildComponent (*other);
    parent->addChildComponent (*direct);
    other->addChildComponent (*grandchild);

    // The entries are the child's id, the property to set there and its value.
    SVGControl::setProperty (*parent, "targetLine", varArray ({ "selectedItem", "info", "Options" }));
    EXPECT_EQ (direct->propertyTree["info"].toString(), "Options");
    EXPECT_FALSE (grandchild->propertyTree.hasProperty ("info"));
    EXPECT_TRUE (direct->notified.contains ("info"));

    SVGControl::setProperty (*parent, "targetLine", varArray ({ "selectedItem", "label" })); // too short
    EXPECT_FALSE (direct->propertyTree.hasProperty ("label"));

    // 7 is not an object and no child is called "nobody". Both are passed over, and the entry
    // after them must still be applied.
    SVGControl::applyTargets (*parent, juce::Array<juce::var> { 7, Tandrel::makePropertyObject ("nobody", juce::String ("x"), 1),
                                                                Tandrel::makePropertyObject ("other", juce::String ("value"), 5) });
    EXPECT_TRUE (sameVar (other->propertyTree["value"], 5));
    parent->removeAllChildren();
    other->removeAllChildren();
}

TEST_F (PropertyModelTest, AutoArrangeFollowsItsSources)
{
    juce::Component parent;
    parent.setSize (300, 100);
    auto c = control();
    // The list is read in pairs of own dimension and source. Three entries leave "height" without
    // a source, and the whole list is then dropped, even the complete first pair.
    SVGControl::setProperty (*c, "autoArrange", varArray ({ "width", "parent.width", "height" }));
    EXPECT_TRUE (c->getArrangements().isEmpty());

    auto child = control();
    child->setComponentID ("handle");
    child->setSize (10, 44);
    c->addChildComponent (*child);
    // Of three pairs two are kept: "depth" is not something a component can be arranged by, and
    // unlike an incomplete list it costs only its own pair.
    SVGControl::setProperty (*c, "autoArrange",
                             varArray ({ "width", "parent.width", "depth", "parent.width", "height", "handle.height" }));
    EXPECT_EQ (c->getArrangements().size(), 2);

    parent.addChildComponent (*c); // parent hierarchy changed: arranged
    EXPECT_EQ (c->getWidth(), 300);
    EXPECT_EQ (c->getHeight(), 44);
    parent.setSize (500, 100);
    // Reads the sources again, so the width follows the parent from 300 to 500.
    c->applyArrangement();
    EXPECT_EQ (c->getWidth(), 500);

    auto centred = control();
    centred->setSize (100, 20);
    SVGControl::setProperty (*centred, "autoArrange", varArray ({ "centreX", "parent.centreX" }));
    parent.addChildComponent (*centred);
    // The parent is 500 wide by now, so its centre is at 250; a control 100 wide then has its left
    // edge at 200.
    EXPECT_EQ (centred->getBounds().getCentreX(), 250);

    parent.removeAllChildren();
    c->removeAllChildren();
}

TEST_F (PropertyModelTest, APropertiesFileAppliesAfterTheInstanceId)
{
    const auto panel = std::unique_ptr<juce::Component> (manager.create ("TestPanel"));
    ASSERT_NE (panel, nullptr);
    auto* inner = dynamic_cast<TestControl*> (panel->findChildWithID ("inner"));
    ASSERT_NE (inner, nullptr);

    // During initialise the file overwrote the instance's colour; the creator's second pass then gave the
    // instance's colour back and told the control. Keys only in the file stay.
    EXPECT_EQ (inner->propertyTree["colour"].toString(), "argb#FFFF0000");
    EXPECT_EQ (std::count (inner->notified.begin(), inner->notified.end(), juce::Identifier ("colour")), 1);
    EXPECT_EQ (inner->propertyTree["info"].toString(), "from the properties file");

    // A properties file that cannot be found must not keep the control from being created.
    auto missing = control ("<svg id='TestM::class:TestControl::propertiesFile:TestNoSuchFile.json' width='5' height='5'/>");
    ASSERT_NE (missing, nullptr);
    // This file holds an array of cells, each an object of its own. Its contents must not be taken
    // for properties of the control, so no "componentID" may appear.
    auto notAnObject = control ("<svg id='TestN::class:TestControl::propertiesFile:TestCells.json' width='5' height='5'/>");
    EXPECT_FALSE (notAnObject->propertyTree.hasProperty ("componentID"));
}

TEST_F (PropertyModelTest, CreateLayerComponentPlacesTheControlAtItsDrawing)
{
    const auto panel = std::unique_ptr<juce::Component> (manager.create ("TestPanel"));
    auto* inner = panel->findChildWithID ("inner");
    ASSERT_NE (inner, nullptr);
    EXPECT_EQ (inner->getBounds(), juce::Rectangle<int> (40, 50, 60, 30));
    EXPECT_EQ (inner->getParentComponent(), panel.get());
    // JUCE draws children in index order, so the last one lies in front of the panel's other
    // children.
    EXPECT_EQ (panel->getChildComponent (panel->getNumChildComponents() - 1), inner);
    EXPECT_EQ (inner->getComponentID(), "inner");
    EXPECT_TRUE (inner->isVisible());

    // At the drawing's bounds less the offset, added without being made visible.
    auto genre = std::make_shared<juce::XmlElement> (*juce::parseXML (R"(<svg width="200" height="100">
        <rect id="frame" width="200" height="100" fill="#202020"/>
        <g id="hidden::genre:TestSwatch::visible:false"><rect x="40" y="50" width="60" height="30" fill="none"/></g></svg>)"));
    std::unique_ptr<juce::Component> holder;
    // The drawing lies at (40, 50); less the offset (10, 20) that gives (30, 30), with the size
    // unchanged. The holder owns the control, and the panel only refers to it as a child.
    SVGControl::createLayerComponent (*panel, manager, genre, "hidden", { 10, 20 }, holder);
    ASSERT_NE (dynamic_cast<TestControl*> (holder.get()), nullptr);
    EXPECT_EQ (holder->getBounds(), juce::Rectangle<int> (30, 30, 60, 30));
    EXPECT_EQ (holder->getParentComponent(), panel.get());
    EXPECT_FALSE (holder->isVisible());
    // The next call puts another component into the holder, destroying this one. Were it still a
    // child, the panel's child count would drop between the two readings below.
    panel->removeChildComponent (holder.get());

    // A layer that is only artwork stays a drawable in the holder, outside the hierarchy.
    const int before = panel->getNumChildComponents();
    SVGControl::createLayerComponent (*panel, manager, genre, "frame", { 10, 20 }, holder);
    EXPECT_NE (dynamic_cast<juce::Drawable*> (holder.get()), nullptr);
    EXPECT_EQ (holder->getParentComponent(), nullptr);
    EXPECT_EQ (panel->getNumChildComponents(), before);

    // The holder still owns the drawable of the previous call, so a non-null holder shows that it
    // was left alone.
    SVGControl::createLayerComponent (*panel, manager, genre, "", { 0, 0 }, holder);
    EXPECT_NE (holder, nullptr); // an empty name does nothing
}

// There are three answers: 1 inside the hit layer, 0 outside it, and -1 when the control has no
// such layer to ask.
TEST_F (PropertyModelTest, HitAreaAnswersForTheLayerAsDrawn)
{
    auto plain = control();
    EXPECT_EQ (plain->hitTestHitArea (1, 1, {}), -1);

    auto c = control (R"(<svg id="TestHit::class:TestControl::hit:zone" width="100" height="100" viewBox="0 0 100 100">
        <rect id="zone" x="10" y="10" width="20" height="20" fill="#ffffff"/></svg>)");
    ASSERT_NE (c->getHitArea(), nullptr);
    const auto transform = juce::AffineTransform::scale (2.0f).translated (5.0f, 5.0f); // drawn at (25..65)
    // Taken back through the transform, 35 becomes (35 - 5) / 2 = 15, inside the layer's 10 to 30.
    // 64 becomes 29.5, just within the far edge.
    EXPECT_EQ (c->hitTestHitArea (35, 35, transform), 1);
    EXPECT_EQ (c->hitTestHitArea (64, 64, transform), 1);
    EXPECT_EQ (c->hitTestHitArea (15, 15, transform), 0); // inside the untransformed layer only
    // Taken back once, 80 becomes 37.5 and misses. A layer transformed twice would span 55 to 135
    // and wrongly include it.
    EXPECT_EQ (c->hitTestHitArea (80, 80, transform), 0); // inside the layer transformed twice only
    EXPECT_EQ (c->hitTestHitArea (15, 15, {}), 1);

    // Naming a layer that the drawing lacks gives the same answer as naming none.
    auto noLayer = control ("<svg id='TestHitless::class:TestControl::hit:nothing' width='5' height='5'/>");
    EXPECT_EQ (noLayer->hitTestHitArea (1, 1, {}), -1);
}

TEST_F (PropertyModelTest, ControlTreeValueAndArrayHelpers)
{
    auto c = control();
    EXPECT_EQ (c->getControlTree(), nullptr);
    Tandrel::SVGControlTree::Ptr tree = new Tandrel::SVGControlTree (manager);
    // Goes directly to the ValueTree, as setProperty would refuse the reserved name "tree".
    c->propertyTree.setProperty ("tree", juce::var (tree.get()), nullptr);
    EXPECT_EQ (c->getControlTree(), tree);
    // A value of the wrong kind must read as no tree at all.
    c->propertyTree.setProperty ("tree", "text", nullptr);
    EXPECT_EQ (c->getControlTree(), nullptr);

    c->notified.clear();
    // Takes only the tree, yet the control must hear of the change as of any other.
    SVGControl::setValueTrue (c->propertyTree);
    EXPECT_TRUE (sameVar (c->propertyTree["value"], true));
    EXPECT_EQ (c->notified, juce::Array<juce::Identifier> ({ "value" }));

    const auto values = varArray ({ 1, "two" });
    EXPECT_TRUE (sameVar (Tandrel::getArrayElement (values, 1), "two"));
    // An index past the end, a negative one and a value that is no array all yield a void var, so
    // callers need no range check.
    EXPECT_TRUE (sameVar (Tandrel::getArrayElement (values, 2), {}));
    EXPECT_TRUE (sameVar (Tandrel::getArrayElement (values, -1), {}));
    EXPECT_TRUE (sameVar (Tandrel::getArrayElement (juce::var (5), 0), {}));
}

TEST_F (PropertyModelTest, PopulateFromStreamPassesTheResourceToTheCells)
{
    auto container = std::make_unique<TestContainer> (manager, nullptr, nullptr);

    // A tree separate from the container's own. The last argument of populateFromStream names the
    // property in it that holds the resource's name.
    juce::ValueTree tree ("svgProperties");
    container->populateFromStream (manager, tree, "cellData");
    // Neither an absent property nor a resource that cannot be found hands anything to the cells.
    EXPECT_TRUE (container->cellData.isVoid());
    tree.setProperty ("cellData", "TestNoCells.json", nullptr);
    container->populateFromStream (manager, tree, "cellData");
    EXPECT_TRUE (container->cellData.isVoid());

    tree.setProperty ("cellData", "TestCells.json", nullptr);
    container->populateFromStream (manager, tree, "cellData");
    ASSERT_TRUE (container->cellData.isArray());
    EXPECT_EQ (container->cellData.size(), 2);
    EXPECT_EQ (container->cellData[1]["componentID"].toString(), "second");
}
} // namespace
