/*
 * Exercises the theme text format end to end. It covers how set_by_key resolves single and family
 * keys, the exact layout to_text writes, and a round trip through parse_text. It also covers the
 * strict radius reading, which whole texts are accepted, and that the contrast fix-ups run on
 * parsed themes, judged by ink_900. Each case builds a fresh default ThemeColors or Theme, so the
 * expected values are the defaults plus the one change.
 */
#include "ui/theming/theme.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "ui/theming/palette.hpp"

namespace slx {
namespace {

constexpr Rgba red{255, 0, 0, 255};

TEST(ThemeColorsSetByKey, SingleKeysAndGradientFamilies) {
    struct Case {
        std::string_view key;
        Rgba ThemeColors::*field;  // nullptr: nothing is set
    };
    const Case cases[] = {
        {"ink_900", &ThemeColors::ink_900},
        {"bg_page", &ThemeColors::bg_page},
        {"night02", &ThemeColors::night2},
        {"night+2", &ThemeColors::night2},
        {"night0", &ThemeColors::night0},
        {"moonflax1", &ThemeColors::moonflax1},
        {"moonflax_v1", &ThemeColors::moonflax_v1},
        {"moonflax_v002", &ThemeColors::moonflax_v2},
        {"night3", nullptr},
        {"night", nullptr},
        {"night-1", nullptr},
        {"night+", nullptr},
        {"night1a", nullptr},
        {"night99999999999999999999", nullptr},
        {"INK_900", nullptr},
        {"ink_900 ", nullptr},
        {"", nullptr},
    };
    // Comparing the whole struct proves that a refused key leaves every field untouched and an
    // accepted key changes only its own field.
    for (const Case& c : cases) {
        ThemeColors colors;
        EXPECT_EQ(colors.set_by_key(c.key, red), c.field != nullptr) << c.key;
        ThemeColors expected;
        if (c.field != nullptr) expected.*c.field = red;
        EXPECT_EQ(colors, expected) << c.key;
    }
}

// Splits the text at line feeds; a final line feed yields no empty last entry.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = text.find('\n', pos);
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return lines;
}

TEST(ThemeText, BuiltInThemeIsFortyOneLines) {
    const std::string text = Theme::builtin().to_text();
    ASSERT_EQ(text.back(), '\n');
    const auto lines = lines_of(text);
    // The 41 lines are the header, name, radius and note, then the 37 colours.
    ASSERT_EQ(lines.size(), 41u);
    EXPECT_EQ(lines[0], "slx-theme 1");
    EXPECT_EQ(lines[1], "name=Moonflax");
    EXPECT_EQ(lines[2], "radius=1.000");
    EXPECT_EQ(lines[3], "note=");
    EXPECT_EQ(lines[4], "ink_900=#07060d");
    EXPECT_EQ(lines[27], "border_subtle=#ffffff14");
    EXPECT_EQ(lines[35], "moonflax_v0=#19e3ff");
    EXPECT_EQ(lines[40], "night2=#07060d");
    for (size_t i = 4; i < lines.size(); ++i) {
        if (i == 27) continue;  // border_subtle carries its alpha
        // A colour value with no alpha is '=' plus '#' and six hex digits, 8 characters counted
        // from the '='.
        EXPECT_EQ(lines[i].size() - lines[i].find('='), 8u) << lines[i];
    }
}

TEST(ThemeText, NameAndNoteOnOneLineRadiusWithThreeDecimals) {
    Theme theme = Theme::builtin();
    theme.name = "A\r\nB";
    theme.note = "x\ny";
    theme.radius = 0.75f;
    const auto lines = lines_of(theme.to_text());
    // "\r\n" becomes two spaces, one for each character.
    EXPECT_EQ(lines[1], "name=A  B");
    EXPECT_EQ(lines[2], "radius=0.750");
    EXPECT_EQ(lines[3], "note=x y");
    EXPECT_EQ(theme::one_line("\r\n\n"), "   ");
}

TEST(ThemeText, ReadsBackWhatItWrote) {
    Theme theme = Theme::builtin();
    theme.name = "  Mine ";
    theme.note = " a note";
    theme.radius = 8.0f / 14.0f;
    theme.colors.danger = {1, 2, 3, 4};
    theme.adjustments = {"kept out"};
    theme.colors_found = 5;
    // to_text writes the untrimmed name and note and parse_text trims them. The radius comes back
    // as the three-decimal 0.571, not 8/14.
    const auto read = Theme::parse_text(theme.to_text());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->name, "Mine");
    EXPECT_EQ(read->note, "a note");
    EXPECT_EQ(read->radius, 0.571f);
    EXPECT_EQ(read->colors, theme.colors);
    // Adjustments and colors_found are never written, so they read back empty and zero.
    EXPECT_TRUE(read->adjustments.empty());
    EXPECT_EQ(read->colors_found, 0u);
}

const std::string minimal = "slx-theme 1\nname=T\nradius=1\n";

