// The player screen's input: keys, presses, releases, drags, double clicks
// and scrolling turned into Commands. Pointer events at a non-finite position
// and scrolls by a non-finite amount are dropped, so no Command ever carries a
// non-finite payload.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/arith.hpp"
#include "ui/actions/key_table.hpp"
#include "ui/actions/player_menus.hpp"
#include "ui/sheets/audio_panel.hpp"
#include "ui/sheets/dialog.hpp"
#include "ui/sheets/help.hpp"
#include "ui/ui_state.hpp"
#include "ui/wheel.hpp"

namespace slx {

namespace {

// Button numbers as pointer events carry them; on_pointer_pressed ignores any other value.
constexpr uint8_t left_button = 0;
constexpr uint8_t right_button = 1;
constexpr uint8_t middle_button = 2;
constexpr uint8_t back_button = 3;
constexpr uint8_t forward_button = 4;

bool finite_point(float x, float y) { return std::isfinite(x) && std::isfinite(y); }

// Pointer events at a position that is not a number are no events at all.
bool unusable(const UiEvent& event) {
    // Only moves, presses and releases carry a position; every other event passes through.
    return std::visit(
        [](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, input::PointerMoved> || std::is_same_v<E, input::PointerPressed> ||
                          std::is_same_v<E, input::PointerReleased>) {
                return !finite_point(e.x, e.y);
            } else {
                return false;
            }
        },
        event);
}

}  // namespace

void UiState::remember_pointer(float x, float y) {
    // Records the last pointer position, which on_scroll uses to find a menu under the pointer.
    pointer_known = true;
    pointer_x = x;
    pointer_y = y;
}

// Modal layers are tried topmost first: dialog, then help page, then audio panel. Returning true
// means the event was consumed, and out holds that layer's commands. Consumed events skip
// handle_event's update of now and redraw. Unusable events are consumed with no commands.
bool UiState::taken_before_screen(const UiEvent& event, int64_t t, const NowPlaying& np, std::vector<Command>& out) {
    if (unusable(event)) return true;
    // The modal layers in front of the screen, topmost first.
    if (np.dialog) {
        dialog_input = true;
        out = dialog::handle_input(*this, event, t, *np.dialog);
        return true;
    }
    // Once no dialog is shown, any leftover dialog focus or hover is cleared on the next event.
    if (dialog_focus.valid || dialog_hover.kind != DialogPart::None) {
        dialog_focus = {};
        dialog_hover = {};
    }
    if (help_state != help::HelpState::Closed) {
        out = help::handle_input(*this, event, t, np);
        return true;
    }
    if (panel_mode != PanelMode::Closed) {
        out = audio_panel::handle_input(*this, event, t, np);
        return true;
    }
    return false;
}

std::vector<Command> UiState::handle_event(const UiEvent& event, int64_t t, const NowPlaying& np) {
    std::vector<Command> out;
    if (taken_before_screen(event, t, np, out)) return out;
    now = t;
    redraw = true;
    std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, input::KeyPressed>) {
                on_key(e, t, np, out);
            } else if constexpr (std::is_same_v<E, input::PointerMoved>) {
                on_pointer_move(e.x, e.y, t, np, out);
            } else if constexpr (std::is_same_v<E, input::PointerPressed>) {
                on_pointer_pressed(e.button, e.x, e.y, t, np, out);
            } else if constexpr (std::is_same_v<E, input::PointerReleased>) {
                on_pointer_released(e.button, e.x, e.y, t, np, out);
            } else if constexpr (std::is_same_v<E, input::Scroll>) {
                on_scroll(e.dy, np, out);
            } else if constexpr (std::is_same_v<E, input::Resized>) {
                set_viewport(e.width, e.height, e.scale);
            } else if constexpr (std::is_same_v<E, input::PointerLeft>) {
                file_hover = false;
            } else if constexpr (std::is_same_v<E, input::FileHover>) {
                file_hover = e.hovering;
            } else if constexpr (std::is_same_v<E, input::Focus>) {
                window_focused = e.focused;
                // Losing window focus cancels any drag, seek preview or press, so none of them is
                // still active when focus returns.
                if (!e.focused) {
                    drag = DragState::None;
                    seek_preview.reset();
                    pressed.reset();
                }
            }
            // KeyReleased and Paste mean nothing to the player screen.
        },
        event);
    return out;
}

