#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <initializer_list>

/** Every text the interface shows, looked up by key in the embedded English table "KWLocalStrings.csv".

    The table is UTF-8 text read up to its end or its first NUL. Each line (ended by LF, CR LF or a lone CR)
    that holds a "," is an entry: the key is everything before the first comma and the text everything after
    it, both exactly as they stand (nothing is trimmed or unquoted). Other lines (the section banners, titles
    and blank lines) are skipped, and a later entry for a key replaces an earlier one.

    A missing key is never an error: it shows itself. Texts may hold "{{0}}", "{{1}}", ... for arguments.

    Threads: loaded while the application context is built, then only read, all on the message thread.

    @see KWViewControllerBase::getText */
class LocalisedStrings
{
public:
    /** Loads the embedded table. */
    LocalisedStrings();

    /** Enters every entry of the embedded table "KWLocalStrings_csv"; without it, nothing. */
    void load();
    /** Enters every entry of a table text by the same rules as the embedded one. */
    void loadFromText (const char* text, std::size_t size);
    /** Adds or replaces one entry. */
    void addEntry (const juce::String& key, const juce::String& text);

    /** The text of the key, or the key itself when the table has none (case-sensitive). */
    juce::String translate (const juce::String& key) const;

    /** The text with "{{i}}" replaced by argument i, one pass per argument in order, each on the result of the
        one before (so an argument holding "{{1}}" is filled by the next pass). A missing key or an empty text
        gives the key; placeholders without an argument stay as they are. */
    juce::String translateWithArguments (const juce::String& key, std::initializer_list<juce::String> arguments) const;

    int getNumEntries() const { return entries.size(); }

private:
    juce::HashMap<juce::String, juce::String> entries { 101 };
};
