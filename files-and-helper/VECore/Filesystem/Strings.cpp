/*
 * Edits, splits and joins byte strings and converts between UTF-8 and wide characters. trimmed and
 * replacedAll run the in-place functions on a copy, and splitTrimmed builds on split and trim.
 * Both conversions put a replacement character where the input is not valid instead of failing, so
 * neither reports an error. Calls share nothing but constants and the global C++ locale, which the
 * case functions read.
 */
#include <VECore/Filesystem/Strings.h>

#include <locale>
#include <sstream>

namespace VECore::Strings
{
namespace
{
const char* const defaultSet = " \t\n\r\f\v";
const char* setOrDefault (const char* set) { return set != nullptr ? set : defaultSet; }

constexpr char32_t replacementCharacter = 0xFFFD;

void appendUtf8 (std::string& out, char32_t c)
{
    // Surrogates and values above 0x10FFFF have no UTF-8 form. Replacing them first means that the
    // branches below see encodable values only.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = replacementCharacter;
    if (c < 0x80)
        out += static_cast<char> (c);
    else if (c < 0x800)
    {
        out += static_cast<char> (0xC0 | (c >> 6));
        out += static_cast<char> (0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
        // Six bits go into each trailing byte: 0x20AC gives 0xE2 0x82 0xAC.
        out += static_cast<char> (0xE0 | (c >> 12));
        out += static_cast<char> (0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char> (0x80 | (c & 0x3F));
    }
    else
    {
        out += static_cast<char> (0xF0 | (c >> 18));
        out += static_cast<char> (0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char> (0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char> (0x80 | (c & 0x3F));
    }
}
} // namespace

void trimEnd (std::string& text, const char* set)
{
    const auto last = text.find_last_not_of (setOrDefault (set));
    // npos means that the text holds set characters only, and then all of it is erased.
    text.erase (last == std::string::npos ? 0 : last + 1);
}

void trimStart (std::string& text, const char* set)
{
    const auto first = text.find_first_not_of (setOrDefault (set));
    text.erase (0, first == std::string::npos ? text.size() : first);
}

void trim (std::string& text, const char* set)
{
    // Cutting the end first leaves fewer bytes for trimStart to shift.
    trimEnd (text, set);
    trimStart (text, set);
}

std::string trimmed (const std::string& text, const char* set)
{
    std::string copy (text);
    trim (copy, set);
    return copy;
}

bool startsWith (const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && text.compare (0, prefix.size(), prefix) == 0;
}

bool endsWith (const std::string& text, const std::string& suffix)
{
    // The size test must come first: with a longer suffix the subtraction would wrap round and
    // compare would throw std::out_of_range.
    return text.size() >= suffix.size() && text.compare (text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::vector<std::string> split (const std::string& text, char delimiter)
{
    std::vector<std::string> pieces;
    std::istringstream stream (text);
    // getline fails once nothing is left after the last delimiter: "a,,b," gives "a", "" and "b".
    std::string piece;
    while (std::getline (stream, piece, delimiter))
        pieces.push_back (piece);
    return pieces;
}

std::vector<std::string> splitTrimmed (const std::string& text, char delimiter)
{
    std::vector<std::string> pieces;
    for (auto& piece : split (text, delimiter))
    {
        trim (piece);
        if (! piece.empty())
            pieces.push_back (std::move (piece));
    }
    return pieces;
}

std::string join (const std::vector<std::string>& pieces, const std::string& separator)
{
    std::string result;
    for (size_t i = 0; i < pieces.size(); ++i)
    {
        if (i > 0)
            result += separator;
        result += pieces[i];
    }
    return result;
}

namespace
{
template <typename Map>
std::string mapBytes (const std::string& text, Map&& map)
{
    // One copy of the global locale serves the whole text. Bytes are mapped singly, so in the
    // classic locale only ASCII letters change.
    const std::locale locale;
    std::string result (text);
    for (auto& c : result)
        c = map (c, locale);
    return result;
}
} // namespace

std::string toLower (const std::string& text)
{
    return mapBytes (text, [] (char c, const std::locale& locale) { return std::tolower (c, locale); });
}

std::string toUpper (const std::string& text)
{
    return mapBytes (text, [] (char c, const std::locale& locale) { return std::toupper (c, locale); });
}

void replaceAll (std::string& text, const std::string& search, const std::string& replacement)
{
    // An empty search would match at every position and the loop would never end.
    if (search.empty())
        return;
    // Matches formed by a replacement are not taken up again: replacing "aa" with "a" turns "aaa"
    // into "aa".
    for (auto position = text.find (search); position != std::string::npos;
         position = text.find (search, position + replacement.size()))
        text.replace (position, search.size(), replacement);
}

std::string replacedAll (const std::string& text, const std::string& search, const std::string& replacement)
{
    std::string copy (text);
    replaceAll (copy, search, replacement);
    return copy;
}

std::wstring utf8ToWide (const std::string& text)
{
    std::wstring result;
    result.reserve (text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*> (text.data());
    const size_t size = text.size();

    for (size_t i = 0; i < size;)
    {
        const unsigned char lead = bytes[i];
        size_t length = 0;
        char32_t value = 0;
        // The smallest value that needs this length; anything below it is an overlong form.
        char32_t minimum = 0;
        if (lead < 0x80)
        {
            result += static_cast<wchar_t> (lead);
            ++i;
            continue;
        }
        if ((lead & 0xE0) == 0xC0) { length = 2; value = lead & 0x1F; minimum = 0x80; }
        else if ((lead & 0xF0) == 0xE0) { length = 3; value = lead & 0x0F; minimum = 0x800; }
        else if ((lead & 0xF8) == 0xF0) { length = 4; value = lead & 0x07; minimum = 0x10000; }

        size_t taken = 1;
        // A lead byte that matched no pattern, such as a stray 0x80, leaves length at zero.
        bool valid = length != 0;
        for (; valid && taken < length; ++taken)
        {
            if (i + taken >= size || (bytes[i + taken] & 0xC0) != 0x80)
                valid = false;
            else
                value = (value << 6) | (bytes[i + taken] & 0x3F);
        }
        if (! valid)
        {
            // a malformed sequence: one replacement character for the bytes read so far (at least the lead)
            result += static_cast<wchar_t> (replacementCharacter);
            // The loop steps taken once more after the failing byte, hence the minus one. For 0xE2
            // 0x82 0x41 it ends at 3, so two bytes are skipped and 0x41 is read anew.
            i += std::max<size_t> (1, taken - 1);
            continue;
        }
        // Complete but disallowed sequences are consumed whole: 0xC0 0x80 decodes to 0, below
        // 0x80, and yields one replacement character.
        if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            value = replacementCharacter;
        result += static_cast<wchar_t> (value);
        i += length;
    }
    return result;
}

std::string wideToUtf8 (const std::wstring& text)
{
    std::string result;
    // A lower bound, since each character takes one to four bytes.
    result.reserve (text.size());
    for (const wchar_t c : text)
        appendUtf8 (result, static_cast<char32_t> (c));
    return result;
}
} // namespace VECore::Strings
