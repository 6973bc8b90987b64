/*
 * Computes the library face's layout for one frame as a LibGeometry of pixel rectangles.
 * geometry() sets a scale of at least 0.5 and picks one of three modes: compact (narrower than 600
 * design units), narrow (under 860) or wide. It places the header, rail, content and bottom bar,
 * then fills in the rail interior, the header buttons and search box, the track columns or the
 * visualizer controls, and the bar controls. Both the painters and the hit tests read the same
 * result, so a rectangle moved here changes where something shows and where it is hit. The only
 * state written back is rail_overlay_open, and header measurement uses the shared font cache.
 */
#include "ui/library/geometry.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "library/library.hpp"
#include "ui/icon/icon.hpp"
#include "ui/ui_state.hpp"

namespace slx::lib_ui {

namespace {

// The font face passed to measure_text for header labels.
constexpr uint8_t label_face = 1;

// action distinguishes the buttons within one section; the same number means different things in
// different sections.
struct HeaderButtonSpec {
    std::string label;
    Icon icon;
    uint8_t action;
    bool primary;
};

uint8_t icon_id(Icon icon) { return static_cast<uint8_t>(icon); }

// The rail's entries from the top.
constexpr std::array<LibSection, 10> rail_order = {
    LibSection::Search, LibSection::NowPlaying, LibSection::Albums,  LibSection::Artists,   LibSection::Tracks,
    LibSection::Videos, LibSection::Favorites,  LibSection::History, LibSection::Playlists, LibSection::Queue,
};

// Lays out the rail from top to bottom: the two face switches, ten section entries, the Visualizer
// entry after a 14s gap, and then the folder list. The add-folder, settings and about buttons are
// anchored to the rail's bottom.
void rail_interior(LibGeometry& g, const Library& lib, bool job_running) {
    const float s = g.scale;
    const float rp = g.narrow ? 10 * s : 16 * s;
    const float iw = g.rail.width - 2 * rp;
    const float u = g.rail.height;
    if (g.narrow) {
        g.library_switch = {rp, 16 * s, iw, 36 * s};
        g.player_switch = {rp, 56 * s, iw, 36 * s};
    } else {
        // The wide rail puts both switches side by side on one row; the narrow rail stacks them.
        g.library_switch = {rp + 3 * s, 77 * s, iw / 2 - 3 * s, 32 * s};
        g.player_switch = {rp + iw / 2, 77 * s, iw / 2 - 3 * s, 32 * s};
    }
    const float nav_top = g.narrow ? 108 * s : 126 * s;
    g.add_folder_button = {rp, u - 126 * s, iw, 40 * s};
    g.settings_button = {rp, u - 80 * s, iw, 32 * s};
    g.about_button = {rp, u - 44 * s, iw, 28 * s};

    float min_row = 22 * s;
    const float max_row = g.narrow ? 44 * s : 42 * s;
    // The space needed for 11 rows at the minimum height. At s=1 in the wide rail this is 126 +
    // 11*24 + 26 = 416.
    const float need = nav_top + 11 * (min_row + 2 * s) + 14 * s + 12 * s;
    float limit = g.add_folder_button.y;
    // At s=1, a rail under 542 high (u-126 < 416) loses the add-folder button, and one under 496
    // also lets rows shrink to 16.
    if (g.add_folder_button.y < need) {
        g.add_folder_button = {};
        limit = g.settings_button.y;
        if (g.settings_button.y < need) min_row = 16 * s;
    }
    // 34s is kept free for the job progress line while a job runs.
    const float bottom = limit - 12 * s - (job_running ? 34 * s : 0);

    // The folder section: up to three rows, with a "+N more" line when some are left out.
    const float row_pitch = 28 * s;
    // The narrow rail lists no folders.
    const double folders = g.narrow ? 0.0 : static_cast<double>(lib.roots.size());
    // The room left after the rows at minimum height, a 12s margin and the 26s heading.
    const float room = std::max(0.0f, bottom - nav_top - (11 * (min_row + 2 * s) + 14 * s) - 12 * s - 26 * s);
    // At most three rows, and never more than fit or than there are folders.
    double n = std::min({folders, std::floor(static_cast<double>(room / row_pitch)), 3.0});
    // When some folders are left out, the 16s "+N more" line must fit as well, so rows are removed
    // until it does.
    if (n < folders)
        while (n > 0 && 16 * s + static_cast<float>(n) * row_pitch > room) n -= 1;
    float section_h = 0;
    if (n > 0) section_h = static_cast<float>(n) * row_pitch + 26 * s + 12 * s + (n < folders ? 16 * s : 0);

    // Rows share what is left equally and are clamped between the minimum and maximum. At
    // 1920×1080 with no folders: (846 - 126 - 14)/11 - 2 ≈ 62.2, clamped to 42.
    const float row_h = std::min(max_row, std::max(min_row, (bottom - section_h - nav_top - 14 * s) / 11 - 2 * s));
    for (size_t i = 0; i < rail_order.size(); ++i)
        g.rail_entries.push_back(
            {static_cast<uint8_t>(rail_order[i]), {rp, nav_top + static_cast<float>(i) * (row_h + 2 * s), iw, row_h}});
    const float viz_y = nav_top + 10 * (row_h + 2 * s) + 14 * s;
    g.rail_entries.push_back({static_cast<uint8_t>(LibSection::Visualizer), {rp, viz_y, iw, row_h}});

    if (n <= 0) return;
    const float y0 = viz_y + row_h + 2 * s + 12 * s + 26 * s;
    // k is recounted from the final row height; when not every folder fits, 16s is kept for the
    // more line.
    double k = std::floor(static_cast<double>((bottom - y0) / row_pitch));
    if (k < folders) k = std::floor(static_cast<double>((bottom - y0 - 16 * s) / row_pitch));
    // The list is never shorter than the n rows already reserved, and never longer than the number
    // of folders.
    const auto listed = static_cast<uint64_t>(std::max(n, std::min(k, folders)));
    for (uint64_t j = 0; j < listed; ++j)
        g.folder_rows.push_back({j, {rp, y0 + static_cast<float>(j) * row_pitch, iw, 26 * s}});
    g.hidden_folders = static_cast<uint64_t>(folders) - listed;
    if (g.hidden_folders > 0 && listed > 0)
        g.more_folders = {rp, y0 + static_cast<float>(listed) * row_pitch, iw, 16 * s};
}

// Returns the header's buttons for the section, right to left; most sections show none when they
// are empty, while Playlists always shows two.
std::vector<HeaderButtonSpec> header_buttons_of(const LibUi& st, const FrameFacts& facts, const Library& lib) {
    switch (st.section) {
        case LibSection::Albums:
        case LibSection::Tracks:
            if (lib.listed.empty()) return {};
            return {{"Shuffle all", Icon::Shuffle, 0, true}};
        case LibSection::Videos: {
            // No buttons when there are no videos or every video is unreadable.
            if (std::ranges::none_of(lib.videos, [](const VideoEntry& v) { return !v.unreadable; })) return {};
            static constexpr std::array<const char*, 5> orders = {"Sort: Title", "Sort: Added", "Sort: Length",
                                                                  "Sort: Plays", "Sort: Last played"};
            // An out-of-range order falls back to the last label.
            const auto order = std::min<size_t>(static_cast<size_t>(st.video_order), orders.size() - 1);
            // The second button offers whichever view is not the current one.
            return {{orders[order], Icon::ChevronDown, 1, false},
                    st.videos_as_list ? HeaderButtonSpec{"Posters", Icon::Grid, 0, false}
                                      : HeaderButtonSpec{"List", Icon::List, 0, false}};
        }
        case LibSection::Favorites:
            if (lib.favorites.empty()) return {};
            return {{"Shuffle", Icon::Shuffle, 1, false}, {"Play all", Icon::Play, 0, true}};
        case LibSection::History:
            if (lib.history.empty()) return {};
            return {{"Clear history", Icon::Trash, 0, false}};
        case LibSection::Playlists: return {{"Import", Icon::Upload, 1, false}, {"New playlist", Icon::Plus, 0, true}};
        case LibSection::Queue:
            if (facts.queue_entries == 0) return {};
            return {{"Save as playlist", Icon::AddToList, 1, false}, {"Clear", Icon::Trash, 0, false}};
        default: return {};
    }
}

// Places the menu and back buttons and the title start, then lays out the search box and, from its
// left edge leftwards, the section's buttons and the Tracks sort button.
void header(LibGeometry& g, UiState& ui, const FrameFacts& facts, const Library& lib) {
    const LibUi& st = ui.lib;
    const float s = g.scale;
    const Rect& h = g.header;
    const float btn = g.compact ? 44 * s : 40 * s;
    const float btn_y = g.compact ? 12 * s : 26 * s;
    if (g.compact) {
        g.menu_button = Rect{h.x + 8 * s, 12 * s, 44 * s, 44 * s};
        g.title_x = h.x + 56 * s;
    } else {
        g.title_x = h.x + g.pad;
    }
    // An open item or a non-empty nav stack adds a back button and shifts the title 44s right.
    if (st.open.kind != OpenItemKind::None || !st.nav_stack.empty()) {
        g.back_button = Rect{g.title_x - 4 * s, btn_y - 2 * s, btn, btn};
        g.title_x += 44 * s;
    }
    const bool focused = st.focus == LibFocus::SearchField;
    // Below 620 design units the search box collapses to one button, or spans the whole header
    // while it has focus.
    const bool narrow_header = h.width < 620 * s;
    float sw = 0;
    if (narrow_header) {
        if (focused) {
            sw = h.width - 2 * g.pad;
        } else {
            sw = btn;
            g.search_collapsed = true;
        }
    } else {
        // Otherwise the box takes 30% of the header, clamped to 190..330: at 1920 wide the header
        // is 1684, so the box is 330.
        sw = std::min(330 * s, std::max(190 * s, 0.3f * h.width));
    }
    g.search_box = {h.x + h.width - g.pad - sw, btn_y, sw, btn};
    g.search_clear = {g.search_box.x + sw - 34 * s, btn_y + 6 * s, 28 * s, 28 * s};

    // No buttons with an item open, or while the focused search fills a narrow header.
    if (st.open.kind != OpenItemKind::None || (narrow_header && focused)) return;
    Fonts& fonts = ui.caches.fonts;
    float r = g.search_box.x - 12 * s;
    for (HeaderButtonSpec& b : header_buttons_of(st, facts, lib)) {
        LabelButton out{.label = {}, .rect = {}, .primary = b.primary, .icon = icon_id(b.icon), .action = b.action};
        // Below 900 design units the buttons are icon-only squares; wider, each is its label's
        // width plus 58s.
        if (h.width < 900 * s) {
            out.rect = {r - btn, btn_y, btn, btn};
            r -= btn + 10 * s;
        } else {
            const float w = fonts.measure_text(label_face, b.label, 13 * s) + 8 * s + 50 * s;
            out.rect = {r - w, btn_y, w, btn};
            out.label = std::move(b.label);
            r -= w + 10 * s;
        }
        g.header_buttons.push_back(std::move(out));
    }
    if (st.section == LibSection::Tracks) {
        const std::string text = sort_label(st);
        const float w = fonts.measure_text(label_face, text, 13 * s) + 48 * s;
        // The sort button appears only if it leaves at least 160s between the title and its left
        // edge.
        if (r - w > g.title_x + 160 * s) g.sort_button = Rect{r - w, btn_y, w, btn};
    }
}

// Sets the Tracks list columns. p is the inner width after the fixed 206s. Wider than 980 there
// are title, artist and album columns (48/24/28% of p), wider than 640 title and artist, otherwise
// title only; the duration column (code 3) is always 80s at the right.
void columns(LibGeometry& g) {
    const float s = g.scale;
    const Rect& lh = g.list_header;
    const float inner = lh.width - 2 * (g.pad - 8 * s);
    const float base = lh.x + g.pad - 8 * s;
    const float p = inner - 206 * s;
    float tw = p;
    std::optional<Rect> artist;
    std::optional<Rect> album;
    // At 1280×720, s=1: inner = 1044 - 40 = 1004, so three columns, with p = 798 and the title
    // 359.
    if (inner > 980 * s) {
        tw = 0.48f * p - 24 * s;
        artist = Rect{base + 108 * s + tw, lh.y, 0.24f * p, 34 * s};
        album = Rect{base + 120 * s + tw + 0.24f * p, lh.y, 0.28f * p, 34 * s};
    } else if (inner > 640 * s) {
        tw = 0.68f * p - 12 * s;
        artist = Rect{base + 108 * s + tw, lh.y, 0.32f * p, 34 * s};
    }
    g.columns.push_back({0, {base + 96 * s, lh.y, tw, 34 * s}});
    if (artist) g.columns.push_back({1, *artist});
    if (album) g.columns.push_back({2, *album});
    g.columns.push_back({3, {base + inner - 88 * s, lh.y, 80 * s, 34 * s}});
}

// Six controls 70s above the bar: a gap of 118s after the first, then 8s gaps, spanning 162 + 4*52
// + 44 = 414 design units, centred.
void viz_controls(LibGeometry& g) {
    const float s = g.scale;
    const float y = g.bottom_bar.y - 70 * s;
    const float x0 = (g.width - 414 * s) / 2;
    float x = x0;
    for (uint8_t code = 0; code < 6; ++code) {
        g.viz_controls.push_back({code, {x, y, 44 * s, 40 * s}});
        x += code == 0 ? 162 * s : 52 * s;
    }
}

}  // namespace

// An out-of-range key falls back to "Last played"; for example key 1, descending, gives "Sort:
// Artist (Z-A)".
std::string sort_label(const LibUi& st) {
    static constexpr std::array<const char*, 8> keys = {"Title", "Artist", "Album", "Length",
                                                        "Year",  "Added",  "Plays", "Last played"};
    const auto key = std::min<size_t>(static_cast<size_t>(st.sort_key), keys.size() - 1);
    return std::string("Sort: ") + keys[key] + " " + (st.sort_ascending ? "(A-Z)" : "(Z-A)");
}

LibGeometry geometry(UiState& ui, const FrameFacts& facts, const Library& lib) {
    LibUi& st = ui.lib;
    LibGeometry g;
    // The scale never drops below 0.5, whatever the UI scale.
    const float s = std::max(ui.scale, 0.5f);
    const auto w = static_cast<float>(ui.viewport_width);
    const auto h = static_cast<float>(ui.viewport_height);
    g.scale = s;
    g.width = w;
    g.height = h;
    g.compact = 600 * s > w;
    g.narrow = !g.compact && w < 860 * s;
    g.pad = g.compact ? 16 * s : 28 * s;
    const bool visualizer = st.section == LibSection::Visualizer;
    // The column header shows only for the Tracks list with nothing open, and it pushes the
    // content down by 34s.
    g.list_header_shown = st.section == LibSection::Tracks && st.open.kind == OpenItemKind::None;
    const float lh = g.list_header_shown ? 34 * s : 0;

    // The Visualizer has no rail and a zero-height header, and its content covers the whole
    // window; the bar height follows the same rule as bottom_bar_height.
    if (visualizer) {
        const float hb = g.compact ? 152 * s : 96 * s;
        g.header = {0, 0, w, 0};
        g.content = {0, 0, w, h};
        g.bottom_bar = {0, h - hb, w, hb};
    } else if (g.compact) {
        g.header = {0, 0, w, 68 * s};
        // The compact rail exists only while its overlay is open: 300s wide or 86% of the window,
        // whichever is smaller.
        if (st.rail_overlay_open) g.rail = {0, 0, std::min(300 * s, 0.86f * w), h};
        // Heights are clamped at 0 so very short windows never get a negative content height.
        g.content = {0, 68 * s + lh, w, std::max(0.0f, h - 152 * s - 68 * s - lh)};
        g.bottom_bar = {0, h - 152 * s, w, 152 * s};
    } else {
        const float rail_w = g.narrow ? 76 * s : 236 * s;
        g.rail = {0, 0, rail_w, h - 96 * s};
        g.header = {rail_w, 0, w - rail_w, 92 * s};
        g.content = {rail_w, 92 * s + lh, w - rail_w, std::max(0.0f, h - 96 * s - 92 * s - lh)};
        g.bottom_bar = {0, h - 96 * s, w, 96 * s};
    }
    g.list_header = {g.header.x, g.header.height, g.header.width, 34 * s};
    // The overlay exists only in the compact layout; widening closes it.
    if (!g.compact) st.rail_overlay_open = false;

    if (!visualizer) {
        // The rail interior is filled in only when a rail shows.
        if (!g.compact || st.rail_overlay_open) rail_interior(g, lib, facts.job_running);
        header(g, ui, facts, lib);
        if (g.list_header_shown) columns(g);
    } else {
        viz_controls(g);
    }
    bottom_bar_geometry(g, facts.loaded, s);
    // The scrollbar is 8s wide, 14s from the content's right edge, and inset 6s top and bottom.
    g.scrollbar = {g.content.x + g.content.width - 14 * s, g.content.y + 6 * s, 8 * s,
                   std::max(0.0f, g.content.height - 12 * s)};
    return g;
}

// Places the bar's seek line, cover, text lines and controls in bar_controls. Compact puts the
// seek line on top, the now-playing card in the middle and a row of controls at the bottom; the
// other modes centre the controls and seek line in a middle column.
void bottom_bar_geometry(LibGeometry& g, bool loaded, float s) {
    const float w = g.width;
    const float y = g.bottom_bar.y;
    const auto add = [&](ControlKind kind, Rect r) { g.bar_controls.push_back({kind, r}); };
    if (g.compact) {
        // The seek track keeps at least 10s, even in very narrow windows.
        const float sw = std::max(10 * s, w - 128 * s);
        g.time_left_x = 16 * s;
        g.time_right_x = w - 56 * s;
        g.seek_line_y = y + 18 * s;
        g.seek_track = {64 * s, y + 16 * s, sw, 4 * s};
        g.seek_hit = {64 * s, y + 2 * s, sw, 32 * s};
        g.cover = {16 * s, y + 40 * s, 48 * s, 48 * s};
        g.now_playing_card = {16 * s, y + 38 * s, w - 32 * s, 52 * s};
        g.title_y = y + 55 * s;
        g.artist_y = y + 75 * s;
        g.idle_text_y = y + 64 * s;
        // The favourite button exists only while something is loaded.
        if (loaded) add(ControlKind::Favorite, {w - 60 * s, y + 42 * s, 44 * s, 44 * s});
        static constexpr std::array<ControlKind, 7> row = {
            ControlKind::LibraryQueue, ControlKind::Previous, ControlKind::Back10, ControlKind::PlayPause,
            ControlKind::Forward10,    ControlKind::Next,     ControlKind::Library};
        // Six 44s buttons, one 56s button and six 4s gaps make 344s, centred.
        float x = (w - 344 * s) / 2;
        for (const ControlKind kind : row) {
            if (kind == ControlKind::PlayPause) {
                add(kind, {x, y + 94 * s, 56 * s, 56 * s});
                x += 56 * s + 4 * s;
            } else {
                add(kind, {x, y + 100 * s, 44 * s, 44 * s});
                x += 44 * s + 4 * s;
            }
        }
        return;
    }

    g.cover = {20 * s, y + 16 * s, 64 * s, 64 * s};
    g.title_y = y + 36 * s;
    g.artist_y = y + 58 * s;
    g.idle_text_y = y + 48 * s;
    // Below 760 design units, Shuffle, Repeat, the volume slider, Mute and two of the three icons
    // are left out.
    const bool small = w < 760 * s;
    float cx = 0;
    float cw = 0;
    if (small) {
        cx = 96 * s;
        cw = std::max(60 * s, w - 164 * s);
    } else {
        // The middle column is 38% of the window, clamped to 360..660 and kept 40s narrower than
        // the window; at 1280 it is 486.4.
        cw = std::min(660 * s, std::max(360 * s, 0.38f * w));
        cw = std::min(cw, w - 40 * s);
        cx = (w - cw) / 2;
    }
    // The card reaches to 36s short of the middle column; a narrow window keeps only the cover's
    // width.
    const float card_w = g.narrow ? 64 * s : std::max(64 * s, cx - 36 * s);
    g.now_playing_card = {20 * s, y + 12 * s, card_w, 72 * s};

    std::vector<ControlKind> row;
    if (small) {
        row = {ControlKind::Previous, ControlKind::Back10, ControlKind::PlayPause, ControlKind::Forward10,
               ControlKind::Next};
    } else {
        row = {ControlKind::Shuffle,   ControlKind::Previous, ControlKind::Back10, ControlKind::PlayPause,
               ControlKind::Forward10, ControlKind::Next,     ControlKind::Repeat};
    }
    const auto size_of = [&](ControlKind kind) { return kind == ControlKind::PlayPause ? 46 * s : 36 * s; };
    // The row is the buttons plus 10s gaps: with seven buttons, 6*36 + 46 + 60 = 322s.
    float row_w = 10 * s * static_cast<float>(row.size() - 1);
    for (const ControlKind kind : row) row_w += size_of(kind);
    float x = cx + cw / 2 - row_w / 2;
    for (const ControlKind kind : row) {
        const float b = size_of(kind);
        // Each button is centred vertically on y + 34s.
        add(kind, {x, y + 34 * s - b / 2, b, b});
        x += b + 10 * s;
    }

    // The seek track is inset 54s on each side, leaving room for the two time labels.
    const float seek_w = std::max(10 * s, cw - 108 * s);
    g.seek_track = {cx + 54 * s, y + 72 * s, seek_w, 4 * s};
    g.seek_hit = {cx + 54 * s, y + 62 * s, seek_w, 24 * s};
    g.time_left_x = cx;
    g.time_right_x = cx + cw - 46 * s;
    g.seek_line_y = y + 74 * s;

    static constexpr std::array<ControlKind, 3> icons = {ControlKind::Library, ControlKind::VisualizerButton,
                                                         ControlKind::LibraryQueue};
    // Icons run right to left from w - 56s at a 40s pitch; a small window keeps only Library.
    const size_t icon_count = small ? 1 : icons.size();
    for (size_t i = 0; i < icon_count; ++i)
        add(icons[i], {w - 56 * s - 40 * s * static_cast<float>(i), y + 48 * s - 18 * s, 36 * s, 36 * s});
    if (small) return;

    float c = w - 150 * s;
    // The volume slider appears only above 1000 design units and outside narrow mode, and it
    // pushes Mute 98s further left.
    if (w > 1000 * s && !g.narrow) {
        g.volume_hit = Rect{c - 92 * s, y + 34 * s, 92 * s, 28 * s};
        g.volume_track = {c - 86 * s, y + 46 * s, 80 * s, 4 * s};
        c -= 98 * s;
    }
    add(ControlKind::Mute, {c - 36 * s, y + 30 * s, 36 * s, 36 * s});
    // The favourite sits in the card's top-right corner, and not at all in narrow mode.
    if (!g.narrow && loaded)
        add(ControlKind::Favorite,
            {g.now_playing_card.x + g.now_playing_card.width - 36 * s, y + 14 * s, 36 * s, 36 * s});
}

}  // namespace slx::lib_ui
