/*
 * Turns pointer presses, releases and wheel deltas on the library screen into LibUi state changes
 * and Commands appended to `out`. A left press hit-tests the geometry, stores the hit in
 * `st.press` and may start a drag in `st.drag`. The matching left release takes both back out,
 * finishes the drag with its last command, and otherwise runs click() only when the release lands
 * on the same target as the press. Right presses open context menus at once. The wheel goes to an
 * open menu first, then to the seek slider, the list or the volume. Each handler rebuilds the
 * geometry from the InputContext before using it.
 */
#include "ui/library/pointer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/arith.hpp"
#include "ui/actions/library_commands.hpp"
#include "ui/library/grid.hpp"
#include "ui/library/hits.hpp"
#include "ui/library/now_playing_view.hpp"
#include "ui/library/row_actions.hpp"
#include "ui/library/tag_form.hpp"
#include "ui/player/controls.hpp"
#include "ui/ui_state.hpp"
#include "ui/wheel.hpp"

namespace slx::lib_ui {

namespace {

// The button numbers handle_press and handle_release receive; any other number is ignored.
enum : uint8_t { left_button = 0, right_button = 1, middle_button = 2, back_button = 3, forward_button = 4 };

// Caps a single row drag: finish_row_move moves at most this many places, which also keeps the
// count within the int8_t it builds.
constexpr uint64_t longest_row_move = 100;

// Records the last pointer position; click() opens folder menus there and handle_scroll asks menus
// about it.
void remember_pointer(UiState& ui, float x, float y) {
    ui.pointer_known = true;
    ui.pointer_x = x;
    ui.pointer_y = y;
}

// Only queue entries and playlist items can be dragged to a new place; with no view, or an index
// past its rows, nothing is movable.
bool movable_row(const LibUi& st, uint64_t row) {
    if (!st.view || row >= st.view->rows.size()) return false;
    const RowKind& kind = st.view->rows[row].kind;
    return std::holds_alternative<row::QueueEntry>(kind) || std::holds_alternative<row::PlaylistItem>(kind);
}

// Starts a scrollbar drag and applies it at once, so a press alone already scrolls.
void start_scrollbar_drag(LibUi& st, const LibGeometry& g, float y) {
    st.drag = LibDrag::Scrollbar;
    const float content = st.view ? st.view->content_height : 0;
    const float length = thumb_length(g, content);
    const float max_scroll = std::max(content - g.content.height, 0.0f);
    // The thumb's top lies at the same fraction of its free travel as scroll is of max_scroll;
    // with nothing to scroll it stays at the track's top.
    const float top = g.scrollbar.y + (max_scroll > 0 ? (g.scrollbar.height - length) * st.scroll / max_scroll : 0.0f);
    // A press on the thumb keeps the pointer at that offset inside it; a press elsewhere on the
    // track grabs the thumb by its middle, so the call below jumps the thumb to centre on the
    // pointer.
    st.grab = y >= top && y < top + length ? y - top : length / 2;
    scroll_to_pointer(st, g, y, st.grab);
}

void left_press(UiState& ui, const LibGeometry& g, const InputContext& cx, float x, float y,
                std::vector<Command>& out) {
    LibUi& st = ui.lib;
    const LibHit hit = hit_test(ui, g, cx, x, y);
    st.press = hit;
    // While a menu is open, a press anywhere but on a menu only closes the menus; resetting
    // `press` keeps the release from clicking what lies beneath.
    if (!ui.menus.empty() && hit.kind != HitKind::MenuHit) {
        ui.menus.clear();
        st.press = {HitKind::None};
        return;
    }
    switch (hit.kind) {
        case HitKind::SearchBox: st.focus = LibFocus::SearchField; return;
        case HitKind::Row:
            if (!movable_row(st, hit.index)) break;
            // A movable row starts a move drag: grab keeps the press's y, drag_from and drag_to
            // both start on the pressed row, and drag_moved stays false until a move sets it.
            // Other rows fall through to the focus rule and wait for the release to click.
            st.drag = LibDrag::MoveRow;
            st.drag_moved = false;
            st.grab = y;
            st.drag_from = st.drag_to = hit.index;
            return;
        case HitKind::Scrollbar: start_scrollbar_drag(st, g, y); return;
        case HitKind::SeekSlider: {
            // Seeking previews and seeks on the press itself, so a plain click on the track seeks;
            // the release then sends a last seek at its own x.
            const float f = track_fraction(g.seek_track, x);
            st.drag = LibDrag::Seek;
            ui.seek_preview = f;
            out.push_back(cmd::SeekToFraction{f});
            return;
        }
        case HitKind::VolumeSlider:
            st.drag = LibDrag::Volume;
            out.push_back(cmd::SetVolume{track_fraction(g.volume_track, x)});
            return;
        default: break;
    }
    // Any other left press takes the keyboard focus back to the list, except on the clear button.
    // Presses that returned above (the field, a movable row, the scrollbar, the sliders) leave the
    // focus as it is.
    if (st.focus == LibFocus::SearchField && hit.kind != HitKind::SearchClear) st.focus = LibFocus::List;
}

void right_press(UiState& ui, const LibGeometry& g, const InputContext& cx, float x, float y) {
    LibUi& st = ui.lib;
    // Right presses are ignored entirely while a prompt or the tag form is open.
    if (st.prompt || st.tag_form) return;
    const LibHit hit = hit_test(ui, g, cx, x, y);
    std::vector<MenuRow> rows;
    // Right-clicking a row or its play button selects that row before building its menu; a press
    // on no row, folder or rail entry gets the library's main menu.
    if (hit.kind == HitKind::Row || hit.kind == HitKind::RowPlay) {
        st.selection = hit.index;
        rows = actions::list_row_menu(shown_list(st), hit.index, cx.np, cx.lib);
    } else if (hit.kind == HitKind::FolderRow) {
        rows = actions::folder_menu(hit.index);
    } else if (hit.kind == HitKind::MoreFolders) {
        rows = actions::hidden_folders_menu(cx.lib, g.folder_rows.size());
    } else if (hit.kind == HitKind::RailEntry) {
        rows = actions::section_menu(hit.sub);
    } else {
        rows = actions::library_main_menu(cx.np, cx.lib);
    }
    ui.open_menu_at(std::move(rows), std::nullopt, {x, y});
    // The menu opens on the press; resetting `press` means no later release treats this press as a
    // click.
    st.press = {HitKind::None};
}

// A row move that went somewhere: one command for the whole way, at most
// 100 places.
void finish_row_move(LibUi& st, std::vector<Command>& out) {
    // A row that has left the view, or a drag that ended where it began, sends nothing and leaves
    // the selection as it was.
    if (!st.view || st.drag_from >= st.view->rows.size() || st.drag_to == st.drag_from) return;
    // Example: dragging entry 0 of 150 to row 149 gives distance 149, capped to 100, so places is
    // +100; dragging a playlist item from row 2 to row 0 gives -2.
    const uint64_t distance =
        std::min(st.drag_to > st.drag_from ? st.drag_to - st.drag_from : st.drag_from - st.drag_to, longest_row_move);
    const auto places = static_cast<int8_t>(st.drag_to > st.drag_from ? static_cast<int64_t>(distance)
                                                                      : -static_cast<int64_t>(distance));
    const RowKind& kind = st.view->rows[st.drag_from].kind;
    if (const auto* entry = std::get_if<row::QueueEntry>(&kind)) {
        out.push_back(cmd::MoveQueueEntry{entry->entry_id, places});
    } else if (const auto* item = std::get_if<row::PlaylistItem>(&kind)) {
        out.push_back(lib_cmd::move_playlist_item(places, item->playlist_id, static_cast<uint32_t>(item->item)));
    }
    st.selection = st.drag_to;
}

void click_row(UiState& ui, uint64_t row, int64_t now, const InputContext& cx, std::vector<Command>& out) {
    LibUi& st = ui.lib;
    st.selection = row;
    // A second click on the same row within ui_timing::double_click_us of the last counts as a
    // double click; last_click is replaced on every click, so each further quick click counts as
    // well.
    const bool twice =
        st.last_click && st.last_click->row == row && sat_sub(now, st.last_click->time) <= ui_timing::double_click_us;
    st.last_click = RowClick{row, now};
    bool opens = false;
    if (st.view && row < st.view->rows.size()) {
        const RowKind& kind = st.view->rows[row].kind;
        // Artists, albums and playlists open on a single click; all other rows need the double
        // click.
        opens = std::holds_alternative<row::Artist>(kind) || std::holds_alternative<row::Album>(kind) ||
                std::holds_alternative<row::Playlist>(kind);
    }
    if (twice || opens) activate_row(ui, row, PlayMode::Play, cx, out);
}

void click_menu_row(UiState& ui, const LibHit& hit, std::vector<Command>& out) {
    // A sub_index of no_row means the press hit a menu outside its rows; indices past the menus or
    // their rows are ignored too.
    if (hit.sub_index == LibHit::no_row || hit.index >= ui.menus.size()) return;
    const Menu& menu = ui.menus[hit.index];
    if (hit.sub_index >= menu.rows.size()) return;
    const MenuRow& row = menu.rows[hit.sub_index];
    if (!row.enabled) return;
    // A row with a submenu only selects itself in its menu; a row with a command sends it and
    // closes every menu. Disabled rows do neither.
    if (!row.submenu.empty()) {
        ui.select_menu_row(hit.index, hit.sub_index);
    } else if (row.command) {
        out.push_back(*row.command);
        ui.menus.clear();
    }
}

void click(UiState& ui, const LibHit& hit, const LibGeometry& g, int64_t now, const InputContext& cx,
           std::vector<Command>& out) {
    LibUi& st = ui.lib;
    const float s = g.scale;
    switch (hit.kind) {
        case HitKind::RailEntry:
            st.rail_overlay_open = false;
            st.show_section(ui, static_cast<LibSection>(hit.sub));
            return;
        case HitKind::ModeSwitch:
            st.rail_overlay_open = false;
            // Sub 1 asks for library mode; the other half of the switch sends false.
            out.push_back(cmd::SetLibraryMode{hit.sub == 1});
            return;
        case HitKind::AddFolder:
            st.rail_overlay_open = false;
            out.push_back(lib_cmd::library(LibraryCommandTag::AddFolder));
            return;
        case HitKind::Settings:
            st.rail_overlay_open = false;
            out.push_back(cmd::OpenSettings{});
            return;
        case HitKind::About:
            st.rail_overlay_open = false;
            st.show_section(ui, LibSection::About);
            return;
        case HitKind::FolderRow:
            // Folder menus open at the pointer position remember_pointer stored for this event.
            ui.open_menu_at(actions::folder_menu(hit.index), std::nullopt, {ui.pointer_x, ui.pointer_y});
            return;
        case HitKind::MoreFolders:
            ui.open_menu_at(actions::hidden_folders_menu(cx.lib, g.folder_rows.size()), std::nullopt,
                            {ui.pointer_x, ui.pointer_y});
            return;
        case HitKind::SearchBox: st.focus = LibFocus::SearchField; return;
        case HitKind::SearchClear:
            st.search.clear();
            st.sync_search(ui);
            if (st.section == LibSection::Search) st.leave_search(ui);
            st.focus = LibFocus::SearchField;
            return;
        case HitKind::SortButton:
            // The sort menu drops from the button's lower left corner, 4 px (scaled) below it;
            // with no sort button in the geometry nothing opens.
            if (g.sort_button)
                ui.open_menu_at(actions::sort_menu({st.sort_key, st.sort_ascending}), std::nullopt,
                                {g.sort_button->x, g.sort_button->y + g.sort_button->height + 4 * s});
            return;
        case HitKind::Column: sort_by_column(st, hit.sub); return;
        case HitKind::BackButton: st.go_back(ui, cx.np, cx.lib); return;
        case HitKind::MenuButton: st.rail_overlay_open = !st.rail_overlay_open; return;
        case HitKind::OutsideRail: st.rail_overlay_open = false; return;
        case HitKind::Row: click_row(ui, hit.index, now, cx, out); return;
        case HitKind::RowPlay:
            st.selection = hit.index;
            row_play(st, hit.index, cx.lib, out);
            return;
        case HitKind::RowHeart:
            // A heart toggles only when the row still exists and favorite_target finds an id for
            // it.
            if (st.view && hit.index < st.view->rows.size())
                if (const auto id = favorite_target(st.view->rows[hit.index], cx.lib, cx.np))
                    out.push_back(lib_cmd::toggle_favorite(*id));
            return;
        case HitKind::LabelButton: header_button(ui, hit.sub, cx, out); return;
        case HitKind::NowPlayingCard: st.show_section(ui, LibSection::NowPlaying); return;
        case HitKind::BarControl: bar_button(ui, hit.sub, cx, out); return;
        case HitKind::VizControl: visualizer_control(hit.sub, out); return;
        case HitKind::UpNextRow: {
            // The up-next rows are rebuilt from cx.np at click time; an index past them does
            // nothing.
            const std::vector<const QueueRow*> next = up_next_rows(cx.np);
            if (hit.index < next.size()) out.push_back(cmd::PlayQueueEntry{next[hit.index]->entry_id});
            return;
        }
        case HitKind::MenuHit: click_menu_row(ui, hit, out); return;
        case HitKind::PromptConfirm: st.confirm_prompt(); return;
        case HitKind::PromptCancel: st.prompt.reset(); return;
        case HitKind::TagField:
        case HitKind::TagButton: tag_form_button(ui, hit); return;
        default: return;
    }
}

}  // namespace

void handle_press(UiState& ui, uint8_t button, int64_t now, const InputContext& cx, float x, float y,
                  std::vector<Command>& out) {
    // Non-finite coordinates are dropped before anything else, even the remembered pointer
    // position.
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    remember_pointer(ui, x, y);
    ui.last_input = now;
    LibUi& st = ui.lib;
    switch (button) {
        // Left and right presses rebuild the geometry from frame_facts(cx) before hit-testing.
        case left_button: left_press(ui, geometry(ui, frame_facts(cx), cx.lib), cx, x, y, out); return;
        case right_button: right_press(ui, geometry(ui, frame_facts(cx), cx.lib), cx, x, y); return;
        case middle_button:
            // Middle, back and forward each close open menus first; middle toggles playback unless
            // nothing is loaded (Idle).
            ui.menus.clear();
            if (cx.np.state != PlaybackState::Idle) out.push_back(cmd::PlayPause{});
            return;
        case back_button:
            ui.menus.clear();
            st.go_back(ui, cx.np, cx.lib);
            return;
        case forward_button:
            ui.menus.clear();
            out.push_back(cmd::Next{});
            return;
        default: return;
    }
}

void handle_release(UiState& ui, uint8_t button, int64_t now, const InputContext& cx, float x, float y,
                    std::vector<Command>& out) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    remember_pointer(ui, x, y);
    // Only the left button releases anything; the other buttons did all their work on the press.
    if (button != left_button) return;
    LibUi& st = ui.lib;
    // Press and drag are both taken out and reset here, so each left release ends whatever its
    // press began, and a release with no press before it finds None and does nothing.
    const LibHit press = std::exchange(st.press, LibHit{HitKind::None});
    const LibDrag drag = std::exchange(st.drag, LibDrag::None);
    const LibGeometry g = geometry(ui, frame_facts(cx), cx.lib);
    switch (drag) {
        // The scrollbar followed the moves already; its release sends nothing.
        case LibDrag::Scrollbar: return;
        case LibDrag::Seek:
            ui.seek_preview.reset();
            out.push_back(cmd::SeekToFraction{track_fraction(g.seek_track, x)});
            return;
        case LibDrag::Volume: out.push_back(cmd::SetVolume{track_fraction(g.volume_track, x)}); return;
        case LibDrag::MoveRow:
            if (st.drag_moved) {
                finish_row_move(st, out);
                return;
            }
            break;  // a row move that never moved is a click
        case LibDrag::None: break;
    }
    // A click runs only when same_target matches press and release, so sliding off the pressed
    // target cancels it.
    if (press.kind == HitKind::None) return;
    const LibHit up = hit_test(ui, g, cx, x, y);
    if (same_target(press, up)) click(ui, up, g, now, cx, out);
}

