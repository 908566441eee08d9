/*
 * Serves script engines and embedded files: createEngine hands a new engine the objects collected
 * by addScriptObject, in the order they were added, and openStream turns a URL into a resource
 * name and looks it up in the embedded index.
 */
#include <CoreLib/script/ScriptEngine.h>
#include <CoreLib/streams/ResourceLibrary.h>

#include <EmbeddedResources.h>

#include <new>

namespace Tandrel
{
void ResourceLibrary::addScriptObject (const juce::Identifier& name, juce::DynamicObject::Ptr object)
{
    scriptObjects.emplace_back (name, std::move (object));
}

ScriptEngine* ResourceLibrary::createEngine()
{
    auto* engine = new (std::nothrow) ScriptEngine();
    if (engine != nullptr)
        for (const auto& [name, object] : scriptObjects)
            engine->registerNativeObject (name, object.get());
    return engine;
}

juce::String ResourceLibrary::resourceNameForUrl (const juce::String& url)
{
    return url.fromLastOccurrenceOf ("/", false, false).replaceCharacter ('.', '_');
}

std::shared_ptr<juce::InputStream> ResourceLibrary::openStream (const juce::String& url)
{
    int size = 0;
    const char* data = EmbeddedResources::findByName (resourceNameForUrl (url).toRawUTF8(), size);
    if (data == nullptr)
        return nullptr;
    // False makes the stream read the embedded bytes in place instead of copying them.
    return std::make_shared<juce::MemoryInputStream> (data, static_cast<size_t> (size), false);
}
} // namespace Tandrel
