/*
 * Checks line breaking and message box layout at scales 1 and 2 through the UiAtScale fixture,
 * which supplies ui and s. Box height, position and width are compared with the numbers that
 * toast_layout computes from the line count and anchor. Further cases cover empty and
 * whitespace-only text, over-wide words, line feeds, the width limit, very large input and the
 * fade when drawing.
 */
#include "ui/kit/text_layout.hpp"

#include <gtest/gtest.h>

#include "ui/player/screen_test_impl.hpp"
#include "ui/ui_state.hpp"

namespace slx {
namespace {

// The same face number as kit::medium.
constexpr uint8_t medium = 1;

// n copies of "message ", with a trailing space that split_words drops.
std::string words(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += "message ";
    return out;
}

// "…" is three bytes in UTF-8.
bool ends_with_ellipsis(const std::string& s) { return s.size() >= 3 && s.ends_with("\u2026"); }

class TextLayout : public test::UiAtScale {};

// 400 words need more than five lines at 1280 wide, so five remain: height 20 * 5 + 16 = 116s, and
// y = max(64 + 36 - 116, 8)s = 8s.
TEST_P(TextLayout, SixLinesOfWordsGiveFiveLinesInA116sBoxAt8s) {
    const ui::ToastLayout t = ui::toast_layout(ui, words(400), {s, 1280, 0});
    ASSERT_EQ(t.lines.size(), 5u);
    EXPECT_TRUE(ends_with_ellipsis(t.lines.back()));
    EXPECT_FLOAT_EQ(t.box.height, 116 * s);
    EXPECT_FLOAT_EQ(t.box.y, 8 * s);
}

// The box is centred on x = 1280 / 2 = 640, with 18s padding on each side of the text.
TEST_P(TextLayout, OneLineIs36sHighAt64s) {
    const ui::ToastLayout t = ui::toast_layout(ui, "Paused", {s, 1280, 0});
    ASSERT_EQ(t.lines.size(), 1u);
    EXPECT_FLOAT_EQ(t.box.height, 36 * s);
    EXPECT_FLOAT_EQ(t.box.y, 64 * s);
    const float w = ui.caches.fonts.measure_text(medium, "Paused", 14 * s);
    EXPECT_FLOAT_EQ(t.box.width, w + 36 * s);
    EXPECT_FLOAT_EQ(t.box.x, 640 - w / 2 - 18 * s);
    // A screen's own anchor is the top of a one-line box.
    EXPECT_FLOAT_EQ(ui::toast_layout(ui, "Paused", {s, 1280, 100}).box.y, 100);
}

// Whitespace only gives no words and no lines; the box keeps the one-line height.
TEST_P(TextLayout, EmptyMessageShowsAnEmptyBox) {
    const ui::ToastLayout t = ui::toast_layout(ui, " \n ", {s, 1280, 0});
    EXPECT_TRUE(t.lines.empty());
    EXPECT_FLOAT_EQ(t.box.height, 36 * s);
}

// The 300-character word is wider than 116s, so only fit_text keeps that line within the width.
TEST_P(TextLayout, LinesNeverExceedTheWidth) {
    const float w = 116 * s;
    for (const std::string& l : ui::layout_text(ui, medium, words(30) + std::string(300, 'x'), 20, 14, w))
        EXPECT_LE(ui.caches.fonts.measure_text(medium, l, 14 * s), w);
}

TEST_P(TextLayout, ZeroLinesAllowedGivesNone) {
    EXPECT_TRUE(ui::layout_text(ui, medium, "some words", 0, 14, 500).empty());
}

// The long word fits neither after "a" nor before "b", so it gets a line of its own.
TEST_P(TextLayout, AWordWiderThanTheWidthStandsAloneCut) {
    const auto lines = ui::layout_text(ui, medium, "a " + std::string(200, 'w') + " b", 5, 14, 100 * s);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "a");
    EXPECT_TRUE(ends_with_ellipsis(lines[1]));
    EXPECT_EQ(lines[2], "b");
}

// Line feeds, even two together, become single spaces between words.
TEST_P(TextLayout, LineFeedsAreWhiteSpace) {
    EXPECT_EQ(ui::layout_text(ui, medium, "one\ntwo\n\nthree", 5, 14, 1000 * s),
              std::vector<std::string>{"one two three"});
}

INSTANTIATE_TEST_SUITE_P(Scales, TextLayout, testing::Values(1.0f, 2.0f));

// 300 - 68 = 232 at scale 1; 150 - 68 = 82 is raised to 120; at 1280 the 560 cap holds, doubled at
// scale 2.
TEST(ToastWidth, LimitFollowsTheWindowWithAFloor) {
    EXPECT_FLOAT_EQ(ui::toast_width_limit(1, 300), 232);
    EXPECT_FLOAT_EQ(ui::toast_width_limit(1, 150), 120);
    EXPECT_FLOAT_EQ(ui::toast_width_limit(1, 1280), 560);
    EXPECT_FLOAT_EQ(ui::toast_width_limit(2, 1280), 1120);
}

// A single 1 MiB word makes one line; 131072 words still give five, because layout stops gathering
// lines after the sixth.
TEST(Toast, AMegabyteMessageIsCheap) {
    UiState ui(false);
    const ui::ToastLayout t = ui::toast_layout(ui, std::string(1 << 20, 'x'), {1, 1280, 0});
    EXPECT_EQ(t.lines.size(), 1u);
    const ui::ToastLayout many = ui::toast_layout(ui, words(1 << 17), {1, 1280, 0});
    EXPECT_EQ(many.lines.size(), 5u);
}

// The first draw has no message and must leave the clear colour. With 150'000 left the fade is
// 0.5, so the box is darker than its full colour; with reduced motion it stays opaque. At width
// 400 the box spans y 64 to 100, so (200, 70) lies above the text centre line at 82.
TEST(Toast, DrawsOnlyWhileAMessageShowsAndStaysOpaqueWithReducedMotion) {
    for (bool reduce : {false, true}) {
        UiState ui(reduce);
        Canvas c;
        c.resize(400, 200);
        ui::draw_toast(ui, c, {1, 400, 0});
        EXPECT_EQ(c.pixel(200, 82)[0], Canvas::clear_color.r);
        ui.toast = "Hello";
        ui.now = 1'000'000;
        ui.toast_expiry = 1'150'000;  // half-way through the fade
        ui::draw_toast(ui, c, {1, 400, 0});
        const uint8_t* p = c.pixel(200, 70);  // inside the box, above the text
        if (reduce) {
            EXPECT_NEAR(p[0], 0x11, 2);  // ink_800 at 0.94 over the shadow
        } else {
            EXPECT_LT(p[0], 0x10);
        }
    }
}

}  // namespace
}  // namespace slx
