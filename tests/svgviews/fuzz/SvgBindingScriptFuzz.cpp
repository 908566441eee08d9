// Fuzz target: a binding script (JavaScript text in the engine the framework makes), run as a binding loads
// it and called as a binding calls it, property(value, context), with values of each type a property holds.
// Checks that nothing crashes or leaks, and that a call that fails hands back the value unchanged.
#include <CoreLib/script/ScriptEngine.h>
#include <SvgViews/core/PropertyListener.h>
#include <SvgViews/core/SVGManager.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static const Tandrel::SVGManager manager ({});
    const auto text = juce::String::createStringFromData (data, static_cast<int> (size));

    std::unique_ptr<Tandrel::ScriptEngine> engine (manager.createEngine());
    // A script that loops would otherwise hold the engine for its default 15 s.
    engine->getEngine().maximumExecutionTime = juce::RelativeTime::milliseconds (200);
    if (engine->execute (text).failed())
        return 0;

    const juce::var values[] = { juce::var(), true, 1, juce::int64 (1) << 40, 0.5, "text", juce::Array<juce::var> { 1, "a" } };
    for (const auto& value : values)
        Tandrel::SVGControl::PropertyListener::transformValue (engine.get(), value, "context");

    // Without property() the value comes back as it was.
    Tandrel::ScriptEngine empty;
    if (Tandrel::SVGControl::PropertyListener::transformValue (&empty, 42, {}) != juce::var (42))
        std::abort();
    return 0;
}
