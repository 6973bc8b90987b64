/*
 * Checks that parse_header and the single-value readers turn malformed or extreme script text into
 * defaults, clamped values or rejections and never into errors. Each table case is run through the
 * reader and streamed into the failure message, so a failing row names itself. The header tests
 * wrap their input in section lines, because keys count only inside a section.
 */
#include "subs/ass_script.hpp"

#include <gtest/gtest.h>

namespace slx {
namespace {

// The [V4+ Styles] section and its field order; Style lines are read against this Format line.
const std::string style_format =
    "[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, OutlineColour, Bold, Italic, Underline, "
    "StrikeOut, Alignment, MarginL, MarginR, MarginV\n";

TEST(AssHeader, ScriptSize) {
    struct Case {
        const char* info;
        uint32_t x, y;
    };
    // When one dimension is missing, the other is derived at 4:3. For example Y 720 gives X 960,
    // and X 3 gives Y 2 (2.25 truncated). A derived value stays at least 1. Values that are zero,
    // negative or unreadable fall back to the default. Each side is capped at 100000, and the
    // derived side comes from the capped one: Y 500000 becomes 100000, so X is 133333. The last
    // repeated key wins, keys ignore case, and fractions are truncated.
    const Case cases[] = {
        {"", 384, 288},
        {"PlayResY: 720", 960, 720},
        {"PlayResX: 1280", 1280, 960},
        {"PlayResX: 3", 3, 2},
        {"PlayResX: 1", 1, 1},
        {"PlayResX: 0\nPlayResY: 0", 384, 288},
        {"PlayResX: -5", 384, 288},
        {"PlayResX: 250000\nPlayResY: 500000", 100'000, 100'000},
        {"PlayResY: 500000", 133'333, 100'000},
        {"PlayResX: 640\nPlayResY: 720.9", 640, 720},
        {"PlayResX: 640\nPlayResX: 800\nPlayResY: 600", 800, 600},
        {"playresx:1e39\nPlayResY: 480", 640, 480},
    };
    for (const auto& [info, x, y] : cases) {
        const auto script = ass::parse_header(std::string("[Script Info]\n") + info + "\n");
        EXPECT_EQ(script.play_res_x, x) << info;
        EXPECT_EQ(script.play_res_y, y) << info;
    }
}

TEST(AssHeader, WrapStyleAndEventFormat) {
    // Only the exact value "2" counts, so "02" does not, and a key before any section line is
    // ignored.
    EXPECT_TRUE(ass::parse_header("[Script Info]\nWrapStyle: 2\n").wrap_style_2);
    EXPECT_FALSE(ass::parse_header("[Script Info]\nWrapStyle: 02\n").wrap_style_2);
    EXPECT_FALSE(ass::parse_header("WrapStyle: 2\n").wrap_style_2);  // before any section
    const auto script = ass::parse_header("[Events]   \nFormat: Layer, Start ,END,Text\n");
    // Spaces after a section name are allowed, and event field names come out trimmed and
    // lower-cased.
    EXPECT_EQ(script.event_format, (std::vector<std::string>{"layer", "start", "end", "text"}));
    // "[Events] extra" is no section line: the open section stays
    const auto stays = ass::parse_header("[Script Info]\n[Events] extra\nPlayResY: 720\n");
    EXPECT_EQ(stays.play_res_y, 720u);
}

TEST(AssHeader, DefaultsWithoutStyles) {
    const auto script = ass::parse_header("");
    ASSERT_EQ(script.styles.size(), 1u);
    EXPECT_EQ(script.styles[0], AssStyle{});
    EXPECT_EQ(script.styles[0].name, "Default");
    // Repeated UTF-8 byte order marks before the first section are skipped.
    EXPECT_EQ(ass::parse_header("\xEF\xBB\xBF\xEF\xBB\xBF[Script Info]\nPlayResY: 720").play_res_y, 720u);
}

TEST(AssHeader, StyleFields) {
    // The second style checks clamping and fallbacks: a size of 5000 is capped at 1000, bad
    // colours and margins keep their defaults, and alignment 10 falls back to 2. A size of 0 rises
    // to 1, while an unreadable size keeps 20.
    const auto script = ass::parse_header(style_format +
                                          "Style: Main,Arial,40,&H0000FF&,&H80FFFFFF,-1,1,0,x,7,1,-2,3\n"
                                          "Style: Big,Arial,5000,&HGG&,junk,0,0,0,0,10,a,b,c\n"
                                          "Style: Tiny,Arial,0\n"
                                          "Style: Nan,Arial,abc\n");
    ASSERT_EQ(script.styles.size(), 4u);
    const AssStyle& main = script.styles[0];
    EXPECT_EQ(main.name, "Main");
    EXPECT_EQ(main.font_size, 40.0f);
    // Values are BGR: "&H0000FF&" is red. "&H80FFFFFF" has ASS alpha 0x80, which becomes opacity
    // 0x7F.
    EXPECT_EQ(main.primary_colour, 0xFF0000FFu);
    EXPECT_EQ(main.outline_colour, 0xFFFFFF7Fu);
    // Any nonzero flag, -1 included, is stored as 1. "x" is stored as 0.
    EXPECT_EQ(main.bold, 1);
    EXPECT_EQ(main.italic, 1);
    EXPECT_EQ(main.strikeout, 0);
    EXPECT_EQ(main.alignment, 7);
    EXPECT_EQ(main.margin_l, 1);
    EXPECT_EQ(main.margin_r, -2);
    EXPECT_EQ(main.margin_v, 3);
    const AssStyle& big = script.styles[1];
    EXPECT_EQ(big.font_size, 1000.0f);
    EXPECT_EQ(big.primary_colour, 0xFFFFFFFFu);
    EXPECT_EQ(big.outline_colour, 0x000000FFu);
    EXPECT_EQ(big.alignment, 2);
    EXPECT_EQ(big.margin_l, 10);
    EXPECT_EQ(script.styles[2].font_size, 1.0f);
    EXPECT_EQ(script.styles[3].font_size, 20.0f);
}

TEST(AssHeader, LegacyAlignmentAndTertiaryColour) {
    // In a [V4 Styles] section, alignment uses SSA numbering and TertiaryColour feeds the outline
    // colour.
    const auto script =
        ass::parse_header("[V4 Styles]\nFormat: Name, TertiaryColour, Alignment\nStyle: A,&H0000FF,10\nStyle: B,0,5\n");
    EXPECT_EQ(script.styles[0].alignment, 5);
    EXPECT_EQ(script.styles[0].outline_colour, 0xFF0000FFu);
    EXPECT_EQ(script.styles[1].alignment, 7);
    // Traced through legacy_alignment: 10 has low bits 2 and lies in the middle row, so it gives 4
    // + 1 = 5. -1 has low bits 3 in the bottom row, so it gives 3.
    const int32_t values[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, -1};
    const uint8_t want[] = {2, 1, 2, 3, 2, 7, 8, 9, 2, 4, 5, 6, 2, 1, 3};
    for (size_t i = 0; i < std::size(values); ++i) EXPECT_EQ(ass::legacy_alignment(values[i]), want[i]) << values[i];
}

TEST(AssHeader, StyleBeforeFormatAndTheStyleLimit) {
    // A Style line before its section's Format line is skipped, which leaves the default style.
    auto script = ass::parse_header("[V4+ Styles]\nStyle: Early,Arial,40\n" + style_format);
    ASSERT_EQ(script.styles.size(), 1u);
    EXPECT_EQ(script.styles[0], AssStyle{});
    std::string many = style_format;
    // Past 512 styles, later lines are ignored, so the last style kept is S511.
    for (int i = 0; i < 600; ++i) many += "Style: S" + std::to_string(i) + ",Arial,20\n";
    script = ass::parse_header(many);
    ASSERT_EQ(script.styles.size(), 512u);
    EXPECT_EQ(script.styles.back().name, "S511");
}

TEST(AssValues, Floats) {
    struct Case {
        const char* text;
        std::optional<float> want;
    };
    const Case cases[] = {
        {"5", 5.0f},
        {"5.", 5.0f},
        {".5", 0.5f},
        {"-5.25", -5.25f},
        {"+1e3", 1000.0f},
        {"2.5E-1", 0.25f},
        {"1e-50", 0.0f},
        {"1e39", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"0x1p3", std::nullopt},
        {"1,5", std::nullopt},
        {"1_000", std::nullopt},
        {".", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"1e", std::nullopt},
        {" 1", std::nullopt},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(ass::parse_float(text), want) << text;
}

TEST(AssValues, Integers) {
    struct Case {
        const char* text;
        std::optional<int32_t> want;
    };
    const Case cases[] = {
        {" 42 ", 42},
        {"-7", -7},
        {"+7", 7},
        {"12.7", 12},
        {"-3.9", -3},
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},
        {"-2147483649", INT32_MIN},
        {"1e39", std::nullopt},
        {"inf", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"x", std::nullopt},
        {"99999999999999999999", 2147483647},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(ass::parse_int(text), want) << text;
}

TEST(AssValues, Colours) {
    struct Case {
        const char* text;
        std::optional<uint32_t> want;
    };
    const Case cases[] = {
        {"&H00FF00&", 0x00FF00FF},
        {"&H0000FF&", 0xFF0000FF},
        {"&H80FFFFFF&", 0xFFFFFF7F},
        {"&hFF&&", 0xFF0000FF},
        {"&H8000FF00", 0x00FF007F},
        {"16711680", 0x0000FFFF},
        {"-1", 0xFFFFFF00},
        {"0xFF", 0xFF0000FF},
        {"$FF", 0xFF0000FF},
        {"7", 0x070000FF},
        {"&HGG&", std::nullopt},
        {"&H&", std::nullopt},
        {"&HFFFFFFFFF&", std::nullopt},
        {"", std::nullopt},
        {"x", std::nullopt},
        {"&H-1&", std::nullopt},
        {"&H+FF&", 0xFF0000FF},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(ass::parse_colour(text), want) << text;
}

TEST(AssValues, FindStyle) {
    std::vector<AssStyle> styles(3);
    styles[0].name = "First";
    styles[1].name = "Default";
    styles[2].name = "Default";
    styles[2].bold = 1;
    // After trimming and dropping the star, the first exact match wins over the later duplicate.
    // The comparison is case-sensitive, so "default" falls back to the first style.
    EXPECT_EQ(&ass::find_style(styles, " *Default"), &styles[1]);
    EXPECT_EQ(&ass::find_style(styles, "default"), &styles[0]);
    EXPECT_EQ(&ass::find_style(styles, "Missing"), &styles[0]);
}

}  // namespace
}  // namespace slx
