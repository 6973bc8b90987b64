/*
 * Turns presses on the library screen's rows, header buttons, bottom bar and visualizer controls
 * into Commands appended to a caller's vector. Some presses instead change LibUi directly, such as
 * opening an item page, switching section or changing the sort. Rows are looked up by index in the
 * cached view, so a row action does nothing when no view is cached or the index is past its end.
 * Header buttons are routed by whether an item page is open. shown_list and open_context_menu hand
 * the view's rows to the menus in actions as targets.
 */
#include "ui/library/row_actions.hpp"

#include <algorithm>

#include "library/library.hpp"
#include "ui/actions/library_commands.hpp"
#include "ui/library/grid.hpp"
#include "ui/ui_state.hpp"

namespace slx::lib_ui {

namespace {

using Tag = LibraryCommandTag;

// The About card's link buttons; 3 shows the help page instead.
constexpr uint8_t about_help_button = 3;
// Codes 0 to 5, except 3, are link buttons and are sent as OpenAboutLink carrying the code; codes
// above 5 do nothing.
constexpr uint8_t about_last_link = 5;
// The empty-state panel's two buttons, in every section.
constexpr uint8_t panel_add_folder = 10;
// Both panel codes are checked before the section switch, so they act the same in every section.
constexpr uint8_t panel_open_files = 11;
// The order button steps VideoSort by one modulo this count, so the last order wraps back to 0.
constexpr uint8_t video_orders = 5;

// Returns null when no view is cached or the index is past the view's rows, so callers holding a
// stale index emit nothing.
const ViewRow* view_row(const LibUi& st, uint64_t row) {
    if (!st.view || row >= st.view->rows.size()) return nullptr;
    return &st.view->rows[row];
}

// The target starts as an album and is switched to artist or playlist for those pages, always with
// the open item's id. Codes 0 to 3 act on every item page. Codes 4 to 7 act only on a playlist
// page, and any other code does nothing.
void item_page_button(UiState& ui, uint8_t code, const InputContext& cx, std::vector<Command>& out) {
    LibUi& st = ui.lib;
    LibraryTarget target{TargetKind::Album, st.open.id};
    if (st.open.kind == OpenItemKind::Artist) target.kind = TargetKind::Artist;
    if (st.open.kind == OpenItemKind::Playlist) target.kind = TargetKind::Playlist;
    switch (code) {
        case 0: out.push_back(lib_cmd::play(PlayMode::Play, target)); return;
        case 1: out.push_back(lib_cmd::play(PlayMode::Shuffle, target)); return;
        case 2: out.push_back(lib_cmd::play(PlayMode::AddToQueue, target)); return;
        case 3: out.push_back(lib_cmd::with_target(Tag::ToggleFavorites, target)); return;
        default: break;
    }
    if (st.open.kind != OpenItemKind::Playlist) return;
    switch (code) {
        case 4: out.push_back(lib_cmd::library(Tag::ExportPlaylist, st.open.id)); return;
        // Differs from code 4 only by the 1 in the last argument.
        case 5: out.push_back(lib_cmd::library(Tag::ExportPlaylist, st.open.id, 0, 0, 1)); return;
        case 6: out.push_back(lib_cmd::library(Tag::RenamePlaylist, st.open.id)); return;
        case 7:
            out.push_back(lib_cmd::library(Tag::DeletePlaylist, st.open.id));
            // The delete command is queued first, then the page goes back, so the page stops
            // showing the playlist whose deletion is pending.
            st.go_back(ui, cx.np, cx.lib);
            return;
        default: return;
    }
}

void section_button(UiState& ui, uint8_t code, std::vector<Command>& out) {
    LibUi& st = ui.lib;
    if (code == panel_add_folder) {
        out.push_back(lib_cmd::library(Tag::AddFolder));
        return;
    }
    if (code == panel_open_files) {
        out.push_back(cmd::OpenFile{});
        return;
    }
    // Within a section, code 0 is its first button and code 1 its second; a code the section does
    // not handle does nothing.
    switch (st.section) {
        case LibSection::NowPlaying:
            if (code == 0) st.show_section(ui, LibSection::Albums);
            return;
        case LibSection::Albums:
        case LibSection::Tracks:
            if (code == 0) out.push_back(lib_cmd::play(PlayMode::Shuffle, {TargetKind::AllTracks, 0}));
            return;
        case LibSection::Videos:
            if (code == 0) {
                st.videos_as_list = !st.videos_as_list;
                // Switching between list and grid changes how rows are laid out, so the selection
                // (a row index) and the scroll are reset.
                st.selection.reset();
                st.scroll = 0;
                ui.redraw = true;
            } else if (code == 1) {
                // For example, order 4 becomes (4 + 1) % 5 = 0, which is the only order that
                // starts ascending; orders 1 to 4 start descending.
                const auto order = static_cast<uint8_t>((static_cast<uint8_t>(st.video_order) + 1) % video_orders);
                st.video_order = static_cast<VideoSort>(order);
                st.video_ascending = order == 0;
                st.scroll = 0;
                ui.redraw = true;
            }
            return;
        case LibSection::Favorites:
            // Play starts from position 0 of the shown view, while shuffle takes the whole view as
            // its target.
            if (code == 0) out.push_back(lib_cmd::play(PlayMode::Play, {TargetKind::ViewFrom, 0}));
            if (code == 1) out.push_back(lib_cmd::play(PlayMode::Shuffle, {TargetKind::View, 0}));
            return;
        case LibSection::History:
            if (code == 0) out.push_back(lib_cmd::library(Tag::AskClearHistory));
            return;
        case LibSection::Playlists:
            if (code == 0) out.push_back(lib_cmd::library(Tag::NewPlaylist));
            if (code == 1) out.push_back(lib_cmd::library(Tag::ImportPlaylist));
            return;
        case LibSection::Queue:
            if (code == 0) out.push_back(cmd::ClearQueue{});
            if (code == 1) out.push_back(lib_cmd::with_target(Tag::NewPlaylistFrom, {TargetKind::Queue, 0}));
            return;
        case LibSection::About:
            if (code == about_help_button) {
                out.push_back(cmd::ShowHelp{});
            } else if (code <= about_last_link) {
                out.push_back(lib_cmd::library(Tag::OpenAboutLink, 0, 0, 0, code));
            }
            return;
        default: return;
    }
}

// Artists and albums carry their index into the library's arrays in the third field, with an id of
// 0. Tracks and videos carry their id and their position in item_ids. Queue entries and playlists
// carry only their id, and a playlist item carries its playlist id and item index. The six checks
// above leave only PlaylistItem, so std::get cannot fail.
ItemTarget target_of(const RowKind& kind) {
    if (const auto* r = std::get_if<row::Artist>(&kind)) return {ItemKind::Artist, 0, r->index};
    if (const auto* r = std::get_if<row::Album>(&kind)) return {ItemKind::Album, 0, r->index};
    if (const auto* r = std::get_if<row::Track>(&kind)) return {ItemKind::Track, r->id, r->position};
    if (const auto* r = std::get_if<row::Video>(&kind)) return {ItemKind::Video, r->id, r->position};
    if (const auto* r = std::get_if<row::QueueEntry>(&kind)) return {ItemKind::QueueEntry, r->entry_id, 0};
    if (const auto* r = std::get_if<row::Playlist>(&kind)) return {ItemKind::Playlist, r->id, 0};
    const auto& item = std::get<row::PlaylistItem>(kind);
    return {ItemKind::PlaylistEntry, item.playlist_id, item.item};
}

// Gives the index of the first enabled row, used as the menu's starting highlight, or nullopt when
// every row is disabled.
std::optional<size_t> first_enabled(const std::vector<MenuRow>& rows) {
    const auto it = std::ranges::find_if(rows, &MenuRow::enabled);
    if (it == rows.end()) return std::nullopt;
    return static_cast<size_t>(it - rows.begin());
}

}  // namespace

// PlayMode::Play is the primary activation: artist, album and playlist rows open their pages,
// while tracks and videos play the view from their position. Any other mode, such as shuffle or
// add to queue, sends the row's item to that mode as its own target.
void activate_row(UiState& ui, uint64_t row, PlayMode how, const InputContext& cx, std::vector<Command>& out) {
    LibUi& st = ui.lib;
    const ViewRow* found = view_row(st, row);
    if (!found) return;
    const RowKind kind = found->kind;  // opening an item drops the view
    const bool play = how == PlayMode::Play;
    if (const auto* r = std::get_if<row::Artist>(&kind)) {
        // An index past the library's artists ends the call without a command; album rows are
        // checked the same way below.
        if (r->index >= cx.lib.artists.size()) return;
        const uint32_t id = cx.lib.artists[r->index].id;
        if (play) {
            st.open_item(ui, OpenItemKind::Artist, id);
        } else {
            out.push_back(lib_cmd::play(how, {TargetKind::Artist, id}));
        }
    } else if (const auto* r = std::get_if<row::Album>(&kind)) {
        if (r->index >= cx.lib.albums.size()) return;
        const uint32_t id = cx.lib.albums[r->index].id;
        if (play) {
            st.open_item(ui, OpenItemKind::Album, id);
        } else {
            out.push_back(lib_cmd::play(how, {TargetKind::Album, id}));
        }
    } else if (const auto* r = std::get_if<row::Track>(&kind)) {
        // The view position is narrowed to 32 bits to fit the ViewFrom target.
        out.push_back(play ? lib_cmd::play(how, {TargetKind::ViewFrom, static_cast<uint32_t>(r->position)})
                           : lib_cmd::play(how, {TargetKind::Track, r->id}));
    } else if (const auto* r = std::get_if<row::Video>(&kind)) {
        out.push_back(play ? lib_cmd::play(how, {TargetKind::ViewFrom, static_cast<uint32_t>(r->position)})
                           : lib_cmd::play(how, {TargetKind::Video, r->id}));
    } else if (const auto* r = std::get_if<row::QueueEntry>(&kind)) {
        // Play jumps to the queue entry itself; any other mode sends PlayEntryNext with the entry
        // id.
        out.push_back(play ? Command{cmd::PlayQueueEntry{r->entry_id}}
                           : lib_cmd::library(LibraryCommandTag::PlayEntryNext, r->entry_id));
    } else if (const auto* r = std::get_if<row::Playlist>(&kind)) {
        if (play) {
            st.open_item(ui, OpenItemKind::Playlist, r->id);
        } else {
            out.push_back(lib_cmd::play(how, {TargetKind::Playlist, r->id}));
        }
    } else if (const auto* r = std::get_if<row::PlaylistItem>(&kind)) {
        const auto item = static_cast<uint32_t>(r->item);
        if (play) {
            out.push_back(lib_cmd::play(how, {TargetKind::PlaylistFrom, r->playlist_id}, item));
        } else if (const auto track = actions::playlist_entry_track(r->playlist_id, r->item, cx.lib)) {
            out.push_back(lib_cmd::play(how, {TargetKind::Track, *track}));
        }
    }
}

// Handles the row's play button. Unlike activate_row, an album plays at once instead of opening
// its page. Artist and playlist rows emit nothing.
void row_play(const LibUi& st, uint64_t row, const Library& lib, std::vector<Command>& out) {
    const ViewRow* found = view_row(st, row);
    if (!found) return;
    const RowKind& kind = found->kind;
    if (const auto* r = std::get_if<row::Album>(&kind)) {
        if (r->index < lib.albums.size())
            out.push_back(lib_cmd::play(PlayMode::Play, {TargetKind::Album, lib.albums[r->index].id}));
    } else if (const auto* r = std::get_if<row::Track>(&kind)) {
        out.push_back(lib_cmd::play(PlayMode::Play, {TargetKind::ViewFrom, static_cast<uint32_t>(r->position)}));
    } else if (const auto* r = std::get_if<row::Video>(&kind)) {
        out.push_back(lib_cmd::play(PlayMode::Play, {TargetKind::ViewFrom, static_cast<uint32_t>(r->position)}));
    } else if (const auto* r = std::get_if<row::QueueEntry>(&kind)) {
        out.push_back(cmd::PlayQueueEntry{r->entry_id});
    } else if (const auto* r = std::get_if<row::PlaylistItem>(&kind)) {
        out.push_back(
            lib_cmd::play(PlayMode::Play, {TargetKind::PlaylistFrom, r->playlist_id}, static_cast<uint32_t>(r->item)));
    }
}

// Finds the library track that a row's heart toggles. Queue entries are looked up by entry id in
// np.queue_rows and count only when they have a library id. Artist, album and playlist rows give
// nullopt.
std::optional<uint32_t> favorite_target(const ViewRow& row, const Library& lib, const NowPlaying& np) {
    if (const auto* r = std::get_if<row::Track>(&row.kind)) return r->id;
    if (const auto* r = std::get_if<row::Video>(&row.kind)) return r->id;
    if (const auto* r = std::get_if<row::PlaylistItem>(&row.kind))
        return actions::playlist_entry_track(r->playlist_id, r->item, lib);
    if (const auto* r = std::get_if<row::QueueEntry>(&row.kind)) {
        const auto entry = std::ranges::find(*np.queue_rows, r->entry_id, &QueueRow::entry_id);
        if (entry != np.queue_rows->end() && entry->has_library_id) return entry->library_id;
    }
    return std::nullopt;
}

void header_button(UiState& ui, uint8_t code, const InputContext& cx, std::vector<Command>& out) {
    if (ui.lib.open.kind != OpenItemKind::None) {
        item_page_button(ui, code, cx, out);
    } else {
        section_button(ui, code, out);
    }
}

// Column codes beyond SortMode::Length are clamped to Length. Pressing the current sort column
// flips the direction, and a different column starts ascending. The scroll is reset and the view
// dropped, so the next refresh rebuilds it in the new order.
void sort_by_column(LibUi& st, uint8_t column) {
    const auto key = static_cast<SortMode>(std::min<uint8_t>(column, static_cast<uint8_t>(SortMode::Length)));
    if (key == st.sort_key) {
        st.sort_ascending = !st.sort_ascending;
    } else {
        st.sort_key = key;
        st.sort_ascending = true;
    }
    st.scroll = 0;
    st.view.reset();
}

void bar_button(UiState& ui, uint8_t code, const InputContext& cx, std::vector<Command>& out) {
    switch (static_cast<ControlKind>(code)) {
        case ControlKind::PlayPause: out.push_back(cmd::PlayPause{}); return;
        case ControlKind::Back10: out.push_back(cmd::SeekBy{-10000}); return;
        case ControlKind::Forward10: out.push_back(cmd::SeekBy{10000}); return;
        case ControlKind::Mute: out.push_back(cmd::ToggleMute{}); return;
        case ControlKind::Previous: out.push_back(cmd::Previous{}); return;
        case ControlKind::Next:
            // Next is sent only when the now-playing state reports a next item; otherwise the
            // press does nothing.
            if (cx.np.has_next) out.push_back(cmd::Next{});
            return;
        case ControlKind::Shuffle: out.push_back(cmd::ToggleShuffle{}); return;
        case ControlKind::Repeat: out.push_back(cmd::CycleRepeat{}); return;
        case ControlKind::LibraryQueue: ui.lib.show_section(ui, LibSection::Queue); return;
        case ControlKind::VisualizerButton: ui.lib.toggle_visualizer(ui, cx.np, cx.lib); return;
        case ControlKind::Library: out.push_back(cmd::SetLibraryMode{false}); return;
        case ControlKind::Favorite: out.push_back(cmd::ToggleFavorite{}); return;
        default: return;
    }
}

// Codes follow LibGeometry's viz_controls: 0 and 1 step the effect, 2 changes colours, 3 toggles
// names and 5 toggles automatic change. Code 4 and any unknown code fall through to
// SwitchVisualizer.
void visualizer_control(uint8_t code, std::vector<Command>& out) {
    switch (code) {
        case 0: out.push_back(lib_cmd::step_visualizer(-1)); return;
        case 1: out.push_back(lib_cmd::step_visualizer(1)); return;
        case 2: out.push_back(lib_cmd::library(Tag::NextVisualizerPalette)); return;
        case 3: out.push_back(lib_cmd::library(Tag::ToggleVisualizerNames)); return;
        case 5: out.push_back(lib_cmd::library(Tag::ToggleSceneCycling)); return;
        default: out.push_back(lib_cmd::library(Tag::SwitchVisualizer)); return;
    }
}

void open_context_menu(UiState& ui, const LibGeometry& g, const InputContext& cx) {
    LibUi& st = ui.lib;
    // The view is refreshed first so that the selection indexes the current rows before row_rect
    // and list_row_menu read them.
    st.refresh_view(cx.lib, cx.np, g);
    std::vector<MenuRow> rows;
    // The fallback anchor is the viewport's centre.
    Point at{static_cast<float>(ui.viewport_width) / 2, static_cast<float>(ui.viewport_height) / 2};
    if (st.selection && view_row(st, *st.selection)) {
        const Rect r = row_rect(*st.view, *st.selection, g);
        rows = actions::list_row_menu(shown_list(st), *st.selection, cx.np, cx.lib);
        // Row coordinates are content-relative, so the content origin is added and the scroll
        // subtracted. For example, at scale 1 with content at (200, 80), a row at y 120 with
        // height 50 and a scroll of 100, the anchor is (240 + r.x, 130).
        at = {g.content.x + r.x + 40 * g.scale, g.content.y + r.y - st.scroll + 0.6f * r.height};
    } else {
        rows = actions::library_main_menu(cx.np, cx.lib);
        const bool inside = ui.pointer_known && ui.pointer_x >= 0 && ui.pointer_y >= 0 &&
                            ui.pointer_x < static_cast<float>(ui.viewport_width) &&
                            ui.pointer_y < static_cast<float>(ui.viewport_height);
        // The main menu opens at the pointer only when the pointer's position is known and lies
        // inside the viewport.
        if (inside) at = {ui.pointer_x, ui.pointer_y};
    }
    const std::optional<size_t> first = first_enabled(rows);
    ui.open_menu_at(std::move(rows), first, at);
}

// Builds one entry per view row, in row order. Each entry pairs the row's target with the seq of
// its history entry when history_info has one for that row, and with nullopt otherwise. The whole
// result is nullopt when no view is cached.
std::optional<ShownList> shown_list(const LibUi& st) {
    if (!st.view) return std::nullopt;
    ShownList list;
    list.reserve(st.view->rows.size());
    for (size_t i = 0; i < st.view->rows.size(); ++i) {
        const auto info = st.view->history_info.find(i);
        list.push_back({target_of(st.view->rows[i].kind),
                        info == st.view->history_info.end() ? std::nullopt : std::optional(info->second.entry)});
    }
    return list;
}

}  // namespace slx::lib_ui