// With menus open, keys go to the menu, except a Quit press. Enter activates the focused control,
// or opens a file only when idle. Escape first drops focus, and only with no focus leaves full
// screen. Tab moves focus, backward with Shift. Named keys other than PageUp and PageDown stop
// here; they and all other key kinds go to command_for_press.
void UiState::on_key(const input::KeyPressed& e, int64_t t, const NowPlaying& np, std::vector<Command>& out) {
    last_input = t;
    focus_visible = true;
    if (!menus.empty()) {  // an open menu takes every key but Quit
        if (actions::quits(e, np.offer_state.quit_offered)) {
            out.push_back(cmd::Quit{});
            return;
        }
        menu_key(e.key, out);
        return;
    }

    switch (e.key.kind()) {
        case Key::Kind::Enter:
            if (focus) {
                activate_control(*focus, np, controls(np).controls, out);
            } else if (np.state == PlaybackState::Idle) {
                out.push_back(cmd::OpenFile{});
            }
            return;
        case Key::Kind::Escape:
            if (focus) {
                focus.reset();
            } else if (np.fullscreen) {
                out.push_back(cmd::ToggleFullscreen{});
            }
            return;
        case Key::Kind::Named:
            if (e.key.name() == "Tab") {
                move_focus(e.modifiers.shift, np);
                return;
            }
            if ((e.key.name() == "F10" && e.modifiers.shift) || e.key.name() == "ContextMenu") {
                open_player_menu(np);
                return;
            }
            if (e.key.name() != "PageUp" && e.key.name() != "PageDown") return;
            break;
        default: break;
    }

    if (std::optional<Command> c = actions::command_for_press(e, np.offer_state.quit_offered != 0))
        out.push_back(std::move(*c));
}

// Any press hides and clears keyboard focus. With a menu open, a left press outside every menu
// closes all menus and does nothing else. A seek press needs a known duration: it starts the drag,
// seeks at once and stamps last_seek_sent, so the move throttle counts from the press. Other
// targets are only remembered in pressed, for on_pointer_released to match.
void UiState::on_pointer_pressed(uint8_t button, float x, float y, int64_t t, const NowPlaying& np,
                                 std::vector<Command>& out) {
    if (!finite_point(x, y)) return;
    remember_pointer(x, y);
    last_input = t;
    focus_visible = false;
    focus.reset();

    switch (button) {
        case left_button: {
            const ControlsLayout layout = controls(np);
            const HitTarget target = hit_test(layout, np.state, x, y);
            pressed = target;
            if (!menus.empty() && !std::holds_alternative<hit::Menu>(target)) {
                menus.clear();
                pressed.reset();
                return;
            }
            if (std::holds_alternative<hit::SeekBar>(target) && np.duration) {
                const float f = track_fraction(layout.seek_track, x);
                drag = DragState::Seek;
                seek_preview = f;
                last_seek_sent = t;
                out.push_back(cmd::SeekToFraction{f});
            } else if (std::holds_alternative<hit::Volume>(target)) {
                drag = DragState::Volume;
                out.push_back(cmd::SetVolume{track_fraction(layout.volume_track, x)});
            }
            return;
        }
        case middle_button:
            menus.clear();
            // A middle press toggles play and pause except when idle; back and forward map to
            // Previous and Next, all closing menus first.
            if (np.state != PlaybackState::Idle) out.push_back(cmd::PlayPause{});
            return;
        case back_button:
            menus.clear();
            out.push_back(cmd::Previous{});
            return;
        case forward_button:
            menus.clear();
            out.push_back(cmd::Next{});
            return;
        case right_button: open_menu_at(actions::player_menu(np), std::nullopt, {x, y}); return;
        default: return;
    }
}

