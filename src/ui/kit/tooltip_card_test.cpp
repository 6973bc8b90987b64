/*
 * Tests wrap_chars with white space, over-long words, multi-byte characters and small limits. It
 * then tests the card layout at scales 1 and 2: capping lines per piece, placement above or below
 * the anchor, clamping to the window edges, avoiding keep_clear controls, and the chip's position
 * and the card's size. Finally it checks that the switch and the back button put paint on a
 * canvas.
 */
#include "ui/kit/tooltip_card.hpp"

#include <gtest/gtest.h>

#include "ui/player/screen_test_impl.hpp"
#include "ui/ui_state.hpp"

namespace slx {
namespace {

TEST(WrapChars, BreaksAtWhiteSpaceAndCutsLongWords) {
    // Each case pairs a text and a limit with the lines expected; the second case shows that runs
    // of spaces and newlines collapse to single spaces.
    struct Case {
        std::string text;
        size_t limit;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"one two three", 7, {"one two", "three"}},
        {"  spaced\n\nout  ", 140, {"spaced out"}},
        {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
        {"ab cdefghij", 4, {"ab", "cdef", "ghij"}},
        {"\u00e9\u00e9\u00e9", 2, {"\u00e9\u00e9", "\u00e9"}},  // characters, not bytes
        {"", 140, {}},
        {"x y", 0, {"x", "y"}},  // a limit of 0 acts as 1
    };
    for (const Case& c : cases) EXPECT_EQ(tooltip::wrap_chars(c.text, c.limit), c.expected) << c.text;
    // Three hundred characters at a limit of 140 are cut into 140, 140 and the remaining 20.
    const auto pieces = tooltip::wrap_chars(std::string(300, 'w'), 140);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0].size(), 140u);
    EXPECT_EQ(pieces[2].size(), 20u);
}

// The fixture is parameterised by scale and supplies ui and s; the expected values are written as
// multiples of s.
class TooltipCard : public test::UiAtScale {};

TEST_P(TooltipCard, SixthLineEndsWithAnEllipsisAndTheNextPieceStartsANewLine) {
    // The text runs past 140 characters, so wrap_chars hands "next" over as a second piece; in a
    // 150s-wide window the first piece wraps past six lines and is cut there.
    std::string piece;
    while (piece.size() < 138) piece += "ab ";
    piece.resize(139);  // one 140-character piece with the space
    const Tooltip tip{piece + " next", "", {100, 100, 10, 10}};
    const tooltip::CardLayout l = tooltip::layout(ui, tip, 150 * s, 720);
    ASSERT_EQ(l.lines.size(), 7u);
    EXPECT_TRUE(l.lines[5].ends_with("\u2026"));
    EXPECT_EQ(l.lines[6], "next");
}

TEST_P(TooltipCard, OpensAboveNearTheBottomAndStaysInside) {
    // The anchor's bottom is at 716, so in a 720-high window the card cannot fit below and opens
    // above.
    const Tooltip low{"Play.", "", {600, 700, 40, 16}};
    const tooltip::CardLayout l = tooltip::layout(ui, low, 1280, 720);
    EXPECT_FLOAT_EQ(l.card.y, 700 - 10 * s - l.card.height);
    const Tooltip high{"Play.", "", {600, 100, 40, 16}};
    // The expected top is the anchor's bottom at 116 plus the 10s gap.
    EXPECT_FLOAT_EQ(tooltip::layout(ui, high, 1280, 720).card.y, 116 + 10 * s);
    const Tooltip left{"A hint near the left edge.", "", {0, 100, 4, 4}};
    EXPECT_FLOAT_EQ(tooltip::layout(ui, left, 1280, 720).card.x, 8 * s);
    // Centring on an anchor at the right edge would push the card outside, so it is held 8s
    // inside.
    const Tooltip right{"A hint near the right edge.", "", {1276, 100, 4, 4}};
    const tooltip::CardLayout r = tooltip::layout(ui, right, 1280, 720);
    EXPECT_FLOAT_EQ(r.card.x + r.card.width, 1280 - 8 * s);
}

