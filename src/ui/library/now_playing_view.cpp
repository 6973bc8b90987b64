/*
 * Lays out and paints the now-playing content of the library screen. now_playing_layout computes
 * the cover square, the text column, the up-next rows and one button rect. That rect is the browse
 * pill while nothing is loaded and the heart otherwise. draw_now_playing takes every rect from
 * that layout on each call and either paints the idle invitation or the cover, state label, title,
 * artist, album, heart and up-next rows. up_next_rows resolves the ids in np.up_next against the
 * shared queue rows; both the layout and the painting use it.
 */
#include "ui/library/now_playing_view.hpp"

#include <algorithm>
#include <cmath>

#include "ui/icon/icon.hpp"
#include "ui/kit/text_layout.hpp"
#include "ui/library/cover_thumbs.hpp"
#include "ui/library/labels.hpp"
#include "ui/library/marks.hpp"
#include "ui/library/paint_impl.hpp"
#include "ui/now_playing.hpp"

namespace slx::lib_ui {

namespace {

std::string_view state_label(PlaybackState state) {
    // Buffering shows the same label as Playing; every state not listed, Idle among them, shows
    // OPENING.
    switch (state) {
        case PlaybackState::Paused: return "PAUSED";
        case PlaybackState::Buffering:
        case PlaybackState::Playing: return "NOW PLAYING";
        case PlaybackState::Ended: return "FINISHED";
        default: return "OPENING";
    }
}

// The picture fitted inside the square, centred; none for an empty one.
std::optional<Rect> fitted(const Rect& square, uint32_t width, uint32_t height) {
    // A zero width or height yields no rect, so callers fall through to the next picture source.
    if (width == 0 || height == 0) return std::nullopt;
    // The smaller ratio fits the whole picture: a 400 × 200 picture in a 200 square scales by 0.5
    // to 200 × 100, sitting 50 below the square's top.
    const float f = std::min(square.width / float(width), square.height / float(height));
    const float w = float(width) * f;
    const float h = float(height) * f;
    return Rect{square.x + (square.width - w) / 2, square.y + (square.height - h) / 2, w, h};
}

void draw_idle(UiState& ui, Canvas& c, const LibGeometry& g, const NowPlayingLayout& l, BackdropInk ink) {
    const float s = ui.scale;
    const Rect& r = g.content;
    const float cx = r.x + r.width / 2;
    // The disc sits 40 s above the content centre, so the two text lines at +74 s and +102 s stay
    // above the button the layout puts at +84 s below the centre.
    const float cy = r.y + r.height / 2 - 40 * s;
    const Rect disc{cx - 40 * s, cy - 40 * s, 80 * s, 80 * s};
    c.fill_rounded_rect(disc, kit::solid(ColorKey::ink_700, 0.9f), 40 * s, 1);
    c.stroke_rounded_rect(disc, kit::at(ColorKey::violet_500, 0.7f), 40 * s, 1.5f * s, 1);
    icon::render(ui.caches.icons, c, Icon::SoundBars, cx, cy, 36 * s, kit::at(ColorKey::violet_400), false, 1);
    kit::text_centred(ui.caches.fonts, c, kit::bold, "Nothing is playing", ink(ColorKey::text_strong), 24 * s, cx,
                      cy + 74 * s, 1, -0.2f * s);
    kit::text_centred(ui.caches.fonts, c, kit::regular, "Pick an album, or drop some music here.",
                      ink(ColorKey::text_muted), 14 * s, cx, cy + 102 * s, 1, 0);
    const LabelButton browse{"Browse albums", l.button, true, uint8_t(Icon::Disc), 0};
    const LibHit& h = ui.lib.hover;
    // The browse pill hit-tests as LabelButton 0; it draws pressed only while the press target is
    // still under the pointer.
    const bool on = h.kind == HitKind::LabelButton && h.sub == 0;
    draw_pill_button(ui, c, browse, on, on && same_target(ui.lib.press, h));
}

void draw_cover_picture(UiState& ui, Canvas& c, const Library& lib, const NowPlaying& np, const Rect& cover,
                        const art::Picture* picture, const gfx::PictureView& video) {
    const float s = ui.scale;
    // With the visualizer running the cover gets a thin violet ring instead of its dark drop
    // shadow.
    if (ui.lib.viz_running) {
        c.stroke_rounded_rect({cover.x - s, cover.y - s, cover.width + 2 * s, cover.height + 2 * s},
                              kit::at(ColorKey::violet_400, 0.35f), 20 * s, 1.5f * s, 1);
    } else {
        c.drop_shadow(cover, kit::fixed(0x05020F, 0xBE).draw_word(), 20 * s, 18 * s, 44 * s, 1);
    }
    // A video frame is drawn only if its buffer holds at least width × height × 4 bytes; a short
    // or empty frame falls through to the picture.
    if (np.has_video && video.rgba.size() >= size_t{video.width} * video.height * 4) {
        if (const auto r = fitted(cover, video.width, video.height)) {
            c.draw_image_rounded(*r, video.rgba, video.width, video.height, 12 * s);
            return;
        }
    }
    if (picture && picture->rgba.size() >= size_t{picture->width} * picture->height * 4) {
        if (const auto r = fitted(cover, picture->width, picture->height)) {
            // Pictures get an 18 s corner radius and a faint white edge, against 12 s and no edge
            // for video.
            c.draw_image_rounded(*r, picture->rgba, picture->width, picture->height, 18 * s);
            c.stroke_rounded_rect(*r, kit::at(ColorKey::white, 0.12f), 18 * s, s, 1);
            return;
        }
    }
    // With neither a video frame nor a usable picture, the library's generated cover is drawn.
    draw_cover(ui, c, lib, cover, np.art_key, np.library_id.value_or(7), 18 * s, 1);
}

void draw_up_next(UiState& ui, Canvas& c, const Library& lib, const NowPlaying& np, const NowPlayingLayout& l,
                  BackdropInk ink) {
    if (l.up_next.empty()) return;
    const float s = ui.scale;
    text_at(ui, c, kit::bold, "UP NEXT", ink(ColorKey::violet_400), 11 * s, l.text_x, l.up_next[0].y - 18 * s, -1, 1,
            2 * s);
    const std::vector<const QueueRow*> rows = up_next_rows(np);
    // Bounded by both lists, since the layout's row count and the resolved rows can differ.
    for (size_t i = 0; i < l.up_next.size() && i < rows.size(); ++i) {
        const QueueRow& e = *rows[i];
        const Rect& r = l.up_next[i];
        const float cy = r.y + r.height / 2;
        // A hovered row lies on a surface of the theme.
        const bool hovered = ui.lib.hover.kind == HitKind::UpNextRow && ui.lib.hover.index == i;
        if (hovered) c.fill_rounded_rect(r, kit::solid(ColorKey::ink_700, 0.9f), 10 * s, 1);
        // A hovered row is painted on a solid surface, so its text stops using the
        // visualizer-behind ink.
        const BackdropInk row_ink{ink.visualizer_behind && !hovered};
        draw_cover(ui, c, lib, {r.x + 8 * s, cy - 17 * s, 34 * s, 34 * s}, e.art_key, e.entry_id, 6 * s, 1);
        const bool has_artist = !e.subtitle.empty();
        // With a subtitle the title moves up 7 s to make room; the duration is right-aligned on
        // the title's line either way.
        const float title_line = has_artist ? cy - 7 * s : cy;
        text_at(ui, c, kit::medium, e.title, row_ink(ColorKey::text_body), 14 * s, r.x + 54 * s, title_line,
                r.width - 150 * s);
        if (has_artist)
            text_at(ui, c, kit::regular, e.subtitle, row_ink(ColorKey::text_dim), 12 * s, r.x + 54 * s, cy + 10 * s,
                    r.width - 150 * s);
        text_right(ui, c, kit::mono, format_duration(e.duration_us), row_ink(ColorKey::text_dim), 12 * s,
                   r.x + r.width - 12 * s, title_line);
    }
}

}  // namespace

std::vector<const QueueRow*> up_next_rows(const NowPlaying& np) {
    std::vector<const QueueRow*> rows;
    for (const uint32_t id : np.up_next) {
        // A linear search per id; ids with no matching queue row are skipped and do not count
        // toward the limit.
        const auto row = std::ranges::find(*np.queue_rows, id, &QueueRow::entry_id);
        if (row != np.queue_rows->end()) rows.push_back(&*row);
        // Stops at up_next_count rows, so the layout never reserves more rows than this.
        if (rows.size() == up_next_count) break;
    }
    return rows;
}

NowPlayingLayout now_playing_layout(const LibGeometry& g, const NowPlaying& np, float s) {
    const auto [x, y, w, h] = g.content;
    const float p = g.pad;
    NowPlayingLayout l;
    // The 760 s threshold is repeated in draw_now_playing; the two must agree.
    const bool wide = w > 760 * s;
    if (wide) {
        const float share = 0.42f * w;
        const float e =
            std::min(560 * s, std::max(160 * s, std::isnan(share) ? h - 2 * p : std::min(share, h - 2 * p)));
        l.cover = {x + p, y + (h - e) / 2, e, e};
        l.text_x = x + p + e + 44 * s;
        l.text_width = x + w - p - l.text_x;
    } else {
        // Narrow: 42 % of the height, capped by the width less padding and clamped to 120–360 s,
        // centred 12 s below the top with the text full width beneath.
        const float e = std::min(360 * s, std::max(120 * s, std::min(0.42f * h, w - 2 * p)));
        l.cover = {x + w / 2 - e / 2, y + 12 * s, e, e};
        l.text_x = x + p;
        l.text_width = w - 2 * p;
    }
    const bool loaded = np.state != PlaybackState::Idle;
    // Nothing loaded: only the browse button is laid out, with no up-next rows and no heart.
    if (!loaded) {
        l.browse_shown = true;
        // Below the invitation's two lines of text, which it would cover at h/2 + 40.
        l.button = {x + w / 2 - 95 * s, y + h / 2 + 84 * s, 190 * s, 42 * s};
        return l;
    }
    if (wide) {
        const auto n = float(up_next_rows(np).size());
        for (float i = 0; i < n; ++i)
            l.up_next.push_back({l.text_x - 8 * s, y + h - p - 46 * s * n + 46 * s * i, l.text_width + 16 * s, 44 * s});
    }
    if (np.library_id) {
        l.heart_shown = true;
        // The heart exists only for a track with a library id; it sits at the right of the text
        // column, beside the cover top when wide or below the cover when narrow.
        const float top = wide ? l.cover.y + 20 * s : l.cover.y + l.cover.height + 16 * s;
        l.button = {l.text_x + l.text_width - 44 * s, top, 40 * s, 40 * s};
    }
    return l;
}

void draw_now_playing(UiState& ui, Canvas& c, const LibGeometry& g, const NowPlaying& np, const Library& lib,
                      const art::Picture* cover, const gfx::PictureView& picture, bool visualizer_behind) {
    const float s = ui.scale;
    const NowPlayingLayout l = now_playing_layout(g, np, s);
    const BackdropInk ink{visualizer_behind};
    if (l.browse_shown) {
        draw_idle(ui, c, g, l, ink);
        return;
    }
    draw_cover_picture(ui, c, lib, np, l.cover, cover, picture);
    const bool wide = g.content.width > 760 * s;
    // The state label sits 44 s below the cover top when wide, or 40 s below the cover's bottom
    // when narrow.
    const float label_line = (wide ? l.cover.y : l.cover.y + l.cover.height) + (wide ? 44 : 40) * s;
    text_at(ui, c, kit::bold, state_label(np.state), ink(ColorKey::violet_400), 11 * s, l.text_x, label_line, -1, 1,
            2 * s);
    const std::string_view title = np.title.empty() ? std::string_view("Untitled") : std::string_view(np.title);
    const float size = wide ? 40 : 28;
    float line = label_line + 44 * s;
    // Each title line from ui::layout_text is drawn 46 s (wide) or 34 s (narrow) below the
    // previous one.
    for (const std::string& t : ui::layout_text(ui, kit::bold, title, 2, size, l.text_width)) {
        text_at(ui, c, kit::bold, t, ink(ColorKey::text_strong), size * s, l.text_x, line, -1, 1, -0.5f * s);
        line += (wide ? 46 : 34) * s;
    }
    if (!np.artist.empty()) {
        text_at(ui, c, kit::medium, np.artist, ink(ColorKey::text_body), 20 * s, l.text_x, line + 4 * s, l.text_width);
        // The album line follows the artist's line, or takes its place when there is no artist.
        line += 32 * s;
    }
    if (!np.album.empty())
        text_at(ui, c, kit::regular, np.album, ink(ColorKey::text_muted), 15 * s, l.text_x, line + 4 * s, l.text_width);
    if (l.heart_shown) {
        // The heart hit-tests as the bar's favourite control.
        const LibHit& h = ui.lib.hover;
        // The heart is highlighted by hovering the bar's favourite control, not by a hit kind of
        // its own.
        const bool hovered = h.kind == HitKind::BarControl && h.sub == uint8_t(ControlKind::Favorite);
        draw_favorite_toggle(ui, c, l.button, np.favorite, true, hovered);
    }
    draw_up_next(ui, c, lib, np, l, ink);
}

}  // namespace slx::lib_ui
