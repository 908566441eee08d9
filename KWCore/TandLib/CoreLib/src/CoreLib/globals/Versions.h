#pragma once

#include <juce_core/juce_core.h>

#include <utility>

namespace Tandrel
{
/** The parts of a version text broken at "," and ".", trimmed, empty ones removed. */
juce::StringArray splitVersion (const juce::String& version);
/** a.b.c.d packed as a << 24 | b << 16 | c << 8 | d (no range check or masking: the bits of a part above 255
    spill into the next byte up, 1.300 gives 1 << 24 | 300 << 16, which is 300 << 16). */
int versionToInt (const juce::String& version);
juce::String intToVersion (unsigned int packed);
/** Exactly three parts of digits only, each below 256; leading zeros are allowed ("1.02.003"). */
bool isValidVersion (const juce::String& version);
/** More than three parts and the third is at least 100. */
bool versionHasHighThirdPart (const juce::String& version);

/** A byte count as a value and its unit ("bytes", "KB" ... "EB", binary steps). */
std::pair<double, juce::String> scaleBytes (juce::uint64 bytes);
/** "1.5 KB": the scaled value with n significant characters, a space and the unit. */
juce::String formatBytes (juce::uint64 bytes, int significant);
juce::String formatSignificant (double x, int significant);
/** The number of decimal digits (1 for 0). */
int countDigits (int value);
/** Chunks of at most chunk (at least 1) that add up to total; empty for total <= 0. */
juce::Array<int> splitIntoChunks (int total, int chunk);
} // namespace Tandrel
