/*
 * Runs a table of byte sequences through the UTF-8 check and the conversions built on it, which
 * must agree with each other. The exact conversion returns nothing unless the bytes can be
 * reproduced unchanged, while the displayable one accepts anything and substitutes what it cannot
 * show.
 */
#include <CoreLib/text/Utf8Text.h>

#include <gtest/gtest.h>

namespace
{
TEST (Utf8Text, WellFormedMeansTheShortestFormOfAScalarValue)
{
    // The lead byte 0xE0 announces two more bytes. With 200 letters after it, the sequence is
    // invalid because of what follows, not because the input ends.
    const std::string longTail (200, 'a');
    const struct
    {
        const char* name;
        std::string bytes;
        bool valid;
    } cases[] = {
        { "empty", "", true },
        { "ASCII", "Top/file.txt", true },
        { "two, three and four bytes", "\xC3\xB6 \xE2\x82\xAC \xF0\x9F\x8E\xB9", true },
        { "highest scalar value", "\xF4\x8F\xBF\xBF", true },
        { "zero byte", std::string ("a\0b", 3), true },
        { "truncated three-byte lead before letters", "../\xE0" + longTail, false },
        { "lead byte at the end", "abc\xE2\x82", false },
        { "lone continuation byte", "\x80", false },
        { "overlong zero", "\xC0\x80", false },
        { "overlong slash", "\xE0\x80\xAF", false },
        { "overlong four-byte form", "\xF0\x80\x80\x80", false },
        { "UTF-16 surrogate", "\xED\xA0\x80", false },
        { "above U+10FFFF", "\xF4\x90\x80\x80", false },
        { "bytes that never occur", "\xFE\xFF", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (Tandrel::isValidUtf8 (c.bytes), c.valid);

        const auto exact = Tandrel::exactStringFromUtf8 (c.bytes);
        const bool hasZero = c.bytes.find ('\0') != std::string::npos;
        // A zero byte is valid UTF-8, yet the exact conversion refuses it.
        ASSERT_EQ (exact.has_value(), c.valid && ! hasZero);
        if (exact)
        {
            EXPECT_EQ (exact->toStdString(), c.bytes);
        }

        // Shown, every bad byte and every zero byte becomes U+FFFD, and the result is well-formed.
        const auto shown = Tandrel::displayableUtf8 (c.bytes);
        EXPECT_TRUE (Tandrel::isValidUtf8 (shown));
        EXPECT_EQ (shown.find ('\0'), std::string::npos);
        EXPECT_EQ (Tandrel::stringFromUtf8 (c.bytes).toStdString(), shown);
        if (c.valid && ! hasZero)
        {
            EXPECT_EQ (shown, c.bytes);
        }
    }
    // One bad byte costs one replacement character and the letters after it survive. The literal
    // is split because a and b are hex digits and would otherwise join the escape.
    EXPECT_EQ (Tandrel::displayableUtf8 ("../\xE0" "ab"), "../\xEF\xBF\xBD" "ab");
    EXPECT_EQ (Tandrel::displayableUtf8 (std::string ("ok\0x", 4)), "ok\xEF\xBF\xBDx");
}
} // namespace
