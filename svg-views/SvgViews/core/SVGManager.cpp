/*
 * Turns SVG text into named genres and genres into live components. A document is checked, parsed
 * and walked; an element whose id yields a name and a registered class is copied into the genre
 * table, so classes have to be registered before the documents that use them. Creation runs the
 * other way: the various create calls settle on a genre name, a name for the component and extra
 * properties, and end in createFromGenre, which looks up the genre, then its class factory. The
 * rest hands out script engines and resource streams, and runs delayed calls on a self-deleting
 * timer.
 */
#include <CoreLib/script/ScriptEngine.h>
#include <CoreLib/streams/ResourceLibrary.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/SVGClass.h>
#include <SvgViews/core/SVGManager.h>
#include <SvgViews/core/TraceSink.h>
#include <SvgViews/core/UnclosedMarkup.h>

#include <EmbeddedResources.h>

#include <cmath>

namespace Tandrel
{
SVGManager::SVGManager (const juce::String& prefix)
    : resourcePrefix (prefix), drawableCache (std::make_unique<DrawableCache>())
{
    resetRegistries();
    loadColourReplacements();
}

SVGManager::~SVGManager() = default;

//======================================================================================================
void SVGManager::registerClass (const juce::String& keyword, ClassFactory factory)
{
    classFactories.set (keyword, std::move (factory));
}

void SVGManager::registerBuiltInGenre (const juce::String& keyword, ClassFactory factory)
{
    registerClass (keyword, std::move (factory));
    // The null artwork is what the factory later receives as its xml argument, and the keyword
    // serves as both genre name and class name.
    genres.set (keyword, Genre { nullptr, keyword });
}

void SVGManager::resetRegistries()
{
    genres.clear();
    registerBuiltInClasses();
}

void SVGManager::clearClasses()
{
    // The genres stay, but createFromGenre refuses them until their classes are registered again.
    classFactories.clear();
}

bool SVGManager::hasGenre (const juce::String& name) const
{
    return genres.contains (name);
}

juce::StringArray SVGManager::getGenreNames() const
{
    juce::StringArray names;
    // The order follows the hash table, not the order of registration.
    for (juce::HashMap<juce::String, Genre>::Iterator i (genres); i.next();)
        names.add (i.getKey());
    return names;
}

bool SVGManager::hasClass (const juce::String& keyword) const
{
    return classFactories.contains (keyword);
}

//======================================================================================================
int SVGManager::addDocument (const juce::String& svgText)
{
    if (const auto open = findUnclosedMarkup (svgText); open.isNotEmpty())
    {
        svgTraceSink::warning ("Unreadable SVG document: " + open);
        return 0;
    }
    juce::XmlDocument document (svgText);
    // The outer element alone first, so a text that is not an SVG document is not parsed whole.
    if (auto outer = document.getDocumentElement (true);
        outer == nullptr || ! outer->getTagName().equalsIgnoreCase ("svg"))
    {
        svgTraceSink::warning ("Not an SVG document: " + document.getLastParseError());
        return 0;
    }
    // This call parses the text again from its start, now with the children, so it can still fail
    // on an error deeper in the document that the outer element did not show.
    auto root = document.getDocumentElement();
    if (root == nullptr)
    {
        svgTraceSink::warning ("Unreadable SVG document: " + document.getLastParseError());
        return 0;
    }
    return registerDocument (root.get());
}

int SVGManager::registerDocument (const juce::XmlElement* root)
{
    if (root == nullptr)
        return 0;
    // A root that registerGenre refuses, for instance because its id names no class, is not an
    // error: its groups are tried next.
    if (root->getTagName().equalsIgnoreCase ("svg") && registerGenre (*root, root->getStringAttribute (Ids::id)))
        return 1;
    return registerChildGenres (*root);
}

int SVGManager::registerChildGenres (const juce::XmlElement& element)
{
    int count = 0;
    walkChildGenres (element, [this, &count] (const juce::XmlElement& group, const juce::String& id) {
        // The genre keeps a copy of its own, so the document can go once it is registered.
        if (! registerGenre (group, id))
            return false;
        // Successful registrations are counted, not distinct names: two groups with the same name
        // count as 2 though the later replaces the earlier.
        ++count;
        return true;
    });
    return count;
}

void SVGManager::walkDocumentGenres (const juce::XmlElement& root, const GenreOffer& offer)
{
    if (root.getTagName().equalsIgnoreCase ("svg") && offer (root, root.getStringAttribute (Ids::id)))
        return;
    walkChildGenres (root, offer);
}

void SVGManager::walkChildGenres (const juce::XmlElement& element, const GenreOffer& offer)
{
    for (auto* child : element.getChildIterator())
    {
        // Groups nested in any other kind of element are not reached, because the walk descends
        // through "g" elements alone.
        if (! child->getTagName().equalsIgnoreCase ("g"))
            continue;
        const auto id = child->getStringAttribute (Ids::id);
        // A group with "::" is a genre or nothing: a refused one is not searched further.
        if (id.contains ("::"))
            offer (*child, id);
        else
            walkChildGenres (*child, offer);
    }
}

bool SVGManager::registerGenre (const juce::XmlElement& element, const juce::String& id)
{
    juce::ValueTree properties (Ids::svgProperties);
    // The id is parsed into a temporary tree just to read its name and class. An id without a
    // class is refused silently, since ordinary groups have none; a class that is named but
    // unknown gets a warning.
    const auto name = parseId (id, properties, nullptr);
    const auto keyword = properties[Ids::className].toString();
    if (name.isEmpty() || keyword.isEmpty() || ! classFactories.contains (keyword))
    {
        if (keyword.isNotEmpty() && ! classFactories.contains (keyword))
            svgTraceSink::warning ("The class " + keyword + " of " + id + " is not registered");
        return false;
    }
    // Replacing a genre drops only the table's reference to the old artwork; a control that shares
    // it keeps it alive.
    genres.set (name, Genre { std::make_shared<juce::XmlElement> (element), keyword });
    return true;
}

//======================================================================================================
juce::Component* SVGManager::createFromGenre (const juce::String& genreName, const juce::XmlElement* instance,
                                              const juce::ValueTree& extraProperties) const
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (genreName.isEmpty() || ! genres.contains (genreName))
    {
        svgTraceSink::warning ("No genre " + genreName);
        return nullptr;
    }
    const auto genre = genres[genreName];
    if (! classFactories.contains (genre.className))
    {
        svgTraceSink::warning ("The class " + genre.className + " of the genre " + genreName + " is not registered");
        return nullptr;
    }

