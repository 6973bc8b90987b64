/*
 * Tests the UTF-8 helpers: lossy decoding of truncated, overlong, surrogate and out-of-range
 * sequences; encoding of each length and of impossible values; truncation at character boundaries;
 * code point counting and Unicode trimming.
 */
#include "core/utf8.hpp"

#include <gtest/gtest.h>

namespace slx {
namespace {

TEST(Utf8, DecodeLossyReplacesEachMaximalInvalidSubpart) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"a\xFFz", "a\xEF\xBF\xBDz"},
        // A truncated 3-byte sequence is one replacement, not two.
        {"\xE2\x82z", "\xEF\xBF\xBDz"},
        // Overlong and surrogate forms are invalid byte by byte.
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xF0\x9F\x8E\xB5", "\xF0\x9F\x8E\xB5"},
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8::decode_lossy(c.in), c.out);
        // Whatever goes in, the output of decode_lossy must itself pass is_valid.
        EXPECT_TRUE(utf8::is_valid(utf8::decode_lossy(c.in)));
    }
}

TEST(Utf8, AppendEncodesAndReplacesImpossibleValues) {
    std::string s;
    for (char32_t c : {U'A', U'\u00E9', U'\u20AC', U'\U0001F3B5', char32_t{0xD800}, char32_t{0x110000}})
        utf8::append(s, c);
    // One-, two-, three- and four-byte encodings follow in order, then EF BF BD twice: once for
    // the surrogate and once for 0x110000.
    EXPECT_EQ(s, "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Utf8, TruncateKeepsCharactersWhole) {
    const std::string s = "a\xC3\xA9\xE2\x82\xAC";  // a, e-acute, euro: 1 + 2 + 3 bytes
    EXPECT_EQ(utf8::truncate(s, 0), "");
    EXPECT_EQ(utf8::truncate(s, 2), "a");
    EXPECT_EQ(utf8::truncate(s, 3), "a\xC3\xA9");
    // Limits of 4 and 5 fall inside the three-byte euro sign, so both cut back to byte 3.
    EXPECT_EQ(utf8::truncate(s, 5), "a\xC3\xA9");
    EXPECT_EQ(utf8::truncate(s, 6), s);
    EXPECT_EQ(utf8::truncate(s, 100), s);
}

TEST(Utf8, CountsCodePointsAndTrimsUnicodeSpace) {
    EXPECT_EQ(utf8::count_code_points("a\xC3\xA9\xE2\x82\xAC"), 3u);
    // Each lone FF is its own invalid subpart and counts as one code point.
    EXPECT_EQ(utf8::count_code_points("\xFF\xFF"), 2u);
    EXPECT_EQ(utf8::trim("\xE3\x80\x80 title\t\xC2\xA0"), "title");  // ideographic space, NBSP
    EXPECT_EQ(utf8::trim("   "), "");
    EXPECT_EQ(utf8::trim("a b"), "a b");
    EXPECT_TRUE(utf8::is_white_space(0x2007));
    EXPECT_FALSE(utf8::is_white_space(0x200B));  // zero width space is not white space
}

}  // namespace
}  // namespace slx