// Only the left button goes past this point. Ending a seek drag always sends the release position,
// even if the move throttle held back the last one.
void UiState::on_pointer_released(uint8_t button, float x, float y, int64_t t, const NowPlaying& np,
                                  std::vector<Command>& out) {
    if (!finite_point(x, y)) return;
    remember_pointer(x, y);
    if (button != left_button) return;

    const std::optional<HitTarget> down = std::exchange(pressed, std::nullopt);
    const DragState was = std::exchange(drag, DragState::None);
    const ControlsLayout layout = controls(np);
    if (was == DragState::Seek) {
        out.push_back(cmd::SeekToFraction{track_fraction(layout.seek_track, x)});
        seek_preview.reset();
        return;
    }
    if (was == DragState::Volume) {
        out.push_back(cmd::SetVolume{track_fraction(layout.volume_track, x)});
        return;
    }

    const HitTarget up = hit_test(layout, np.state, x, y);
    // A click needs press and release on the same kind of target. Controls must also match kind,
    // and menus must be equal Menu targets. The row is then bounds-checked against the menu at
    // that level before it is read.
    if (!down || down->index() != up.index()) return;
    if (const auto* control = std::get_if<hit::Control>(&up)) {
        if (std::get<hit::Control>(*down).kind == control->kind)
            activate_control(control->kind, np, layout.controls, out);
        return;
    }
    if (const auto* menu = std::get_if<hit::Menu>(&up)) {
        if (!(std::get<hit::Menu>(*down) == *menu) || !menu->row || *menu->row >= menus[menu->level].rows.size())
            return;
        const MenuRow& row = menus[menu->level].rows[*menu->row];
        if (!row.enabled) return;
        if (!row.submenu.empty()) {
            select_menu_row(menu->level, *menu->row);
        } else if (row.command) {
            out.push_back(*row.command);
            menus.clear();
        }
        return;
    }
    // From here on, only a release on the picture itself (hit::Nothing), outside the idle state,
    // is left.
    if (!std::holds_alternative<hit::Nothing>(up) || np.state == PlaybackState::Idle) return;

    // A click on the picture: play or pause; a second one close by toggles full screen.
    if (compact() && controls_visibility <= 0.3f) {
        last_input = t;  // the tap only brings the controls back
        return;
    }
    // A second click within double_click_us of the first, and less than 12*scale away in x plus y,
    // sends PlayPause and ToggleFullscreen. Together with the first click's PlayPause, play state
    // ends as before and full screen flips. For example, clicks at (100,100) then (105,103) are 8
    // apart. last_click is cleared, so a third click starts a new pair.
    if (last_click && sat_sub(t, last_click->time) <= ui_timing::double_click_us &&
        std::fabs(x - last_click->x) + std::fabs(y - last_click->y) < 12 * scale) {
        out.push_back(cmd::PlayPause{});
        out.push_back(cmd::ToggleFullscreen{});
        last_click.reset();
        return;
    }
    out.push_back(cmd::PlayPause{});
    last_click = ClickMark{t, x, y};
}

void UiState::on_pointer_move(float x, float y, int64_t t, const NowPlaying& np, std::vector<Command>& out) {
    if (!finite_point(x, y)) return;
    // Only moves of more than 0.5 pixels in x plus y count as input and hide the focus ring, so
    // small jitter does neither.
    if (!pointer_known || std::fabs(x - pointer_x) + std::fabs(y - pointer_y) > 0.5f) {
        last_input = t;
        focus_visible = false;
    }
    remember_pointer(x, y);

    const ControlsLayout layout = controls(np);
    // While seek dragging, the preview follows every move, but seeks are sent at most once per
    // seek_drag_interval_us. Volume drags send on every move.
    if (drag == DragState::Seek) {
        const float f = track_fraction(layout.seek_track, x);
        seek_preview = f;
        if (sat_sub(t, last_seek_sent) >= ui_timing::seek_drag_interval_us) {
            last_seek_sent = t;
            out.push_back(cmd::SeekToFraction{f});
        }
        return;
    }
    if (drag == DragState::Volume) {
        out.push_back(cmd::SetVolume{track_fraction(layout.volume_track, x)});
        return;
    }
    const HitTarget target = hit_test(layout, np.state, x, y);
    if (std::holds_alternative<hit::SeekBar>(target)) {
        hover_preview = track_fraction(layout.seek_track, x);
    } else {
        hover_preview.reset();
    }
    if (const auto* menu = std::get_if<hit::Menu>(&target); menu && menu->row) select_menu_row(menu->level, *menu->row);
    // hover_time changes only when the target changes, so the tooltip delay counts from entering a
    // target, not from the last move.
    if (!(target == hover)) {
        hover = target;
        hover_time = t;
    }
}

void UiState::on_scroll(float dy, const NowPlaying& np, std::vector<Command>& out) {
    // The menu gets the scroll first, working on a copy of the accumulator. The copy is stored
    // back only if a menu took the scroll; otherwise the steps are counted again from the
    // untouched accumulator.
    float remainder = scroll_accumulator;
    if (scroll_menu_at(pointer_x, pointer_y, ui::wheel_steps(remainder, dy))) {
        scroll_accumulator = remainder;
        return;
    }
    // When idle, the accumulator is left as it was and nothing is sent.
    if (np.state == PlaybackState::Idle) return;
    const int steps = ui::wheel_steps(scroll_accumulator, dy);
    const bool seek = std::holds_alternative<hit::SeekBar>(hover);
    // One command per step: SeekBy of plus or minus 5000 while hovering the seek bar, otherwise a
    // volume step of 5. Negative steps give the positive values.
    for (int i = 0; i < std::abs(steps); ++i) {
        if (seek) {
            out.push_back(cmd::SeekBy{steps < 0 ? 5000 : -5000});
        } else {
            out.push_back(cmd::VolumeStep{int8_t(steps < 0 ? 5 : -5)});
        }
    }
}

}  // namespace slx
