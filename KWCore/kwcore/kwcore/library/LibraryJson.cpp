/*
 * Decodes the web API's JSON into library records and writes records out as JSON.
 * parseOwnedLibrary reads the plain members through the webjson readers; readJsonList then hands
 * each list element to decodeElement, which leads to parseLibraryFile and from there to
 * parseLibraryPart. The readers of JSON numbers meet in wrappedBits, which settles how integers,
 * floats and booleans become 64 bits before a reader narrows them. Errors pass through these
 * levels as exceptions, so a normal return means a complete record.
 */
#include <kwcore/library/LibraryJson.h>

#include <CoreLib/text/Utf8Text.h>

#include <cctype>
#include <cmath>
#include <stdexcept>

namespace kwcore
{
using Json = nlohmann::json;

namespace
{
// Both powers of two are exact as doubles, while the largest 64-bit integers are not: they would
// round up to these very values. The range tests therefore compare with a strict "less than".
constexpr double twoTo63 = 9223372036854775808.0;
constexpr double twoTo64 = 18446744073709551616.0;

// Called for values that are neither number nor boolean, for which the get below throws. The
// second throw is not reached; it keeps the noreturn promise visible to the compiler.
[[noreturn]] void raiseNotANumber (const Json& value)
{
    // Raises the JSON library's own type error: "type must be number, but is ..."
    (void) value.get<std::int64_t>();
    throw std::logic_error ("unreachable");
}

/** The value's bits as the platform's integer conversions give them (a float truncated toward zero). */
std::uint64_t wrappedBits (const Json& value, const char* key)
{
    // Negative integers keep their two's complement bits: -1 gives 18446744073709551615. Callers
    // that must refuse negative values test the sign first, as readId does.
    switch (value.type())
    {
        case Json::value_t::number_unsigned: return value.get<std::uint64_t>();
        case Json::value_t::number_integer: return static_cast<std::uint64_t> (value.get<std::int64_t>());
        case Json::value_t::boolean: return value.get<bool>() ? 1u : 0u;
        case Json::value_t::number_float:
        {
            // Truncation comes before the range tests, so 3.9 gives 3 and -2.7 gives -2, which
            // wraps to 18446744073709551614.
            const auto number = std::trunc (value.get<double>());
            // Converting a double outside the target's range is undefined in C++, so each cast
            // stands behind its own test. Values that fit the signed type go through it, to let
            // negative ones wrap.
            if (number > -twoTo63 && number < twoTo63)
                return static_cast<std::uint64_t> (static_cast<std::int64_t> (number));
            // Takes the upper half of the unsigned range, from 2^63 up to but not including 2^64.
            // What fails both tests raises, -2^63 itself included.
            if (number >= 0.0 && number < twoTo64)
                return static_cast<std::uint64_t> (number);
            throw std::out_of_range (std::string ("key '") + key + "' holds a number out of range: " + value.dump());
        }
        default: raiseNotANumber (value);
    }
}

// Declared without a general body: readJsonList works for the element types specialised below, and
// another type needs its own specialisation.
template <typename T>
void decodeElement (const Json& value, T& out);

template <>
void decodeElement (const Json& value, LibraryFile& out) { parseLibraryFile (value, out); }

template <>
void decodeElement (const Json& value, LibraryPart& out) { parseLibraryPart (value, out); }

template <>
void decodeElement (const Json& value, std::uint64_t& out)
{
    // readId looks a value up by key, so the bare element is wrapped in a one-member object. List
    // ids thus follow the same rules as id members, the refusal of negative values included.
    const Json holder = { { "id", value } };
    out = kwcore::webjson::readId (holder, "id");
}

template <>
void decodeElement (const Json& value, std::uint32_t& out)
{
    // There is no key for a list element; "element" just fills the key's place in an out-of-range
    // message.
    out = static_cast<std::uint32_t> (wrappedBits (value, "element"));
}
} // namespace

namespace webjson
{
    std::uint64_t readId (const nlohmann::json& object, const char* key)
    {
        const auto& value = object.at (key);
        // The unsigned case is excluded before the signed read, because 18446744073709551615 would
        // come back as -1 and look negative. A float is tested before truncation: -0.5 raises,
        // although it would truncate to 0.
        const bool negative = (value.is_number_integer() && ! value.is_number_unsigned() && value.get<std::int64_t>() < 0)
                              || (value.is_number_float() && value.get<double>() < 0.0);
        if (negative)
            throw std::out_of_range (std::string ("key '") + key + "' holds a negative id: " + value.dump());
        return wrappedBits (value, key);
    }

