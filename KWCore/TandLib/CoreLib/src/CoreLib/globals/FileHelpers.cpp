/*
 * Independent helpers without shared state, for discarding a file, preparing a value ramp and
 * dumping numbers while debugging.
 */
#include <CoreLib/globals/FileHelpers.h>

#include <cmath>

namespace Tandrel
{
bool trashWithUniqueName (const juce::File& file)
{
    const auto unique = file.getSiblingFile (file.getFileNameWithoutExtension() + "{" + juce::Uuid().toDashedString()
                                             + "}" + file.getFileExtension());
    if (! file.moveFileTo (unique))
        return false;
    return unique.moveToTrash();
}

void computeRamp (float target, float curve, int steps, float& current, float& offset, float& scale, float& step)
{
    const float delta = target - current;
    if (steps == 0)
    {
        offset = scale = step = 0;
        // With no steps to divide by, the value jumps to the target; the other branches leave
        // current unchanged.
        current = target;
    }
    else if (steps == 1 || std::abs (curve) < 0.2f || std::abs (delta) < 0.001f)
    {
        // A curve near 0 would bring the divisor 1 - exp(curve) close to 0, so such ramps are
        // linear and step is an amount to add.
        offset = scale = 0;
        step = delta / static_cast<float> (steps);
    }
    else
    {
        // Here step is a factor: offset - scale * step^n equals current at n = 0 and target at n =
        // steps.
        scale = delta / (1.0f - std::exp (curve));
        offset = scale + current;
        step = std::exp (curve / static_cast<float> (steps));
    }
}

void debugPrintTable (const juce::String& title, int count, const float* values, int decimals)
{
    const auto rule = juce::String::repeatedString ("=", 80) + "\n";
    juce::String text = rule + title + "\n";
    for (int i = 0; values != nullptr && i < count; ++i)
        text << juce::String (i) << "," << juce::String (values[i], decimals) << "\n";
    text << rule;
    juce::Logger::outputDebugString (text);
}
} // namespace Tandrel
