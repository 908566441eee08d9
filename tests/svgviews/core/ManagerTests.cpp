/*
 * Checks how SVGManager registers genres from SVG documents, looks up classes, and builds controls
 * from both, and also its resource streams, script engines and delayed calls. A document's ids
 * name genres, each tied to a class keyword; creating a control finds the genre, then the class
 * factory, then applies properties from the genre, the instance element and any extras. The
 * ManagerTest fixture gives each test a fresh manager with the test classes registered, so changes
 * to its registries don't carry over. Controls come back as raw pointers, which the tests wrap
 * with own.
 */
#include <MessagePump.h>
#include <SvgTestClasses.h>
#include <SvgValueMatchers.h>

#include <CoreLib/script/ScriptEngine.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/SVGManager.h>
#include <SvgViews/core/TraceSink.h>
#include <SvgViews/layout/SVGGeneric.h>
#include <SvgViews/text/SVGLabel.h>

#include <EmbeddedResources.h>

#include <gtest/gtest.h>

using Tandrel::SVGManager;
using kwtest::TestContainer;
using kwtest::TestControl;
using kwtest::sameVar;

namespace
{
// Takes over the raw pointer returned by the manager's create functions, so a control is deleted
// even when a check fails. Null stays null, so the result can still be compared with nullptr.
std::unique_ptr<juce::Component> own (juce::Component* c)
{
    return std::unique_ptr<juce::Component> (c);
}

/** A manager with the test classes, and TestControl also as "Button", for the cases that use the
    application's own names. */
struct ManagerTest : ::testing::Test
{
    ManagerTest()
    {
        kwtest::registerTestClasses (manager);
        // Registers a class but no genre: "Button" can be named by a document's "class" entry, but
        // not by an element's "genre" entry. The instance pointer is null when a control is
        // created without an element.
        manager.registerClass ("Button", [] (const SVGManager& m, const std::shared_ptr<juce::XmlElement>& genre,
                                             const juce::XmlElement* instance) -> Tandrel::SVGClass* {
            return new TestControl (m, genre, instance);
        });
    }

    std::unique_ptr<juce::Component> fromElement (const juce::String& xml)
    {
        // The parsed element is kept in the fixture so that it outlives the call, and the next
        // call replaces it. The text has to be well formed, since the result is dereferenced
        // straight away.
        element = juce::parseXML (xml);
        return own (manager.createFromElement (*element));
    }

    SVGManager manager { {} };
    std::unique_ptr<juce::XmlElement> element;
};

// The root id packs everything into one string: the genre name, its class, then the properties
// "value" and "click". Several tests check which of these reach a control and which are
// overridden.
const char* const primaryButton = R"(<svg id="PrimaryButton::class:Button::value:true::click:false:false"
    width="80" height="20" viewBox="0 0 80 20"><rect id="normal" width="80" height="20" fill="#336699"/></svg>)";

TEST_F (ManagerTest, TheBuiltInGenresExistWithoutDocuments)
{
    const char* builtIns[] = { "Label", "ImageView", "Html", "FlexBox", "DragAndDropFlexBox", "CachedFlexBox",
                               "ListBox", "DynamicGenre", "PageSwitcher", "CodeEditor", "AutoArrangerLayout",
                               "OcellanLogoAnim" };
    // Together with the loop below, this shows that the listed keywords are the whole set. The
    // classes registered by the fixture add nothing to the count.
    EXPECT_EQ (manager.getGenreNames().size(), 12);
    for (const auto* keyword : builtIns)
    {
        EXPECT_TRUE (manager.hasGenre (keyword)) << keyword;
        EXPECT_TRUE (manager.hasClass (keyword)) << keyword;
    }

    // In an instance id the part before the first colon names the control, "genre" picks what to
    // build, and the remaining pairs become properties.
    const auto label = fromElement (R"(<g id="errorMessage::genre:Label::vAlign:middle"><rect width="10" height="10"/></g>)");
    ASSERT_NE (label, nullptr);
    EXPECT_NE (dynamic_cast<Tandrel::SVGLabel*> (label.get()), nullptr);
    EXPECT_EQ (label->getComponentID(), "errorMessage");
    EXPECT_EQ (dynamic_cast<Tandrel::SVGClass*> (label.get())->propertyTree["vAlign"].toString(), "middle");

    // A keyword registered only as a class is no genre.
    EXPECT_EQ (fromElement (R"(<g id="b::genre:Button"><rect width="10" height="10"/></g>)"), nullptr);
    // The same id syntax works as plain text, without an element.
    EXPECT_EQ (own (manager.create ("list::genre:CachedFlexBox"))->getComponentID(), "list");
    EXPECT_EQ (own (manager.create ("CachedFlexBox"))->getComponentID(), "");
}