TEST(ThemeText, RadiusReadsStrictlyAndClamps) {
    struct Case {
        std::string_view value;
        std::optional<float> radius;
    };
    // Saturation and underflow both land in range: 1e999 clamps to 2, and 1e-999 reads as 0.
    const Case cases[] = {
        {"5", 2.0f},
        {"-1", 0.0f},
        {" 0.5 ", 0.5f},
        {"-0", 0.0f},
        {"1e999", 2.0f},
        {"-1e999", 0.0f},
        {"1e-999", 0.0f},
        {"2.0000001", 2.0f},
        {"wide", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"-inf", std::nullopt},
        {"0x1p1", std::nullopt},
        {"", std::nullopt},
        {"1.5px", std::nullopt},
        {"1e", std::nullopt},
    };
    for (const Case& c : cases) {
        // This radius line overrides the one in minimal, and the warning line supplies the colour
        // that any accepted text needs.
        const auto theme = Theme::parse_text(minimal + "radius=" + std::string(c.value) + "\nwarning=#fff\n");
        ASSERT_EQ(theme.has_value(), c.radius.has_value()) << c.value;
        if (!theme) continue;
        EXPECT_EQ(theme->radius, *c.radius) << c.value;
        // The + 0.0f in parse_text keeps "-0" from coming back as negative zero.
        EXPECT_FALSE(std::signbit(theme->radius)) << c.value;
    }
}

TEST(ThemeText, AcceptsAndRefusesWholeTexts) {
    struct Case {
        std::string text;
        bool accepted;
    };
    const Case cases[] = {
        {"", false},
        {"slx-theme 1", false},
        {minimal, false},  // no colour line
        {minimal + "warning=#fff\n", true},
        {minimal + "warning=#fff", true},  // last line without a line feed
        {"  slx-theme 1  \r\nname=T\r\nwarning=#fff\r\n", true},
        {"slx-theme 2\nname=T\nwarning=#fff\n", false},
        {"\nslx-theme 1\nname=T\nwarning=#fff\n", false},
        {"slx-theme 1\nwarning=#fff\n", false},  // no name
        {"slx-theme 1\nname=  \nwarning=#fff\n", false},
        {"slx-theme 1\nname=T\nname=\nwarning=#fff\n", false},  // a later name replaces
        {minimal + "danger=tomato\n", false},
        {minimal + "INK_900=#abcdef\n", false},
        {minimal + "night3=#000\n", false},
        {minimal + "no equals sign\nwarning=#fff\n", true},
        {std::string("slx-theme 1\nname=T\0x\nwarning=#fff\n", 34), true},  // NUL in a name
        {std::string("slx-theme 1\nname=T\nwarning=#fff\0\n", 33), false},  // NUL: no colour
    };
    for (const Case& c : cases) EXPECT_EQ(Theme::parse_text(c.text).has_value(), c.accepted) << c.text;
}

TEST(ThemeText, ColourLinesSetTheirKeys) {
    // The spaced key is trimmed, the later invalid danger line does not undo the earlier valid
    // one, and trailing text after the hex still sets moonflax_v1.
    const auto theme = Theme::parse_text(minimal +
                                         "warning=#fff\nink_900 = #ABCDEF\nnight02=#000\n"
                                         "danger=#123456\ndanger=tomato\nmoonflax_v1=#010203 !important\n");
    ASSERT_TRUE(theme);
    ThemeColors expected;
    expected.warning = {255, 255, 255, 255};
    expected.ink_900 = {0xAB, 0xCD, 0xEF, 255};
    expected.night2 = {0, 0, 0, 255};
    expected.danger = {0x12, 0x34, 0x56, 255};
    expected.moonflax_v1 = {1, 2, 3, 255};
    // #ABCDEF is a light page: the fix-ups then move what is unreadable, so
    // compare only the keys set here and those the checks leave alone.
    EXPECT_EQ(theme->colors.warning, expected.warning);
    EXPECT_EQ(theme->colors.ink_900, expected.ink_900);
    EXPECT_EQ(theme->colors.night2, expected.night2);
    EXPECT_EQ(theme->colors.danger, expected.danger);
    EXPECT_EQ(theme->colors.moonflax_v1, expected.moonflax_v1);
    EXPECT_FALSE(theme->adjustments.empty());
}

TEST(ThemeText, DarknessOfTheFixUpsFollowsInk900) {
    // text_strong #646464 on the dark default page is lightened.
    const auto theme = Theme::parse_text(minimal + "text_strong=#646464\n");
    ASSERT_TRUE(theme);
    // The fix-up's result and its notice text are both pinned exactly, so changing the contrast
    // rule changes both of these expectations.
    EXPECT_EQ(theme->colors.text_strong, (Rgba{0x83, 0x83, 0x83, 255}));
    ASSERT_EQ(theme->adjustments.size(), 1u);
    EXPECT_EQ(theme->adjustments[0], "Adjusted text on the page to #838383 so it stays readable.");
}

TEST(ThemeText, HugeAndOddTextsAreReadWithoutHarm) {
    std::string text = "slx-theme 1\nname=Big\n";
    for (int i = 0; i < 100000; ++i)
        text += (i % 3 == 0) ? "\xff\xfe=\x80#\n" : (i % 3 == 1) ? "night1=#010101\n" : "x\n";
    EXPECT_TRUE(Theme::parse_text(text));
    // With only line feeds the header line is empty, so the text is refused.
    EXPECT_FALSE(Theme::parse_text(std::string(100000, '\n')));
}

TEST(ThemeInstall, InstallsTheColoursButNotTheRadius) {
    Theme theme = Theme::builtin();
    theme.colors.ink_900 = {0x11, 0x22, 0x33, 0x44};
    theme.radius = 0.25f;
    theme::install(theme);
    EXPECT_EQ(theme::palette_word(ColorKey::ink_900), 0x11223344u);
    EXPECT_EQ(theme::radius_scale(), 1.0f);
    // Puts the default colours back, since this test has no fixture to do it.
    theme::install(ThemeColors{});
}

}  // namespace
}  // namespace slx
