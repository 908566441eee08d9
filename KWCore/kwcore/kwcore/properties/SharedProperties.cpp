/*
 * Converts the shared properties between JSON text and a table that maps settings key to category
 * to a sorted list of paths without duplicates. Parsing also keeps each key's original JSON value
 * beside the parsed categories, and writing compares the two, so that untouched entries go out as
 * they came in. registerLibraryPaths builds on the path helpers: it plans the folders for a
 * library's new root first and changes the table afterwards.
 */
#include <kwcore/properties/SharedProperties.h>

#include <kwcore/api/GetTandrelSettingsResponse.h>
#include <kwcore/library/ServerPaths.h>

#include <CoreLib/json/ParseJson.h>
#include <CoreLib/text/Utf8Text.h>
#include <VECore/Logging/JuceStringFormatter.h>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <map>
#include <stdexcept>

namespace kwcore
{
namespace
{
void sortUnique (std::vector<juce::String>& paths)
{
    std::sort (paths.begin(), paths.end());
    paths.erase (std::unique (paths.begin(), paths.end()), paths.end());
}

// Trailing slashes are dropped first, so "/data/Samples/" gives "Samples" and not an empty name;
// "/" alone gives an empty string.
juce::String lastComponent (const juce::String& path)
{
    const auto trimmed = path.trimCharactersAtEnd ("/");
    return trimmed.fromLastOccurrenceOf ("/", false, false);
}

// Of "/a/Samples", "/b/Samples/" and "/c/Other" the result is "Samples", with 2 against 1. An
// empty list gives an empty name, which registerLibraryPaths takes as nothing to go by.
juce::String mostFrequentName (const std::vector<juce::String>& paths)
{
    std::map<juce::String, int> counts; // ordered: among equal counts the first in text order wins
    for (const auto& path : paths)
        ++counts[lastComponent (path)];
    juce::String best;
    int bestCount = 0;
    for (const auto& [name, count] : counts)
    {
        if (count > bestCount)
        {
            best = name;
            bestCount = count;
        }
    }
    return best;
}
} // namespace

SharedProperties::SharedProperties (const juce::String& text) { parseSharedProperties (*this, text); }

void parseSharedProperties (SharedProperties& table, const juce::String& text)
{
    parseSharedProperties (table, text.toStdString());
}

void parseSharedProperties (SharedProperties& table, const std::string& text)
{
    if (text.empty())
        return;

    // The depth is checked before the parser builds the nested value; malformed text makes parse
    // itself throw.
    if (::Tandrel::isNestedTooDeeply (text.data(), text.size()))
        throw std::invalid_argument ("the shared properties are nested deeper than " + std::to_string (::Tandrel::maxJsonDepth) + " levels");
    const auto root = nlohmann::json::parse (text);
    if (root.is_null())
        return;
    if (! root.is_object())
        throw std::invalid_argument ("the top level of the shared properties is not an object");

    // Keys are merged into the table one at a time: a key in the text replaces the same key in the
    // table and others stay. A list element that is not a string throws, and the keys handled
    // before it remain in the table.
    for (const auto& [settingsKey, value] : root.items())
    {
        SharedPropertiesCategories categories;
        if (value.is_object())
        {
            for (const auto& [category, list] : value.items())
            {
                if (! list.is_array())
                {
                    spdlog::error ("Found a value in Vestrane.properties that isn't an array - {} - {}", settingsKey, category);
                    continue;
                }
                std::vector<juce::String> paths;
                for (const auto& element : list)
                    paths.push_back (::Tandrel::stringFromUtf8 (element.get<std::string>()));
                sortUnique (paths);
                categories[::Tandrel::stringFromUtf8 (category)] = std::move (paths);
            }
        }
        const auto key = ::Tandrel::stringFromUtf8 (settingsKey);
        // The categories are copied here before the next line moves them away. The raw value also
        // keeps what was skipped above, such as a category that is not an array.
        table.storedEntries[key] = SharedProperties::StoredEntry { value, categories };
        table[key] = std::move (categories);
    }
}

juce::String writeSharedProperties (const SharedProperties& table)
{
    // A table without keys leaves this null and is written as "null", which parseSharedProperties
    // accepts as no entries.
    nlohmann::json root;
    for (const auto& [settingsKey, categories] : table)
    {
        nlohmann::json node;
        if (const auto stored = table.storedEntries.find (settingsKey); stored != table.storedEntries.end())
        {
            // The comparison is with the parsed form, so a file list of "/b", "/a", "/a", held as
            // "/a", "/b", is written back in its original order with its duplicate as long as
            // nobody changed it.
            if (stored->second.categories == categories)
            {
                root[settingsKey.toStdString()] = stored->second.value;
                continue;
            }
            if (stored->second.value.is_object())
            {
                // A changed entry starts from the original value, so members that were never
                // parsed survive. Categories that were parsed but are gone from the table have to
                // be erased here, since the loop below only writes those still present.
                node = stored->second.value;
                for (const auto& [category, paths] : stored->second.categories)
                    if (categories.count (category) == 0)
                        node.erase (category.toStdString());
            }
        }
        for (const auto& [category, paths] : categories)
        {
            auto list = nlohmann::json::array();
            for (const auto& path : paths)
                list.push_back (path.toStdString());
            node[category.toStdString()] = std::move (list);
        }
        root[settingsKey.toStdString()] = std::move (node);
    }
    return juce::String::fromUTF8 (root.dump (4).c_str());
}

void addSharedPropertiesPath (SharedProperties& table, const juce::String& settingsKey, const juce::String& category,
                              const juce::String& path)
{
    auto& paths = table[settingsKey][category];
    paths.push_back (path);
    sortUnique (paths);
}

std::vector<juce::String>& getSharedPropertiesPaths (SharedProperties& table, const juce::String& settingsKey,
                                                     const juce::String& category)
{
    // The lookup creates a missing key or category with an empty list. Edits through the reference
    // are not sorted or freed of duplicates until addSharedPropertiesPath next runs on that list.
    return table[settingsKey][category];
}

void removeSharedPropertiesKey (SharedProperties& table, const juce::String& settingsKey) { table.erase (settingsKey); }

void registerLibraryPaths (SharedProperties& table, const juce::String& settingsKey, const juce::File& newRoot,
                           const Api::GetTandrelSettingsResponse& settingsReply,
                           std::function<void (const juce::String&)> log)
{
    // Every folder is worked out first, so that a refused path leaves the table untouched.
    std::vector<std::pair<juce::String, juce::File>> planned;
    const auto existing = table.find (settingsKey);

    if (existing == table.end())
    {
        for (const auto& entry : settingsReply.settings())
        {
            const auto category = juce::String::fromUTF8 (entry.key.c_str());
            planned.emplace_back (category, descendantFromServerPath (newRoot, entry.path,
                                                                      "The folder of content category \"" + category + "\""));
        }
    }
    else
    {
        for (const auto& [category, paths] : existing->second)
        {
            // A known library keeps its folder names under the new root: with "/old/Samples"
            // registered, "Samples" is looked up below newRoot. The server's settings are
            // consulted only when no name can be taken from the list.
            const auto name = mostFrequentName (paths);
            if (name.isNotEmpty())
            {
                planned.emplace_back (category, childFromServerName (newRoot, name, "The registered folder name \"" + name + "\""));
                continue;
            }

            const auto& entries = settingsReply.settings();
            const auto match = std::find_if (entries.begin(), entries.end(),
                                             [&] (const auto& entry) { return juce::String::fromUTF8 (entry.key.c_str()) == category; });
            // Without a server entry the category itself names the folder with its first letter in
            // upper case, so "samples" becomes "Samples".
            if (match != entries.end())
                planned.emplace_back (category, descendantFromServerPath (newRoot, match->path,
                                                                          "The folder of content category \"" + category + "\""));
            else
                planned.emplace_back (category, childFromServerName (newRoot, category.substring (0, 1).toUpperCase() + category.substring (1),
                                                                     "The content category \"" + category + "\""));
        }
    }

    for (const auto& [category, folder] : planned)
    {
        if (log)
            log ("adding path " + settingsKey + "." + category + " = " + folder.getFullPathName());
        // For a known key each category is planned once, so clearing replaces the old paths with
        // the new folder. For a new key nothing is cleared, because the reply may list one
        // category several times and all of its folders are to be kept.
        if (existing != table.end())
            getSharedPropertiesPaths (table, settingsKey, category).clear();
        addSharedPropertiesPath (table, settingsKey, category, folder.getFullPathName());
    }
}
} // namespace kwcore
