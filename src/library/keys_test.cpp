/*
 * Tests the name keys against hand-picked examples and against an included table that gives, per
 * code point, the expected lower-casing and folded key. The table test checks text_case::lower and
 * fold_key separately, so a failure shows which of the two differs. The other tests cover natural
 * padding, sort order across run lengths, long inputs and the dropped leading article.
 */
#include "library/keys.hpp"

#include <gtest/gtest.h>

#include "core/text_case.hpp"
#include "core/utf8.hpp"

namespace slx::library {
namespace {

// One code point with its expected lower-cased UTF-8 and its expected folded key.
struct Expected {
    char32_t code;
    const char* lowered;
    const char* folded;
};

constexpr Expected expectations[] = {
#include "library/fold_expectations.inc"
};

// Encodes one code point as UTF-8, so each table row is tested alone.
std::string utf8_of(char32_t c) {
    std::string s;
    utf8::append(s, c);
    return s;
}

TEST(FoldKey, EveryCharacterFromC0To24FMatchesUnicodeDataAndTheTable) {
    for (const Expected& e : expectations) {
        // The message prints the failing code point in hex.
        EXPECT_EQ(text_case::lower(utf8_of(e.code)), e.lowered) << std::hex << uint32_t(e.code);
        EXPECT_EQ(fold_key(utf8_of(e.code)), e.folded) << std::hex << uint32_t(e.code);
    }
}

// Letters outside the table, and non-Latin scripts, are lower-cased but not spelled in ASCII.
// ASCII punctuation and digits pass unchanged.
TEST(FoldKey, Examples) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"ÀÉÎÕÜ Ærøskøbing Straße", "aeiou aeroskobing strasse"},
        {"Þór", "thor"},
        {"Œuvre", "oeuvre"},
        {"e\xcc\x81", "e"},
        {"İstanbul", "istanbul"},
        {"Ŀ ĸ ŋ", "ŀ ĸ ŋ"},
        {"ΑΒΓ Жук", "αβγ жук"},
        {"÷ ĳ ſ ŉ", "÷ ĳ ſ ŉ"},
        {"Émile", "emile"},
        {"EMILE", "emile"},
        {"Hello, World! 42", "hello, world! 42"},
        {"", ""},
        {"日本語", "日本語"},
    };
    for (const auto& c : cases) EXPECT_EQ(fold_key(c.in), c.out) << c.in;
}

// All 10,000 marks after the "a" are dropped, leaving the letter alone.
TEST(FoldKey, LongRunsOfCombiningMarksVanish) {
    std::string text = "a";
    for (int i = 0; i < 10000; ++i) text += "\xcc\x81";
    EXPECT_EQ(fold_key(text), "a");
}

TEST(FoldKey, InvalidBytesBecomeReplacementCharacters) { EXPECT_EQ(fold_key("A\xff"), "a\xef\xbf\xbd"); }

// A 12-digit run already has full width and stays. A 13-digit run is not padded, and only ASCII
// digits start a run.
TEST(NaturalKey, Examples) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"track 7", "track 000000000007"},
        {"007b", "000000000007b"},
        {"0", "000000000000"},
        {"000", "000000000000"},
        {"x123456789012", "x123456789012"},
        {"1234567890123", "1234567890123"},
        {"a1b22", "a000000000001b000000000022"},
        {"", ""},
        {"no digits", "no digits"},
        {"٣", "٣"},  // only ASCII digits count
    };
    for (const auto& c : cases) EXPECT_EQ(natural_key(c.in), c.out) << c.in;
    EXPECT_EQ(natural_key(fold_key("Disc 02 - Track 10")), "disc 000000000002 - track 000000000010");
}

TEST(NaturalKey, NumbersUpToTwelveDigitsCompareByValue) {
    EXPECT_LT(natural_key("Track 9"), natural_key("Track 10"));
    EXPECT_LT(natural_key("99999999999"), natural_key("999999999999"));
    // 13 significant digits stay 13 and sort before a 12-digit run starting higher.
    EXPECT_LT(natural_key("1000000000000"), natural_key("900000000000"));
}

// 100,000 sevens come through unchanged, and 100,000 zeros collapse to twelve.
TEST(NaturalKey, AHundredThousandDigitsPassInOneWalk) {
    const std::string digits(100000, '7');
    EXPECT_EQ(natural_key(digits), digits);
    const std::string zeros(100000, '0');
    EXPECT_EQ(natural_key(zeros + "x"), "000000000000x");
}

// Whitespace trimming covers the ideographic and no-break spaces here, and "The 5th" is padded
// after the article goes.
TEST(NameSortKey, Examples) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"The Beatles", "beatles"}, {"The", "the"},   {"Theatre", "theatre"},        {"  The The ", "the"},
        {"THE WHO", "who"},         {"Thee", "thee"}, {"The 5th", "000000000005th"}, {"\u3000The Band\u00a0", "band"},
    };
    for (const auto& c : cases) EXPECT_EQ(name_sort_key(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace slx::library