TEST_F (ManagerTest, ADocumentWhoseRootNamesAClassIsOneGenre)
{
    // Because the root names a class, the document is one genre and its groups are just content.
    // "Inner" and "Deep" would each qualify in a collection, but here they are not registered, so
    // the count is 1.
    EXPECT_EQ (manager.addDocument (R"(<svg id="LoginView::class:Generic" width="100" height="50">
        <g id="Inner::class:Generic"><rect width="5" height="5"/></g>
        <g id="wrapper"><g id="Deep::class:TestControl"><rect width="5" height="5"/></g></g>
      </svg>)"),
               1);
    EXPECT_TRUE (manager.hasGenre ("LoginView"));
    EXPECT_FALSE (manager.hasGenre ("Inner"));
    EXPECT_FALSE (manager.hasGenre ("Deep"));
    // Created without an element, a control from a document's genre takes the genre name as its
    // component ID.
    EXPECT_EQ (own (manager.create ("LoginView"))->getComponentID(), "LoginView");
}

TEST_F (ManagerTest, ACollectionRegistersItsClassGroupsAndSearchesOnlyPlainGroups)
{
    // The root names no class, so its groups are searched. "AlertIcon" counts directly, and
    // "PrimaryButton" is found through two plain groups. A group with an unknown class or with a
    // genre entry is neither registered nor searched, a rect is no group, and a group without a
    // name can't be a genre. That leaves 2.
    EXPECT_EQ (manager.addDocument (R"(<svg id="Layer_1" width="100" height="50">
        <g id="AlertIcon::class:_TestControl::icon:1"><circle r="4"/></g>
        <g id="wrapper"><g id="inner"><g id="PrimaryButton::class:Button"><rect width="5" height="5"/></g></g></g>
        <g id="Unknown::class:NoSuchClass"><g id="Hidden::class:DynamicIcon"><rect width="5" height="5"/></g></g>
        <g id="notAGenre::genre:Label"><g id="AlsoHidden::class:DynamicIcon"><rect width="5" height="5"/></g></g>
        <rect id="Outside::class:DynamicIcon" width="5" height="5"/>
        <g id="::class:DynamicIcon"><rect width="5" height="5"/></g>
      </svg>)"),
               2);
    EXPECT_TRUE (manager.hasGenre ("AlertIcon"));
    EXPECT_TRUE (manager.hasGenre ("PrimaryButton"));
    for (const auto* name : { "Layer 1", "Unknown", "Hidden", "AlsoHidden", "Outside", "" })
        EXPECT_FALSE (manager.hasGenre (name)) << name;

    const auto icon = own (manager.create ("AlertIcon"));
    ASSERT_NE (icon, nullptr);
    // The cast shows that a class written with a leading underscore still yields a TestControl,
    // and the property from the group's id arrives on it.
    EXPECT_TRUE (sameVar (dynamic_cast<TestControl*> (icon.get())->propertyTree["icon"], 1));
}

TEST_F (ManagerTest, TheDocumentAddedLastWinsAndMayReplaceABuiltInGenre)
{
    manager.addDocument (R"(<svg id="SingleProductInstaller::class:Generic" width="100" height="50" viewBox="0 0 100 50"/>)");
    manager.addDocument (R"(<svg id="SingleProductInstaller::class:Generic" width="300" height="40" viewBox="0 0 300 40"/>)");
    // Both documents use one name; the width of 300 comes from the second.
    EXPECT_EQ (own (manager.create ("SingleProductInstaller"))->getWidth(), 300);

    EXPECT_EQ (manager.addDocument (R"(<svg id="Label::class:Generic" width="10" height="10"/>)"), 1);
    // The temporary owner lives until the end of the statement, so the cast looks at a control
    // that still exists.
    EXPECT_NE (dynamic_cast<Tandrel::SVGGeneric*> (own (manager.create ("Label")).get()), nullptr);
}

