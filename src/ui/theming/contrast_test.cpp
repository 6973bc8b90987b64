/*
 * Tests fix_contrast by starting from default ThemeColors, changing a few fields and comparing one
 * resulting field and the exact list of notices. It also tests that mix rounds halfway values up
 * and keeps the first colour's alpha, and that hex_text writes an alpha byte only when it is not
 * 0xFF.
 */
#include "ui/theming/contrast.hpp"

#include <gtest/gtest.h>

#include "ui/theming/mix.hpp"

namespace slx {
namespace {

// Builds an opaque colour from 0xRRGGBB, taking red from the top byte.
constexpr Rgba opaque_rgb(uint32_t rgb) { return {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 255}; }

std::string adjusted(std::string_view label, std::string_view hex) {
    return "Adjusted " + std::string(label) + " to " + std::string(hex) + " so it stays readable.";
}

const std::string surface_notice = "The page and surface colors were the same, so surfaces were tinted apart.";
const std::string label_notice = "Button labels switched to the opposite shade for contrast on the main accent.";

// Each case runs fix_contrast on a fresh default theme after its setup. It then checks the named
// field and the whole notice list, so any extra notice from another row fails the case.
TEST(FixContrast, WorkedValues) {
    struct Case {
        const char* what;
        void (*setup)(ThemeColors&);
        bool dark;
        Rgba ThemeColors::*field;
        Rgba expected;
        std::vector<std::string> notices;
    };
    const Case cases[] = {
        {"grey text on the dark page: second step",
         [](ThemeColors& c) { c.text_strong = opaque_rgb(0x646464); },
         true,
         &ThemeColors::text_strong,
         opaque_rgb(0x838383),
         {adjusted("text on the page", "#838383")}},
        {"white text on a white page: sixth step toward black",
         [](ThemeColors& c) {
             // On a light page the steps go toward black. Reaching 4.5 against white takes six
             // steps: 255 − 0.6 × 255 = 102, which is 0x66.
             c.ink_900 = opaque_rgb(0xFFFFFF);
             c.text_strong = opaque_rgb(0xFFFFFF);
             // Keep every other row passing on the light page.
             c.ink_800 = opaque_rgb(0x000000);
             c.magenta_500 = opaque_rgb(0x000000);
             c.focus_ring = opaque_rgb(0x000000);
             c.white = opaque_rgb(0xFFFFFF);
         },
         false,
         &ThemeColors::text_strong,
         opaque_rgb(0x666666),
         {adjusted("text on the page", "#666666")}},
        {"no step nor the built-in reaches 4.5: white",
         [](ThemeColors& c) {
             // Against this grey surface, white meets the 3.0 and 2.0 rows but falls short of 4.5.
             // The expected notices show that text_body runs past every step and its built-in
             // value to pure white, text_muted is already white and gets the same replacement, and
             // the other rows are left alone.
             c.ink_800 = opaque_rgb(0x777777);
             c.text_body = opaque_rgb(0xFFEFFB);
             c.text_muted = opaque_rgb(0xFFFFFF);
             c.text_dim = opaque_rgb(0xFFFFFF);
             c.text_disabled = opaque_rgb(0xFFFFFF);
             c.cyan_500 = opaque_rgb(0xFFFFFF);
             c.violet_400 = opaque_rgb(0xFFFFFF);
         },
         true,
         &ThemeColors::text_body,
         opaque_rgb(0xFFFFFF),
         {adjusted("body text on surfaces", "#ffffff"), adjusted("secondary text", "#ffffff")}},
        {"labels on a yellow accent turn dark",
         [](ThemeColors& c) { c.magenta_500 = opaque_rgb(0xFFFF00); },
         true,
         &ThemeColors::white,
         opaque_rgb(0x0C0C10),
         {label_notice}},
        {"labels on the built-in accent stay",
         [](ThemeColors&) {},
         true,
         &ThemeColors::white,
         opaque_rgb(0xFFFFFF),
         {}},
        {"translucent foreground keeps its alpha in the notice",
         [](ThemeColors& c) {
             // Steps mix only the colour channels, so the 0x80 alpha survives, and hex_text writes
             // it as a fourth byte in the notice.
             c.text_strong = {0x64, 0x64, 0x64, 0x80};
         },
         true,
         &ThemeColors::text_strong,
         Rgba{0x83, 0x83, 0x83, 0x80},
         {adjusted("text on the page", "#83838380")}},
    };
    for (const Case& c : cases) {
        ThemeColors colors;
        c.setup(colors);
        std::vector<std::string> notices;
        theme::fix_contrast(colors, c.dark, notices);
        EXPECT_EQ(colors.*c.field, c.expected) << c.what;
        EXPECT_EQ(notices, c.notices) << c.what;
    }
}

// The surface tint comes first, then the check rows, then the label swap, and the tint happens
// only when all four bytes of the two colours match.
TEST(FixContrast, SurfaceNoticeComesFirstAndOnlyForFourEqualBytes) {
    ThemeColors colors;
    colors.ink_800 = colors.ink_900;
    colors.text_strong = opaque_rgb(0x646464);
    colors.magenta_500 = opaque_rgb(0xFFFF00);
    std::vector<std::string> notices;
    theme::fix_contrast(colors, true, notices);
    ASSERT_EQ(notices.size(), 3u);
    EXPECT_EQ(notices[0], surface_notice);
    EXPECT_EQ(notices[1], adjusted("text on the page", "#838383"));
    EXPECT_EQ(notices[2], label_notice);
    // The surfaces are tinted toward the text as it was before the checks.
    EXPECT_EQ(colors.ink_800, theme::mix(colors.ink_900, opaque_rgb(0x646464), 0.05f));
    EXPECT_EQ(colors.ink_700, theme::mix(colors.ink_900, opaque_rgb(0x646464), 0.09f));
    // Only ink_800 and ink_700 are retinted; the other ink shades and night1 keep their defaults.
    EXPECT_EQ(colors.ink_850, ThemeColors{}.ink_850);
    EXPECT_EQ(colors.night1, ThemeColors{}.night1);

    // These colours differ only in alpha, which makes them unequal, so there is no tint and no
    // notice.
    ThemeColors alpha_only;
    alpha_only.ink_800 = alpha_only.ink_900;
    alpha_only.ink_800.a = 0x80;
    notices.clear();
    theme::fix_contrast(alpha_only, true, notices);
    EXPECT_TRUE(notices.empty());
}

// The built-in theme passes every row and the label check, so nothing changes and no notice is
// written.
TEST(FixContrast, PassingRecordIsLeftAlone) {
    ThemeColors colors;
    std::vector<std::string> notices;
    theme::fix_contrast(colors, true, notices);
    EXPECT_EQ(colors, ThemeColors{});
    EXPECT_TRUE(notices.empty());
}

// Only magenta_500 is a checked field. moonflax0 and moonflax_v2 share its starting value but are
// never read or written by fix_contrast.
TEST(FixContrast, AccentFixDoesNotTouchTheGradientCopies) {
    ThemeColors colors;
    colors.magenta_500 = colors.moonflax0 = colors.moonflax_v2 = opaque_rgb(0x100010);
    std::vector<std::string> notices;
    theme::fix_contrast(colors, true, notices);
    EXPECT_NE(colors.magenta_500, opaque_rgb(0x100010));
    EXPECT_EQ(colors.moonflax0, opaque_rgb(0x100010));
    EXPECT_EQ(colors.moonflax_v2, opaque_rgb(0x100010));
}

TEST(Mix, HalfwayRoundsUp) {
    // 0.5 × 255 = 127.5 rounds up to 128 (0x80). At a weight of 1.0 the channels equal the target
    // while alpha 7 stays from the first colour.
    EXPECT_EQ(theme::mix(opaque_rgb(0), opaque_rgb(0xFFFFFF), 0.5f), opaque_rgb(0x808080));
    EXPECT_EQ(theme::mix(Rgba{0, 0, 0, 7}, opaque_rgb(0xFFFFFF), 1.0f), (Rgba{255, 255, 255, 7}));
    EXPECT_EQ(theme::hex_text(Rgba{0xAB, 0x01, 0xFF, 0xFF}), "#ab01ff");
    EXPECT_EQ(theme::hex_text(Rgba{0xAB, 0x01, 0xFF, 0x00}), "#ab01ff00");
}

}  // namespace
}  // namespace slx
