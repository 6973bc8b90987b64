// The shared look of list rows and the track-like row: number or playing
// mark, cover, title with artist and album columns by width, duration and
// heart.

#include <variant>

#include "ui/icon/icon.hpp"
#include "ui/library/cells.hpp"
#include "ui/library/cover_thumbs.hpp"
#include "ui/library/labels.hpp"
#include "ui/library/marks.hpp"
#include "ui/library/paint_impl.hpp"

namespace slx::lib_ui {

// A row counts as hovered when the pointer is over the row body or over its play spot. The focus
// ring needs three things at once: the row is selected, the list holds focus, and ui.focus_visible
// is set.
RowMarks row_marks(const UiState& ui, uint64_t row) {
    const LibUi& lib = ui.lib;
    const LibHit& h = lib.hover;
    RowMarks k;
    k.index = row;
    k.hovered = (h.kind == HitKind::Row || h.kind == HitKind::RowPlay) && h.index == row;
    k.play_hovered = h.kind == HitKind::RowPlay && h.index == row;
    k.selected = lib.selection == row;
    k.focus = k.selected && lib.focus == LibFocus::List && ui.focus_visible;
    k.heart_hovered = h.kind == HitKind::RowHeart && h.index == row;
    return k;
}

// Hover takes precedence over selection, so a hovered, selected row gets the lighter ink_700 fill.
// The focus ring is drawn on top of either fill. It sits one scale unit outside the rect on every
// side, with radius 11·s so it follows the 10·s fill corners.
void draw_row_chrome(UiState& ui, Canvas& c, const Rect& r, const RowMarks& k) {
    const float s = ui.scale;
    if (k.hovered) {
        c.fill_rounded_rect(r, kit::solid(ColorKey::ink_700), 10 * s, 1);
    } else if (k.selected) {
        c.fill_rounded_rect(r, kit::solid(ColorKey::ink_800), 10 * s, 1);
    }
    if (k.focus)
        c.stroke_rounded_rect({r.x - s, r.y - s, r.width + 2 * s, r.height + 2 * s}, kit::at(ColorKey::focus_ring),
                              11 * s, 2 * s, 1);
}

// Track, queue and playlist rows put the 28·s heart square 98·s in from the right edge, the same
// rect draw_track_row hands to draw_favorite_toggle. Video rows use 44·s from the right in list
// form and a top-right spot 8·s down otherwise. Any other kind has no heart and gets nullopt.
std::optional<Rect> row_heart_rect(const RowKind& kind, bool list_mode, const Rect& r, float s) {
    const float cy = r.y + r.height / 2;
    if (std::holds_alternative<row::Track>(kind) || std::holds_alternative<row::QueueEntry>(kind) ||
        std::holds_alternative<row::PlaylistItem>(kind))
        return Rect{r.x + r.width - 98 * s, cy - 14 * s, 28 * s, 28 * s};
    if (std::holds_alternative<row::Video>(kind)) {
        if (list_mode) return Rect{r.x + r.width - 44 * s, cy - 14 * s, 28 * s, 28 * s};
        return Rect{r.x + r.width - 36 * s, r.y + 8 * s, 28 * s, 28 * s};
    }
    return std::nullopt;
}

namespace {

// Text columns after the lead. A zero artist_w selects the two-line layout, and a zero third_w
// means only title and artist columns.
struct Columns {
    float title = 0;
    float artist_x = 0;
    float artist_w = 0;  // 0: the two-line layout
    float third_x = 0;
    float third_w = 0;  // 0: no third column
};

// b is the width left after the lead and a 110·s reserve on the right for duration and heart.
// Example at s = 1, lead 96, w = 1000 in column mode: b = 794, artist_w ≈ 270, title ≈ 512. Wide
// mode above 980: w = 1200 gives b = 994, artist_w ≈ 239, third_w ≈ 278, title ≈ 453. Column mode
// at or below 640 falls through with title = b, so it gets two lines.
Columns columns(const TrackRowModel& m, float x, float w, float lead, float s) {
    const float b = w - lead - 110 * s;
    Columns col{b};
    if (m.column_mode && !m.wide_mode && w > 640 * s) {
        col.title = b - 0.34f * b - 12 * s;
        col.artist_x = x + lead + col.title + 12 * s;
        col.artist_w = 0.34f * b;
    } else if (!m.column_mode && !m.wide_mode) {
        return col;
    } else if (w > 980 * s) {
        col.title = b - 0.24f * b - 0.28f * b - 24 * s;
        col.artist_x = x + lead + col.title + 12 * s;
        col.artist_w = 0.24f * b;
        col.third_x = x + lead + col.title + 0.24f * b + 24 * s;
        col.third_w = 0.28f * b;
    } else if (w > 640 * s) {
        col.title = b - 0.32f * b - 12 * s;
        col.artist_x = x + lead + col.title + 12 * s;
        col.artist_w = 0.32f * b;
    }
    return col;
}

}  // namespace

bool draw_track_row(UiState& ui, Canvas& c, const Rect& r, const Library& lib, const TrackRowModel& m,
                    const RowMarks& k) {
    const float s = ui.scale;
    const float x = r.x;
    const float w = r.width;
    const float cy = r.y + r.height / 2;
    draw_row_chrome(ui, c, r, k);
    // playing_accent comes after draw_row_chrome so the accent is painted over the row fill.
    if (m.playing) playing_accent(ui, c, x, cy);

    // The lead slot, centred 26·s from the left, shows one thing in priority order: playing bars,
    // then a play icon on hover (never for missing files), then a warning mark for missing files,
    // then the row number.
    const float lead_x = x + 26 * s;
    if (m.playing) {
        draw_playing_bars(ui.now, ui.reduce_motion, c, kit::at(ColorKey::cyan_500), m.animate, lead_x, cy, 14 * s);
    } else if (k.hovered && !m.missing) {
        const uint32_t color = k.play_hovered ? kit::at(ColorKey::magenta_400) : kit::at(ColorKey::white);
        icon::render(ui.caches.icons, c, Icon::Play, lead_x, cy, 16 * s, color, true, 1);
    } else if (m.missing) {
        icon::render(ui.caches.icons, c, Icon::Warning, lead_x, cy, 16 * s, kit::at(ColorKey::warning), false, 1);
    } else {
        kit::text_centred(ui.caches.fonts, c, kit::mono, m.number, kit::at(ColorKey::text_dim), 12 * s, lead_x, cy, 1,
                          0);
    }

    // With a cover the lead is 96·s: the 36·s cover starts at 48·s, leaving 12·s before the title.
    const float lead = m.show_cover ? 96 * s : 48 * s;
    if (m.show_cover) {
        const Rect cover{x + 48 * s, cy - 18 * s, 36 * s, 36 * s};
        if (m.missing) {
            c.fill_rounded_rect(cover, kit::solid(ColorKey::ink_800), 7 * s, 1);
            c.stroke_rounded_rect(cover, kit::at(ColorKey::warning, 0.5f), 7 * s, s, 1);
        } else {
            draw_cover(ui, c, lib, cover, m.cover_key, m.seed, 7 * s, 1);
        }
    }

    const Columns col = columns(m, x, w, lead, s);
    // In the two-line layout the title rises 8·s above centre and the artist line sits 11·s below
    // it. Both are clipped to the full title width.
    const bool two_lines = col.artist_w == 0;
    const uint32_t title_color = m.playing   ? kit::at(ColorKey::cyan_400)
                                 : m.missing ? kit::at(ColorKey::text_disabled)
                                             : kit::at(ColorKey::text_body);
    text_at(ui, c, kit::medium, m.title, title_color, 14.5f * s, x + lead, two_lines ? cy - 8 * s : cy, col.title);
    if (two_lines) {
        const std::string second = m.plays ? m.artist + " · " + *m.plays : m.artist;
        text_at(ui, c, kit::regular, second, kit::at(m.missing ? ColorKey::warning : ColorKey::text_dim), 12.5f * s,
                x + lead, cy + 11 * s, col.title);
    } else {
        text_at(ui, c, kit::regular, m.artist, kit::at(m.missing ? ColorKey::warning : ColorKey::text_muted), 13 * s,
                col.artist_x, cy, col.artist_w);
        // When plays text is present it takes the third column in place of the album.
        if (col.third_w > 0)
            text_at(ui, c, kit::regular, m.plays ? *m.plays : m.album, kit::at(ColorKey::text_dim), 13 * s, col.third_x,
                    cy, col.third_w);
    }
    // The duration is right-aligned 8·s from the edge, inside the 110·s reserve that columns()
    // keeps clear.
    text_right(ui, c, kit::mono, format_duration(m.duration), kit::at(ColorKey::text_dim), 12 * s, x + w - 8 * s, cy);
    if (m.heart != HeartMark::Hidden)
        draw_favorite_toggle(ui, c, {x + w - 98 * s, cy - 14 * s, 28 * s, 28 * s}, m.heart == HeartMark::Favorite,
                             k.hovered || k.selected || k.focus, k.heart_hovered);
    // True only when the row is playing and m.animate is set, the same condition under which
    // draw_playing_bars was asked to animate.
    return m.playing && m.animate;
}

}  // namespace slx::lib_ui
