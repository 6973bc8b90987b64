/*
 * Pins derive_palette's output exactly. It checks a full light theme built from page, text and
 * accent, and a dark theme built from an accent alone. It also checks the page choice and darkness
 * at grays just either side of the lightness thresholds, and the focus ring falling back to the
 * second colour. Every expected value follows from mix's arithmetic and rounding, so changing a
 * mix fraction or the rounding moves these hex values.
 */
#include "ui/theming/derive_palette.hpp"

#include <gtest/gtest.h>

#include "ui/color.hpp"

namespace slx {
namespace {

// Packs 0xRRGGBB into an opaque Rgba; opaque(0) is black.
constexpr Rgba opaque(uint32_t rgb) { return {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 255}; }

// Pairs a ThemeColors member pointer with the colour that field must hold, so one list can check
// any subset of the fields.
struct Expected {
    Rgba ThemeColors::*field;
    Rgba color;
};

void expect_colors(const ThemeColors& colors, std::initializer_list<Expected> expected) {
    for (const Expected& e : expected) {
        const Rgba got = colors.*e.field;
        // On a mismatch both colours are printed as hex palette words rather than as separate
        // channel bytes.
        EXPECT_EQ(got, e.color) << std::hex << got.palette_word() << " for " << e.color.palette_word();
    }
}

TEST(DerivePalette, LightPageWithTextAndAccent) {
    TokenRoles roles;
    roles.page = opaque(0xFFFFFF);
    roles.text = opaque(0x111111);
    roles.accent = opaque(0x3366FF);
    // The page is given and light, so contrast is black and shade is white. ink_850 lies halfway
    // from #FFFFFF to #F3F3F3: (243-255)*0.5+255 = 249, so #F9. text_muted is (255-17)*0.3+17 =
    // 88.4, so #58. cyan_500 red is (17-51)*0.35+51 = 39.1, so #27.
    const auto [c, dark] = theme::derive_palette(roles);
    EXPECT_FALSE(dark);
    expect_colors(c, {
                         {&ThemeColors::ink_900, opaque(0xFFFFFF)},
                         {&ThemeColors::ink_850, opaque(0xF9F9F9)},
                         {&ThemeColors::ink_800, opaque(0xF3F3F3)},
                         {&ThemeColors::ink_700, opaque(0xEAEAEA)},
                         {&ThemeColors::ink_600, opaque(0xDEDEDE)},
                         {&ThemeColors::ink_500, opaque(0xCFCFCF)},
                         {&ThemeColors::text_strong, opaque(0x111111)},
                         {&ThemeColors::text_muted, opaque(0x585858)},
                         {&ThemeColors::text_dim, opaque(0x7C7C7C)},
                         {&ThemeColors::text_disabled, opaque(0xA5A5A5)},
                         {&ThemeColors::text_body, opaque(0x111111)},
                         {&ThemeColors::pink_white, opaque(0x111111)},
                         {&ThemeColors::magenta_500, opaque(0x3366FF)},
                         {&ThemeColors::cyan_500, opaque(0x2748AC)},
                         {&ThemeColors::violet_500, opaque(0x668CFF)},
                         {&ThemeColors::magenta_700, opaque(0x85A3FF)},
                         {&ThemeColors::magenta_400, opaque(0x2549B8)},
                         {&ThemeColors::cyan_600, opaque(0x5770BE)},
                         {&ThemeColors::cyan_400, opaque(0x1C347C)},
                         {&ThemeColors::violet_600, opaque(0x88A5FF)},
                         {&ThemeColors::violet_400, opaque(0x4965B8)},
                         {&ThemeColors::night0, opaque(0xDDE6FF)},
                         {&ThemeColors::focus_ring, opaque(0x2748AC)},
                         {&ThemeColors::white, opaque(0x0C0C10)},
                         {&ThemeColors::border_subtle, Rgba{0x0C, 0x0C, 0x10, 0x14}},
                         {&ThemeColors::warning, opaque(0xFFC24D)},
                         {&ThemeColors::danger, opaque(0xFF4D6D)},
                         {&ThemeColors::lime_500, opaque(0x4DFF5A)},
                         {&ThemeColors::bg_page, opaque(0xFFFFFF)},
                         {&ThemeColors::moonflax0, opaque(0x3366FF)},
                         {&ThemeColors::moonflax1, opaque(0x668CFF)},
                         {&ThemeColors::moonflax2, opaque(0x2748AC)},
                         {&ThemeColors::moonflax_v0, opaque(0x2748AC)},
                         {&ThemeColors::moonflax_v1, opaque(0x668CFF)},
                         {&ThemeColors::moonflax_v2, opaque(0x3366FF)},
                         {&ThemeColors::night1, opaque(0xF3F3F3)},
                         {&ThemeColors::night2, opaque(0xFFFFFF)},
                     });
}

TEST(DerivePalette, OnlyAnAccent) {
    TokenRoles roles;
    roles.accent = opaque(0xFF2BD6);
    // With no page and no text, the dark default page and white text are used. cyan_500 is the
    // accent moved 35% toward white: green gives (255-43)*0.35+43 = 117.2, so #75, and blue gives
    // (255-214)*0.35+214 = 228.35, so #E4.
    const auto [c, dark] = theme::derive_palette(roles);
    EXPECT_TRUE(dark);
    expect_colors(c, {
                         {&ThemeColors::ink_900, opaque(0x07060D)},
                         {&ThemeColors::text_strong, opaque(0xFFFFFF)},
                         {&ThemeColors::ink_800, opaque(0x131219)},
                         {&ThemeColors::ink_850, opaque(0x0D0C13)},
                         {&ThemeColors::ink_700, opaque(0x1D1C23)},
                         {&ThemeColors::ink_600, opaque(0x2A292F)},
                         {&ThemeColors::ink_500, opaque(0x39383D)},
                         {&ThemeColors::text_muted, opaque(0xB5B4B6)},
                         {&ThemeColors::text_dim, opaque(0x8F8F92)},
                         {&ThemeColors::text_disabled, opaque(0x656569)},
                         {&ThemeColors::cyan_500, opaque(0xFF75E4)},
                         {&ThemeColors::violet_500, opaque(0xC122A4)},
                         {&ThemeColors::magenta_700, opaque(0x991A80)},
                         {&ThemeColors::magenta_400, opaque(0xFF66E1)},
                         {&ThemeColors::cyan_600, opaque(0xC75BB2)},
                         {&ThemeColors::cyan_400, opaque(0xFF9CEC)},
                         {&ThemeColors::violet_600, opaque(0x971B80)},
                         {&ThemeColors::violet_400, opaque(0xD260BD)},
                         {&ThemeColors::night0, opaque(0x300C2E)},
                         {&ThemeColors::white, opaque(0xFFFFFF)},
                         {&ThemeColors::border_subtle, Rgba{0xFF, 0xFF, 0xFF, 0x14}},
                         {&ThemeColors::focus_ring, opaque(0xFF75E4)},
                     });
}

TEST(DerivePalette, DarknessAndPageChoice) {
    struct Case {
        std::optional<Rgba> page;
        std::optional<Rgba> text;
        Rgba expected_page;
        bool dark;
    };
    // Each pair of cases straddles a threshold. Grays #707070 and #727272 fall on either side of
    // the 0.55 darkness test for a given page. Text #626262 and #646464 fall on either side of the
    // 0.5 test that picks the light page.
    const Case cases[] = {
        {opaque(0x707070), std::nullopt, opaque(0x707070), true},
        {opaque(0x727272), std::nullopt, opaque(0x727272), false},
        {std::nullopt, opaque(0x626262), opaque(0xFAFAFC), false},
        {std::nullopt, opaque(0x646464), opaque(0x07060D), true},
        {std::nullopt, std::nullopt, opaque(0x07060D), true},
    };
    for (const Case& c : cases) {
        TokenRoles roles;
        roles.page = c.page;
        roles.text = c.text;
        const auto [colors, dark] = theme::derive_palette(roles);
        EXPECT_EQ(colors.ink_900, c.expected_page);
        EXPECT_EQ(dark, c.dark);
        // Missing text becomes the contrast colour: white on a dark page, black on a light one.
        EXPECT_EQ(colors.text_strong, c.text.value_or(c.dark ? opaque(0xFFFFFF) : opaque(0)));
    }
}

// Without a focus role the ring copies second; a given focus overrides it even when second is also
// given.
TEST(DerivePalette, GivenFocusIsKept) {
    TokenRoles roles;
    roles.accent = opaque(0xFF2BD6);
    roles.second = opaque(0x00FF00);
    EXPECT_EQ(theme::derive_palette(roles).colors.focus_ring, opaque(0x00FF00));
    roles.focus = opaque(0x123456);
    EXPECT_EQ(theme::derive_palette(roles).colors.focus_ring, opaque(0x123456));
}

}  // namespace
}  // namespace slx