TEST_F (ManagerTest, TextThatIsNoSvgDocumentRegistersNothing)
{
    juce::StringArray warnings;
    // setCapture returns the sink that was active before. The new one refers to the local warnings
    // array, so it has to be taken out again before the test returns; the checks in between are
    // non-fatal and can't skip that step.
    const auto previous = Tandrel::svgTraceSink::setCapture ([&] (auto, const juce::String& m) { warnings.add (m); });
    // The cases include text that is not XML, a wrong root element, a document cut short, an
    // unclosed group, a root with a class but no name, and a valid collection without any class
    // groups.
    for (const auto* text : { "", "not xml at all", "<html id=\"V::class:Generic\"/>", "<svg id=\"V::class:Generic",
                              "<svg id=\"V::class:Generic\"><g></svg>", "<svg id=\"::class:Generic\"/>",
                              "<svg><g id=\"x\"/></svg>" })
        EXPECT_EQ (manager.addDocument (text), 0) << text;
    EXPECT_EQ (manager.registerDocument (nullptr), 0);
    Tandrel::svgTraceSink::setCapture (previous);
    EXPECT_FALSE (warnings.isEmpty());
    // Just the built-in genres are left, so a rejected document leaves nothing behind.
    EXPECT_EQ (manager.getGenreNames().size(), 12);
}

TEST_F (ManagerTest, TheApplicationsWayOfAddingTheIndexDocuments)
{
    // The tests' index: the application's resources plus the fixtures.
    EXPECT_EQ (kwtest::addIndexDocuments (manager), 83);
    // The total above has to be adjusted when a document with genres joins or leaves the index.
    // This list then shows which genre is absent, and its spellings must equal the ids in the
    // documents letter for letter.
    for (const auto* genre : { "TestWindowView", "TestSwatch", "TestPanel", "TestDot", "TestRing", "TestGlyphs",
                               "TestWiringView", "TestSourcePicker", "TestLoginView", "TestButtonAllStates",
                               "TestComboBox", "TestComboBoxDown", "TestMediaView",
                               "TestButtonView", "TestIconButton", "TestChooser", "TestFlexCells", "TestRow",
                               "TestPathSlider", "TestLed", "TestSliderView", "LoadingDial", "ExpressionLed",
                               "DownloadProgressBar", "TestArrangerButton", "TestArrangerSwitch", "TestArrangerView",
                               "SentryConsent", "InstallerCancelButton", "OnBoardingView", "LocationSelector",
                               "AlertDialouge", "ConfirmationDialog", "ErrorDialouge", "LoadingDialouge", "CloseButton" })
        EXPECT_TRUE (manager.hasGenre (genre)) << genre;
}

TEST_F (ManagerTest, ClassesAreLookedUpWhenAControlIsBuilt)
{
    manager.addDocument (primaryButton);
    // The document was added while "Button" still made a TestControl. The genre refers to its
    // class by keyword, so the factory registered last decides what create builds.
    manager.registerClass ("Button", [] (const SVGManager& m, const std::shared_ptr<juce::XmlElement>& genre,
                                         const juce::XmlElement* instance) -> Tandrel::SVGClass* {
        return new TestContainer (m, genre, instance);
    });
    EXPECT_NE (dynamic_cast<TestContainer*> (own (manager.create ("PrimaryButton")).get()), nullptr);

    // The genres stay, the classes go: nothing is built any more.
    manager.clearClasses();
    // Genres and classes are separate registries. A genre whose class is gone is still listed, but
    // create returns null for it.
    EXPECT_TRUE (manager.hasGenre ("PrimaryButton"));
    EXPECT_EQ (manager.create ("PrimaryButton"), nullptr);
    EXPECT_EQ (manager.create ("Label"), nullptr);

    // The built-in classes come back with their genres; documents' genres are gone.
    manager.resetRegistries();
    EXPECT_FALSE (manager.hasGenre ("PrimaryButton"));
    EXPECT_NE (own (manager.create ("Label")), nullptr);
}

