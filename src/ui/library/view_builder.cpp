/*
 * Turns the library UI state into a LibView, a stack of lines, each with a y and a height.
 * build_view picks the start face, an open album, artist or playlist, or the current section. Each
 * builder pushes lines top to bottom through ViewBuilder, which keeps the running height and
 * records each row's line and column. Track and video rows also append to item_ids, and that list
 * is the view's play order. LibUi::refresh_view rebuilds only when view_key differs from the
 * cached key, then clamps scroll and selection to the new view.
 */
#include "ui/library/view_builder.hpp"

#include <algorithm>
#include <cmath>

#include "core/utf8.hpp"
#include "library/library.hpp"
#include "ui/library/grid.hpp"
#include "ui/library/labels.hpp"
#include "ui/library/lib_ui.hpp"
#include "ui/now_playing.hpp"

namespace slx::lib_ui {

namespace {

// SIZE_MAX as a limit makes every min(size, limit) keep the whole list.
constexpr size_t no_limit = SIZE_MAX;
constexpr const char* add_folder_body = "Add a folder to build your library.";

// counted("Albums", 3) gives "Albums (3)".
std::string counted(std::string_view name, size_t n) { return std::string(name) + " (" + std::to_string(n) + ")"; }

// Only readable videos count. A library whose videos are all unreadable shows the Videos empty
// state, and view_is_empty reports it empty.
bool any_video_present(const Library& lib) {
    return std::ranges::any_of(lib.videos, [](const VideoEntry& v) { return !v.unreadable; });
}

// Heights are passed in unscaled units and multiplied by the builder's scale here; heading does
// the same.
void empty_state(ViewBuilder& b, std::string title, std::string body, float units) {
    b.push_line(line::EmptyState{std::move(title), std::move(body)}, units * b.scale());
}

void heading(ViewBuilder& b, std::string text, float units) {
    b.push_line(line::Heading{std::move(text)}, units * b.scale());
}

// Disc headings appear only when album.discs >= 2. A track with disc_no 0, or one not found,
// counts as disc 1. previous starts at 0, so the first track always gets a heading. For discs 1,
// 0, 2 the output is Disc 1, two rows, Disc 2, one row. Every id gets a track row whether found or
// not.
void build_album(ViewBuilder& b, const Library& lib, const Album& album) {
    const bool discs = album.discs >= 2;
    uint32_t previous = 0;
    for (const uint32_t id : album.track_ids) {
        if (discs) {
            const Track* t = lib.find_track(id);
            const uint32_t disc = t && t->disc_no > 0 ? t->disc_no : 1;
            if (disc != previous) heading(b, "Disc " + std::to_string(disc), 40);
            previous = disc;
        }
        b.push_track(id);
    }
}

// Each open kind shows a 252·s hero line and then its content, or a 260-unit "gone" state when its
// id no longer resolves.
void build_open_item(ViewBuilder& b, const LibUi& st, const Library& lib) {
    const float s = b.scale();
    switch (st.open.kind) {
        case OpenItemKind::Album:
            if (const Album* album = lib.find_album(st.open.id)) {
                b.push_line(line::Hero{}, 252 * s);
                build_album(b, lib, *album);
            } else {
                empty_state(b, "That album is gone.", "Rescan the folder, or go back.", 260);
            }
            return;
        case OpenItemKind::Artist:
            if (const Artist* artist = lib.find_artist(st.open.id)) {
                b.push_line(line::Hero{}, 252 * s);
                heading(b, counted("Albums", artist->albums.size()), 44);
                std::vector<size_t> albums;
                // Indices past the album list are dropped, so an artist's page never makes a tile
                // for an album that is not there.
                for (const size_t index : artist->albums)
                    if (index < lib.albums.size()) albums.push_back(index);
                b.push_album_tiles(albums, no_limit);
            } else {
                empty_state(b, "That artist is gone.", "Rescan the folder, or go back.", 260);
            }
            return;
        case OpenItemKind::Playlist:
            if (const Playlist* playlist = lib.find_playlist(st.open.id)) {
                b.push_line(line::Hero{}, 252 * s);
                if (playlist->items.empty()) {
                    empty_state(b, "This playlist is empty.", "Right-click an album or a track and add it here.", 180);
                }
                // Every item gets a row, but only items that resolved to a track add to item_ids.
                // PlaylistItem rows push no id themselves, so item_ids can be shorter than the
                // rows. For example, an import of three paths, one outside the library, gives
                // three rows and two ids.
                for (uint64_t i = 0; i < playlist->items.size(); ++i) {
                    if (const std::optional<uint32_t> id = playlist->items[i].track_id) b.add_item_id(*id);
                    b.push_row(row::PlaylistItem{playlist->id, i}, 48 * s);
                }
            } else {
                empty_state(b, "That playlist is gone.", "Go back.", 260);
            }
            return;
        case OpenItemKind::None: return;
    }
}

// One kind's entries under a day heading per day, each day's videos packed
// as the Videos section packs them.
void build_history_kind(ViewBuilder& b, const Library& lib, const std::vector<HistoryRow>& rows, bool videos) {
    const size_t n = rows.size();
    // One entry reads "(1 play)" and three read "(3 plays)".
    heading(b, std::string(videos ? "Videos" : "Music") + " (" + std::to_string(n) + (n == 1 ? " play)" : " plays)"),
            44);
    // Day labels are computed once per entry. Each run of consecutive equal labels becomes one
    // group under one heading.
    std::vector<std::string> days;
    days.reserve(n);
    for (const HistoryRow& r : rows) days.push_back(day_label(lib, r.played_at));
    for (size_t first = 0, end = 0; first < n; first = end) {
        heading(b, days[first], 32);
        std::vector<uint32_t> ids;
        for (end = first; end < n && days[end] == days[first]; ++end) {
            // Both forms give each id one row, in order.
            b.add_history_info(b.row_count() + ids.size(),
                               {rows[end].seq, static_cast<uint64_t>(rows[end].played_at), rows[end].plays});
            // The dereference relies on build_history having erased every entry without an id.
            ids.push_back(*rows[end].id);
        }
        if (videos) {
            b.push_videos(ids, no_limit);
        } else {
            for (const uint32_t id : ids) b.push_track(id);
        }
    }
}

// Music comes before videos, and entries without an id are dropped first. The empty state appears
// only when both kinds end up empty.
void build_history(ViewBuilder& b, const Library& lib) {
    bool any = false;
    for (const bool videos : {false, true}) {
        std::vector<HistoryRow> rows = lib.history_rows(videos);
        std::erase_if(rows, [](const HistoryRow& r) { return !r.id; });
        if (rows.empty()) continue;
        any = true;
        build_history_kind(b, lib, rows, videos);
    }
    if (!any)
        empty_state(b, "Nothing played yet.",
                    "Songs and videos you play land here, newest first, once you have listened for half a minute.",
                    300);
}

// The query is trimmed, so whitespace alone shows the prompt. Headings count every match, while
// the shown entries are capped: six artists, two grid lines of albums, two poster lines (or 50
// list rows) of videos, and 200 tracks.
void build_search(ViewBuilder& b, const LibUi& st, const Library& lib) {
    const std::string_view query = utf8::trim(st.search);
    if (query.empty()) {
        empty_state(b, "Search your library.", "Type an artist, an album or a track. Accents and case do not matter.",
                    260);
        return;
    }
    const SearchResult found = lib.search(query);
    if (found.artists.empty() && found.albums.empty() && found.videos.empty() && found.tracks.empty()) {
        empty_state(b, "Nothing found.", "Try fewer words.", 260);
        return;
    }
    const float s = b.scale();
    if (!found.artists.empty()) {
        heading(b, counted("Artists", found.artists.size()), 44);
        for (size_t i = 0; i < std::min<size_t>(found.artists.size(), 6); ++i)
            b.push_row(row::Artist{found.artists[i]}, 68 * s);
    }
    if (!found.albums.empty()) {
        heading(b, counted("Albums", found.albums.size()), 44);
        b.push_album_tiles(found.albums, 2 * b.album_columns());
    }
    if (!found.videos.empty()) {
        heading(b, counted("Videos", found.videos.size()), 44);
        b.push_videos(found.videos, st.videos_as_list ? 50 : 2 * b.poster_columns());
    }
    if (!found.tracks.empty()) {
        heading(b, counted("Tracks", found.tracks.size()), 44);
        for (size_t i = 0; i < std::min<size_t>(found.tracks.size(), 200); ++i) b.push_track(found.tracks[i]);
    }
}

void build_section(ViewBuilder& b, const LibUi& st, const NowPlaying& np, const Library& lib, float inner) {
    const float s = b.scale();
    switch (st.section) {
        case LibSection::NowPlaying:
        // These sections add nothing, so their view is just the closing spacer from finish.
        case LibSection::Visualizer: return;
        case LibSection::Albums:
            if (!lib.albums.empty()) {
                b.push_line(line::Spacer{}, 8 * s);
                b.push_all_albums(lib.albums.size());
            } else {
                empty_state(b, lib.tracks.empty() ? "Your music goes here." : "Nothing to show.",
                            "Add a folder to build your library. Everything stays on this device.", 300);
            }
            return;
        case LibSection::Artists:
            // The empty state goes in first; with no artists the loop then pushes nothing. Tracks,
            // Playlists and Queue follow the same pattern.
            if (lib.artists.empty()) empty_state(b, "No artists yet.", add_folder_body, 300);
            for (uint64_t i = 0; i < lib.artists.size(); ++i) b.push_row(row::Artist{i}, 68 * s);
            return;
        case LibSection::Tracks: {
            const std::vector<uint32_t> ids = lib.sorted_track_keys(st.sort_key, st.sort_ascending);
            if (ids.empty()) empty_state(b, "No tracks yet.", add_folder_body, 300);
            for (const uint32_t id : ids) b.push_track(id);
            return;
        }
        case LibSection::Videos:
            if (any_video_present(lib)) {
                b.push_line(line::Spacer{}, 8 * s);
                b.push_videos(lib.video_list(st.video_order, st.video_ascending), no_limit);
            } else {
                empty_state(b, "Your videos go here.",
                            "Add a folder with films or clips (MP4, MKV or WebM). Everything stays on this device.",
                            300);
            }
            return;
        case LibSection::Favorites: {
            const std::vector<uint32_t> tracks = lib.favorite_tracks();
            const std::vector<uint32_t> videos = lib.favorite_videos();
            if (!tracks.empty()) {
                heading(b, counted("Music", tracks.size()), 44);
                for (const uint32_t id : tracks) b.push_track(id);
            }
            if (!videos.empty()) {
                heading(b, counted("Videos", videos.size()), 44);
                b.push_videos(videos, no_limit);
            }
            if (tracks.empty() && videos.empty())
                empty_state(b, "Nothing hearted yet.",
                            "Click the heart on a song or a video, or press Ctrl+F, and it lands here.", 300);
            return;
        }
        case LibSection::History: build_history(b, lib); return;
        case LibSection::Playlists:
            if (lib.playlists.empty())
                empty_state(b, "No playlists yet.",
                            "Make one from the queue, an album, or import an M3U, M3U8 or PLS file.", 300);
            for (const Playlist& p : lib.playlists) b.push_row(row::Playlist{p.id}, 68 * s);
            return;
        case LibSection::Queue:
            if (np.queue_rows->empty())
                empty_state(b, "The queue is empty.", "Play an album, or add tracks from the context menu.", 300);
            // Each queue row is keyed by its entry id, not a track id, and adds nothing to
            // item_ids.
            for (const QueueRow& r : *np.queue_rows) b.push_row(row::QueueEntry{r.entry_id}, 58 * s);
            return;
        case LibSection::Search: build_search(b, st, lib); return;
        case LibSection::About: {
            // The card width is clamped to [200·s, 680·s], and text lines are estimated from it.
            // At s = 1 with 800 inner, the card is 680 and ceil(12.64) + 6 = 19 lines, so the line
            // is 260 + 456 + 210 + 120 = 1046 high.
            const float card_w = std::min(680 * s, std::max(200 * s, inner));
            const float text_lines = std::ceil(8593.6f * s / card_w) + 6;
            b.push_line(line::About{}, 260 * s + 24 * s * text_lines + 210 * s + 120 * s);
            return;
        }
    }
}

// The start face applies only in the Player face with the start_face flag set. It overrides any
// open item or section.
bool start_face(const LibUi& st) { return st.face == LibFace::Player && st.start_face; }

}  // namespace

// Column counts and tile heights are fixed here from the inner width and scale, so every grid in
// one view shares them.
ViewBuilder::ViewBuilder(float s, float inner, bool videos_as_list)
    : s_(s),
      album_columns_(tile_columns(TileKind::Album, inner, s)),
      poster_columns_(tile_columns(TileKind::Poster, inner, s)),
      album_tile_height_(tile_height(TileKind::Album, tile_width(TileKind::Album, inner, s), s)),
      poster_tile_height_(tile_height(TileKind::Poster, tile_width(TileKind::Poster, inner, s), s)) {
    view_.videos_as_list = videos_as_list;
}

// Each line starts at the running y_, and y_ then advances by its height. The total after finish
// becomes content_height.
void ViewBuilder::push_line(LineKind kind, float height) {
    view_.lines.push_back({std::move(kind), y_, height});
    y_ += height;
}

// The row's line index is lines.size() taken before push_line, which is the index of the line
// pushed next; column is 0.
void ViewBuilder::push_row(RowKind kind, float height) {
    const uint64_t first = view_.rows.size();
    view_.rows.push_back({std::move(kind), view_.lines.size(), 0});
    push_line(line::Rows{first, first + 1}, height);
}

// The row keeps its position in item_ids, tying the row to its place in the play order.
void ViewBuilder::push_track(uint32_t id) {
    view_.item_ids.push_back(id);
    push_row(row::Track{id, view_.item_ids.size() - 1}, 48 * s_);
}

void ViewBuilder::push_video_row(uint32_t id) {
    view_.item_ids.push_back(id);
    push_row(row::Video{id, view_.item_ids.size() - 1}, 64 * s_);
}

// Columns are floored at 1; with 0 the loop step would never advance. Each line takes up to
// `columns` tiles, and the last line takes the remainder: 5 album tiles at 4 columns give lines of
// 4 and 1. Each line is grid_gap·s taller than a tile.
void ViewBuilder::push_tile_lines(std::span<const RowKind> tiles, uint64_t columns, float tile_height) {
    columns = std::max<uint64_t>(columns, 1);
    for (size_t at = 0; at < tiles.size(); at += columns) {
        const uint64_t first = view_.rows.size();
        const size_t n = std::min<size_t>(columns, tiles.size() - at);
        for (size_t c = 0; c < n; ++c) view_.rows.push_back({tiles[at + c], view_.lines.size(), c});
        push_line(line::Rows{first, first + n}, grid_gap * s_ + tile_height);
    }
}

void ViewBuilder::push_all_albums(uint64_t count) {
    std::vector<RowKind> tiles;
    tiles.reserve(count);
    for (uint64_t i = 0; i < count; ++i) tiles.emplace_back(row::Album{i});
    push_tile_lines(tiles, album_columns_, album_tile_height_);
}

// Only the first min(size, limit) indices become tiles.
void ViewBuilder::push_album_tiles(std::span<const size_t> indices, size_t limit) {
    std::vector<RowKind> tiles;
    for (size_t i = 0; i < std::min(indices.size(), limit); ++i) tiles.emplace_back(row::Album{indices[i]});
    push_tile_lines(tiles, album_columns_, album_tile_height_);
}

void ViewBuilder::push_videos(std::span<const uint32_t> ids, size_t limit) {
    const size_t n = std::min(ids.size(), limit);
    if (view_.videos_as_list) {
        for (size_t i = 0; i < n; ++i) push_video_row(ids[i]);
        return;
    }
    // Each id is appended to item_ids as its tile is made. The grid therefore records the same
    // play order as the list form, with each tile holding its own position.
    std::vector<RowKind> tiles;
    tiles.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        view_.item_ids.push_back(ids[i]);
        tiles.emplace_back(row::Video{ids[i], view_.item_ids.size() - 1});
    }
    push_tile_lines(tiles, poster_columns_, poster_tile_height_);
}