TEST_P(TooltipCard, KeepsClearOfTheControlsItMustNotCover) {
    const Rect anchor{600, 300, 40, 16};
    const Tooltip free{"Play.", "", anchor};
    // With nothing to keep clear, the card sits below the anchor, whose bottom is at 316.
    const tooltip::CardLayout below = tooltip::layout(ui, free, 1280, 720);
    ASSERT_TRUE(below.shown);
    // A control right under the anchor sends the card above it.
    const Rect under{600, 330, 40, 16};
    const tooltip::CardLayout above = tooltip::layout(ui, {"Play.", "", anchor, {under}}, 1280, 720);
    EXPECT_TRUE(above.shown);
    EXPECT_FLOAT_EQ(above.card.y, 300 - 10 * s - above.card.height);
    // With controls on both sides there is no card at all.
    const Rect over{600, 270, 40, 16};
    EXPECT_FALSE(tooltip::layout(ui, {"Play.", "", anchor, {under, over}}, 1280, 720).shown);
    // Near the bottom the card goes above; covering a control there, none.
    const Rect low{600, 700, 40, 16};
    // Near the bottom the card can only go above, where it covers above_it; an above placement has
    // no fallback, so the card is hidden.
    const Rect above_it{600, 660, 40, 16};
    EXPECT_FALSE(tooltip::layout(ui, {"Play.", "", low, {above_it}}, 1280, 720).shown);
}

TEST_P(TooltipCard, ChipInlineForOneLineAndBelowForSeveral) {
    const Tooltip one{"Play.", "Space", {600, 100, 40, 16}};
    const tooltip::CardLayout a = tooltip::layout(ui, one, 1280, 720);
    ASSERT_TRUE(a.chip);
    const float line = ui.caches.fonts.measure_text(0, "Play.", 12.5f * s);
    const float kc = ui.caches.fonts.measure_text(4, "Space", 11 * s) + 12 * s;
    EXPECT_FLOAT_EQ(a.chip->x, a.card.x + 12 * s + line + 10 * s);
    EXPECT_FLOAT_EQ(a.chip->width, kc);
    // One line gives 8s + 18s + 8s.
    EXPECT_FLOAT_EQ(a.card.height, 34 * s);
    // The width is the text, the 10s gap, the chip, and 12s of padding on each side.
    EXPECT_FLOAT_EQ(a.card.width, line + 10 * s + kc + 24 * s);

    std::string longer;
    for (int i = 0; i < 40; ++i) longer += "word ";
    const Tooltip several{longer, "Space", {600, 100, 40, 16}};
    const Tooltip several_no_key{longer, "", {600, 100, 40, 16}};
    // At a 300s window the 200-character text wraps to several lines, which puts the chip on its
    // own 24s row.
    const tooltip::CardLayout b = tooltip::layout(ui, several, 300 * s, 720);
    const tooltip::CardLayout c = tooltip::layout(ui, several_no_key, 300 * s, 720);
    ASSERT_GT(b.lines.size(), 1u);
    ASSERT_TRUE(b.chip);
    EXPECT_FALSE(c.chip);
    EXPECT_FLOAT_EQ(b.card.height, c.card.height + 24 * s);
    EXPECT_FLOAT_EQ(b.chip->x, b.card.x + 12 * s);
    // The chip's centre sits 18s above the card's bottom.
    EXPECT_FLOAT_EQ(b.chip->y + 9 * s, b.card.y + b.card.height - 18 * s);
}

TEST_P(TooltipCard, EmptyKeyAddsNoWidth) {
    const Tooltip tip{"Play.", "", {600, 100, 40, 16}};
    const tooltip::CardLayout l = tooltip::layout(ui, tip, 1280, 720);
    EXPECT_FALSE(l.chip);
    // Without a key the 10s inline gap is still counted, but no chip width is added.
    EXPECT_FLOAT_EQ(l.card.width, ui.caches.fonts.measure_text(0, "Play.", 12.5f * s) + 10 * s + 24 * s);
}

// Every TooltipCard test runs at scale 1 and at scale 2.
INSTANTIATE_TEST_SUITE_P(Scales, TooltipCard, testing::Values(1.0f, 2.0f));

TEST(SmallWidgets, SwitchAndBackButtonPaint) {
    UiState ui(false);
    Canvas c;
    c.resize(200, 100);
    // With the switch on, the left end shows the gradient and the knob sits at the right end.
    audio_panel::draw_switch(c, {10, 10, 48, 28}, true, false);
    EXPECT_GT(c.pixel(12 + 8, 24)[0], 150);   // the gradient's magenta end on the left
    EXPECT_EQ(c.pixel(58 - 14, 24)[0], 255);  // the white knob on the right
    dialog::draw_back_button(ui, c, {80, 10, 90, 32}, true);
    // A point inside the pill must differ from the canvas's clear colour.
    EXPECT_NE(c.pixel(85, 26)[0], Canvas::clear_color.r);
}

}  // namespace
}  // namespace slx
