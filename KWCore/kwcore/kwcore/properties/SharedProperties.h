#pragma once

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <unordered_map>
#include <vector>

namespace kwcore
{
namespace Api
{
    class GetTandrelSettingsResponse;
}

struct JuceStringHash
{
    std::size_t operator() (const juce::String& text) const noexcept { return static_cast<std::size_t> (text.hash()); }
};

/** Per content category, the folders that hold that content (sorted, without duplicates). */
using SharedPropertiesCategories = std::unordered_map<juce::String, std::vector<juce::String>, JuceStringHash>;

/** The table of the shared properties file "Vestrane.properties": per library settings key, its content
    categories with their folders. */
class SharedProperties : public std::unordered_map<juce::String, SharedPropertiesCategories, JuceStringHash>
{
public:
    SharedProperties() = default;
    /** The table of a file's text; raises like parseSharedProperties. */
    explicit SharedProperties (const juce::String& text);

    /** A settings key's value as the file held it, and the categories read from it. Other programs share
        the file: a key whose categories are written unchanged is written as it was, whatever its shape,
        and a changed key keeps the members that are no category of ours. */
    struct StoredEntry
    {
        nlohmann::json value;
        SharedPropertiesCategories categories;
    };
    std::unordered_map<juce::String, StoredEntry, JuceStringHash> storedEntries;
};

/** Adds the entries of a file's text (UTF-8) to the table. Empty text adds nothing. Raises the JSON
    parser's error for text that is not JSON (or not UTF-8), the JSON library's type error for a path that
    is not a string, and std::invalid_argument when the top level is not an object or the text is nested
    deeper than Tandrel::maxJsonDepth. A category whose value is not an array is logged and skipped (and
    kept as it is for writing). */
void parseSharedProperties (SharedProperties& table, const std::string& text);
void parseSharedProperties (SharedProperties& table, const juce::String& text);

/** The file text (4 spaces per level, members sorted, "\n" line ends; the file is written with CR LF). An
    empty table gives "null", a key without categories "null" as its value, unless the file held the key
    with another value and its categories are unchanged (see SharedProperties::storedEntries). */
juce::String writeSharedProperties (const SharedProperties& table);

/** Appends a path to the key's category (made when missing), keeping the list sorted and unique. */
void addSharedPropertiesPath (SharedProperties& table, const juce::String& settingsKey, const juce::String& category,
                              const juce::String& path);

/** The category's list, made empty when missing. */
std::vector<juce::String>& getSharedPropertiesPaths (SharedProperties& table, const juce::String& settingsKey,
                                                     const juce::String& category);

void removeSharedPropertiesKey (SharedProperties& table, const juce::String& settingsKey);

/** Registers a library's folders below a new root. A new key gets the categories of the settings reply,
    each at the reply's relative folder; an existing key keeps its categories, each moved to the new root
    under the folder name it mostly used. Relative folders from the reply must stay below the root:
    otherwise std::invalid_argument is raised and the table is left as it was. */
void registerLibraryPaths (SharedProperties& table, const juce::String& settingsKey, const juce::File& newRoot,
                           const Api::GetTandrelSettingsResponse& settingsReply,
                           std::function<void (const juce::String&)> log);
} // namespace kwcore
