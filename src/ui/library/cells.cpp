// Every kind of library row and tile: album tiles, artist rows, tracks,
// videos as rows or posters, play-queue entries, playlists and the items of
// an open playlist, each looked up by the id or index its view row carries.

#include "ui/library/cells.hpp"

#include <algorithm>
#include <cmath>

#include "core/arith.hpp"
#include "library/library.hpp"
#include "ui/icon/icon.hpp"
#include "ui/library/cover_thumbs.hpp"
#include "ui/library/labels.hpp"
#include "ui/library/marks.hpp"
#include "ui/library/paint_impl.hpp"
#include "ui/now_playing.hpp"

namespace slx::lib_ui {

namespace {

// What every cell painter reads besides its row.
struct CellContext {
    // Every member except k is a reference to something draw_cell receives, so a context lives
    // only for that one call. k is a copy of the row's marks, taken once per cell.
    UiState& ui;
    Canvas& c;
    const LibView& view;
    const NowPlaying& np;
    const Library& lib;
    const std::map<uint32_t, float>& watch_progress;
    const Rect& r;
    RowMarks k;

    float s() const { return ui.scale; }
    bool runs() const { return is_playing(np.state); }
    // np.library_id is an optional (draw_album checks it before dereferencing), so when nothing
    // from the library is playing this is false for every id.
    bool current(uint32_t id) const { return np.library_id == id; }
};

// Two lookups: the track's album index, then the album itself. The index is bounds-checked against
// albums before use, and the name match is exact.
bool is_various_artists_album(const Library& lib, uint32_t track_id) {
    const auto it = lib.album_of_track.find(track_id);
    return it != lib.album_of_track.end() && it->second < lib.albums.size() &&
           lib.albums[it->second].artist == "Various Artists";
}

// A track row's model, numbered `number`.
TrackRowModel track_model(const CellContext& x, const Track& t, std::string number) {
    // Unknown artist and album get fixed fallback text. The three layout flags start true, and
    // draw_track narrows them for an open album. plays is left empty for the caller to fill.
    TrackRowModel m;
    m.number = std::move(number);
    m.title = std::string(t.display_title());
    m.artist = t.artist.empty() ? "Unknown Artist" : t.artist;
    m.album = t.album.empty() ? "Unknown Album" : t.album;
    m.cover_key = t.art;
    m.duration = t.duration;
    m.seed = t.id;
    m.playing = x.current(t.id);
    m.animate = x.runs();
    m.heart = x.lib.is_favorite(t.id) ? HeartMark::Favorite : HeartMark::NotFavorite;
    m.show_cover = m.column_mode = m.wide_mode = true;
    return m;
}

bool draw_track(CellContext& x, const row::Track& row) {
    const Track* t = x.lib.find_track(row.id);
    if (!t) return false;
    const bool in_album = x.ui.lib.open.kind == OpenItemKind::Album;
    // Inside an open album the tag's track number is used unless it is 0; otherwise the row's
    // position plus one, saturating. For example, position 4 gives "5", and track_no 7 in an album
    // gives "7" whatever the position.
    const uint64_t number = in_album && t->track_no != 0 ? t->track_no : sat_add<uint64_t>(row.position, 1);
    TrackRowModel m = track_model(x, *t, std::to_string(number));
    // Play statistics are looked up by the row's view index as well as the track id, so they
    // follow the row being painted.
    m.plays = play_stats_text(x.ui.lib, x.view.history_info, x.k.index, t->id, x.lib);
    if (in_album) {
        m.show_cover = m.wide_mode = false;
        // In an album the cover and wide layout are dropped, and the artist column is kept only
        // when the album's artist is "Various Artists".
        m.column_mode = is_various_artists_album(x.lib, t->id);
    }
    return draw_track_row(x.ui, x.c, x.r, x.lib, m, x.k);
}

bool draw_playlist_item(CellContext& x, const row::PlaylistItem& row) {
    const Playlist* p = x.lib.find_playlist(row.playlist_id);
    // A playlist that no longer exists, or an item index past its end, paints nothing.
    if (!p || row.item >= p->items.size()) return false;
    const PlaylistItem& item = p->items[row.item];
    const std::string number = std::to_string(sat_add<uint64_t>(row.item, 1));
    // The item resolves to a track only if it carries an id and the library still holds that
    // track. Otherwise it is painted as a missing row below.
    const Track* t = item.track_id ? x.lib.find_track(*item.track_id) : nullptr;
    // A resolved item takes the full track look but is numbered by its place in the playlist. Its
    // plays text stays empty.
    if (t) return draw_track_row(x.ui, x.c, x.r, x.lib, track_model(x, *t, number), x.k);
    TrackRowModel m;
    m.number = number;
    m.title = item.title ? *item.title : file_name(item.path);
    m.artist = "Missing: not in the library";
    m.album = item.path;
    // Seconds become microseconds with a saturating cast. For example, 3.5 s gives 3500000, and no
    // stored duration gives 0.
    m.duration = item.duration_secs ? sat_cast<int64_t>(*item.duration_secs * 1e6) : 0;
    // The item index seeds the placeholder gradient, since a missing item has no track id to use.
    m.seed = uint32_t(row.item);
    m.missing = m.show_cover = m.column_mode = m.wide_mode = true;
    m.heart = HeartMark::Hidden;
    // Play hover is cleared on a local copy, so the missing row never shows the hovered play look
    // while x.k stays untouched.
    RowMarks k = x.k;
    k.play_hovered = false;
    return draw_track_row(x.ui, x.c, x.r, x.lib, m, k);
}

// The avatar, the name and the line under it of artist and playlist rows.
void draw_named_row(CellContext& x, uint64_t cover, uint32_t seed, float cover_radius, std::string_view name) {
    // Layout: a 50-unit cover 12 units in, centred vertically. The name sits at 78 units and is
    // capped at width minus 120 so it stops short of the chevron, which is 24 units from the right
    // edge.
    const float s = x.s();
    const Rect& r = x.r;
    const float cy = r.y + r.height / 2;
    draw_row_chrome(x.ui, x.c, r, x.k);
    draw_cover(x.ui, x.c, x.lib, {r.x + 12 * s, cy - 25 * s, 50 * s, 50 * s}, cover, seed, cover_radius, 1);
    text_at(x.ui, x.c, kit::medium, name, kit::at(ColorKey::text_strong), 16 * s, r.x + 78 * s, cy - 9 * s,
            r.width - 120 * s);
    icon::render(x.ui.caches.icons, x.c, Icon::ChevronRight, r.x + r.width - 24 * s, cy, 18 * s,
                 kit::at(ColorKey::text_disabled), false, 1);
}

bool draw_artist(CellContext& x, const row::Artist& row) {
    if (row.index >= x.lib.artists.size()) return false;
    const Artist& a = x.lib.artists[row.index];
    const float s = x.s();
    draw_named_row(x, a.art, a.id, 25 * s, a.name);
    // The subtitle joins two counts, albums then tracks, with a middle dot. The function always
    // returns false because artist rows never draw a playing mark.
    const std::string line =
        count_text(a.albums.size(), "album", "albums") + " · " + count_text(a.track_count, "track", "tracks");
    text_at(x.ui, x.c, kit::regular, line, kit::at(ColorKey::text_dim), 12.5f * s, x.r.x + 78 * s,
            x.r.y + x.r.height / 2 + 12 * s);
    return false;
}

bool draw_playlist(CellContext& x, const row::Playlist& row) {
    const Playlist* p = x.lib.find_playlist(row.id);
    if (!p) return false;
    const float s = x.s();
    uint64_t cover = 0;
    int64_t total = 0;
    uint64_t missing = 0;
    // One pass does three jobs. The cover is the art of the first resolved track whose art is
    // non-zero. total sums only resolved durations, saturating. missing counts items with no id or
    // a vanished track.
    for (const PlaylistItem& item : p->items) {
        const Track* t = item.track_id ? x.lib.find_track(*item.track_id) : nullptr;
        if (!t) {
            ++missing;
            continue;
        }
        if (cover == 0) cover = t->art;
        total = sat_add(total, t->duration);
    }
    draw_named_row(x, cover, p->id, 10 * s, p->name);
    std::string summary =
        count_text(p->items.size(), "track", "tracks") + " · " + length_text(std::max<int64_t>(total, 0));
    const float line = x.r.y + x.r.height / 2 + 12 * s;
    if (missing == 0) {
        text_at(x.ui, x.c, kit::regular, summary, kit::at(ColorKey::text_dim), 12.5f * s, x.r.x + 78 * s, line);
        return false;
    }
    // text_at returns the pen position after the text, so the missing count continues on the same
    // line in the warning colour.
    const float pen =
        text_at(x.ui, x.c, kit::regular, summary + " · ", kit::at(ColorKey::text_dim), 12.5f * s, x.r.x + 78 * s, line);
    text_at(x.ui, x.c, kit::regular, std::to_string(missing) + " missing", kit::at(ColorKey::warning), 12.5f * s, pen,
            line);
    return false;
}

bool draw_queue_entry(CellContext& x, const row::QueueEntry& row) {
    // Entries are matched by entry_id, not by view position, so a row whose entry has left the
    // queue paints nothing.
    const std::vector<QueueRow>& rows = *x.np.queue_rows;
    const auto it = std::ranges::find(rows, row.entry_id, &QueueRow::entry_id);
    if (it == rows.end()) return false;
    const QueueRow& e = *it;
    const float s = x.s();
    const Rect& r = x.r;
    const float cy = r.y + r.height / 2;
    draw_row_chrome(x.ui, x.c, r, x.k);
    // The left column shows bars for the current entry, a play icon on hover, or otherwise the
    // entry's 1-based place in the queue.
    if (e.current) playing_accent(x.ui, x.c, r.x, cy);
    draw_cover(x.ui, x.c, x.lib, {r.x + 50 * s, cy - 21 * s, 42 * s, 42 * s}, e.art_key, e.entry_id, 8 * s, 1);
    if (e.current) {
        draw_playing_bars(x.ui.now, x.ui.reduce_motion, x.c, kit::at(ColorKey::cyan_500), x.runs(), r.x + 24 * s, cy,
                          14 * s);
    } else if (x.k.play_hovered) {
        icon::render(x.ui.caches.icons, x.c, Icon::Play, r.x + 24 * s, cy, 16 * s, kit::at(ColorKey::white), true, 1);
    } else {
        // The position comes from the entry's index in queue_rows. For example, the third entry
        // shows "3" even if the view lists it elsewhere.
        const auto position = uint64_t(it - rows.begin()) + 1;
        kit::text_centred(x.ui.caches.fonts, x.c, kit::mono, std::to_string(position), kit::at(ColorKey::text_dim),
                          12 * s, r.x + 24 * s, cy, 1, 0);
    }
    // With no subtitle the title is centred on the row. With one, the title rises 8 units and the
    // subtitle sits 11 units below centre.
    const bool has_artist = !e.subtitle.empty();
    text_at(x.ui, x.c, kit::medium, e.title, kit::at(e.current ? ColorKey::cyan_400 : ColorKey::text_body), 14.5f * s,
            r.x + 106 * s, has_artist ? cy - 8 * s : cy, r.width - 184 * s);
    if (has_artist)
        text_at(x.ui, x.c, kit::regular, e.subtitle, kit::at(ColorKey::text_dim), 12.5f * s, r.x + 106 * s, cy + 11 * s,
                r.width - 184 * s);
    text_right(x.ui, x.c, kit::mono, format_duration(e.duration_us), kit::at(ColorKey::text_dim), 12 * s,
               r.x + r.width - 16 * s, cy);
    // Only entries tied to a library item get a heart.
    if (e.has_library_id)
        draw_favorite_toggle(x.ui, x.c, {r.x + r.width - 98 * s, cy - 14 * s, 28 * s, 28 * s},
                             x.lib.is_favorite(e.library_id), x.k.hovered || x.k.selected || x.k.focus,
                             x.k.heart_hovered);
    // True only when this entry is current and playback runs, which is exactly when the bars above
    // are animating.
    return e.current && x.runs();
}

// The round play button of a tile, diameter d before the hover growth.
void draw_tile_play(CellContext& x, float cx, float cy, float d, float icon_size) {
    const float s = x.s();
    // Hover grows the diameter by 4 units about the same centre and strengthens the glow from 0.4
    // to 0.7.
    if (x.k.play_hovered) d += 4 * s;
    x.c.drop_shadow({cx - d / 2, cy - d / 2, d, d}, kit::at(ColorKey::magenta_500), d / 2, 0, 16 * s,
                    x.k.play_hovered ? 0.7f : 0.4f);
    kit::circle(x.c, cx, cy, d, kit::brand_gradient(), 1);
    icon::render(x.ui.caches.icons, x.c, Icon::Play, cx + 1.5f * s, cy, icon_size, kit::at(ColorKey::white), true, 1);
}

// The glow and ring of a hovered or focused tile's picture.
Rect tile_picture(CellContext& x, Rect pic) {
    const float s = x.s();
    // The picture grows 2 units on every side when hovered or selected, and glows only when
    // hovered or focused. Callers paint the image and ring into the returned rect so they line up.
    if (x.k.hovered || x.k.selected) pic = {pic.x - 2 * s, pic.y - 2 * s, pic.width + 4 * s, pic.height + 4 * s};
    if (x.k.hovered || x.k.focus) x.c.drop_shadow(pic, kit::at(ColorKey::violet_500), 14 * s, 0, 18 * s, 0.45f);
    return pic;
}

void tile_ring(CellContext& x, const Rect& pic) {
    if (!x.k.hovered && !x.k.focus) return;
    // Focus wins over hover, so a focused tile always shows the focus-ring colour.
    const uint32_t ring = x.k.focus ? kit::at(ColorKey::focus_ring) : kit::at(ColorKey::violet_400, 0.9f);
    x.c.stroke_rounded_rect(pic, ring, 12 * x.s(), 2 * x.s(), 1);
}

bool draw_album(CellContext& x, const row::Album& row) {
    if (row.index >= x.lib.albums.size()) return false;
    const Album& a = x.lib.albums[row.index];
    const float s = x.s();
    const Rect& r = x.r;
    // An album counts as current when the playing library id is among its track ids.
    const bool current = x.np.library_id && std::ranges::find(a.track_ids, *x.np.library_id) != a.track_ids.end();
    // Album pictures are square: the tile's width on both sides.
    const Rect pic = tile_picture(x, {r.x, r.y, r.width, r.width});
    draw_cover(x.ui, x.c, x.lib, pic, a.art, a.id, 12 * s, 1);
    tile_ring(x, pic);
    if (x.k.hovered || x.k.focus) {
        // The button grows about its centre, 36s in from the corner.
        draw_tile_play(x, r.x + r.width - 36 * s, r.y + r.width - 36 * s, 44 * s, 20 * s);
    }
    const float line = r.y + r.width + 20 * s;
    const float end =
        text_at(x.ui, x.c, kit::medium, a.name, kit::at(current ? ColorKey::cyan_400 : ColorKey::text_strong), 14 * s,
                r.x, line, current ? r.width - 22 * s : r.width);
    if (current)
        draw_playing_bars(x.ui.now, x.ui.reduce_motion, x.c, kit::at(ColorKey::cyan_500), x.runs(), end + 12 * s, line,
                          12 * s);
    std::string second = a.artist;
    // The year is appended only when positive, so 0 leaves just the artist.
    if (a.year > 0) second += " · " + std::to_string(a.year);
    text_at(x.ui, x.c, kit::regular, second, kit::at(ColorKey::text_dim), 12.5f * s, r.x, line + 20 * s, r.width);
    return current && x.runs();
}

// The watch progress worth showing, if any.
std::optional<float> shown_progress(const std::map<uint32_t, float>& progress, uint32_t id) {
    const auto it = progress.find(id);
    // Progress shows only strictly between 0.5% and 99.5%. For example, 0.004 and 1.0 are hidden
    // while 0.5 shows, and NaN fails both comparisons so it is hidden too.
    if (it == progress.end() || !(it->second > 0.005f && it->second < 0.995f)) return std::nullopt;
    return it->second;
}

void progress_bar(Canvas& c, const Rect& track, float p, float track_alpha, float s) {
    c.fill_rounded_rect(track, kit::solid(ColorKey::white, track_alpha), 2 * s, 1);
    // The fill is at least 4 units wide. On a 70-unit track, p = 0.01 would give 0.7 units, so it
    // becomes 4.
    c.fill_rounded_rect({track.x, track.y, std::max(p * track.width, 4 * s), track.height}, progress_paint(), 2 * s, 1);
}

bool draw_video(CellContext& x, const row::Video& row) {
    const VideoEntry* v = x.lib.find_video(row.id);
    if (!v) return false;
    const float s = x.s();
    const Rect& r = x.r;
    const bool current = x.current(v->id);
    const std::string title(v->display_title());
    const auto plays = play_stats_text(x.ui.lib, x.view.history_info, x.k.index, v->id, x.lib);
    const std::string details = video_details(*v);
    // The detail line is the play stats followed by the video details, joined by a middle dot.
    // Without stats it is the details alone.
    std::string detail = plays ? *plays : details;
    if (plays && !details.empty()) detail += " · " + details;
    const auto p = shown_progress(x.watch_progress, v->id);
    const uint32_t title_color = kit::at(current ? ColorKey::cyan_400 : ColorKey::text_strong);
    const std::string duration = format_duration(v->duration);
    const bool favorite = x.lib.is_favorite(v->id);

    if (x.view.videos_as_list) {
        const float cy = r.y + r.height / 2;
        draw_row_chrome(x.ui, x.c, r, x.k);
        // The list thumbnail is 16:9 and fills the row height less 16 units. For example, a
        // 72-unit row at scale 1 gives 56 by about 99.6.
        const float th = r.height - 16 * s;
        const float tw = 16 * th / 9;
        draw_poster(x.ui, x.c, x.lib, {r.x + 12 * s, r.y + 8 * s, tw, th}, v->poster, v->id, 8 * s);
        const float dw = x.ui.caches.fonts.measure_text(kit::mono, duration, 12 * s);
        // The duration's left edge is placed so its text ends 52 units from the row's right edge,
        // whatever its measured width.
        const float d_left = r.x + r.width - 52 * s - dw;
        text_at(x.ui, x.c, kit::mono, duration, kit::at(ColorKey::text_dim), 12 * s, d_left, cy);
        const float tx = r.x + 12 * s + tw + 16 * s;
        // Title space runs up to 24 units before the duration. A progress bar takes 90 more, and
        // the width never drops below 40 units.
        float avail = d_left - 24 * s - tx;
        if (p) {
            progress_bar(x.c, {d_left - 100 * s, cy - 2 * s, 70 * s, 4 * s}, *p, 0.18f, s);
            avail -= 90 * s;
        }
        text_at(x.ui, x.c, kit::medium, title, title_color, 15 * s, tx, cy - 9 * s, std::max(avail, 40 * s));
        text_at(x.ui, x.c, kit::regular, detail, kit::at(ColorKey::text_dim), 12.5f * s, tx, cy + 11 * s,
                std::max(avail, 40 * s));
        draw_favorite_toggle(x.ui, x.c, *row_heart_rect(row, true, r, s), favorite,
                             x.k.hovered || x.k.selected || x.k.focus, x.k.heart_hovered);
        return false;
    }

    // Tiles are 16:9. For example, width 320 gives a 180-unit picture.
    const float ph = 9 * r.width / 16;
    const Rect pic = tile_picture(x, {r.x, r.y, r.width, ph});
    draw_poster(x.ui, x.c, x.lib, pic, v->poster, v->id, 12 * s);
    const float tw = x.ui.caches.fonts.measure_text(kit::mono, duration, 11 * s);
    // The duration badge rises 4 units when a progress bar is shown, keeping it clear of the bar
    // 10 units above the picture's bottom.
    const Rect badge{r.x + r.width - tw - 18 * s, r.y + ph - 28 * s - (p ? 4 * s : 0), tw + 12 * s, 20 * s};
    x.c.fill_rounded_rect(badge, kit::solid(ColorKey::ink_900, 0.78f), 6 * s, 1);
    text_at(x.ui, x.c, kit::mono, duration, kit::at(ColorKey::text_strong), 11 * s, badge.x + 6 * s,
            badge.y + badge.height / 2);
    if (p) progress_bar(x.c, {r.x + 8 * s, r.y + ph - 10 * s, r.width - 16 * s, 4 * s}, *p, 0.28f, s);
    tile_ring(x, pic);
    if (x.k.hovered || x.k.focus) draw_tile_play(x, r.x + r.width / 2, r.y + ph / 2, 48 * s, 22 * s);
    const Rect heart = *row_heart_rect(row, false, r, s);
    const bool visible = x.k.hovered || x.k.focus;
    // The dark disc behind the heart also shows for favourites, so a set heart stays readable on
    // the poster without hover.
    if (visible || favorite)
        kit::circle(x.c, heart.x + 14 * s, heart.y + 14 * s, 28 * s, kit::solid(ColorKey::ink_900, 0.62f), 1);
    draw_favorite_toggle(x.ui, x.c, heart, favorite, visible, x.k.heart_hovered);
    text_at(x.ui, x.c, kit::medium, title, title_color, 14 * s, r.x, r.y + ph + 20 * s, r.width);
    text_at(x.ui, x.c, kit::regular, detail, kit::at(ColorKey::text_dim), 12.5f * s, r.x, r.y + ph + 40 * s, r.width);
    return false;
}

}  // namespace

bool draw_cell(UiState& ui, Canvas& c, const LibView& view, uint64_t row, const Rect& r, const NowPlaying& np,
               const Library& lib, const std::map<uint32_t, float>& watch_progress) {
    // An out-of-range row paints nothing and reports no moving mark.
    if (row >= view.rows.size()) return false;
    // row_marks is computed once per cell and shared by every painter through the context.
    CellContext x{ui, c, view, np, lib, watch_progress, r, row_marks(ui, row)};
    // Each row alternative is matched at compile time to its painter. The result says whether that
    // painter drew an animating playing mark.
    return std::visit(
        [&x](const auto& kind) -> bool {
            using K = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<K, row::Track>) return draw_track(x, kind);
            if constexpr (std::is_same_v<K, row::PlaylistItem>) return draw_playlist_item(x, kind);
            if constexpr (std::is_same_v<K, row::Artist>) return draw_artist(x, kind);
            if constexpr (std::is_same_v<K, row::Playlist>) return draw_playlist(x, kind);
            if constexpr (std::is_same_v<K, row::QueueEntry>) return draw_queue_entry(x, kind);
            if constexpr (std::is_same_v<K, row::Album>) return draw_album(x, kind);
            if constexpr (std::is_same_v<K, row::Video>) return draw_video(x, kind);
        },
        view.rows[row].kind);
}

}  // namespace slx::lib_ui
