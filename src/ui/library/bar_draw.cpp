/*
 * Paints the library's bottom bar: the background, the now-playing block, the controls, the seek
 * bar with its times, and the volume slider. Every rectangle comes from a LibGeometry passed in.
 * The painters combine those rectangles with hover, press, focus and drag state from UiState and
 * playback values from NowPlaying. The factor o scales the opacity of almost everything drawn.
 * draw_bottom_bar calls the painters in a fixed order, so later ones draw over earlier ones.
 */
#include "ui/library/bar_draw.hpp"

#include <algorithm>
#include <cmath>

#include "core/arith.hpp"
#include "ui/actions/hint_texts.hpp"
#include "ui/icon/icon.hpp"
#include "ui/library/cover_thumbs.hpp"
#include "ui/library/paint_impl.hpp"
#include "ui/now_playing.hpp"

namespace slx::lib_ui {

namespace {

// The factor a control's rectangle shrinks by while it is pressed.
constexpr float pressed_size = 0.94f;

// A seek drag may be recorded in either the library's drag state or the global one; either counts.
bool seek_dragging(const UiState& ui) { return ui.lib.drag == LibDrag::Seek || ui.drag == DragState::Seek; }

// Keeps NaN and infinite values out of the comparisons and widths below.
float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

// How a control is drawn: its icon, whether the icon is filled, and whether it takes the accent
// colour.
struct ControlLook {
    Icon icon = Icon::Play;
    bool filled = false;
    bool active = false;
};

ControlLook control_look(const UiState& ui, ControlKind kind, const NowPlaying& np) {
    const LibSection section = ui.lib.section;
    switch (kind) {
        case ControlKind::PlayPause: return {is_playing(np.state) ? Icon::Pause : Icon::Play, true};
        case ControlKind::Back10: return {Icon::Rewind};
        case ControlKind::Forward10: return {Icon::FastForward};
        case ControlKind::Mute: {
            const float v = finite_or_zero(np.volume);
            // Muted or zero volume shows the muted icon, and below half shows the low icon. For
            // example, 0.3 gives VolumeLow and 0.5 gives VolumeHigh.
            return {np.muted || v <= 0 ? Icon::VolumeMuted : v < 0.5f ? Icon::VolumeLow : Icon::VolumeHigh};
        }
        case ControlKind::Previous: return {Icon::Previous, true};
        case ControlKind::Next: return {Icon::Next, true};
        case ControlKind::Shuffle: return {Icon::Shuffle, false, np.shuffle};
        case ControlKind::Repeat:
            // Repeat values 1 and 2 pick distinct icons and count as active; any other value shows
            // RepeatOff.
            return {np.repeat == 1   ? Icon::Repeat
                    : np.repeat == 2 ? Icon::RepeatOne
                                     : Icon::RepeatOff,
                    false, np.repeat == 1 || np.repeat == 2};
        case ControlKind::LibraryQueue: return {Icon::List, false, section == LibSection::Queue};
        case ControlKind::VisualizerButton: return {Icon::Sparkles, false, section == LibSection::Visualizer};
        case ControlKind::Library: return {Icon::Film};
        case ControlKind::Favorite: return {Icon::Heart, np.favorite, np.favorite};
        default: return {Icon::Play};
    }
}

void draw_item_block(UiState& ui, Canvas& c, const LibGeometry& g, const Library& lib, const NowPlaying& np, float o) {
    const float s = ui.scale;
    const Rect& cover = g.cover;
    const Rect& card = g.now_playing_card;
    const bool loaded = np.state != PlaybackState::Idle;
    // With nothing loaded, a placeholder cover with a music icon is drawn; the caption also needs
    // a card wider than 120s.
    if (!loaded) {
        c.fill_rounded_rect(cover, kit::solid(ColorKey::ink_800), 10 * s, 1);
        icon::render(ui.caches.icons, c, Icon::Music, cover.x + cover.width / 2, cover.y + cover.height / 2, 24 * s,
                     kit::at(ColorKey::text_disabled), false, 1);
        if (card.width > 120 * s)
            text_at(ui, c, kit::regular, "Nothing playing", kit::at(ColorKey::text_dim), 13.5f * s,
                    cover.x + cover.width + 14 * s, g.idle_text_y);
        return;
    }
    draw_cover(ui, c, lib, cover, np.art_key, np.library_id.value_or(3), 10 * s, o);
    // Title and artist are skipped on a card 120s wide or less.
    if (card.width <= 120 * s) return;
    const bool has_heart =
        std::ranges::any_of(g.bar_controls, [](const ControlRect& r) { return r.kind == ControlKind::Favorite; });
    const float tx = cover.x + cover.width + 14 * s;
    // The text stops 40s short of the card's right edge when the bar contains a Favorite control.
    const float tw = card.x + card.width - tx - (has_heart ? 40 * s : 0);
    const bool card_hovered = ui.lib.hover.kind == HitKind::NowPlayingCard;
    text_at(ui, c, kit::medium, np.title, kit::at(card_hovered ? ColorKey::cyan_400 : ColorKey::text_strong), 14.5f * s,
            tx, g.title_y, tw, o);
    text_at(ui, c, kit::regular, np.artist, kit::at(ColorKey::text_dim), 12.5f * s, tx, g.artist_y, tw, o);
}

void draw_controls(UiState& ui, Canvas& c, const LibGeometry& g, const NowPlaying& np, float o) {
    const float s = ui.scale;
    const LibUi& st = ui.lib;
    for (size_t i = 0; i < g.bar_controls.size(); ++i) {
        const ControlRect& control = g.bar_controls[i];
        // Only Next can be disabled, when there is no next item; a disabled control shows no hover
        // but can still show as pressed.
        const bool disabled = control.kind == ControlKind::Next && !np.has_next;
        const bool on = st.hover.kind == HitKind::BarControl && st.hover.sub == uint8_t(control.kind);
        const bool hovered = on && !disabled;
        const bool pressed = on && same_target(st.press, st.hover);
        // The focus ring is drawn only when the bar has focus, focus is visible, and the bar's
        // cursor is on this control.
        const bool focused = st.focus == LibFocus::BottomBar && ui.focus_visible && st.bar_cursor == i;
        const Rect r = pressed ? kit::shrink(control.rect, pressed_size) : control.rect;
        const float cx = r.x + r.width / 2;
        const float cy = r.y + r.height / 2;
        const ControlLook look = control_look(ui, control.kind, np);
        if (control.kind == ControlKind::PlayPause) {
            // Play/pause is a disc as wide as its rectangle, centred on it.
            const float d = r.width;
            const Rect disc{cx - d / 2, cy - d / 2, d, d};
            if (hovered || focused) c.drop_shadow(disc, kit::at(ColorKey::magenta_500), d / 2, 0, 22 * s, 0.6f * o);
            c.fill_rounded_rect(disc, kit::brand_gradient(), d / 2, o);
            if (hovered) c.fill_rounded_rect(disc, kit::solid(ColorKey::white), d / 2, 0.14f * o);
            // The Play icon is shifted 1.5s to the right; Pause stays centred.
            icon::render(ui.caches.icons, c, look.icon, cx + (look.icon == Icon::Play ? 1.5f * s : 0), cy, 20 * s,
                         kit::at(ColorKey::white), true, o);
            if (focused) {
                c.drop_shadow(disc, kit::at(ColorKey::cyan_500), d / 2, 0, 12 * s, 0.35f * o);
                c.stroke_rounded_rect({disc.x - 2 * s, disc.y - 2 * s, d + 4 * s, d + 4 * s},
                                      kit::at(ColorKey::focus_ring), d / 2 + 2 * s, 2 * s, o);
            }
            // The generic styling below applies only to the other controls.
            continue;
        }
        // A disabled control draws its icon at 40% opacity.
        const float opacity = disabled ? 0.4f * o : o;
        if (hovered) c.fill_rounded_rect(r, kit::solid(ColorKey::white, 0.12f), 10 * s, o);
        ColorKey color = hovered ? ColorKey::white : ColorKey::text_body;
        // The active colour overrides the hover colour: magenta for a favourite, cyan for the
        // rest.
        if (look.active) color = control.kind == ControlKind::Favorite ? ColorKey::magenta_400 : ColorKey::cyan_500;
        icon::render(ui.caches.icons, c, look.icon, cx, cy, 19 * s, kit::at(color), look.filled, opacity);
        // Shuffle and Repeat mark their active state with a 4s dot near the bottom as well as with
        // colour.
        const bool dotted =
            look.active && (control.kind == ControlKind::Shuffle || control.kind == ControlKind::Repeat);
        if (dotted)
            c.fill_rounded_rect({cx - 2 * s, r.y + r.height - 8 * s, 4 * s, 4 * s}, kit::solid(ColorKey::cyan_500),
                                2 * s, o);
        if (focused) {
            c.drop_shadow(r, kit::at(ColorKey::cyan_500), 10 * s, 0, 12 * s, 0.35f * o);
            c.stroke_rounded_rect({r.x - s, r.y - s, r.width + 2 * s, r.height + 2 * s}, kit::at(ColorKey::focus_ring),
                                  11 * s, 2 * s, o);
        }
    }
}

void draw_seek(UiState& ui, Canvas& c, const LibGeometry& g, const NowPlaying& np, float o) {
    const float s = ui.scale;
    const Rect& track = g.seek_track;
    const float line = g.seek_line_y;
    const bool dragging = seek_dragging(ui);
    const bool lit = dragging || ui.lib.hover.kind == HitKind::SeekSlider;
    // The track thickens from 4s to 6s while it is hovered or dragged.
    const float t = lit ? 6 * s : 4 * s;
    c.fill_rounded_rect({track.x, line - t / 2, track.width, t}, kit::solid(ColorKey::white, 0.2f), t / 2, o);
    const float f = seek_fraction(ui, np);
    // The filled part is at least t wide, so its rounded ends stay whole at small fractions.
    if (f > 0)
        c.fill_rounded_rect({track.x, line - t / 2, std::max(f * track.width, t), t}, progress_paint(), t / 2, o);
    const float head = track.x + f * track.width;
    // When lit, a round 14s knob with a glow marks the head; otherwise a thin tick does, and
    // nothing is drawn while idle.
    if (lit) {
        const Rect knob{head - 7 * s, line - 7 * s, 14 * s, 14 * s};
        c.drop_shadow(knob, kit::at(ColorKey::cyan_500), 7 * s, 0, 14 * s, 0.55f * o);
        c.fill_rounded_rect(knob, kit::solid(ColorKey::cyan_500), 7 * s, o);
    } else if (np.state != PlaybackState::Idle) {
        c.fill_rounded_rect({head - s, line - 6 * s, 2 * s, 12 * s}, kit::solid(ColorKey::cyan_500), s, o);
    }
    const double duration = np.duration ? double(*np.duration) : 0.0;
    // While dragging, the left time previews the dragged position, found by scaling the duration
    // and saturating the result into int64.
    const int64_t elapsed = dragging ? sat_cast<int64_t>(duration * double(f)) : np.position;
    const std::string left = actions::format_duration(elapsed);
    // The elapsed time is right-aligned so that it ends at time_left_x + 46s.
    text_right(ui, c, kit::mono, left, kit::at(ColorKey::cyan_500), 12 * s, g.time_left_x + 46 * s, line, o);
    const std::string right = np.duration ? actions::format_duration(*np.duration) : "--:--";
    text_at(ui, c, kit::mono, right, kit::at(ColorKey::text_dim), 12 * s, g.time_right_x, line, -1, o);
}

void draw_volume(UiState& ui, Canvas& c, const Rect& r, const NowPlaying& np, float o) {
    const float s = ui.scale;
    // When muted, the track shows empty whatever volume is stored.
    const float v = np.muted ? 0.0f : std::clamp(finite_or_zero(np.volume), 0.0f, 1.0f);
    c.fill_rounded_rect(r, kit::solid(ColorKey::white, 0.22f), r.height / 2, o);
    // The fill is at least as wide as it is tall, so its rounded cap stays whole.
    if (v > 0)
        c.fill_rounded_rect({r.x, r.y, std::max(v * r.width, r.height), r.height},
                            kit::solid(ColorKey::pink_white, 0.92f), r.height / 2, o);
    const bool lit = ui.lib.hover.kind == HitKind::VolumeSlider || ui.lib.drag == LibDrag::Volume;
    // The knob grows while the slider is hovered or dragged.
    const float k = lit ? 6.5f * s : 5 * s;
    kit::circle(c, r.x + v * r.width, r.y + r.height / 2, 2 * k, kit::solid(ColorKey::text_strong), o);
}

}  // namespace

float seek_fraction(const UiState& ui, const NowPlaying& np) {
    // During a drag the preview fraction takes precedence, clamped to 0..1, with a non-finite
    // value read as 0.
    if (seek_dragging(ui) && ui.seek_preview) return std::clamp(finite_or_zero(*ui.seek_preview), 0.0f, 1.0f);
    // A missing or non-positive duration gives 0, which avoids dividing by zero.
    if (!np.duration || *np.duration <= 0) return 0;
    // For example, position 30 of duration 120 gives 0.25; a position past the end clamps to 1.
    const double f = double(np.position) / double(*np.duration);
    return float(std::clamp(std::isfinite(f) ? f : 0.0, 0.0, 1.0));
}

void draw_bottom_bar(UiState& ui, Canvas& c, const LibGeometry& g, const Library& lib, const NowPlaying& np, float o) {
    const float s = ui.scale;
    const Rect& bar = g.bottom_bar;
    if (ui.lib.section == LibSection::Visualizer) {
        // In the visualizer the bar fades with o and is skipped entirely once it is nearly
        // invisible.
        if (o <= 0.005f) return;
        // The gradient runs from transparent at the top to 92% ink at the bottom, so the
        // visualizer shows through.
        c.fill_rounded_rect(bar, Paint::vertical(kit::fixed(0x07060D, 0), kit::rgba_at(ColorKey::ink_900, 0.92f)), 0,
                            o);
    } else {
        // Elsewhere the background ignores o: it is drawn at 0.98 with a 1s hairline along the
        // top.
        c.fill_rounded_rect(bar, kit::solid(ColorKey::ink_850), 0, 0.98f);
        c.fill_rounded_rect({bar.x, bar.y, bar.width, s}, kit::solid(ColorKey::white), 0, 0.07f);
    }
    draw_item_block(ui, c, g, lib, np, o);
    draw_controls(ui, c, g, np, o);
    draw_seek(ui, c, g, np, o);
    // The volume slider is drawn only when the geometry provides a volume hit area.
    if (g.volume_hit) draw_volume(ui, c, g.volume_track, np, o);
}

}  // namespace slx::lib_ui
