/*
 * Paints menus onto a 600×600 canvas covered with a known backdrop, at scales 1 and 2, and checks
 * single pixels or inked columns. The checks cover panel and selection colours, where labels, key
 * text and ticks fall, an arrow hiding key text, upper-cased headings, the skipped first
 * separator, and malformed menus drawing without harm. Drawn opens the menu through UiState, so
 * the rows are laid out by the same code the program uses.
 */
#include "ui/menus/draw.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ui/gfx/paint.hpp"
#include "ui/theming/palette.hpp"

namespace slx {
namespace {

constexpr Rgba backdrop{0x33, 0x66, 0x99, 0xFF};

// Turns the palette word into Rgba, so a solid area can be compared with the exact colour key
// expected there.
Rgba palette(ColorKey key) { return Rgba::from_palette_word(theme::palette_word(key)); }

// Floors both coordinates and reads the first four bytes of that pixel as RGBA.
Rgba at(const Canvas& c, float x, float y) {
    const uint8_t* p = c.pixel(uint32_t(std::floor(x)), uint32_t(std::floor(y)));
    return {p[0], p[1], p[2], p[3]};
}

MenuRow row(std::string label, bool enabled = true) {
    MenuRow r;
    r.label = std::move(label);
    // Each helper row carries a command, so it counts as an ordinary actionable row.
    r.command = cmd::ToggleMute{};
    r.enabled = enabled;
    return r;
}

Canvas painted(UiState& ui, const Menu& menu, float g) {
    Canvas canvas;
    canvas.resize(600, 600);
    canvas.fill_rect_paint({0, 0, 600, 600}, Paint::solid(backdrop), 1.0f);
    draw::menu(ui, canvas, menu, g);
    return canvas;
}

struct Drawn {
    UiState ui{false};
    Canvas canvas;
    Menu menu;

    Drawn(float g, std::vector<MenuRow> rows, std::optional<size_t> selected = std::nullopt) {
        // Sets the viewport scale to g, so ui.scale and the layout scale agree. The menu is opened
        // at 40,40, and its copy is painted.
        ui.set_viewport(600, 600, g);
        ui.open_menu_at(std::move(rows), selected, {40, 40});
        menu = ui.menus.at(0);
        canvas = painted(ui, menu, g);
    }
    float mid(size_t i) const { return menu.row_rects[i].y + menu.row_rects[i].height / 2; }
    const Rect& rect(size_t i) const { return menu.row_rects[i]; }