// The view is moved out, so finish must be the builder's last call.
LibView ViewBuilder::finish(ViewKey key) {
    push_line(line::Spacer{}, 24 * s_);
    view_.content_height = y_;
    view_.key = std::move(key);
    return std::move(view_);
}

// inner is the content width less the pad on both sides. The start face wins over an open item,
// which wins over the section.
LibView build_view(const LibUi& st, const NowPlaying& np, const Library& lib, const LibGeometry& g, ViewKey key) {
    const float s = g.scale;
    const float inner = g.content.width - 2 * g.pad;
    ViewBuilder b(s, inner, st.videos_as_list);
    if (start_face(st)) {
        empty_state(b, "Drop a video here", "MP4, MKV and WebM. Everything plays right here on your device.", 340);
    } else if (st.open.kind != OpenItemKind::None) {
        build_open_item(b, st, lib);
    } else {
        build_section(b, st, np, lib, inner);
    }
    return b.finish(std::move(key));
}

// Fields whose change forces a rebuild. Scroll and the content height are absent, so scrolling or
// a height change reuses the view. Scale enters as a percent, so 1.25 becomes 125.
ViewKey view_key(const LibUi& st, const NowPlaying& np, const Library& lib, const LibGeometry& g) {
    return {.search = st.search,
            .open_kind = static_cast<int32_t>(st.open.kind),
            .open_id = st.open.id,
            .library_changes = lib.change_counter,
            .now_playing_changes = np.change_hash,
            .content_width = saturate_u32(g.content.width),
            .scale_percent = saturate_u32(static_cast<double>(g.scale) * 100),
            .sort_key = static_cast<uint8_t>(st.sort_key),
            .sort_ascending = st.sort_ascending,
            .videos_as_list = st.videos_as_list,
            .video_order = static_cast<uint8_t>(st.video_order),
            .video_ascending = st.video_ascending,
            .start_face = start_face(st),
            .section = static_cast<uint8_t>(st.section)};
}

}  // namespace slx::lib_ui

