/*
 * Handles one library-screen event at a time. The layers in front of the screen get it first
 * through taken_before_screen. Otherwise keys, presses, releases and the wheel go to the lib_ui
 * handlers, while pointer moves, focus changes and pastes are handled here. Every branch changes
 * the one UiState. The Commands the handlers push collect in `out` in the order they were pushed.
 * A plain pointer move asks for a redraw only when something it changes is visible, and every
 * other event always asks for one.
 */
#include "ui/library_input.hpp"

#include <cmath>

#include "ui/library/grid.hpp"
#include "ui/library/hits.hpp"
#include "ui/library/keyboard.hpp"
#include "ui/library/pointer.hpp"
#include "ui/library/prompt.hpp"
#include "ui/library/tag_form.hpp"
#include "ui/player/controls.hpp"
#include "ui/text_input.hpp"
#include "ui/ui_state.hpp"

namespace slx::ui {

namespace {

constexpr float drag_threshold = 8;  // design units the pointer moves before a row moves
constexpr float last_row_zone = 40;  // design units above the content's end that drop on the last row

// While a row is moved: the row under the pointer, or the last row near the
// content's end; elsewhere the drop place stays.
void follow_row_move(LibUi& st, const LibGeometry& g, float y) {
    const float s = g.scale;
    // Until the pointer has gone more than 8 design units from the grab point, the drop place
    // stays put; at scale 2 a move of 16 pixels or less does nothing. Once drag_moved is set,
    // every later move is followed.
    if (!st.drag_moved && std::fabs(y - st.grab) <= drag_threshold * s) return;
    st.drag_moved = true;
    // An empty view returns here, so rows.size() - 1 below can never wrap around.
    if (!st.view || st.view->rows.empty()) return;
    // Turns the window y into a y within the scrolled content: the offset from the content's top
    // plus the scroll.
    const float content_y = y - g.content.y + st.scroll;
    // The hit is tested at a fixed x just inside the left pad, so only the pointer's height picks
    // the row.
    if (const auto row = lib_ui::row_at(*st.view, g, g.pad + s, content_y)) {
        st.drag_to = *row;
    } else if (content_y > st.view->content_height - last_row_zone * s) {
        st.drag_to = st.view->rows.size() - 1;
    }
}

void pointer_moved(UiState& ui, float x, float y, int64_t now, const lib_ui::InputContext& cx,
                   std::vector<Command>& out) {
    // Counts as input only on the first move, or when x and y together change by more than half a
    // pixel. It then restarts the idle clock and hides the keyboard focus ring.
    if (!ui.pointer_known || std::fabs(x - ui.pointer_x) + std::fabs(y - ui.pointer_y) > 0.5f) {
        ui.last_input = now;
        if (ui.focus_visible) {
            ui.focus_visible = false;
            ui.redraw = true;
        }
    }
    ui.pointer_known = true;
    ui.pointer_x = x;
    ui.pointer_y = y;
    LibUi& st = ui.lib;
    const LibGeometry g = lib_ui::geometry(ui, lib_ui::frame_facts(cx), cx.lib);
    // While something is being dragged, the pointer only moves that thing. The hit test below is
    // skipped, so hover stays as it was.
    switch (st.drag) {
        case LibDrag::Scrollbar:
            lib_ui::scroll_to_pointer(st, g, y, st.grab);
            ui.redraw = true;
            return;
        case LibDrag::Seek:
            // A seek drag only updates the preview, while a volume drag sends a SetVolume on every
            // move.
            ui.seek_preview = track_fraction(g.seek_track, x);
            ui.redraw = true;
            return;
        case LibDrag::Volume: out.push_back(cmd::SetVolume{track_fraction(g.volume_track, x)}); return;
        case LibDrag::MoveRow:
            follow_row_move(st, g, y);
            ui.redraw = true;
            return;
        case LibDrag::None: break;
    }
    const LibHit hit = lib_ui::hit_test(ui, g, cx, x, y);
    if (hit.kind == HitKind::SeekSlider) {
        ui.hover_preview = track_fraction(g.seek_track, x);
    } else {
        ui.hover_preview.reset();
    }
    // Hovering a menu row selects it, and select_menu_row may then open or close submenus.
    if (hit.kind == HitKind::MenuHit && hit.sub_index != LibHit::no_row) ui.select_menu_row(hit.index, hit.sub_index);
    // hover_time restarts only when the pointer reaches a different target, so small moves within
    // one target keep the hover delay running.
    if (!same_target(hit, st.hover)) {
        st.hover = hit;
        ui.hover_time = now;
        ui.redraw = true;
    }
}

void pasted(UiState& ui, const std::string& text) {
    LibUi& st = ui.lib;
    // The text is cleaned and cut to pasted_chars before it is routed. It goes to the first open
    // field in this order: the tag form, the prompt, then the focused search field.
    const std::string clean = text_input::clean(text, pasted_chars);
    if (st.tag_form) {
        lib_ui::tag_form_text(ui, clean);
    } else if (st.prompt) {
        // The prompt keeps at most prompt_max_chars however much was pasted.
        text_input::append_within(st.prompt->text, clean, lib_ui::prompt_max_chars);
    } else if (st.focus == LibFocus::SearchField && !clean.empty()) {
        st.search += clean;
        st.sync_search(ui);
    }
}

}  // namespace

std::vector<Command> route_library_input(UiState& ui, const UiEvent& event, int64_t now,
                                         const lib_ui::InputContext& cx) {
    std::vector<Command> out;
    // When a layer in front takes the event, its commands are returned as they are, and the
    // screen's own state, ui.now included, is left alone.
    if (ui.taken_before_screen(event, now, cx.np, out)) return out;
    ui.now = now;
    if (!std::holds_alternative<input::PointerMoved>(event)) ui.redraw = true;
    LibUi& st = ui.lib;
    std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, input::KeyPressed>) {
                // A key press shows the focus ring, and the next real pointer move hides it again.
                ui.last_input = now;
                ui.focus_visible = true;
                lib_ui::handle_key(ui, e, cx, out);
            } else if constexpr (std::is_same_v<E, input::PointerMoved>) {
                pointer_moved(ui, e.x, e.y, now, cx, out);
            } else if constexpr (std::is_same_v<E, input::PointerPressed>) {
                lib_ui::handle_press(ui, e.button, now, cx, e.x, e.y, out);
            } else if constexpr (std::is_same_v<E, input::PointerReleased>) {
                lib_ui::handle_release(ui, e.button, now, cx, e.x, e.y, out);
            } else if constexpr (std::is_same_v<E, input::Scroll>) {
                lib_ui::handle_scroll(ui, cx, e.dy, out);
            } else if constexpr (std::is_same_v<E, input::Resized>) {
                ui.set_viewport(e.width, e.height, e.scale);
            } else if constexpr (std::is_same_v<E, input::PointerLeft>) {
                ui.file_hover = false;
            } else if constexpr (std::is_same_v<E, input::FileHover>) {
                ui.file_hover = e.hovering;
            } else if constexpr (std::is_same_v<E, input::Focus>) {
                ui.window_focused = e.focused;
                // Losing window focus ends any drag, drops the seek preview and forgets the
                // pending press. Nothing stays half-dragged while the window is in the background.
                if (!e.focused) {
                    st.drag = LibDrag::None;
                    ui.seek_preview.reset();
                    st.press = {HitKind::None};
                }
            } else if constexpr (std::is_same_v<E, input::Paste>) {
                pasted(ui, e.text);
            }
            // Key releases mean nothing to the library screen.
        },
        event);
    return out;
}

}  // namespace slx::ui
