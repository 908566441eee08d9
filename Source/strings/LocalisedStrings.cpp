/*
 * Parses a comma-separated text table into a hash map and answers look-ups from it. Construction
 * loads the embedded table, which takes the same path through the parser as a text handed in by a
 * caller. Loading does not clear the map first, so a second table is laid over the first. Filling
 * in arguments builds on the plain look-up.
 */
#include <strings/LocalisedStrings.h>

#include <EmbeddedResources.h>

#include <cstring>

LocalisedStrings::LocalisedStrings() { load(); }

void LocalisedStrings::load()
{
    int size = 0;
    if (const char* data = EmbeddedResources::findByName ("KWLocalStrings_csv", size); data != nullptr && size > 0)
        loadFromText (data, static_cast<std::size_t> (size));
}

void LocalisedStrings::loadFromText (const char* text, std::size_t size)
{
    if (text == nullptr)
        return;
    if (const auto* nul = static_cast<const char*> (std::memchr (text, 0, size)))
        size = static_cast<std::size_t> (nul - text);

    std::size_t lineStart = 0;
    while (lineStart < size)
    {
        std::size_t lineEnd = lineStart;
        while (lineEnd < size && text[lineEnd] != '\n' && text[lineEnd] != '\r')
            ++lineEnd;

        const auto* line = text + lineStart;
        const auto length = lineEnd - lineStart;
        if (const auto* comma = static_cast<const char*> (std::memchr (line, ',', length)))
        {
            // For the line "ok,Yes, sure", 12 characters long, keyLength is 2 and the text gets 12
            // - 2 - 1 = 9 characters, "Yes, sure".
            const auto keyLength = static_cast<std::size_t> (comma - line);
            addEntry (juce::String::fromUTF8 (line, static_cast<int> (keyLength)),
                      juce::String::fromUTF8 (comma + 1, static_cast<int> (length - keyLength - 1)));
        }

        // CR LF is one line end; a lone CR or LF is one too.
        lineStart = lineEnd + 1;
        if (lineEnd < size && text[lineEnd] == '\r' && lineEnd + 1 < size && text[lineEnd + 1] == '\n')
            ++lineStart;
    }
}

void LocalisedStrings::addEntry (const juce::String& key, const juce::String& text) { entries.set (key, text); }

juce::String LocalisedStrings::translate (const juce::String& key) const
{
    if (entries.contains (key))
        return entries[key];
    return key;
}

juce::String LocalisedStrings::translateWithArguments (const juce::String& key, std::initializer_list<juce::String> arguments) const
{
    auto text = translate (key);
    // An entry whose text is empty shows its key here, whereas translate returns the empty text.
    if (text.isEmpty())
        return key;
    int index = 0;
    for (const auto& argument : arguments)
        text = text.replace ("{{" + juce::String (index++) + "}}", argument);
    return text;
}
