#pragma once

// The look the modal sheets share (help page, dialog cards, audio panel):
// the dimmed window, the sheet with its shadow, outline and accent bar, and
// the round close button in the top right corner.

#include "ui/gfx/canvas.hpp"
#include "ui/icon/icon.hpp"
#include "ui/player/controls.hpp"
#include "ui/player/paint_kit_impl.hpp"
#include "ui/ui_state.hpp"

namespace slx::ui::sheet {

inline constexpr float corner = 22;  // the sheet's corner radius, in units of s

// The dimmed window, the sheet's shadow and its fill.
inline void back(Canvas& c, float W, float H, const Rect& sheet, float s) {
    c.fill_rect_paint({0, 0, W, H}, kit::solid(ColorKey::ink_900), 0.6f);
    c.drop_shadow(sheet, kit::fixed(0x05020F, 190).draw_word(), corner * s, 20 * s, 56 * s, 1);
    c.fill_rounded_rect(sheet, kit::solid(ColorKey::ink_800), corner * s, 1);
}

// The outline and the accent bar along the top.
inline void edge(Canvas& c, const Rect& sheet, float s) {
    c.stroke_rounded_rect(sheet, kit::at(ColorKey::border_subtle), corner * s, s, 1);
    c.fill_rounded_rect({sheet.x + 40 * s, sheet.y + s, sheet.width - 80 * s, 2 * s}, kit::brand_gradient(0.9f), s, 1);
}

// The close button; `lit` draws the pointer's highlight behind the cross.
inline void close_button(UiState& ui, Canvas& c, const Rect& r, bool lit) {
    const float cx = r.x + r.width / 2;
    const float cy = r.y + r.height / 2;
    if (lit) kit::circle(c, cx, cy, r.width, kit::solid(ColorKey::white, 0.1f), 1);
    icon::render(ui.icons, c, Icon::Close, cx, cy, 18 * ui.scale, kit::at(ColorKey::text_muted), false, 1);
}

inline bool pointer_in(const UiState& ui, const Rect& r) {
    return ui.pointer_known && contains(r, ui.pointer_x, ui.pointer_y);
}

}  // namespace slx::ui::sheet
