#pragma once

#include <juce_core/juce_core.h>

namespace Tandrel
{
/** Renames the file in its folder to name + "{uuid}" + extension, then moves it to the desktop's bin
    ("~/.Trash", else "~/.local/share/Trash/files"). False when the rename fails or there is no bin;
    in the latter case the file keeps its new name in its folder. */
bool trashWithUniqueName (const juce::File& file);

/** A ramp of steps steps from current to target: linear, or exponential by curve. */
void computeRamp (float target, float curve, int steps, float& current, float& offset, float& scale, float& step);

/** A table of values written to the debug output between two lines of "=". */
void debugPrintTable (const juce::String& title, int count, const float* values, int decimals);
} // namespace Tandrel
