/*
 * Turns free text into upper-case identifiers and compares string lists, letter case included. The
 * two public name builders differ only in what becomes of "#" and meet in makeConstantName(),
 * which cleans the text before it looks for a shared prefix, so that the length cut off counts
 * cleaned characters.
 */
#include <CoreLib/globals/ConstantNames.h>

namespace Tandrel
{
void retainStrings (juce::StringArray& target, const juce::StringArray& allowed)
{
    // Backwards, so a removal moves only strings already checked.
    for (int i = target.size(); --i >= 0;)
        if (! allowed.contains (target[i]))
            target.remove (i);
}

bool containsAny (const juce::StringArray& a, const juce::StringArray& b)
{
    for (const auto& s : b)
        if (a.contains (s))
            return true;
    return false;
}

bool containsAll (const juce::StringArray& a, const juce::StringArray& b)
{
    for (const auto& s : a)
        if (! b.contains (s))
            return false;
    // Also reached when a is empty.
    return true;
}

int commonPrefixLength (const juce::String& text, const juce::String& prefix, bool dropCommonPrefix)
{
    if (! dropCommonPrefix || prefix.isEmpty())
        return 0;
    const auto a = text.toUpperCase();
    const auto b = prefix.toUpperCase();
    int n = 0;
    while (n < a.length() && n < b.length() && a[n] == b[n])
        ++n;
    // One shared letter does not count: "Bass" under "BIG" gives BIG_BASS. Two do, even if the
    // prefix goes on: "Bit" gives BIG_T.
    return n > 1 ? n : 0;
}

juce::String makeConstantName (const juce::String& text, const juce::String& prefix, bool sharpAsS, bool dropCommonPrefix)
{
    // The replacements must come before the filter, which would otherwise drop the separators and
    // turn "a b" into AB.
    const auto name = text.replace (" ", "_")
                          .replace ("-", "_")
                          .replace ("#", sharpAsS ? "s" : "_")
                          .replace (".", "_")
                          .retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
    const int n = commonPrefixLength (name, prefix, dropCommonPrefix);
    if (prefix.isEmpty())
        return name.toUpperCase();
    return prefix.toUpperCase() + "_" + name.toUpperCase().substring (n);
}

juce::String toConstantName (const juce::String& text, const juce::String& prefix, bool dropCommonPrefix)
{
    return makeConstantName (text, prefix, false, dropCommonPrefix);
}

juce::String toConstantNameSharpAsS (const juce::String& text, const juce::String& prefix, bool dropCommonPrefix)
{
    return makeConstantName (text, prefix, true, dropCommonPrefix);
}
} // namespace Tandrel