    // The first and last columns of row i in [from, to) whose pixels, in the
    // middle half of the row, differ from `base`.
    std::pair<int, int> ink_columns(size_t i, float from, float to, Rgba base) const {
        // Scans columns from left to right. A column counts as inked as soon as one pixel in the
        // middle half of the row differs from base. Both results stay -1 when no column is inked.
        int first = -1, last = -1;
        const Rect& r = rect(i);
        for (int x = int(from); x < int(to); ++x) {
            for (int y = int(r.y + r.height / 4); y < int(r.y + r.height * 3 / 4); ++y) {
                if (!(at(canvas, float(x), float(y)) == base)) {
                    if (first < 0) first = x;
                    last = x;
                    break;
                }
            }
        }
        return {first, last};
    }
    bool same_pixels(const Canvas& other) const {
        // Compares only as many pixels as this canvas holds; every canvas here is 600×600.
        return std::equal(canvas.pixels().begin(), canvas.pixels().end(), other.pixels().begin());
    }
    bool same_pixels(const Drawn& other) const { return same_pixels(other.canvas); }
};

class MenuDrawing : public ::testing::TestWithParam<float> {};

TEST_P(MenuDrawing, PanelSelectionAndAccent) {
    const float g = GetParam();
    Drawn d(g, {row("Mute"), row("Louder"), row("Quieter", false)}, 1);
    // 2g in from the panel's left edge is inside the panel but left of the highlight, which starts
    // 4g in, so it shows the panel colour.
    EXPECT_EQ(at(d.canvas, d.menu.position.x + 2 * g, d.mid(0)), palette(ColorKey::ink_800));
    const Rect& r = d.rect(1);
    // 6g from the right is inside the highlight, which ends 4g from the right. 6.5g from the left
    // falls on the accent bar, which runs from 5g to 8g.
    EXPECT_EQ(at(d.canvas, r.x + r.width - 6 * g, d.mid(1)), palette(ColorKey::ink_600));
    EXPECT_EQ(at(d.canvas, r.x + 6.5f * g, d.mid(1)), palette(ColorKey::violet_500));
    EXPECT_EQ(at(d.canvas, r.x + r.width - 6 * g, d.mid(0)), palette(ColorKey::ink_800));

    // A selected disabled row shows no highlight.
    Drawn disabled(g, {row("Mute"), row("Louder"), row("Quieter", false)}, 2);
    const Rect& q = disabled.rect(2);
    EXPECT_EQ(at(disabled.canvas, q.x + q.width - 6 * g, disabled.mid(2)), palette(ColorKey::ink_800));
    EXPECT_EQ(at(disabled.canvas, q.x + 6.5f * g, disabled.mid(2)), palette(ColorKey::ink_800));
}

TEST_P(MenuDrawing, LabelColumnsAndKeyText) {
    const float g = GetParam();
    const Rgba panel = palette(ColorKey::ink_800);
    MenuRow keyed = row("Mute");
    keyed.key_text = "M";
    Drawn plain(g, {keyed});
    const Rect& r = plain.rect(0);
    const auto [label_first, ignored] = plain.ink_columns(0, r.x + 4 * g, r.x + r.width / 2, panel);
    // The label's first ink falls between 16g and 20g, which allows for the glyph's side bearing.
    EXPECT_GE(label_first, int(std::floor(r.x + 16 * g)));
    EXPECT_LT(label_first, int(r.x + 20 * g));
    const auto [key_first, key_last] = plain.ink_columns(0, r.x + r.width / 2, r.x + r.width - 4 * g, panel);
    EXPECT_GT(key_first, 0);
    EXPECT_LE(key_last, int(std::floor(r.x + r.width - 16 * g)));

    // One check mark anywhere moves every label to 36g.
    MenuRow ticked = row("Louder");
    ticked.check_mark = true;
    Drawn checked(g, {row("Mute"), ticked});
    const Rect& c = checked.rect(0);
    // The check mark belongs to row 1, yet row 0's label also moves to 36g.
    EXPECT_GE(checked.ink_columns(0, c.x + 4 * g, c.x + c.width / 2, panel).first, int(std::floor(c.x + 36 * g)));
    // The tick is drawn around 22g in cyan.
    const auto [tick_first, tick_last] = checked.ink_columns(1, c.x + 4 * g, c.x + 30 * g, panel);
    // The tick is centred at 22g and is 14 scaled units wide, so its ink must stay within 14g to
    // 30g.
    EXPECT_GE(tick_first, int(c.x + 14 * g));
    EXPECT_LE(tick_last, int(c.x + 30 * g));
}

TEST_P(MenuDrawing, ArrowHidesKeyTextAndHeadingsUpperCase) {
    const float g = GetParam();
    MenuRow both = row("Speed");
    // With its command removed the row only opens a submenu. Painting it with and without key text
    // must give identical pixels.
    both.command.reset();
    both.submenu = {row("1×")};
    both.key_text = "Shift+Right";
    Drawn with_keys(g, {both});
    Menu without_keys = with_keys.menu;
    without_keys.rows[0].key_text.clear();
    EXPECT_TRUE(with_keys.same_pixels(painted(with_keys.ui, without_keys, g)));

    MenuRow heading = row("straße", false);
    heading.compact = true;
    MenuRow shouting = heading;
    shouting.label = "STRASSE";
    // The heading is disabled and selected, yet it must match an unselected, already upper-cased
    // heading pixel for pixel.
    Drawn lower(g, {heading}, 0);
    Drawn upper(g, {shouting});
    EXPECT_TRUE(lower.same_pixels(upper));
    const Rect& h = lower.rect(0);
    EXPECT_GT(lower.ink_columns(0, h.x, h.x + h.width, palette(ColorKey::ink_800)).first, 0);

    MenuRow first = row("Mute");
    Drawn without(g, {first, row("Louder")});
    // A separator on the only first row must draw nothing.
    first.separator = true;
    Drawn with(g, {first, row("Louder")});
    EXPECT_TRUE(without.same_pixels(with));
}

TEST_P(MenuDrawing, HostileMenusDrawWithoutHarm) {
    const float g = GetParam();
    // Long titles, a menu larger than the canvas, fewer rectangles than rows.
    std::vector<MenuRow> rows(300, row(std::string(4096, 'x')));
    Drawn big(g, rows, 299);
    Menu broken = big.menu;
    broken.row_rects.resize(3);
    broken.selected = 1000;
    draw::menu(big.ui, big.canvas, broken, g);
    draw::menu(big.ui, big.canvas, broken, std::numeric_limits<float>::quiet_NaN());
    draw::menu(big.ui, big.canvas, Menu{}, g);
    SUCCEED();
}

INSTANTIATE_TEST_SUITE_P(Scales, MenuDrawing, ::testing::Values(1.0f, 2.0f));

}  // namespace
}  // namespace slx