    // The unique_ptr deletes the object on the early return below. A factory that returns null
    // ends there too, as the cast of a null pointer is null.
    std::unique_ptr<SVGClass> object (classFactories[genre.className] (*this, genre.xml, instance));
    auto* component = dynamic_cast<juce::Component*> (object.get());
    if (component == nullptr)
    {
        svgTraceSink::error ("The class " + genre.className + " made no component");
        return nullptr;
    }
    if (extraProperties.isValid())
        object->applyProperties (extraProperties, nullptr);
    // Ownership passes to the caller only after the properties are applied.
    object.release();
    return component;
}

juce::Component* SVGManager::createNamed (const juce::String& genreName, const juce::XmlElement* instance,
                                          const juce::ValueTree& extraProperties, const juce::String& name) const
{
    auto* component = createFromGenre (genreName, instance, extraProperties);
    if (component != nullptr && name.isNotEmpty())
        component->setComponentID (name);
    return component;
}

juce::Component* SVGManager::createFromElement (const juce::XmlElement& instance) const
{
    juce::ValueTree properties (Ids::svgProperties);
    const auto name = parseId (instance.getStringAttribute (Ids::id), properties, nullptr);
    // The genre is taken from the id's own properties, and the whole set then goes to the new
    // control as extra properties.
    return createNamed (properties[Ids::genre].toString(), &instance, properties, name);
}

juce::Component* SVGManager::create (const juce::String& text, const juce::XmlElement* instance) const
{
    if (instance != nullptr)
    {
        juce::ValueTree properties (Ids::svgProperties);
        const auto name = parseId (instance->getStringAttribute (Ids::id), properties, nullptr);
        // The text decides the genre, even when the element's id names another; the id still
        // supplies the name and the properties.
        return createNamed (text, instance, properties, name);
    }
    // "ok::genre:Big" gives the name "ok" and the genre "Big".
    if (text.contains ("::"))
        return createNamed (text.fromLastOccurrenceOf (":", false, false), nullptr, {},
                            text.upToFirstOccurrenceOf ("::", false, false));
    return createNamed (text, nullptr, {}, {});
}

//======================================================================================================
ScriptEngine* SVGManager::createEngine()
{
    // The cast selects the const overload; without it this function would call itself without end.
    return std::as_const (*this).createEngine();
}

ScriptEngine* SVGManager::createEngine() const
{
    auto* engine = new ScriptEngine();
    for (juce::HashMap<juce::String, juce::DynamicObject::Ptr>::Iterator i (scriptObjects); i.next();)
        engine->registerNativeObject (i.getKey(), i.getValue().get());
    return engine;
}

void SVGManager::setScriptObject (const juce::String& name, juce::DynamicObject* object)
{
    if (object == nullptr)
        scriptObjects.remove (name);
    else
        scriptObjects.set (name, object);
}

std::shared_ptr<juce::InputStream> SVGManager::openStream (const juce::String& url)
{
    return std::as_const (*this).openStream (url);
}

std::shared_ptr<juce::InputStream> SVGManager::openStream (const juce::String& url) const
{
    int size = 0;
    // The temporary resource name lives until the end of this statement, so the raw pointer into
    // it is valid for the whole lookup.
    const char* data = EmbeddedResources::findByName (ResourceLibrary::resourceNameForUrl (url).toRawUTF8(), size);
    if (data == nullptr)
        return nullptr;
    // The last argument tells the stream not to copy the data, which is compiled in and outlasts
    // it.
    return std::make_shared<juce::MemoryInputStream> (data, static_cast<size_t> (size), false);
}

//======================================================================================================
int SVGManager::DelayedLambda::waiting = 0;

SVGManager::DelayedLambda::DelayedLambda (std::function<void()> functionToCall, int milliseconds)
    : function (std::move (functionToCall))
{
    ++waiting;
    // 20000 ms becomes 10001. A negative delay passes through here, but the due time below treats
    // it as 0.
    const auto delay = juce::jmin (milliseconds, maximumDelayMs);
    due = juce::Time::getMillisecondCounterHiRes() + juce::jmax (0, delay);
    startTimer (delay);
}

SVGManager::DelayedLambda::~DelayedLambda() { --waiting; }

int SVGManager::DelayedLambda::numberWaiting() { return waiting; }

void SVGManager::DelayedLambda::timerCallback()
{
    // With 2.3 ms left the timer restarts for 3 ms; rounding down could fire early again. The
    // constructor without a delay leaves due at 0, so its first tick goes straight on.
    if (const auto remaining = due - juce::Time::getMillisecondCounterHiRes(); remaining > 0.0)
    {
        startTimer (static_cast<int> (std::ceil (remaining)));
        return;
    }
    stopTimer();
    // Deleting the object destroys its function member, so the call needs a copy on the stack, and
    // no member may be touched after the delete. The waiting count has already dropped when the
    // function runs.
    auto copy = function;
    delete this;
    copy();
}
} // namespace Tandrel
