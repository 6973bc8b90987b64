/*
 * Checks the colour readers and measures against fixed tables. It covers exact bytes for hex,
 * names, rgb() and hsl(); oklch() and oklab() within one step; the bare hsl form; each helper
 * alone; both measures; the decimal reader; and overflowing numbers. A seeded random run then only
 * requires every call to return. Each row is checked in order, and the text streamed into each
 * expectation names the row that failed.
 */
#include "ui/color.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <random>

namespace slx {
namespace {

// A text with the colour it must give, or nullopt when the reader must refuse it; the exact table
// and the overflow test both use it.
struct Case {
    std::string_view text;
    std::optional<Rgba> expected;
};

// Hex and names exact; rgb() and hsl() exact, expected values from Python's
// colorsys with halves rounded away from zero.
const Case exact_cases[] = {
    {"#FFF", Rgba{255, 255, 255, 255}},
    {"#fff", Rgba{255, 255, 255, 255}},
    {"#ffffff", Rgba{255, 255, 255, 255}},
    {"#fff8", Rgba{255, 255, 255, 136}},
    {"#12345678", Rgba{0x12, 0x34, 0x56, 0x78}},
    {"  #07060D\n", Rgba{7, 6, 13, 255}},
    {"#12345", std::nullopt},
    {"#", std::nullopt},
    {"#ggg", std::nullopt},
    {"#12 345", std::nullopt},
    {"Red", Rgba{255, 0, 0, 255}},
    {" red !important", Rgba{255, 0, 0, 255}},
    {"RED", Rgba{255, 0, 0, 255}},
    {"red!important!important", Rgba{255, 0, 0, 255}},
    {"red ! important", std::nullopt},
    {"tomato", std::nullopt},
    {"transparent", Rgba{0, 0, 0, 0}},
    {"indigo", Rgba{75, 0, 130, 255}},
    {"crimson", Rgba{220, 20, 60, 255}},
    {"grey", Rgba{128, 128, 128, 255}},
    {"rgb(255, 0, 0)", Rgba{255, 0, 0, 255}},
    {"rgb(255 0 0)", Rgba{255, 0, 0, 255}},
    {"rgba(100%,0%,0%,1)", Rgba{255, 0, 0, 255}},
    {"rgb(255 0 0 / 50%)", Rgba{255, 0, 0, 128}},
    {"rgba(255,0,0,0.5)", Rgba{255, 0, 0, 128}},
    {"rgb(300, -5, 0)", Rgba{255, 0, 0, 255}},
    {"rgb(127.5 0.49 none)", Rgba{128, 0, 0, 255}},
    {"rgb(1e2, 2E1, +3)", Rgba{100, 20, 3, 255}},
    {"rgb(1,2)", std::nullopt},
    {"rgb (1,2,3)", std::nullopt},
    {"rgb(1,2,x)", std::nullopt},
    {"rgb(1,2,3) trailing", Rgba{1, 2, 3, 255}},
    {"rgb(1,2,3,0.5,9)", Rgba{1, 2, 3, 128}},
    {"rgb(1,2,3,x)", std::nullopt},
    {"rgb(50%,25%,0)", Rgba{128, 64, 0, 255}},
    {"color(srgb 1 0 0)", std::nullopt},
    {"hsl(120, 100%, 50%)", Rgba{0, 255, 0, 255}},
    {"hsl(0.5turn 100% 50%)", Rgba{0, 255, 255, 255}},
    {"hsl(-120, 100%, 50%)", Rgba{0, 0, 255, 255}},
    {"hsl(240deg 100% 50%)", Rgba{0, 0, 255, 255}},
    {"hsl(3.1415927rad 100% 50%)", Rgba{0, 255, 255, 255}},
    {"hsl(50% 100% 50%)", Rgba{0, 255, 255, 255}},
    {"hsl(100grad 100% 50%)", std::nullopt},
    {"hsla(30, 50%, 25%, 0.5)", Rgba{96, 64, 32, 128}},
    {"hsl(300 75% 65%)", Rgba{233, 99, 233, 255}},
    {"hsl(0 0% 50%)", Rgba{128, 128, 128, 255}},
    {"hsl(90 100% 25%)", Rgba{64, 128, 0, 255}},
    {"hsl(45 50 0.5)", Rgba{255, 191, 0, 255}},  // a plain 50 saturation clamps to 1
    {"HSL(200 30% 70%)", Rgba{156, 186, 201, 255}},
    // A hue beyond the float range is the largest float, taken round the circle.
    {"hsl(1e39 50% 50%)", Rgba{191, 64, 64, 255}},
    {"hsl(1e38turn 50% 50%)", Rgba{191, 64, 64, 255}},
    {"rgb(nan, 0, 0)", std::nullopt},
    {"rgb(inf, 0, 0)", std::nullopt},
    {"rgb(infinity 0 0)", std::nullopt},
    {"rgb(0x10 0 0)", std::nullopt},
    {"rgb(", std::nullopt},
    {")rgb(", std::nullopt},
    {"rgb)1,2,3(", std::nullopt},
    {"oklch(100% 0 0)", Rgba{255, 255, 255, 255}},
    {"oklch(0% 0 0)", Rgba{0, 0, 0, 255}},
    {"", std::nullopt},
};

// EXPECT_EQ on optionals compares presence first, so a refused text only matches nullopt; the
// failing text is printed between guillemets so that leading and trailing spaces show.
TEST(ColorParse, Table) {
    for (const Case& c : exact_cases) EXPECT_EQ(color::parse(c.text), c.expected) << "«" << c.text << "»";
}

// Within one step of tools/oklab_reference.py.
TEST(ColorParse, OklabWithinOneOfTheReference) {
    // Expected channels are ints so EXPECT_NEAR can compare the byte channels within 1, while
    // alpha is still compared exactly.
    const struct {
        std::string_view text;
        int r, g, b, a;
    } cases[] = {
        {"oklch(62.8% 0.2577 29.23)", 255, 0, 0, 255},   {"oklab(0.628 0.225 0.126)", 255, 0, 0, 255},
        {"oklch(70% 0.1 200)", 64, 177, 183, 255},       {"oklch(50% 0.15 250)", 0, 101, 180, 255},
        {"oklab(0.8 -0.1 0.05)", 130, 211, 156, 255},    {"oklab(50% 25% -25%)", 129, 69, 154, 255},
        {"oklch(0.45 0.3 320 / 0.5)", 149, 0, 183, 128},
    };
    for (const auto& c : cases) {
        const std::optional<Rgba> got = color::parse(c.text);
        ASSERT_TRUE(got) << c.text;
        EXPECT_NEAR(got->r, c.r, 1) << c.text;
        EXPECT_NEAR(got->g, c.g, 1) << c.text;
        EXPECT_NEAR(got->b, c.b, 1) << c.text;
        EXPECT_EQ(got->a, c.a) << c.text;
    }
}

TEST(ColorParse, BareHsl) {
    // parse has no bare form: the text has no '#', no name and no '(', so it fails.
    EXPECT_EQ(color::parse("210 40% 98%"), std::nullopt);
    EXPECT_EQ(color::parse_bare_hsl("210 40% 98%"), (Rgba{248, 250, 252, 255}));
    EXPECT_EQ(color::parse_bare_hsl(" 120, 100%, 50% "), (Rgba{0, 255, 0, 255}));
    // Units on the hue, 'none', a saturation without '%' and a fourth piece are each refused.
    EXPECT_EQ(color::parse_bare_hsl("210deg 40% 98%"), std::nullopt);
    EXPECT_EQ(color::parse_bare_hsl("none 40% 98%"), std::nullopt);
    EXPECT_EQ(color::parse_bare_hsl("210 40 98%"), std::nullopt);
    EXPECT_EQ(color::parse_bare_hsl("210 40% 98% 1"), std::nullopt);
}

TEST(ColorParse, Helpers) {
    // Commas, spaces and '/' all split, and the empty piece between ',' and ' ' is dropped.
    EXPECT_EQ(color::split_args("255, 0,0 / 50%"), (std::vector<std::string_view>{"255", "0", "0", "50%"}));
    EXPECT_EQ(color::split_args(" / ,, "), (std::vector<std::string_view>{}));
    // Spaces round and inside the percentage are trimmed, and 50% of 2 is exactly 1.
    EXPECT_EQ(color::parse_number(" 50 % ", 2.0f), 1.0f);
    EXPECT_EQ(color::parse_number("none", 9.0f), 0.0f);
    EXPECT_EQ(color::parse_number(".5", 1.0f), 0.5f);
    EXPECT_EQ(color::parse_number("5.", 1.0f), 5.0f);
    // A tiny number underflows to zero instead of failing.
    EXPECT_EQ(color::parse_number("1e-50", 1.0f), 0.0f);
    EXPECT_EQ(color::parse_number(".", 1.0f), std::nullopt);
    EXPECT_EQ(color::parse_number("1e", 1.0f), std::nullopt);
    // An overflowing number gives the largest finite float.
    EXPECT_EQ(color::parse_number("1e39", 1.0f), std::numeric_limits<float>::max());
    EXPECT_EQ(color::parse_hue("0.25turn"), 90.0f);
    // Units are case-sensitive once parse's lowering is bypassed.
    EXPECT_EQ(color::parse_hue("10DEG"), std::nullopt);
    EXPECT_EQ(color::parse_alpha({"1", "2", "3"}), 255);
    // 840 degrees wraps to 120, pure green, which can be compared exactly because no rounding to
    // bytes happens.
    const auto hsl = color::hsl_to_rgb(720.0f + 120.0f, 1.0f, 0.5f);
    EXPECT_EQ(hsl, (std::array<float, 3>{0.0f, 255.0f, 0.0f}));
}

TEST(ColorMeasure, ContrastRatio) {
    const Rgba w{255, 255, 255, 255};
    // The greys 0x77 and 0x76 fall on either side of 4.5 against white, checked to 0.005.
    EXPECT_NEAR(color::contrast_ratio({0x77, 0x77, 0x77, 255}, w), 4.478f, 0.005f);
    EXPECT_NEAR(color::contrast_ratio({0x76, 0x76, 0x76, 255}, w), 4.542f, 0.005f);
    EXPECT_NEAR(color::contrast_ratio({0, 0, 0, 255}, w), 21.0f, 0.005f);
    EXPECT_NEAR(color::contrast_ratio(w, {0, 0, 0, 0}), 21.0f, 0.005f);  // alpha ignored
    // Equal colours give exactly 1 because both luminances are the same float.
    EXPECT_EQ(color::contrast_ratio({12, 200, 99, 255}, {12, 200, 99, 255}), 1.0f);
}

TEST(ColorMeasure, OklabLightness) {
    // A near-black and two greys near 0.55 pin the lightness curve to three decimals.
    EXPECT_NEAR(color::oklab_lightness({0x07, 0x06, 0x0D, 255}), 0.128f, 0.001f);
    EXPECT_NEAR(color::oklab_lightness({0x70, 0x70, 0x70, 255}), 0.545f, 0.001f);
    EXPECT_NEAR(color::oklab_lightness({0x72, 0x72, 0x72, 255}), 0.552f, 0.001f);
    EXPECT_NEAR(color::oklab_lightness({255, 255, 255, 255}), 1.0f, 0.001f);
    EXPECT_NEAR(color::oklab_lightness({0, 0, 0, 255}), 0.0f, 0.001f);
}

TEST(ColorParse, DecimalReader) {
    struct Case {
        std::string_view text;
        std::optional<float> saturating;
    };
    constexpr float max = std::numeric_limits<float>::max();
    // '0.001e42' overflows although its mantissa is small, '0.0000e999' is zero despite its
    // exponent, and ' 1' fails because the reader does not trim.
    const Case cases[] = {
        {"1.5", 1.5f},     {"+2", 2.0f},          {"-.5e1", -5.0f},      {"1e999", max},
        {"-1e39", -max},   {"1e-999", 0.0f},      {"0.0000e999", 0.0f},  {"00001e38", 1e38f},
        {"0.001e42", max}, {"nan", std::nullopt}, {"inf", std::nullopt}, {"0x1p1", std::nullopt},
        {"1.", 1.0f},      {".", std::nullopt},   {"", std::nullopt},    {" 1", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(color::parse_decimal_saturating(c.text), c.saturating) << c.text;
}

// Numbers beyond the float range are clamped like any other out-of-range
// number, never refused.
TEST(ColorParse, OverflowingNumbersClamp) {
    // Channels, alpha, saturation and lightness that overflow clamp to their ends: a 1e39 alpha is
    // opaque, -1e39 is transparent, and a 1e39% saturation acts as 100%.
    const Case cases[] = {
        {"rgb(1e39, 0, 0)", Rgba{255, 0, 0, 255}},       {"rgb(1e39 0 0)", Rgba{255, 0, 0, 255}},
        {"rgb(-1e39 1e999 0)", Rgba{0, 255, 0, 255}},    {"rgb(1e39% 0 0)", Rgba{255, 0, 0, 255}},
        {"rgb(0 0 0 / 1e39)", Rgba{0, 0, 0, 255}},       {"rgb(0 0 0 / -1e39)", Rgba{0, 0, 0, 0}},
        {"rgb(0 0 0 / 1e39%)", Rgba{0, 0, 0, 255}},      {"hsl(0 1e39% 50%)", Rgba{255, 0, 0, 255}},
        {"hsl(0 100% 1e39%)", Rgba{255, 255, 255, 255}}, {"hsl(0 100% -1e39)", Rgba{0, 0, 0, 255}},
        {"oklch(-1e39 0 0)", Rgba{0, 0, 0, 255}},
    };
    for (const Case& c : cases) EXPECT_EQ(color::parse(c.text), c.expected) << c.text;
    // Hues and chromas that large still give a colour.
    for (const char* text :
         {"oklch(1e39% 0 0)", "hsl(1e39 100% 50%)", "hsl(1e39turn 100% 50%)", "hsl(-1e39rad 100% 50%)",
          "hsl(1e39deg 100% 50%)", "oklch(50% 1e39 0)", "oklab(50% 1e39 -1e39)"}) {
        // Huge hues and chromas only need to give some colour; their channels are not checked.
        EXPECT_TRUE(color::parse(text)) << text;
    }
    // The bare form reads a huge hue too, and a huge saturation clamps as in hsl().
    EXPECT_TRUE(color::parse_bare_hsl("1e39 100% 50%"));
    EXPECT_EQ(color::parse_bare_hsl("0 1e39% 50%"), (Rgba{255, 0, 0, 255}));
}

// Very long texts, an embedded NUL, invalid UTF-8 and huge values must each return, whatever the
// result; two of them are then checked exactly.
TEST(ColorParse, HostileTextsGiveAColourOrNothing) {
    // A million digits, far beyond the float range both as an integer and as the tail of a
    // fraction.
    const std::string digits(1 << 20, '7');
    const std::string texts[] = {
        "rgb(" + digits + ", 0, 0)",    "rgb(0." + digits + ", 0, 0)", "#" + std::string(10000, 'a'),
        std::string("rgb(1,\0,3)", 10), "rgb(\xff\xfe, 0, 0)",         "hsl(1e38 50% 50%)",
        "oklch(1e38 1e38 0)",           "oklab(1e30 -1e30 1e30)",      "oklch(" + digits + "% 0 0)",
    };
    for (const std::string& t : texts) (void)color::parse(t);
    // The first text overflows and saturates, so red clamps to 255.
    EXPECT_EQ(color::parse(texts[0]), (Rgba{255, 0, 0, 255}));  // beyond the float range: clamped
    // Ten thousand hex digits pass the digit check but match none of the accepted lengths.
    EXPECT_EQ(color::parse(texts[2]), std::nullopt);

    // A fixed seed makes every run produce the same random texts.
    std::mt19937 rng(11);
    // Letters, signs and digits from the colour grammar, plus two non-ASCII bytes and a tab.
    static constexpr char alphabet[] = "rgbahslokcht#(),/% .-+e0123456789fdnuiax\xc3\xa9\t";
    for (int i = 0; i < 100000; ++i) {
        std::string s;
        // Up to 23 characters; sizeof minus one leaves out the terminating NUL.
        const size_t n = rng() % 24;
        for (size_t k = 0; k < n; ++k) s += alphabet[rng() % (sizeof(alphabet) - 1)];
        // A quarter of the texts start with 'rgb(' or 'hsl(', so the function parsers run and not
        // only the prefix checks.
        if (rng() % 4 == 0) s = (rng() % 2 ? "rgb(" : "hsl(") + s;
        (void)color::parse(s);
        (void)color::parse_bare_hsl(s);
    }
}

}  // namespace
}  // namespace slx
