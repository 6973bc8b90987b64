/*
 * Checks the key and field tables through entries(), and the live palette's defaults, install and
 * radius clamp. The fixture puts the defaults back because the palette outlives each test.
 */
#include "ui/theming/palette.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace slx {
namespace {

TEST(ThemeColors, EntriesInFieldOrderWithDefaults) {
    const auto entries = ThemeColors{}.entries();
    ASSERT_EQ(entries.size(), 37u);
    EXPECT_EQ(entries[0].first, "ink_900");
    EXPECT_EQ(entries[0].second, (Rgba{0x07, 0x06, 0x0D, 0xFF}));
    // Index 23 is the one default colour whose alpha is below 255.
    EXPECT_EQ(entries[23].first, "border_subtle");
    EXPECT_EQ(entries[23].second, (Rgba{0xFF, 0xFF, 0xFF, 0x14}));
    EXPECT_EQ(entries[27].first, "bg_page");
    EXPECT_EQ(entries[31].first, "moonflax_v0");
    EXPECT_EQ(entries[34].first, "night0");
    EXPECT_EQ(entries[34].second, (Rgba{0x2A, 0x0F, 0x4A, 0xFF}));
    EXPECT_EQ(entries[36].first, "night2");
    // Every key is the field it reads.
    ThemeColors changed;
    // Changing night1 alone shows that index 35 of entries reads that very field.
    changed.night1 = {1, 2, 3, 4};
    EXPECT_EQ(changed.entries()[35].second, (Rgba{1, 2, 3, 4}));
}

// Restores the defaults after each test: the palette is process-wide.
class LivePalette : public ::testing::Test {
protected:
    void TearDown() override {
        theme::install(ThemeColors{});
        theme::set_radius_scale(1.0f);
    }
};

TEST_F(LivePalette, HoldsTheDefaultsUntilAThemeIsInstalled) {
    EXPECT_EQ(theme::palette_word(ColorKey::border_subtle), 0xFFFFFF14u);
    // draw_word reverses the byte order: 0xFFFFFF14 becomes 0x14FFFFFF.
    EXPECT_EQ(theme::draw_word(ColorKey::border_subtle), 0x14FFFFFFu);
    EXPECT_EQ(theme::palette_word(ColorKey::night0), 0x2A0F4AFFu);
    EXPECT_EQ(theme::radius_scale(), 1.0f);
}

TEST_F(LivePalette, InstallCopiesEveryColourButNotTheRadiusScale) {
    theme::set_radius_scale(0.5f);
    ThemeColors colors;
    colors.ink_900 = {0x11, 0x22, 0x33, 0x44};
    colors.night2 = {0xAA, 0xBB, 0xCC, 0xDD};
    theme::install(colors);
    EXPECT_EQ(theme::palette_word(ColorKey::ink_900), 0x11223344u);
    EXPECT_EQ(theme::draw_word(ColorKey::ink_900), 0x44332211u);
    EXPECT_EQ(theme::palette_word(ColorKey::night2), 0xAABBCCDDu);
    // warning was never set, so it keeps its default after the install.
    EXPECT_EQ(theme::palette_word(ColorKey::warning), 0xFFC24DFFu);
    // The 0.5 set before the install survives it.
    EXPECT_EQ(theme::radius_scale(), 0.5f);
}

TEST_F(LivePalette, RadiusScaleStaysWithinZeroToTwo) {
    theme::set_radius_scale(5.0f);
    EXPECT_EQ(theme::radius_scale(), 2.0f);
    theme::set_radius_scale(-1.0f);
    EXPECT_EQ(theme::radius_scale(), 0.0f);
    theme::set_radius_scale(0.75f);
    // A NaN is ignored, so the previous 0.75 stays.
    theme::set_radius_scale(std::nanf(""));
    EXPECT_EQ(theme::radius_scale(), 0.75f);
}

}  // namespace
}  // namespace slx