    std::uint32_t readUInt32 (const nlohmann::json& object, const char* key)
    {
        // The narrowing drops the high half without an error: 4294967297 gives 1, and -1 gives
        // 4294967295.
        return static_cast<std::uint32_t> (wrappedBits (object.at (key), key));
    }

    std::int32_t readInt32 (const nlohmann::json& object, const char* key)
    {
        // Takes the low 32 bits first and then reads them as signed, so 4294967295 and -1 both
        // give -1.
        return static_cast<std::int32_t> (static_cast<std::uint32_t> (wrappedBits (object.at (key), key)));
    }

    std::uint64_t readByteCount (const nlohmann::json& object, const char* key)
    {
        // Keeps all 64 bits and, unlike readId, makes no test of the sign.
        return wrappedBits (object.at (key), key);
    }

    // Inherits the 32-bit narrowing and the truncation of readInt32: true and -1 give true, 0.5
    // gives false, and so does 4294967296, whose low 32 bits are zero. A string such as "1"
    // raises.
    bool readFlag (const nlohmann::json& object, const char* key) { return readInt32 (object, key) != 0; }

    std::string readString (const nlohmann::json& object, const char* key)
    {
        // at raises for a missing key and get for a value that is not a string; null counts as
        // such a value, not as empty text.
        return object.at (key).get<std::string>();
    }

    juce::String readText (const nlohmann::json& object, const char* key)
    {
        return ::Tandrel::stringFromUtf8 (readString (object, key));
    }

    juce::String readName (const nlohmann::json& object, const char* key)
    {
        const auto bytes = readString (object, key);
        auto name = ::Tandrel::exactStringFromUtf8 (bytes);
        // The refused text goes into the message in displayable form, because dump raises on
        // invalid UTF-8 and would hide this error. Passing it through a JSON value adds the quotes
        // and escapes control characters.
        if (! name)
            throw std::invalid_argument (std::string ("key '") + key + "' holds a zero character or text that is not UTF-8: "
                                         + nlohmann::json (::Tandrel::displayableUtf8 (bytes)).dump());
        return *name;
    }

    // The pointers refer into the given value and own nothing: it must outlive the returned vector
    // and stay unchanged meanwhile, so a temporary must not be passed.
    std::vector<const nlohmann::json*> listElements (const nlohmann::json& value)
    {
        std::vector<const nlohmann::json*> elements;
        // Null has to be caught before the last case, which would otherwise return it as a single
        // element for the decoders to fail on.
        if (value.is_null())
            return elements;
        if (value.is_array() || value.is_object())
        {
            for (const auto& element : value)
                elements.push_back (&element);
            return elements;
        }
        elements.push_back (&value);
        return elements;
    }

