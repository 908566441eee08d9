#pragma once

#include <string>
#include <vector>

/** Helpers on std::string (bytes; no locale unless said). */
namespace VECore::Strings
{
/** Strips trailing characters of the set in place; a null set means " \t\n\r\f\v". */
void trimEnd (std::string& text, const char* set = nullptr);
/** Strips leading characters of the set in place; same default set. */
void trimStart (std::string& text, const char* set = nullptr);
/** trimEnd then trimStart with the same set. */
void trim (std::string& text, const char* set = nullptr);
/** A trimmed copy. */
std::string trimmed (const std::string& text, const char* set = nullptr);

bool startsWith (const std::string& text, const std::string& prefix);
bool endsWith (const std::string& text, const std::string& suffix);

/** The pieces between delimiters: empty text gives none, two delimiters in a row give an empty piece, a
    final delimiter gives no empty last piece. */
std::vector<std::string> split (const std::string& text, char delimiter);
/** split, every piece trimmed with the default set, empty pieces removed. */
std::vector<std::string> splitTrimmed (const std::string& text, char delimiter);
/** The pieces with the separator between them. */
std::string join (const std::vector<std::string>& pieces, const std::string& separator);

/** Every byte mapped through the character classification of the global C++ locale. */
std::string toLower (const std::string& text);
std::string toUpper (const std::string& text);

/** Replaces every occurrence left to right in place, resuming after each inserted replacement.
    An empty search text leaves the text unchanged. */
void replaceAll (std::string& text, const std::string& search, const std::string& replacement);
std::string replacedAll (const std::string& text, const std::string& search, const std::string& replacement);

/** UTF-8 to wide characters (UTF-32 on Linux); malformed sequences become U+FFFD. */
std::wstring utf8ToWide (const std::string& text);
/** Wide characters to UTF-8; values that are not Unicode scalar values become U+FFFD. */
std::string wideToUtf8 (const std::wstring& text);
} // namespace VECore::Strings
