#pragma once

#include <kwcore/api/JsonValueOr.h>
#include <kwcore/library/OwnedLibrary.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace kwcore
{
/** Decoders of the web API's library records. Each raises the JSON library's exception on the first key that
    is missing (out_of_range 403) or of the wrong type (type_error 302/304); a negative id raises
    std::out_of_range. The caller drops the partly filled record. */
void parseOwnedLibrary (const nlohmann::json& json, OwnedLibrary& library);
void parseLibraryFile (const nlohmann::json& json, LibraryFile& file);
void parseLibraryPart (const nlohmann::json& json, LibraryPart& part);

namespace webjson
{
    /** A 64-bit id: integers, floats (truncated toward zero) and booleans (0 or 1); a negative value raises. */
    std::uint64_t readId (const nlohmann::json& object, const char* key);
    /** A 32-bit unsigned value: a float is truncated, a boolean gives 0 or 1, other values keep their low
        32 bits. */
    std::uint32_t readUInt32 (const nlohmann::json& object, const char* key);
    std::int32_t readInt32 (const nlohmann::json& object, const char* key);
    std::uint64_t readByteCount (const nlohmann::json& object, const char* key);
    /** Read as a 32-bit signed number; any value other than 0 is true. */
    bool readFlag (const nlohmann::json& object, const char* key);
    std::string readString (const nlohmann::json& object, const char* key);
    /** A text to show: a zero byte or a malformed sequence becomes U+FFFD. */
    juce::String readText (const nlohmann::json& object, const char* key);
    /** A name or path, exactly as given: one that holds a zero byte (which would cut it short before it is
        checked) or is not UTF-8 raises std::invalid_argument. */
    juce::String readName (const nlohmann::json& object, const char* key);

    /** The elements of a list value: an array gives its elements, an object its member values in key order,
        null nothing, any other value itself as the one element. */
    std::vector<const nlohmann::json*> listElements (const nlohmann::json& value);

    /** The decimal text of the plug-in id, read like the standard string-to-unsigned conversion (leading
        white space and a sign accepted, stops at the first non-digit), limited to 32 bits. */
    std::uint32_t parsePluginId (const std::string& text);
} // namespace webjson

/** Appends the decoded elements of the member `key` (list rule above). With optional true a missing key
    leaves the vector as it is. */
template <typename T>
void readJsonList (const nlohmann::json& object, const char* key, std::vector<T>& out, bool optional);

nlohmann::json libraryToJson (const OwnedLibrary& library);
nlohmann::json libraryFileToJson (const LibraryFile& file);
nlohmann::json libraryPartToJson (const LibraryPart& part);
} // namespace kwcore
