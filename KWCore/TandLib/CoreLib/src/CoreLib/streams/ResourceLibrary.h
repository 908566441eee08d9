#pragma once

#include <CoreLib/streams/JSEngineFactory.h>
#include <CoreLib/streams/StreamLibraryServer.h>

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace Tandrel
{
/** Engine factory and stream server over the embedded resource index: streams are opened by the URL's
    last part with "." read as "_"; engines get the built-in objects and then this library's own. */
class ResourceLibrary : public JSEngineFactory, public StreamLibraryServer
{
public:
    /** Adds a named object that every engine made afterwards registers after the built-in five. */
    void addScriptObject (const juce::Identifier& name, juce::DynamicObject::Ptr object);

    ScriptEngine* createEngine() override;
    std::shared_ptr<juce::InputStream> openStream (const juce::String& url) override;

    /** The symbol name of the resource a URL names: the text after the last "/", "." read as "_". */
    static juce::String resourceNameForUrl (const juce::String& url);

private:
    std::vector<std::pair<juce::Identifier, juce::DynamicObject::Ptr>> scriptObjects;
};
} // namespace Tandrel
