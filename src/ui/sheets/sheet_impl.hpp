#pragma once

// What the modal sheets share (help page, dialog cards, audio panel): the
// dimmed window, the sheet with its shadow, outline and accent bar, the
// round close button in the top right corner, and the way they take events.

#include <type_traits>
#include <variant>

#include "host/input_event.hpp"
#include "ui/gfx/canvas.hpp"
#include "ui/icon/icon.hpp"
#include "ui/kit/paint_kit_impl.hpp"
#include "ui/ui_state.hpp"

namespace slx::ui::sheet {

inline constexpr float corner = 22;  // the sheet's corner radius, in units of s

// The dimmed window, the sheet's shadow and its fill. Where the fill
// replaces the pixels outright, the dim layer and the shadow are not drawn.
inline void back(Canvas& c, float W, float H, const Rect& sheet, float s) {
    const Paint fill = kit::solid(ColorKey::ink_800);
    const PixelBox hidden = c.fill_cover(sheet, fill, corner * s, 1);
    c.fill_rect_paint({0, 0, W, H}, kit::solid(ColorKey::ink_900), 0.6f, hidden);
    c.drop_shadow(sheet, kit::fixed(0x05020F, 190).draw_word(), corner * s, 20 * s, 56 * s, 1, hidden);
    c.fill_rounded_rect(sheet, fill, corner * s, 1);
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
    icon::render(ui.caches.icons, c, Icon::Close, cx, cy, 18 * ui.scale, kit::at(ColorKey::text_muted), false, 1);
}

inline bool pointer_in(const UiState& ui, const Rect& r) {
    return ui.pointer_known && contains(r, ui.pointer_x, ui.pointer_y);
}

// Hands one event to a sheet. Every event sets `now` and asks for a redraw;
// a key marks the keyboard in use, the pointer's events remember where it is
// and hide the focus, only the primary button presses, a resize changes the
// viewport. `Sheet` has key, move, press, release, scroll, resized and focus.
template <class Sheet>
void take_event(UiState& ui, const UiEvent& event, int64_t now, Sheet& sheet) {
    ui.now = now;
    ui.redraw = true;
    const auto remember_pointer = [&](float x, float y) {
        ui.pointer_known = true;
        ui.pointer_x = x;
        ui.pointer_y = y;
        ui.focus_visible = false;
    };
    std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, input::KeyPressed>) {
                ui.last_input = now;
                ui.focus_visible = true;
                sheet.key(e);
            } else if constexpr (std::is_same_v<E, input::PointerMoved>) {
                remember_pointer(e.x, e.y);
                sheet.move(e.x, e.y);
            } else if constexpr (std::is_same_v<E, input::PointerPressed>) {
                remember_pointer(e.x, e.y);
                if (e.button == 0) sheet.press(e.x, e.y);
            } else if constexpr (std::is_same_v<E, input::PointerReleased>) {
                sheet.release();
            } else if constexpr (std::is_same_v<E, input::Scroll>) {
                sheet.scroll(e.dy);
            } else if constexpr (std::is_same_v<E, input::Resized>) {
                ui.set_viewport(e.width, e.height, e.scale);
                sheet.resized();
            } else if constexpr (std::is_same_v<E, input::Focus>) {
                ui.window_focused = e.focused;
                sheet.focus(e.focused);
            }
            // KeyReleased, PointerLeft, Paste and FileHover mean nothing to a sheet.
        },
        event);
}

}  // namespace slx::ui::sheet