    // Works in 64 bits and checks against 32, so the limit does not depend on the width of the
    // platform's unsigned long. " 12abc" gives 12; "4294967296" raises std::out_of_range.
    std::uint32_t parsePluginId (const std::string& text)
    {
        std::size_t i = 0;
        while (i < text.size() && std::isspace (static_cast<unsigned char> (text[i])))
            ++i;
        bool negative = false;
        // Takes one sign at most. In "+-5" or "- 5" the next character is no digit, so the text is
        // refused below.
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            negative = text[i++] == '-';

        const auto firstDigit = i;
        std::uint64_t value = 0;
        bool tooLarge = false;
        for (; i < text.size() && std::isdigit (static_cast<unsigned char> (text[i])); ++i)
        {
            // At most 4294967295 enters this step as a valid value, or 4294967296 once the limit
            // was passed; ten times either plus 9 fits easily in 64 bits. tooLarge stays set for
            // the remaining digits.
            value = value * 10 + static_cast<std::uint64_t> (text[i] - '0');
            tooLarge = tooLarge || value > 0xffffffffull;
            if (tooLarge)
                value = 0x100000000ull; // keeps the product from overflowing
        }
        // No digit was consumed: the text is empty, holds just white space or a sign, or goes on
        // with something else.
        if (i == firstDigit)
            throw std::invalid_argument ("invalid stoul argument");
        if (tooLarge)
            throw std::out_of_range ("stoul argument out of range");
        const auto result = static_cast<std::uint32_t> (value);
        // A minus sign negates modulo 2^32, as the standard conversion does in its own width: "-1"
        // gives 4294967295. The limit was applied to the digits before the sign.
        return negative ? static_cast<std::uint32_t> (0u - result) : result;
    }
} // namespace webjson

template <typename T>
void readJsonList (const nlohmann::json& object, const char* key, std::vector<T>& out, bool optional)
{
    // A value that is not an object counts as lacking the key here. With optional false, at raises
    // for both cases.
    if (optional && ! (object.is_object() && object.contains (key)))
        return;
    // at returns a reference into object, so the element pointers stay valid for the whole loop.
    // If an element raises, those decoded before it remain in out.
    for (const auto* element : webjson::listElements (object.at (key)))
    {
        T item {};
        decodeElement (*element, item);
        out.push_back (std::move (item));
    }
}

// The template's body is in this source file, so other files can link just the element types
// instantiated here. A new one needs a line here and a decodeElement specialisation above.
template void readJsonList (const nlohmann::json&, const char*, std::vector<LibraryFile>&, bool);
template void readJsonList (const nlohmann::json&, const char*, std::vector<LibraryPart>&, bool);
template void readJsonList (const nlohmann::json&, const char*, std::vector<std::uint64_t>&, bool);
template void readJsonList (const nlohmann::json&, const char*, std::vector<std::uint32_t>&, bool);

// Expects a newly made record: the lists are appended to and bytes_largest_file can only grow, so
// decoding into a used record would mix old and new contents.
void parseOwnedLibrary (const nlohmann::json& j, OwnedLibrary& library)
{
    library.product_id = webjson::readId (j, "product_id");
    library.release_date = webjson::readId (j, "release_date");
    library.is_tovik = webjson::readFlag (j, "is_tovik");
    library.download_library_map_id = webjson::readId (j, "download_library_map_id");
    library.internal_version_number = webjson::readId (j, "internal_version_number");
    library.order_id = webjson::readId (j, "order_id");
    library.order_item_id = webjson::readId (j, "order_item_id");
    library.library_id = webjson::readId (j, "library_id");
    library.library_version_id = webjson::readId (j, "library_version_id");
    library.is_installed = webjson::readFlag (j, "is_installed");
    library.is_resettable = webjson::readFlag (j, "is_resettable");
    // Becomes part of a path on disk, so it is read exactly or refused; the display texts below go
    // through readText, which replaces bad bytes instead.
    library.installation_folder = webjson::readName (j, "installation_folder");
    library.sampler = webjson::readInt32 (j, "sampler");
    library.tandrel_settings_key = webjson::readText (j, "tandrel_settings_key");
    const auto pluginIdText = jsonValueOr<std::string> (j, "tandrel_plugin_id", "0");
    library.display_group = webjson::readText (j, "display_group");
    library.title_without_version_number = webjson::readText (j, "title_without_version_number");
    library.range_name = webjson::readText (j, "range_name");
    library.version_number = webjson::readText (j, "version_number");
    library.pack_shot_url = webjson::readText (j, "pack_shot_url");
    library.banner_url = webjson::readText (j, "banner_url");
    library.html = webjson::readText (j, "html");
    library.delivery_media = webjson::readInt32 (j, "delivery_media");
    library.bytes_uncompressed = webjson::readByteCount (j, "bytes_uncompressed");
    library.bytes_to_download = webjson::readByteCount (j, "bytes_to_download");
    library.bytes_required_on_disk = webjson::readByteCount (j, "bytes_required_on_disk");
    library.size_fallback = webjson::readByteCount (j, "size_fallback");
    library.image_url_pack_shot_1x = webjson::readText (j, "image_url_pack_shot_1x");
    library.image_url_pack_shot_2x = webjson::readText (j, "image_url_pack_shot_2x");
    library.image_url_cinemascope_1x = webjson::readText (j, "image_url_cinemascope_1x");
    library.image_url_cinemascope_2x = webjson::readText (j, "image_url_cinemascope_2x");

    // Parsed after the plain members, so a missing one of those is reported before a malformed
    // plug-in id.
    library.tandrel_plugin_id = webjson::parsePluginId (pluginIdText);
    readJsonList (j, "prerequisite_download_library_map_ids", library.prerequisite_download_library_map_ids, false);
    readJsonList (j, "files", library.files, false);

    for (auto& file : library.files)
    {
        // The nested decoders see just their own JSON object, so the library's id is handed down
        // here, once files and parts exist.
        file.download_library_map_id = library.download_library_map_id;
        // Starts from the value already in the record: from 0, files of 300, 1200 and 500 bytes
        // give 1200. Without files it stays as it was.
        library.bytes_largest_file = std::max (library.bytes_largest_file, file.bytes_uncompressed);
        for (auto& part : file.parts)
            part.download_library_map_id = library.download_library_map_id;
    }
}

void parseLibraryFile (const nlohmann::json& j, LibraryFile& file)
{
    file.title = webjson::readString (j, "title");
    file.version_number = webjson::readString (j, "version_number");
    file.file_id = webjson::readUInt32 (j, "file_id");
    file.filename = webjson::readString (j, "filename");
    file.temporary_filename = webjson::readString (j, "temporary_filename");
    file.cloudfront_hostname = webjson::readString (j, "cloudfront_hostname");
    file.amazon_bucket = webjson::readString (j, "amazon_bucket");
    file.is_compressed = webjson::readFlag (j, "is_compressed");
    file.bytes_uncompressed = webjson::readByteCount (j, "bytes_uncompressed");
    file.operating_system_target = webjson::readInt32 (j, "operating_system_target");
    file.installation_target = webjson::readInt32 (j, "installation_target");
    // The one member here converted to a juce::String, with readName's check for exact text; the
    // others keep the bytes of the JSON string.
    file.installation_path = webjson::readName (j, "installation_path");
    file.installation_order = webjson::readUInt32 (j, "installation_order");
    file.tandrel_registration_key = webjson::readString (j, "tandrel_registration_key");
    file.tandrel_registration_path = webjson::readString (j, "tandrel_registration_path");
    file.checksum = webjson::readString (j, "checksum");
    // The key must be present, but null or an empty array is accepted and adds no parts.
    readJsonList (j, "parts", file.parts, false);
}

// Leaves download_library_map_id untouched; parseOwnedLibrary sets it for parts that belong to a
// library.
void parseLibraryPart (const nlohmann::json& j, LibraryPart& part)
{
    part.part_id = webjson::readId (j, "part_id");
    part.amazon_key = webjson::readString (j, "amazon_key");
    part.checksum = webjson::readString (j, "checksum");
    part.part_position = webjson::readUInt32 (j, "part_position");
    part.bytes = webjson::readByteCount (j, "bytes");
    part.temporary_filename = webjson::readString (j, "temporary_filename");
}

nlohmann::json libraryPartToJson (const LibraryPart& part)
{
    // Each inner pair starts with a string, which makes the JSON library build an object instead
    // of an array of arrays. The library's id is left out, as it is in libraryFileToJson.
    return { { "part_id", part.part_id },
             { "amazon_key", part.amazon_key },
             { "checksum", part.checksum },
             { "part_position", part.part_position },
             { "bytes", part.bytes },
             { "temporary_filename", part.temporary_filename } };
}

nlohmann::json libraryFileToJson (const LibraryFile& file)
{
    // Made an array explicitly, because a default JSON value is null: a file without parts is
    // written with [].
    auto parts = nlohmann::json::array();
    for (const auto& part : file.parts)
        parts.push_back (libraryPartToJson (part));
    return { { "title", file.title },
             { "version_number", file.version_number },
             { "file_id", file.file_id },
             { "filename", file.filename },
             { "temporary_filename", file.temporary_filename },
             { "cloudfront_hostname", file.cloudfront_hostname },
             { "amazon_bucket", file.amazon_bucket },
             { "is_compressed", file.is_compressed },
             { "bytes_uncompressed", file.bytes_uncompressed },
             { "operating_system_target", file.operating_system_target },
             { "installation_target", file.installation_target },
             { "installation_path", file.installation_path.toStdString() },
             { "installation_order", file.installation_order },
             { "tandrel_registration_key", file.tandrel_registration_key },
             { "tandrel_registration_path", file.tandrel_registration_path },
             { "checksum", file.checksum },
             { "parts", parts } };
}

// Writes a selection of the members. product_id, release_date and is_tovik are among those left
// out, and parseOwnedLibrary requires them, so the result is not input for that decoder.
// bytes_largest_file is written, though decoding computes it from the files.
nlohmann::json libraryToJson (const OwnedLibrary& library)
{
    auto files = nlohmann::json::array();
    for (const auto& file : library.files)
        files.push_back (libraryFileToJson (file));
    return { { "download_library_map_id", library.download_library_map_id },
             { "internal_version_number", library.internal_version_number },
             { "order_id", library.order_id },
             { "order_item_id", library.order_item_id },
             { "library_id", library.library_id },
             { "library_version_id", library.library_version_id },
             { "is_installed", library.is_installed },
             { "is_resettable", library.is_resettable },
             { "installation_folder", library.installation_folder.toStdString() },
             { "sampler", library.sampler },
             { "tandrel_settings_key", library.tandrel_settings_key.toStdString() },
             { "display_group", library.display_group.toStdString() },
             { "title_without_version_number", library.title_without_version_number.toStdString() },
             { "range_name", library.range_name.toStdString() },
             { "version_number", library.version_number.toStdString() },
             { "pack_shot_url", library.pack_shot_url.toStdString() },
             { "banner_url", library.banner_url.toStdString() },
             { "html", library.html.toStdString() },
             { "delivery_media", library.delivery_media },
             { "bytes_uncompressed", library.bytes_uncompressed },
             { "bytes_to_download", library.bytes_to_download },
             { "bytes_required_on_disk", library.bytes_required_on_disk },
             { "bytes_largest_file", library.bytes_largest_file },
             { "image_url_pack_shot_1x", library.image_url_pack_shot_1x.toStdString() },
             { "image_url_pack_shot_2x", library.image_url_pack_shot_2x.toStdString() },
             { "image_url_cinemascope_1x", library.image_url_cinemascope_1x.toStdString() },
             { "image_url_cinemascope_2x", library.image_url_cinemascope_2x.toStdString() },
             { "prerequisite_download_library_map_ids", library.prerequisite_download_library_map_ids },
             { "files", files } };
}
} // namespace kwcore