TEST_F (ManagerTest, InstancePropertiesWinOverGenreAndConstructor)
{
    manager.addDocument (primaryButton);

    // "value" is set three times: true from the genre, false by the constructor, and true again
    // from this instance, which is applied last and wins.
    const auto button = fromElement (R"(<g id="loginButton::genre:PrimaryButton::value:true"><rect width="80" height="20"/></g>)");
    ASSERT_NE (button, nullptr);
    auto& control = *dynamic_cast<TestControl*> (button.get());
    EXPECT_EQ (button->getComponentID(), "loginButton");
    EXPECT_TRUE (sameVar (control.propertyTree["genre"], "PrimaryButton"));
    // The constructor wrote false after initialise; the creator applied the instance again, and told the control.
    EXPECT_TRUE (sameVar (control.propertyTree["value"], true));
    EXPECT_EQ (control.notified.getLast(), juce::Identifier ("value"));

    // Only in the genre root: lost. "click" on the genre alone: the component keeps its own flags.
    const auto plain = own (manager.create ("PrimaryButton"));
    // No instance comes after the constructor here, so its false replaces the true from the genre.
    EXPECT_TRUE (sameVar (dynamic_cast<TestControl*> (plain.get())->propertyTree["value"], false));
    bool self = false;
    bool children = false;
    bool freshSelf = false;
    bool freshChildren = false;
    // Reads the defaults from a new juce component, so the comparison below doesn't depend on a
    // fixed value for the children flag.
    juce::Component().getInterceptsMouseClicks (freshSelf, freshChildren);
    plain->getInterceptsMouseClicks (self, children);
    EXPECT_TRUE (self);
    EXPECT_EQ (children, freshChildren);

    // With an element, create takes the text as the genre, not the element's own.
    element = juce::parseXML (R"(<g id="other::genre:TestNothing::value:true"><rect width="80" height="20"/></g>)");
    // The element's own genre, "TestNothing", is ignored in favour of the text, but its name and
    // its properties are still used.
    const auto asButton = own (manager.create ("PrimaryButton", element.get()));
    ASSERT_NE (dynamic_cast<TestControl*> (asButton.get()), nullptr);
    EXPECT_EQ (asButton->getComponentID(), "other");
    EXPECT_TRUE (sameVar (dynamic_cast<TestControl*> (asButton.get())->propertyTree["value"], true));

    // "click" on the instance: off.
    const auto unclickable = fromElement (R"(<g id="b::genre:PrimaryButton::click:false:false"><rect width="80" height="20"/></g>)");
    // The two values after "click" are for the control itself and for its children; both are
    // switched off.
    unclickable->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children);
}

TEST_F (ManagerTest, NoPropertyChangeReachesTheControlDuringInitialise)
{
    manager.addDocument (primaryButton);
    element = juce::parseXML (R"(<g id="b::genre:PrimaryButton::label:OK::visible:false"/>)");
    // Without extra properties there is no step after the constructor.
    const auto button = own (manager.createFromGenre ("PrimaryButton", element.get(), {}));
    auto& control = *dynamic_cast<TestControl*> (button.get());
    // The single entry is the constructor's own write. "label" and "visible" were applied silently
    // during initialise, as the next checks show by their effect.
    EXPECT_EQ (control.notified, juce::Array<juce::Identifier> ({ "value" }));
    EXPECT_EQ (control.propertyTree["label"].toString(), "OK");
    EXPECT_FALSE (button->isVisible());
    // This function does not apply the element's name "b"; the component ID stays that of the
    // genre.
    EXPECT_EQ (button->getComponentID(), "PrimaryButton");
}

TEST_F (ManagerTest, ExtraPropertiesAreAppliedWithoutTheReservedNames)
{
    // Three reserved names and one ordinary one, so the test can see that just the reserved ones
    // are held back.
    juce::ValueTree extra ("svgProperties");
    extra.setProperty ("absoluteURL", "/x", nullptr);
    extra.setProperty ("tree", 1, nullptr);
    extra.setProperty ("control", 2, nullptr);
    extra.setProperty ("info", "kept", nullptr);
    // An unknown genre gives null, whatever extras come with it.
    const auto control = own (manager.createNamed ("TestSwatchless", nullptr, extra, "x"));
    EXPECT_EQ (control, nullptr);

    manager.addDocument (R"(<svg id="TestThing::class:TestControl" width="10" height="10"/>)");
    // The last argument becomes the component ID in place of the genre name.
    const auto thing = own (manager.createNamed ("TestThing", nullptr, extra, "named"));
    const auto& tree = dynamic_cast<TestControl*> (thing.get())->propertyTree;
    EXPECT_EQ (thing->getComponentID(), "named");
    EXPECT_EQ (tree["info"].toString(), "kept");
    for (const auto* reserved : { "absoluteURL", "tree", "control" })
        EXPECT_FALSE (tree.hasProperty (reserved)) << reserved;
}

