/*
 * Builds the header's title and count line and paints the library header. header_title takes the
 * start face first, then an open album, artist or playlist, and otherwise the current section.
 * draw_header paints, in this order: the background, the menu and back buttons, the title clipped
 * to the room left of the search box, the search field, the sort button, the section's pill
 * buttons and the column strip. Later painting covers earlier painting. Hover, press, focus and
 * sort state are all read from ui.lib.
 */
#include "ui/library/header_draw.hpp"

#include <algorithm>
#include <array>

#include "core/arith.hpp"
#include "core/utf8.hpp"
#include "library/library.hpp"
#include "ui/icon/icon.hpp"
#include "ui/library/geometry.hpp"
#include "ui/library/marks.hpp"
#include "ui/library/paint_impl.hpp"
#include "ui/now_playing.hpp"

namespace slx::lib_ui {

namespace {

// Joins the two halves of a count line with a spaced middle dot.
std::string join(const std::string& a, const std::string& b) { return a + " · " + b; }

// If the open item's id is no longer found, the title falls back to the bare kind name with an
// empty count line.
HeaderTitle open_item_title(const LibUi& st, const Library& lib) {
    switch (st.open.kind) {
        case OpenItemKind::Album:
            if (const Album* a = lib.find_album(st.open.id))
                return {a->name, join(a->artist, count_text(a->track_ids.size(), "track", "tracks"))};
            return {"Album", ""};
        case OpenItemKind::Artist:
            if (const Artist* a = lib.find_artist(st.open.id))
                return {a->name, join(count_text(a->albums.size(), "album", "albums"),
                                      count_text(a->track_count, "track", "tracks"))};
            return {"Artist", ""};
        case OpenItemKind::Playlist:
            if (const Playlist* p = lib.find_playlist(st.open.id))
                return {p->name, count_text(p->items.size(), "track", "tracks")};
            return {"Playlist", ""};
        // header_title never calls this with None; if it happens, the result is an empty title.
        case OpenItemKind::None: break;
    }
    return {};
}

HeaderTitle section_title(const LibUi& st, const Library& lib, const NowPlaying& np) {
    switch (st.section) {
        case LibSection::Albums: return {"Albums", count_text(lib.albums.size(), "album", "albums")};
        case LibSection::Artists: return {"Artists", count_text(lib.artists.size(), "artist", "artists")};
        case LibSection::Tracks:
            return {"Tracks", join(count_text(lib.listed.size(), "track", "tracks"),
                                   length_text(std::max<int64_t>(lib.total_duration(), 0)))};
        case LibSection::Videos: {
            uint64_t n = 0;
            int64_t total = 0;
            for (const VideoEntry& v : lib.videos) {
                // Unreadable videos are left out of both the count and the total. Negative
                // durations are counted as zero before sat_add.
                if (v.unreadable) continue;
                ++n;
                total = sat_add(total, std::max<int64_t>(v.duration, 0));
            }
            return {"Videos", join(count_text(n, "video", "videos"), length_text(total))};
        }
        case LibSection::Favorites: {
            const auto songs = lib.favorite_tracks().size();
            const auto videos = lib.favorite_videos().size();
            return {"Favorites", join(count_text(songs, "song", "songs"), count_text(videos, "video", "videos"))};
        }
        case LibSection::History: {
            // Entries for which is_video holds count as video plays; every other history entry
            // counts as a song play.
            const auto videos = uint64_t(std::ranges::count_if(lib.history, &HistoryEntry::is_video));
            const uint64_t songs = lib.history.size() - videos;
            return {"History", join(count_text(songs, "song play", "song plays"),
                                    count_text(videos, "video play", "video plays"))};
        }
        case LibSection::Playlists: return {"Playlists", count_text(lib.playlists.size(), "playlist", "playlists")};
        case LibSection::Queue: {
            // np.queue_rows is dereferenced without a check, so it must be set whenever the Queue
            // section is titled.
            const auto& rows = *np.queue_rows;
            if (rows.empty()) return {"Queue", "Nothing queued"};
            int64_t total = 0;
            for (const QueueRow& r : rows) total = sat_add(total, std::max<int64_t>(r.duration_us, 0));
            return {"Queue", join(count_text(rows.size(), "track", "tracks"), length_text(total))};
        }
        case LibSection::Search: {
            // Trimming makes an all-space query, including an ideographic space, show the prompt
            // instead of a result count.
            const std::string_view text = utf8::trim(st.search);
            if (text.empty()) return {"Search", "Type to search"};
            // The result count is the size of the current view, or zero while no view is built.
            const uint64_t results = st.view ? st.view->rows.size() : 0;
            return {"Search", count_text(results, "result", "results") + " for \u201c" + std::string(text) + "\u201d"};
        }
        case LibSection::Visualizer: return {"Visualizer", ""};
        case LibSection::About: return {"About SV", "Solvane"};
        case LibSection::NowPlaying: return {"Now playing", ""};
    }
    return {};
}

// Only the hit kind is compared, not its sub-index.
bool hovered(const UiState& ui, HitKind kind) { return ui.lib.hover.kind == kind; }

void draw_round_button(UiState& ui, Canvas& c, const Rect& r, Icon icon, bool lit, float radius) {
    // The single flag drives both the faint backing fill and the white icon.
    const bool hover = lit;
    if (hover) c.fill_rounded_rect(r, kit::solid(ColorKey::white, 0.1f), radius, 1);
    icon::render(ui.caches.icons, c, icon, r.x + r.width / 2, r.y + r.height / 2, 22 * ui.scale,
                 kit::at(hover ? ColorKey::white : ColorKey::text_body), false, 1);
}

// The longest end of `text` that fits, at least its last character.
std::string kept_end(Fonts& fonts, std::string_view text, float size, float width) {
    size_t start = text.size();
    float used = 0;
    // Walks backwards one UTF-8 character at a time. A continuation byte (10xxxxxx) steps back to
    // its lead byte, and a stray invalid byte counts as a character of its own.
    while (start > 0) {
        size_t begin = start - 1;
        while (begin > 0 && (uint8_t(text[begin]) & 0xC0) == 0x80) --begin;
        // The width is a sum of per-character measures, so spacing between characters that a
        // whole-string measure would include is not counted.
        used += fonts.measure_text(kit::regular, text.substr(begin, start - begin), size);
        // The break is allowed only after one character is taken, so the last character is kept
        // even when it alone is too wide. With 12-unit characters and a 30-unit width, the third
        // character reaches 36, so two are kept.
        if (used > width && start != text.size()) break;
        start = begin;
    }
    return std::string(text.substr(start));
}

void draw_search(UiState& ui, Canvas& c, const LibGeometry& g) {
    const float s = ui.scale;
    const Rect& b = g.search_box;
    const LibUi& st = ui.lib;
    const bool focused = st.focus == LibFocus::SearchField;
    const float cy = b.y + b.height / 2;
    // A focused field gets a glow and a 2 * s focus ring; an unfocused field gets a hairline that
    // brightens under hover.
    if (focused) c.drop_shadow(b, kit::at(ColorKey::cyan_500), 20 * s, 0, 14 * s, 0.35f);
    c.fill_rounded_rect(b, kit::solid(ColorKey::ink_850), 20 * s, 1);
    if (focused) {
        c.stroke_rounded_rect(b, kit::at(ColorKey::focus_ring), 20 * s, 2 * s, 1);
    } else {
        c.stroke_rounded_rect(b, kit::at(ColorKey::white, hovered(ui, HitKind::SearchBox) ? 0.28f : 0.14f), 20 * s, s,
                              1);
    }
    // While the box is collapsed, the icon lights to show that a query is hidden.
    const bool lit = focused || (g.search_collapsed && !st.search.empty());
    const float icon_x = g.search_collapsed ? b.x + b.width / 2 : b.x + 22 * s;
    icon::render(ui.caches.icons, c, Icon::Search, icon_x, cy, 17 * s,
                 kit::at(lit ? ColorKey::cyan_500 : ColorKey::text_dim), false, 1);
    // A collapsed box shows only the icon, with no text, clear button or caret.
    if (g.search_collapsed) return;
    float caret_x = b.x + 41 * s;
    if (st.search.empty()) {
        text_at(ui, c, kit::regular, "Search library", kit::at(ColorKey::text_dim), 14 * s, b.x + 42 * s, cy);
    } else {
        // The 82 * s removed from the box width leaves room for the icon and the clear button.
        // Keeping the query's end keeps the text near the caret visible.
        const std::string shown = kept_end(ui.caches.fonts, st.search, 14 * s, std::max(b.width - 82 * s, 0.0f));
        // The caret sits one scaled unit after the pen position returned for the text.
        caret_x = text_at(ui, c, kit::regular, shown, kit::at(ColorKey::text_strong), 14 * s, b.x + 42 * s, cy) + s;
        const Rect& x = g.search_clear;
        icon::render(ui.caches.icons, c, Icon::Close, x.x + x.width / 2, x.y + x.height / 2, 15 * s,
                     kit::at(hovered(ui, HitKind::SearchClear) ? ColorKey::white : ColorKey::text_dim), false, 1);
    }
    // The caret blinks by half-periods of ui.now: it is drawn in even halves, so with a half
    // period P it shows over [0, P) and hides over [P, 2P).
    if (focused && (uint64_t(ui.now) / uint64_t(ui_timing::caret_half_period_us)) % 2 == 0)
        c.fill_rounded_rect({caret_x, cy - 9 * s, 1.5f * s, 18 * s}, kit::solid(ColorKey::cyan_500), 0, 1);
}

void draw_sort_button(UiState& ui, Canvas& c, const Rect& r) {
    const float s = ui.scale;
    const float cy = r.y + r.height / 2;
    // A corner radius of half the height makes the sort button a pill.
    if (hovered(ui, HitKind::SortButton)) c.fill_rounded_rect(r, kit::solid(ColorKey::white, 0.1f), r.height / 2, 1);
    c.stroke_rounded_rect(r, kit::at(ColorKey::white, 0.22f), r.height / 2, s, 1);
    text_at(ui, c, kit::medium, sort_label(ui.lib), kit::at(ColorKey::text_body), 13 * s, r.x + 18 * s, cy);
    icon::render(ui.caches.icons, c, Icon::ChevronDown, r.x + r.width - 20 * s, cy, 15 * s,
                 kit::at(ColorKey::text_muted), false, 1);
}

void draw_column_strip(UiState& ui, Canvas& c, const LibGeometry& g) {
    const float s = ui.scale;
    const Rect& l = g.list_header;
    c.fill_rounded_rect(l, kit::solid(ColorKey::ink_900), 0, 0.97f);
    // A one-unit hairline along the strip's bottom edge.
    c.fill_rounded_rect({l.x, l.y + l.height - s, l.width, s}, kit::solid(ColorKey::white), 0, 0.06f);
    text_at(ui, c, kit::bold, "#", kit::at(ColorKey::text_disabled), 10.5f * s, l.x + g.pad - 8 * s + 10 * s,
            l.y + l.height / 2, -1, 1, 1.4f * s);
    static constexpr std::array<std::string_view, 4> names = {"TITLE", "ARTIST", "ALBUM", "TIME"};
    for (const CodeRect& col : g.columns) {
        // A column code with no name is skipped, so the array index stays in range.
        if (col.code >= names.size()) continue;
        const auto code = ColumnCode(col.code);
        // Only the TIME column is right-aligned.
        draw_column_title(ui, c, code, names[col.code], col.rect, l, code == ColumnCode::Time);
    }
}

}  // namespace

HeaderTitle header_title(const UiState& ui, const Library& lib, const NowPlaying& np) {
    const LibUi& st = ui.lib;
    // The empty player start face takes precedence over any open item or section.
    if (st.face == LibFace::Player && st.start_face) return {"Player", "Nothing playing"};
    if (st.open.kind != OpenItemKind::None) return open_item_title(st, lib);
    return section_title(st, lib, np);
}

float draw_column_title(UiState& ui, Canvas& c, ColumnCode code, std::string_view text, const Rect& cell,
                        const Rect& strip, bool right_aligned) {
    const float s = ui.scale;
    const LibUi& st = ui.lib;
    // A sort key outside the column codes never marks a column as active.
    const bool active = uint8_t(st.sort_key) <= uint8_t(ColumnCode::Time) && uint8_t(st.sort_key) == uint8_t(code);
    const bool hover = st.hover.kind == HitKind::Column && st.hover.sub == uint8_t(code);
    // Active colour wins over hover colour, and hover colour wins over the default violet.
    const uint32_t color = kit::at(active ? ColorKey::cyan_400 : hover ? ColorKey::text_body : ColorKey::violet_400);
    const float size = 10.5f * s;
    const float spacing = 1.4f * s;
    size_t chars = 0;
    // Counts characters by their UTF-8 lead bytes, because text_at adds the letter spacing once
    // per character. The width is needed to right-align the text.
    for (unsigned char b : text) chars += (b & 0xC0) != 0x80;
    const float width = ui.caches.fonts.measure_text(kit::bold, text, size) + spacing * float(chars);
    const float x = right_aligned ? cell.x + cell.width - width : cell.x;
    const float cy = strip.y + strip.height / 2;
    const float end = text_at(ui, c, kit::bold, text, color, size, x, cy, -1, 1, spacing);
    if (active) {
        const Icon arrow = st.sort_ascending ? Icon::ArrowUp : Icon::ArrowDown;
        // The sort arrow sits left of right-aligned text and after left-aligned text.
        const float ax = right_aligned ? x - 12 * s : end + 12 * s;
        icon::render(ui.caches.icons, c, arrow, ax, cy, 12 * s, kit::at(ColorKey::cyan_400), false, 1);
    }
    return end;
}

void draw_header(UiState& ui, Canvas& c, const LibGeometry& g, const Library& lib, const NowPlaying& np) {
    const float s = ui.scale;
    const Rect& h = g.header;
    c.fill_rounded_rect(
        h, Paint::vertical(kit::rgba_at(ColorKey::ink_900, 0.97f), kit::rgba_at(ColorKey::ink_900, 0.93f)), 0, 1);
    c.fill_rounded_rect({h.x, h.y + h.height - s, h.width, s}, kit::solid(ColorKey::white), 0, 0.06f);
    if (g.menu_button)
        draw_round_button(ui, c, *g.menu_button, Icon::Menu,
                          hovered(ui, HitKind::MenuButton) || ui.lib.rail_overlay_open, 22 * s);
    if (g.back_button)
        draw_round_button(ui, c, *g.back_button, Icon::ChevronLeft, hovered(ui, HitKind::BackButton), 20 * s);

    const HeaderTitle t = header_title(ui, lib, np);
    // b is the distance from the leftmost header button to the search box, the room the buttons
    // take up.
    const float b = g.header_buttons.empty()
                        ? 0
                        : g.search_box.x - std::ranges::min(g.header_buttons, {}, [](const LabelButton& x) {
                                               return x.rect.x;
                                           }).rect.x;
    const float room = g.search_box.x - g.title_x;
    // The title width is the room less 24 * s and the buttons, raised to at least 120 * s but
    // never above room - 16 * s. Room 400 with b 200 gives 176; room 130 with b 0 gives 114.
    const float w = std::min(std::max(room - 24 * s - b, 120 * s), room - 16 * s);
    // When less than 60 * s is left, neither the title nor the count line is drawn.
    if (w > 60 * s) {
        const bool compact = g.compact;
        text_at(ui, c, kit::bold, t.title, kit::at(ColorKey::text_strong), (compact ? 21 : 28) * s, g.title_x,
                h.y + (compact ? 27 : 40) * s, w, 1, -0.3f * s);
        text_at(ui, c, kit::regular, t.counts, kit::at(ColorKey::text_dim), 13 * s, g.title_x,
                h.y + (compact ? 52 : 68) * s, w);
    }
    draw_search(ui, c, g);
    if (g.sort_button) draw_sort_button(ui, c, *g.sort_button);
    for (const LabelButton& button : g.header_buttons) {
        const LibHit& hv = ui.lib.hover;
        // A pill is lit when the hovered action matches it, and pressed only when the press target
        // is the same as the hover target.
        const bool on = hv.kind == HitKind::LabelButton && hv.sub == button.action;
        draw_pill_button(ui, c, button, on, on && same_target(ui.lib.press, hv));
    }
    if (g.list_header_shown) draw_column_strip(ui, c, g);
}

}  // namespace slx::lib_ui
