#pragma once

#include <juce_core/juce_core.h>

namespace Tandrel
{
/** SHA-1 of the first `length` bytes of the text's UTF-8 form (all of them when length is negative) as 40
    lower-case hexadecimal digits; an empty string when there are no bytes to hash. */
juce::String sha1HexDigest (const juce::String& text, int length = -1);

/** The same for the first `length` bytes of a block (its whole size when length is negative). The block is
    left unchanged. */
juce::String sha1HexDigestOfBlock (const juce::MemoryBlock& block, int length = -1);
} // namespace Tandrel
