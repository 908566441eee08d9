/*
 * Pins down what the string helpers return at their edges: empty text, separators at the ends,
 * blank pieces, an empty search text and malformed encodings. The trimming table runs each row
 * through the in-place functions and the copying one, so they must agree. Non-ASCII text is
 * spelled as byte escapes, which keeps the expected bytes independent of the source file's
 * encoding.
 */
#include <VECore/Filesystem/Strings.h>

#include <gtest/gtest.h>

namespace S = VECore::Strings;
using Pieces = std::vector<std::string>;

TEST (Strings, SplitKeepsInnerEmptyPiecesButNoTrailingOne)
{
    // Only an empty last piece is dropped: "a,,b," gives three pieces, "," gives one empty piece
    // and "" gives none.
    EXPECT_EQ (S::split ("a,,b,", ','), (Pieces { "a", "", "b" }));
    EXPECT_EQ (S::split ("", ','), Pieces {});
    EXPECT_EQ (S::split (",", ','), (Pieces { "" }));
    EXPECT_EQ (S::split ("abc", ','), (Pieces { "abc" }));
}

TEST (Strings, SplitTrimmedDropsBlankPieces)
{
    EXPECT_EQ (S::splitTrimmed ("a, ,b", ','), (Pieces { "a", "b" }));
    // Tabs and newlines are trimmed like spaces, and the empty rest after the last separator
    // disappears.
    EXPECT_EQ (S::splitTrimmed (" x\t;\n y ;", ';'), (Pieces { "x", "y" }));
}

TEST (Strings, Trimming)
{
    struct Case
    {
        std::string text;
        // Null stands for whitespace, here space, \t, \n, \r, \f and \v. Other values are a set of
        // characters and not a sequence, so "xy" strips "xyx" to nothing.
        const char* set;
        std::string end, start, both;
    };
    const Case cases[] = {
        { " \t a b \r\n", nullptr, " \t a b", "a b \r\n", "a b" },
        { " \t\n\r\f\v", nullptr, "", "", "" },
        { "xxaxx", "x", "xxa", "axx", "a" },
        { "xyx", "xy", "", "", "" },
        { "", nullptr, "", "", "" },
        { "a", "", "a", "a", "a" },
    };
    for (const auto& c : cases)
    {
        // The three functions change their argument, so each needs its own copy.
        std::string end = c.text, start = c.text, both = c.text;
        S::trimEnd (end, c.set);
        S::trimStart (start, c.set);
        S::trim (both, c.set);
        EXPECT_EQ (end, c.end) << c.text;
        EXPECT_EQ (start, c.start) << c.text;
        EXPECT_EQ (both, c.both) << c.text;
        EXPECT_EQ (S::trimmed (c.text, c.set), c.both) << c.text;
    }
}

TEST (Strings, PrefixAndSuffix)
{
    EXPECT_TRUE (S::startsWith ("abc", "ab"));
    EXPECT_TRUE (S::startsWith ("abc", ""));
    EXPECT_FALSE (S::startsWith ("ab", "abc"));
    EXPECT_FALSE (S::startsWith ("abc", "b"));
    EXPECT_TRUE (S::endsWith ("abc", "bc"));
    EXPECT_FALSE (S::endsWith ("bc", "abc"));
    EXPECT_FALSE (S::endsWith ("abc", "ab"));
}

TEST (Strings, JoinAndCase)
{
    EXPECT_EQ (S::join ({ "a", "", "b" }, ", "), "a, , b");
    EXPECT_EQ (S::join ({}, ","), "");
    // Only ASCII letters change case; the two bytes of the non-ASCII letter must come through
    // untouched.
    EXPECT_EQ (S::toLower ("AbC-1\xc3\x84"), "abc-1\xc3\x84");
    EXPECT_EQ (S::toUpper ("aBc-1"), "ABC-1");
}

TEST (Strings, ReplaceAllDoesNotReplaceInsideReplacements)
{
    // The search goes on behind the inserted text. Looking at the "ab" again would find its "a"
    // without end.
    EXPECT_EQ (S::replacedAll ("aa", "a", "ab"), "abab");
    EXPECT_EQ (S::replacedAll ("x.y.z", ".", "::"), "x::y::z");
    // Matches at 0 and 2 each become "a"; the resulting "aa" is not replaced once more.
    EXPECT_EQ (S::replacedAll ("aaaa", "aa", "a"), "aa");
    // An empty search text matches nothing and leaves the input alone.
    EXPECT_EQ (S::replacedAll ("abc", "", "x"), "abc");
    std::string text = "C:/a/b";
    S::replaceAll (text, "/", "\\");
    EXPECT_EQ (text, "C:\\a\\b");
}

TEST (Strings, WideConversionRoundTripsAndReplacesMalformedInput)
{
    // The literal is split before "e" because a hex escape swallows every hex digit that follows
    // it.
    const std::string text = "Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac \xf0\x9f\x8e\xb9";
    const std::wstring wide = S::utf8ToWide (text);
    // wchar_t has 32 bits on Linux, so U+1F3B9 is one element and not a surrogate pair.
    EXPECT_EQ (wide, (std::wstring { L'G', L'r', 0xFC, 0xDF, L'e', L' ', 0x20AC, L' ', 0x1F3B9 }));
    EXPECT_EQ (S::wideToUtf8 (wide), text);
    EXPECT_EQ (S::utf8ToWide (""), L"");
    EXPECT_EQ (S::wideToUtf8 (L""), "");

    // a stray continuation byte, a truncated sequence, an overlong form and a surrogate
    EXPECT_EQ (S::utf8ToWide ("a\x80z"), (std::wstring { L'a', 0xFFFD, L'z' }));
    // One replacement character stands for the whole broken sequence, not one per byte; the next
    // two inputs behave alike.
    EXPECT_EQ (S::utf8ToWide ("a\xe2\x82"), (std::wstring { L'a', 0xFFFD }));
    EXPECT_EQ (S::utf8ToWide ("\xc0\xaf"), (std::wstring { 0xFFFD }));
    EXPECT_EQ (S::utf8ToWide ("\xed\xa0\x80"), (std::wstring { 0xFFFD }));
    // The bytes EF BF BD are U+FFFD in UTF-8.
    EXPECT_EQ (S::wideToUtf8 (std::wstring { static_cast<wchar_t> (0xD800) }), "\xef\xbf\xbd");
}