void handle_scroll(UiState& ui, const InputContext& cx, float delta, std::vector<Command>& out) {
    if (!std::isfinite(delta)) return;
    LibUi& st = ui.lib;
    // The menu gets the first look with a copy of the remainder; the copy is stored only if a menu
    // used the steps, so otherwise the remainder is untouched for the seek or volume steps below.
    float remainder = st.scroll_remainder;
    if (ui.scroll_menu_at(ui.pointer_x, ui.pointer_y, ui::wheel_steps(remainder, delta))) {
        st.scroll_remainder = remainder;
        return;
    }
    if (st.hover.kind == HitKind::SeekSlider) {
        const int steps = ui::wheel_steps(st.scroll_remainder, delta);
        // Each step towards the list's start (negative) sends SeekBy +5000, each towards its end
        // -5000.
        for (int i = 0; i < std::abs(steps); ++i) out.push_back(cmd::SeekBy{steps < 0 ? 5000 : -5000});
        return;
    }
    // The list takes the wheel in every section but Now playing and the visualizer, and in those
    // too once an item is open; over bar controls or the volume slider the wheel still steps the
    // volume.
    const bool list = (st.section != LibSection::NowPlaying && st.section != LibSection::Visualizer) ||
                      st.open.kind != OpenItemKind::None;
    if (list && st.hover.kind != HitKind::BarControl && st.hover.kind != HitKind::VolumeSlider) {
        const LibGeometry g = geometry(ui, frame_facts(cx), cx.lib);
        // refresh_view runs first so content_height matches what is shown now; the list scrolls by
        // the raw pixel delta, clamped to [0, max_scroll], without using the remainder.
        st.refresh_view(cx.lib, cx.np, g);
        const float max_scroll = std::max(st.view->content_height - g.content.height, 0.0f);
        st.scroll = std::clamp(st.scroll + delta, 0.0f, max_scroll);
        return;
    }
    const int steps = ui::wheel_steps(st.scroll_remainder, delta);
    // Negative steps raise the volume by 5, positive ones lower it.
    for (int i = 0; i < std::abs(steps); ++i) out.push_back(cmd::VolumeStep{static_cast<int8_t>(steps < 0 ? 5 : -5)});
}

void scroll_to_pointer(LibUi& st, const LibGeometry& g, float pointer_y, float grab) {
    // Does nothing when the content fits, and, since the test is negated, when a height is NaN.
    if (!st.view || !(st.view->content_height > g.content.height)) return;
    const float max_scroll = st.view->content_height - g.content.height;
    const float track = g.scrollbar.height;
    // The thumb is capped at the track's length and the divisor at 1 px, so a thumb filling the
    // track can't divide by zero. Example: track 400 at y 0, thumb 100, free_travel 300; pointer
    // 250 with grab 50 gives f = 200/300, so scroll is two thirds of max_scroll; pointers further
    // up or down clamp to 0 or 1.
    const float free_travel = track - std::min(thumb_length(g, st.view->content_height), track);
    const float f = (pointer_y - grab - g.scrollbar.y) / std::max(free_travel, 1.0f);
    st.scroll = max_scroll * std::clamp(std::isnan(f) ? 0.0f : f, 0.0f, 1.0f);
}

}  // namespace slx::lib_ui
