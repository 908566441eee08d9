#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Small text helpers of the transport code.
namespace kwcore::Http::Text
{
/** Tokens as a line reader with the delimiter as line end yields them: an empty text gives no token,
    a trailing delimiter no empty last token, two delimiters in a row an empty token. */
std::vector<std::string> split (const std::string& text, char delimiter);

/** Every occurrence of the (non-empty) pattern replaced, searching on behind each replacement. */
std::string replacedAll (std::string text, const std::string& pattern, const std::string& replacement);

/** Trims the characters of the set at both ends. */
std::string trimmed (const std::string& text, const char* set = " \t\n\r\f\v");

/** ASCII case-insensitive comparison. */
bool equalsIgnoreCase (const std::string& a, const std::string& b);

/** Standard Base64 (with padding). */
std::string base64 (const std::string& bytes);

/** The first byte of a "bytes first-last/total" Content-Range value, or -1 when the value has
    another form. */
int64_t contentRangeStart (const std::string& value);
} // namespace kwcore::Http::Text
