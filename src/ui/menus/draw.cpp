/*
 * Paints one open menu. First comes the panel, with its shadow, border and a faint top line. Each
 * row with a non-empty rectangle is then drawn either as a compact upper-case heading or as a
 * plain row. A plain row has an optional selection bar, a check mark, its label, and either a
 * submenu arrow or key text. g scales offsets and radii, while ui.scale sizes the text and icons.
 * Rows are drawn only up to the shorter of rows and row_rects, so mismatched records never index
 * past either vector.
 */
#include "ui/menus/draw.hpp"

#include <algorithm>
#include <cmath>

#include "core/arith.hpp"
#include "ui/gfx/paint.hpp"
#include "ui/icon/icon.hpp"
#include "ui/rgba.hpp"
#include "ui/theming/palette.hpp"
#include "ui/upper_case.hpp"

namespace slx::draw {

namespace {

constexpr uint8_t face_regular = 0;
constexpr uint8_t face_bold = 2;
constexpr uint8_t face_mono = 3;
constexpr uint32_t shadow_color = Rgba{0x05, 0x02, 0x0F, 150}.draw_word();

// A palette colour with its alpha multiplied by k.
uint32_t color_at(ColorKey key, float k) {
    // The palette word's low byte is its alpha, which is scaled by k, rounded and saturated to
    // 0..255. With alpha 255 and k 0.07, 17.85 rounds to 18.
    const uint32_t word = theme::palette_word(key);
    return gfx::with_alpha(word, sat_cast<uint8_t>(std::round(double(word & 0xFF) * k)));
}

uint32_t color(ColorKey key) { return theme::draw_word(key); }

void fill(Canvas& canvas, const Rect& rect, uint32_t draw_word, float radius) {
    // fill and plain_rect take the draw-word encoding from color() or color_at and turn it back
    // into Rgba for the paint.
    canvas.fill_rounded_rect(rect, Paint::solid(Rgba::from_draw_word(draw_word)), radius, 1.0f);
}

void plain_rect(Canvas& canvas, const Rect& rect, uint32_t draw_word) {
    canvas.fill_rect_paint(rect, Paint::solid(Rgba::from_draw_word(draw_word)), 1.0f);
}

// The baseline of a text of this size drawn on centre line y.
float baseline(float centre_y, float size) { return centre_y + 0.36f * size; }

void heading(UiState& ui, Canvas& canvas, const MenuRow& row, const Rect& r, float g) {
    const float s = ui.scale;
    const float size = 10.5f * s;
    // The heading is bold and upper-cased, with letter spacing of 1.6 scaled units. It sits 16g
    // from the left and 2g below the row's middle. It draws no selection, so a selected heading
    // looks the same as an unselected one.
    ui.caches.fonts.draw_text(canvas, face_bold, ui::upper_case(row.label), color(ColorKey::violet_400), size,
                              r.x + 16 * g, baseline(r.y + r.height / 2 + 2 * g, size), 1.0f, 1.6f * s);
}

void plain_row(UiState& ui, Canvas& canvas, const Menu& menu, size_t i, const Rect& r, float g) {
    const MenuRow& row = menu.rows[i];
    const float s = ui.scale;
    const float mid = r.y + r.height / 2;
    // Only an enabled row shows the highlight and the violet accent bar. A selected disabled row
    // looks unselected.
    if (menu.selected == i && row.enabled) {
        fill(canvas, {r.x + 4 * g, r.y, r.width - 8 * g, r.height}, color(ColorKey::ink_600), 8 * g);
        fill(canvas, {r.x + 5 * g, mid - 8 * g, 3 * g, 16 * g}, color(ColorKey::violet_500), 1.5f * g);
    }
    if (row.check_mark) {
        icon::render(ui.caches.icons, canvas, Icon::Check, r.x + 22 * g, mid, 14 * s, color(ColorKey::cyan_500), false,
                     1.0f);
    }
    const float label_size = 14 * s;
    const uint32_t ink = color(row.enabled ? ColorKey::text_body : ColorKey::text_disabled);
    // If any row of the menu has a check mark, every label starts at 36g, which keeps the labels
    // in one column.
    const float label_x = r.x + (menu.has_check_marks ? 36 : 16) * g;
    ui.caches.fonts.draw_text(canvas, face_regular, row.label, ink, label_size, label_x, baseline(mid, label_size),
                              1.0f, 0);

    // A submenu arrow takes the place of key text when a row has both.
    if (!row.submenu.empty()) {
        const uint32_t arrow = color(row.enabled ? ColorKey::text_muted : ColorKey::text_disabled);
        icon::render(ui.caches.icons, canvas, Icon::ChevronRight, r.x + r.width - 18 * g, mid, 14 * s, arrow, false,
                     1.0f);
    } else if (!row.key_text.empty()) {
        const float key_size = 11 * s;
        // The key text is measured so it can end 16g from the row's right edge.
        const float width = ui.caches.fonts.measure_text(face_mono, row.key_text, key_size);
        const uint32_t key_ink = color(row.enabled ? ColorKey::text_dim : ColorKey::text_disabled);
        ui.caches.fonts.draw_text(canvas, face_mono, row.key_text, key_ink, key_size, r.x + r.width - 16 * g - width,
                                  baseline(mid, key_size), 1.0f, 0);
    }
}

}  // namespace

void menu(UiState& ui, Canvas& canvas, const Menu& m, float g) {
    const Rect panel{m.position.x, m.position.y, m.size.x, m.size.y};
    canvas.drop_shadow(panel, shadow_color, 14 * g, 8 * g, 28 * g, 1.0f);
    fill(canvas, panel, color(ColorKey::ink_800), 14 * g);
    canvas.stroke_rounded_rect(panel, color(ColorKey::ink_500), 14 * g, g, 1.0f);
    plain_rect(canvas, {panel.x + 14 * g, panel.y + g, panel.width - 28 * g, g}, color_at(ColorKey::white, 0.07f));

    const size_t count = std::min(m.rows.size(), m.row_rects.size());
    for (size_t i = 0; i < count; ++i) {
        const MenuRow& row = m.rows[i];
        const Rect& r = m.row_rects[i];
        if (r.height <= 0) continue;  // scrolled out of view
        // The first visible row never draws its separator, even when it is marked with one.
        if (i != m.first_row && row.separator) {
            plain_rect(canvas, {r.x + 12 * g, r.y - 4.5f * g, r.width - 24 * g, g}, color_at(ColorKey::white, 0.09f));
        }
        if (row.compact) {
            heading(ui, canvas, row, r, g);
        } else {
            plain_row(ui, canvas, m, i, r, g);
        }
    }
}

}  // namespace slx::draw