TEST_F (ManagerTest, StreamsReadTheCompiledInBytesInPlace)
{
    // The folders are dropped and the dot becomes an underscore, so this path leads to the
    // resource "UISVGLibExpressionDialOverFunction_js", the name used for the direct lookup below.
    const auto stream = manager.openStream ("a/b/UISVGLibExpressionDialOverFunction.js");
    ASSERT_NE (stream, nullptr);
    int size = 0;
    const char* bytes = EmbeddedResources::findByName ("UISVGLibExpressionDialOverFunction_js", size);
    auto* memory = dynamic_cast<juce::MemoryInputStream*> (stream.get());
    ASSERT_NE (memory, nullptr);
    // Equal addresses prove that the stream reads the embedded bytes themselves and not a copy.
    EXPECT_EQ (memory->getData(), static_cast<const void*> (bytes));
    EXPECT_EQ (memory->getDataSize(), static_cast<size_t> (size));

    EXPECT_EQ (manager.openStream ("missing.json"), nullptr);
    EXPECT_EQ (manager.openStream (""), nullptr);
    // A name already in the resource form is accepted as well.
    EXPECT_NE (manager.openStream ("TestSwatch_svg"), nullptr);

    // The bytes live as long as the program: a stream may outlive its manager.
    std::shared_ptr<juce::InputStream> survivor;
    {
        const SVGManager shortLived ({});
        // The manager is destroyed at the closing brace, while the stream is kept and read
        // afterwards.
        survivor = shortLived.openStream ("TestSwatch.svg");
    }
    ASSERT_NE (survivor, nullptr);
    EXPECT_TRUE (survivor->readEntireStreamAsString().contains ("TestSwatch::class:TestControl"));
}

TEST_F (ManagerTest, EnginesRunTheResourceScriptsAndGetTheScriptObjects)
{
    // The caller owns the engine that createEngine returns, hence the unique_ptr.
    std::unique_ptr<Tandrel::ScriptEngine> engine (manager.createEngine());
    // Without script objects, an engine has the engine's own objects only.
    const Tandrel::ScriptEngine plain;
    EXPECT_EQ (engine->getRootObjectProperties().size(), plain.getRootObjectProperties().size());

    const auto script = manager.openStream ("UISVGLibExpressionDialOverFunction.js")->readEntireStreamAsString();
    // The script has to run first, because it defines the "property" function called next.
    ASSERT_TRUE (engine->execute (script).wasOk());
    // callFunction takes a pointer to its arguments and their count, so each value needs a
    // variable of its own.
    juce::var one (1);
    juce::var zero (0);
    EXPECT_TRUE (static_cast<bool> (engine->callFunction ("property", &one, 1)));
    EXPECT_FALSE (static_cast<bool> (engine->callFunction ("property", &zero, 1)));

    auto* object = new juce::DynamicObject();
    object->setProperty ("answer", 42);
    manager.setScriptObject ("Settings", object);
    // A new engine is made after each change to the script objects, so the check reads what
    // createEngine puts in.
    std::unique_ptr<Tandrel::ScriptEngine> withObject (manager.createEngine());
    EXPECT_EQ (static_cast<int> (withObject->evaluate ("Settings.answer")), 42);

    // Passing null removes the object under that name.
    manager.setScriptObject ("Settings", nullptr);
    std::unique_ptr<Tandrel::ScriptEngine> withoutObject (manager.createEngine());
    EXPECT_FALSE (withoutObject->getRootObjectProperties().contains ("Settings"));
}

TEST (DelayedLambda, RunsItsFunctionOnceAndDeletesItself)
{
    // The lambda below holds a copy of this pointer, so the use count tells whether the lambda
    // still exists.
    auto token = std::make_shared<int> (0);
    int calls = 0;
    (new SVGManager::DelayedLambda ([token, &calls] { ++calls; }))->startTimer (1);
    // The second timer fires at 60 ms against 1 ms for the first. The gap gives the first one time
    // to fire again, so a count of 1 shows that it stopped after its first run.
    bool sentinel = false;
    (new SVGManager::DelayedLambda ([&sentinel] { sentinel = true; }))->startTimer (60);

    // Timers are delivered by the message loop, so it has to run here. The assertion ends the test
    // if the sentinel is not reached, as the checks below would then mean nothing.
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return sentinel; }));
    EXPECT_EQ (calls, 1);
    // Its copy of the function is gone with it.
    EXPECT_EQ (token.use_count(), 1);
}
} // namespace
