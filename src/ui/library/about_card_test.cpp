/*
 * Tests the About card through a fixture that lays it out in a 1100-high card at x 10, y 20,
 * painted or not, with links on or off. The tests check that the painted and unpainted button
 * lists match, which actions appear and where, and the text-width clamp through how the pills
 * wrap. They also check the feedback spans, and sample pixels for the pill fill and the link
 * underline.
 */
#include "ui/library/about_card.hpp"

#include <cmath>

#include "ui/library/paint_test_impl.hpp"
#include "ui/now_playing.hpp"

namespace slx {
namespace {

using test::near;
using ui::kit::rgba_at;

struct About : test::PaintFixture {
    NowPlaying np;

    About() {
        np.version = "1.2.3";
        np.build = "abc";
    }
    // links_offered is set before each call because draw_about reads it from np.
    std::vector<LabelButton> buttons(float width, bool links, bool painted) {
        np.offer_state.links_offered = links ? 1 : 0;
        return lib_ui::draw_about(ui, painted ? &canvas : nullptr, {10, 20, width, 1100}, np);
    }
};

// Only the actions and rectangles are compared, not the labels or icons.
bool same(const std::vector<LabelButton>& a, const std::vector<LabelButton>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const Rect &p = a[i].rect, &q = b[i].rect;
        if (a[i].action != b[i].action || p.x != q.x || p.y != q.y || p.width != q.width || p.height != q.height)
            return false;
    }
    return true;
}

std::vector<uint8_t> actions_of(const std::vector<LabelButton>& buttons) {
    std::vector<uint8_t> out;
    for (const LabelButton& b : buttons) out.push_back(b.action);
    return out;
}

TEST_F(About, PaintingAndHitTestingGiveTheSameButtons) {
    clear(1280, 1200);
    // Widths 120 and 1200 reach both ends of the text-width clamp, each with and without links.
    for (const float width : {120.0f, 400.0f, 1200.0f}) {
        for (const bool links : {false, true}) {
            const std::vector<LabelButton> bare = buttons(width, links, false);
            EXPECT_TRUE(same(bare, buttons(width, links, true))) << width << " " << links;
        }
    }
}

TEST_F(About, ButtonsByWhetherLinksOpen) {
    const std::vector<LabelButton> with = buttons(1200, true, false);
    // The four pills come first, then the two link words.
    EXPECT_EQ(actions_of(with), (std::vector<uint8_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(with[0].primary);
    // 38 is the card's x of 10 plus the 28 margin, so these figures hold at the fixture's scale of
    // 1.
    EXPECT_EQ(with[0].rect.x, 38) << "28 in from the card";
    EXPECT_EQ(with[0].rect.height, 40);

    const std::vector<LabelButton> without = buttons(1200, false, false);
    EXPECT_EQ(actions_of(without), (std::vector<uint8_t>{2, 3})) << "no link buttons, no link words";
    EXPECT_EQ(without[0].label, "Licenses");
    EXPECT_EQ(without[0].rect.x, 38);
    EXPECT_FALSE(without[0].primary || without[1].primary);
    // Without links, the two address lines push the pills down by 52.
    EXPECT_GT(without[0].rect.y, with[0].rect.y) << "the addresses are written above them";
}

TEST_F(About, TextWidthIsClampedSoButtonsWrap) {
    // A wide card keeps the four pills on one row within 680; a narrow one
    // still wraps them at 200, one per row.
    const std::vector<LabelButton> wide = buttons(2000, true, false);
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ(wide[i].rect.y, wide[0].rect.y) << i;
    // A 2000-wide card has its text width clamped to 680, so all four pills fit on one row within
    // it.
    EXPECT_LE(wide[3].rect.x + wide[3].rect.width, 38 + 680);
    const std::vector<LabelButton> narrow = buttons(100, true, false);
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(narrow[i].rect.x, 38) << i;
        EXPECT_EQ(narrow[i].rect.y, narrow[i - 1].rect.y + 50) << i;
    }
    // The feedback sentence starts 102 below the last pill row, its lines 24 apart.
    const float below = narrow[4].rect.y + 12 - (narrow[3].rect.y + 102);
    EXPECT_GT(below, 0) << "the link word wrapped";
    EXPECT_FLOAT_EQ(std::fmod(below, 24), 0);
}

TEST_F(About, FeedbackSentence) {
    const std::vector<lib_ui::FeedbackSpan> linked = lib_ui::about_feedback_spans(true);
    std::vector<uint8_t> codes;
    for (const lib_ui::FeedbackSpan& span : linked)
        if (span.link) codes.push_back(span.code);
    EXPECT_EQ(codes, (std::vector<uint8_t>{4, 5}));
    EXPECT_EQ(linked.back(), (lib_ui::FeedbackSpan{".", false, 0, true})) << "the full stop is glued";

    const std::vector<lib_ui::FeedbackSpan> plain = lib_ui::about_feedback_spans(false);
    // Each of the two link words gains a parenthesised address span.
    EXPECT_EQ(plain.size(), linked.size() + 2);
    for (size_t i = 0; i < plain.size(); ++i) {
        EXPECT_FALSE(plain[i].link) << i;
        if (plain[i].text.starts_with("(")) {
            // plain[i - 1].code is the preceding word's link number, which is kept even though
            // that word is no longer a link.
            EXPECT_EQ(plain[i].text, "(" + std::string(*lib_ui::about_link_address(plain[i - 1].code)) + ")");
        }
    }
    EXPECT_EQ(plain[plain.size() - 2].text, "(https://github.com/solvane/solvane/issues)");
}

TEST_F(About, LinkWordsAreUnderlinedAndPillsPainted) {
    clear(1280, 1200);
    const std::vector<LabelButton> b = buttons(1200, true, true);
    const Rect& pill = b[0].rect;
    EXPECT_FALSE(near(at(pill.x + 8, pill.y + pill.height / 2), test::backing, 40)) << "the primary pill's fill";
    const Rect& word = b[4].rect;
    // The underline runs 9 below the word's centre line, which is 12 below the rectangle's top.
    EXPECT_TRUE(near(at(word.x + word.width / 2, word.y + 21), rgba_at(ColorKey::cyan_400), 40));
    // 4 is the action of the website link word.
    ui.lib.hover = {HitKind::LabelButton, 4};
    clear(1280, 1200);
    buttons(1200, true, true);
    // The hovered underline is 2 high, so it also covers 22.
    EXPECT_TRUE(near(at(word.x + word.width / 2, word.y + 22), rgba_at(ColorKey::white), 40))
        << "hovered: thicker, white";
}

}  // namespace
}  // namespace slx