namespace slx {

void LibUi::refresh_view(const Library& lib, const NowPlaying& np, const LibGeometry& g) {
    ViewKey key = lib_ui::view_key(*this, np, lib, g);
    // The old view is reused unless its key compares unequal, and the rebuilt view carries the new
    // key.
    if (!view || !(view->key == key)) view = lib_ui::build_view(*this, np, lib, g, std::move(key));
    const float max_scroll = std::max(view->content_height - g.content.height, 0.0f);
    // NaN scroll resets to 0. Example: 3 tracks give 3·48 + 24 = 168 of content, so a viewport 100
    // high allows at most 68.
    scroll = std::clamp(std::isnan(scroll) ? 0.0f : scroll, 0.0f, max_scroll);
    // A selection past the new rows moves to the last row, or is cleared when the view has none.
    if (selection && *selection >= view->rows.size()) {
        if (view->rows.empty()) {
            selection.reset();
        } else {
            selection = view->rows.size() - 1;
        }
    }
}

// Albums, Artists and Tracks are judged by lib.listed, not by their own lists. Sections not listed
// here report not empty even while showing an empty state.
bool LibUi::view_is_empty(const Library& lib) const {
    if (face == LibFace::Player && start_face) return true;
    switch (section) {
        case LibSection::Albums:
        case LibSection::Artists:
        case LibSection::Tracks: return lib.listed.empty();
        case LibSection::Videos: return !lib_ui::any_video_present(lib);
        default: return false;
    }
}

}  // namespace slx
