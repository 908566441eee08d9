#pragma once

#include <juce_core/juce_core.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

/** Dotted-key access to the settings document ("data.user.content_path" names the member "content_path" of
    the object "user" of the object "data"), and the settings file's text layout. Objects keep their members
    in the order in which they were first set. */
namespace kwcore
{
using SettingsJson = nlohmann::ordered_json;

/** Sets the value at the dotted key, adding empty objects on the way and replacing an earlier value of the
    last member. Returns false, and changes nothing, when a member on the way holds something other than an
    object (only possible for keys that contain "."). */
bool setJsonPath (SettingsJson& root, const juce::String& key, SettingsJson value);
bool setJsonPath (SettingsJson& root, const juce::String& key, int32_t value);
bool setJsonPath (SettingsJson& root, const juce::String& key, int64_t value);
bool setJsonPath (SettingsJson& root, const juce::String& key, bool value);
bool setJsonPath (SettingsJson& root, const juce::String& key, const std::string& value);
bool setJsonPath (SettingsJson& root, const juce::String& key, const juce::String& value);
bool setJsonPath (SettingsJson& root, const juce::String& key, const char* value);

/** The value at the dotted key as a framework value; void when an element is missing, a member on the way
    is not an object, or the value is null. Objects and arrays come back as framework objects and arrays. */
juce::var getJsonPath (const SettingsJson& root, const juce::String& key);

/** The member at the dotted key itself; null when absent. */
const SettingsJson* findJsonPath (const SettingsJson& root, const juce::String& key);

/** A value as an integer, converted as the framework converts (a float truncated, a switch 0 or 1, a text
    its leading numeric value, 0 when it has none); no value for an object or array, or a number that
    does not fit 64 bits. */
std::optional<int64_t> integerOf (const SettingsJson& value);

/** Typed readers, converting with the framework's conversions (a number read as text gives its decimal
    form, a text read as a number its leading numeric value). A number that does not fit, or an object or
    array where a number belongs, gives the default. */
int32_t getJsonInt (const SettingsJson& root, const juce::String& key, int32_t defaultValue);
int64_t getJsonInt64 (const SettingsJson& root, const juce::String& key, int64_t defaultValue);
std::string getJsonStdString (const SettingsJson& root, const juce::String& key, const std::string& defaultValue);
juce::String getJsonString (const SettingsJson& root, const juce::String& key, const juce::String& defaultValue);
std::optional<juce::String> getJsonString (const SettingsJson& root, const juce::String& key);
std::optional<bool> getJsonBool (const SettingsJson& root, const juce::String& key);
/** The object at the key; no value when absent or not an object. */
std::optional<SettingsJson> getJsonObject (const SettingsJson& root, const juce::String& key);

/** A JSON value as a framework value (null gives void). */
juce::var toVar (const SettingsJson& value);
/** A framework value as JSON (void and undefined give null; methods are left out). */
SettingsJson fromVar (const juce::var& value);

/** The settings file's text: one value per line, members as "name": value, two spaces of indent per
    level, CR LF line breaks, no line break after the last brace, text as UTF-8 (only the quote, the
    backslash and control characters are escaped). */
std::string toSettingsFileText (const SettingsJson& root);
} // namespace kwcore
