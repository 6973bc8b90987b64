/*
 * Lays out and paints the player's control bar: a top strip with the title, the seek bar with
 * progress, chapter marks, loop range and time bubble, the buttons, the volume slider and the time
 * texts. seek_bar_layout, volume_knob and time_texts turn a ControlsLayout, the NowPlaying
 * snapshot and the UiState's hover, press, drag and seek preview into rectangles and strings.
 * draw_control_bar then paints these parts in that order, each over the earlier ones. Every paint
 * call takes the visibility v as its opacity factor, so the whole bar fades together.
 */
#include "ui/player/control_bar_draw.hpp"

#include <algorithm>
#include <cmath>

#include "core/arith.hpp"
#include "ui/actions/hint_texts.hpp"
#include "ui/icon/icon.hpp"
#include "ui/kit/paint_kit_impl.hpp"
#include "ui/ui_state.hpp"

namespace slx::ui {

namespace {

using K = ControlKind;

// A duration counts as known only when present and positive, which keeps the divisions by it below
// away from zero.
bool known(const NowPlaying& np) { return np.duration && *np.duration > 0; }

// True only when the hover target is this control.
bool is_hovered(const UiState& ui, ControlKind kind) {
    const auto* c = std::get_if<hit::Control>(&ui.hover);
    return c && c->kind == kind;
}

// True only when a press is in progress and its target is this control; callers pair it with
// is_hovered so a press dragged off the control no longer shows.
bool is_pressed(const UiState& ui, ControlKind kind) {
    if (!ui.pressed) return false;
    const auto* c = std::get_if<hit::Control>(&*ui.pressed);
    return c && c->kind == kind;
}

// x of a time along the track, the fraction clamped to 0..1.
float track_x(const Rect& t, int64_t at, int64_t duration) {
    // Example: at 15 s of a 60 s track on a 400-wide track, f is 0.25 and x is t.x + 100; times
    // before 0 or past the end pin to the ends.
    const double f = std::clamp(double(at) / double(duration), 0.0, 1.0);
    return t.x + t.width * float(f);
}

// How a button's icon is drawn: which glyph, its colour, whether filled, and whether a small dot
// marks an active mode.
struct IconLook {
    Icon icon = Icon::Play;
    uint32_t color = 0;
    bool filled = false;
    bool dot = false;
};

// Hovered buttons turn white, others use the body text colour; the play control is always white on
// its gradient.
IconLook icon_look(ControlKind kind, const NowPlaying& np, bool hovered) {
    const uint32_t normal = hovered ? kit::at(ColorKey::white) : kit::at(ColorKey::text_body);
    switch (kind) {
        case K::PlayPause:
            return {is_playing(np.state) ? Icon::Pause : Icon::Play, kit::at(ColorKey::white), true, false};
        case K::Previous: return {Icon::Previous, normal, true, false};
        case K::Next: return {Icon::Next, normal, true, false};
        case K::Back10: return {Icon::Rewind, normal, false, false};
        case K::Forward10: return {Icon::FastForward, normal, false, false};
        case K::Mute: {
            // Silent when muted or when the volume is not above 0, NaN included; below 0.5 the
            // low-volume glyph is used.
            const bool silent = np.muted || !(np.volume > 0);
            const Icon i = silent ? Icon::VolumeMuted : (np.volume < 0.5f ? Icon::VolumeLow : Icon::VolumeHigh);
            return {i, silent ? kit::at(ColorKey::text_dim) : normal, false, false};
        }
        case K::Tracks: return {Icon::Subtitles, normal, false, false};
        case K::Queue: return {Icon::List, normal, false, false};
        case K::Open: return {Icon::FolderOpen, normal, false, false};
        case K::Fullscreen: return {np.fullscreen ? Icon::ExitFullscreen : Icon::EnterFullscreen, normal, false, false};
        case K::Shuffle: return {Icon::Shuffle, np.shuffle ? kit::at(ColorKey::cyan_500) : normal, false, np.shuffle};
        case K::Repeat: {
            const Icon i = np.repeat == 0 ? Icon::RepeatOff : (np.repeat == 1 ? Icon::Repeat : Icon::RepeatOne);
            return {i, np.repeat != 0 ? kit::at(ColorKey::cyan_500) : normal, false, np.repeat != 0};
        }
        case K::Library: return {Icon::Music, normal, false, false};
        default: return {Icon::Play, normal, false, false};
    }
}

// Paints the track, the gradient progress, the chapter marks, the loop range and markers, the
// thumb and the time bubble, in that order.
void draw_seek_bar(UiState& ui, Canvas& c, const SeekBarLayout& b, float v) {
    const float s = ui.scale;
    const float t = b.thickness;
    c.fill_rounded_rect({b.track.x, b.centre_y - t / 2, b.track.width, t}, kit::solid(ColorKey::white, 0.2f), t / 2, v);
    if (b.progress) {
        c.fill_rounded_rect(*b.progress,
                            Paint::horizontal(kit::rgba_at(ColorKey::magenta_500), kit::rgba_at(ColorKey::violet_400)),
                            t / 2, v);
    }
    for (const Rect& m : b.chapter_marks) c.fill_rect_paint(m, kit::solid(ColorKey::ink_900), v);
    if (b.loop_range) c.fill_rect_paint(*b.loop_range, kit::solid(ColorKey::cyan_500, 0.55f), v);
    for (const Rect& m : b.loop_markers) c.fill_rounded_rect(m, kit::solid(ColorKey::cyan_500), s, v);
    // While hot the thumb is a 14s round knob with a cyan glow; otherwise it is a 2s-wide bar with
    // barely rounded corners.
    if (b.hot) {
        c.drop_shadow(b.thumb, kit::at(ColorKey::cyan_500), 7 * s, 0, 14 * s, 0.55f * v);
        c.fill_rounded_rect(b.thumb, kit::solid(ColorKey::cyan_500), 7 * s, v);
    } else {
        c.fill_rounded_rect(b.thumb, kit::solid(ColorKey::cyan_500), s, v);
    }
    if (b.bubble) {
        const TimeBubble& tb = *b.bubble;
        c.drop_shadow(tb.box, kit::fixed(0x05020F, 140).draw_word(), 8 * s, 4 * s, 12 * s, v);
        c.fill_rounded_rect(tb.box, kit::solid(ColorKey::ink_700), 8 * s, v);
        c.stroke_rounded_rect(tb.box, kit::at(ColorKey::ink_500), 8 * s, s, v);
        // The baseline is centred in the bubble box, which spans 44s to 18s above the track
        // centre.
        ui.caches.fonts.draw_text(c, kit::mono_bold, tb.text, kit::at(ColorKey::text_strong), 12 * s, tb.box.x + 10 * s,
                                  kit::baseline(b.centre_y - 31 * s, 12 * s), v, 0);
    }
}

void draw_control(UiState& ui, Canvas& c, const NowPlaying& np, const Control& control, float v) {
    const float s = ui.scale;
    const bool hovered = is_hovered(ui, control.kind);
    const bool focused = ui.focus == control.kind;
    // A pressed control under the pointer is drawn shrunk to 94% as press feedback.
    const Rect r = hovered && is_pressed(ui, control.kind) ? kit::shrink(control.rect, 0.94f) : control.rect;
    const float cx = r.x + r.width / 2;
    const float cy = r.y + r.height / 2;
    const float pill = r.height / 2;
    // The play control is a gradient pill, with a glow when focused or hovered and a faint white
    // wash on hover.
    if (control.kind == K::PlayPause) {
        if (focused || hovered) c.drop_shadow(r, kit::at(ColorKey::magenta_500), pill, 0, 22 * s, 0.6f * v);
        c.fill_rounded_rect(r, kit::brand_gradient(), pill, v);
        if (hovered) c.fill_rounded_rect(r, kit::solid(ColorKey::white), pill, 0.14f * v);
        const IconLook look = icon_look(control.kind, np, hovered);
        // The Play triangle is moved 1.5s right; the Pause glyph stays centred.
        const float dx = look.icon == Icon::Play ? 1.5f * s : 0;
        icon::render(ui.caches.icons, c, look.icon, cx + dx, cy, 20 * s, look.color, true, v);
        if (focused) kit::focus_ring(c, r, s, v, true);
        return;
    }
    if (control.kind == K::Speed) {
        // The speed pill turns cyan when the speed differs from 1 by more than 0.001; a NaN speed
        // fails that test and draws as normal.
        const bool off_one = std::fabs(np.speed - 1.0f) > 0.001f;
        if (hovered) c.fill_rounded_rect(r, kit::solid(ColorKey::white, 0.12f), pill, v);
        c.stroke_rounded_rect(r, off_one ? kit::at(ColorKey::cyan_500, 0.7f) : kit::at(ColorKey::white, 0.24f), pill, s,
                              v);
        kit::text_centred(ui.caches.fonts, c, kit::mono_bold, actions::format_speed(np.speed),
                          off_one ? kit::at(ColorKey::cyan_500) : kit::at(ColorKey::text_body), 12.5f * s, cx, cy, v,
                          0);
        if (focused) kit::focus_ring(c, r, s, v, true);
        return;
    }
    // Without a next entry the Next button is drawn at 40% opacity with no hover fill.
    if (control.kind == K::Next && !np.has_next) {
        icon::render(ui.caches.icons, c, Icon::Next, cx, cy, 20 * s, kit::at(ColorKey::text_body), true, 0.4f * v);
        if (focused) kit::focus_ring(c, r, s, 0.4f * v, false);
        return;
    }
    if (hovered) c.fill_rounded_rect(r, kit::solid(ColorKey::white, 0.12f), 10 * s, v);
    const IconLook look = icon_look(control.kind, np, hovered);
    icon::render(ui.caches.icons, c, look.icon, cx, cy, 20 * s, look.color, look.filled, v);
    // The mode dot sits 2s above the control's bottom edge, under the icon.
    if (look.dot) kit::circle(c, cx, r.y + r.height - 4 * s + 2 * s, 4 * s, kit::solid(ColorKey::cyan_500), v);
    if (focused) kit::focus_ring(c, r, s, v, false);
}

}  // namespace

// Example: a 60,000,000 µs duration at fraction 0.5 gives 30,000,000; any result below 0 becomes
// 0.
int64_t time_at_fraction(int64_t duration, double fraction) {
    return std::max<int64_t>(sat_cast<int64_t>(double(duration) * fraction), 0);
}

// The bar is hot while a seek preview runs or the pointer is over it; hot makes the track 6s thick
// instead of 4s and enables the thumb glow and the time bubble.
SeekBarLayout seek_bar_layout(UiState& ui, const NowPlaying& np, const ControlsLayout& layout) {
    const float s = ui.scale;
    const float W = layout.size.x;
    SeekBarLayout b;
    b.track = layout.seek_track;
    const Rect& T = b.track;
    b.centre_y = T.y + T.height / 2;
    b.hot = ui.seek_preview.has_value() || std::holds_alternative<hit::SeekBar>(ui.hover);
    b.thickness = b.hot ? 6 * s : 4 * s;
    const float t = b.thickness;
    const float ty = b.centre_y - t / 2;
    // A seek preview overrides the playback position; with neither a preview nor a known duration
    // the fraction stays at its default.
    if (ui.seek_preview) {
        b.fraction = *ui.seek_preview;
    } else if (known(np)) {
        b.fraction = float(std::clamp(double(np.position) / double(*np.duration), 0.0, 1.0));
    }
    b.thumb_x = T.x + T.width * b.fraction;
    const float px = b.thumb_x;
    // The progress is at least as wide as the track is thick, so a tiny fraction still shows as a
    // round dot.
    if (b.fraction > 0) b.progress = Rect{T.x, ty, std::max(px - T.x, t), t};
    if (known(np)) {
        const int64_t d = *np.duration;
        for (const Chapter& ch : np.chapters) {
            // Chapters starting at or before 0 get no mark, and starts past the end are pinned to
            // the end.
            if (ch.start <= 0) continue;
            const float x = T.x + T.width * float(std::min(double(ch.start) / double(d), 1.0));
            b.chapter_marks.push_back({x - s, ty, 2 * s, t});
        }
        // Loop markers need point A; the range between A and B is only drawn once B is also set,
        // and it is at least 1 wide.
        if (np.loop_a) {
            const float a = track_x(T, *np.loop_a, d);
            b.loop_markers.push_back({a - s, b.centre_y - 9 * s, 2 * s, 18 * s});
            if (np.loop_b) {
                const float bx = track_x(T, *np.loop_b, d);
                b.loop_range = Rect{a, ty, std::max(bx - a, 1.0f), t};
                b.loop_markers.push_back({bx - s, b.centre_y - 9 * s, 2 * s, 18 * s});
            }
        }
    }
    b.thumb =
        b.hot ? Rect{px - 7 * s, b.centre_y - 7 * s, 14 * s, 14 * s} : Rect{px - s, b.centre_y - 7 * s, 2 * s, 14 * s};
    // The time in the bubble follows the drag preview when there is one, otherwise the hover
    // position.
    const std::optional<float> g = ui.seek_preview ? ui.seek_preview : ui.hover_preview;
    if (b.hot && np.duration && g) {
        const int64_t u = time_at_fraction(*np.duration, double(*g));
        std::string text = actions::format_duration(u);
        const Chapter* current = nullptr;
        for (const Chapter& ch : np.chapters)
            if (ch.start <= u) current = &ch;
        if (current && !current->title.empty()) text += "  " + current->title;
        const float w = ui.caches.fonts.measure_text(kit::mono_bold, text, 12 * s);
        // In a window too narrow for the bubble the left margin wins.
        const float x = std::max(std::min(px - w / 2 - 10 * s, W - w - 28 * s), 8 * s);
        b.bubble = TimeBubble{{x, b.centre_y - 44 * s, w + 20 * s, 26 * s}, std::move(text)};
    }
    return b;
}

// The knob sits at value 0 when muted. Its radius grows from 5s to 6.5s during any drag or while
// the pointer is over the volume. It is centred vertically on the hit area when the layout has
// one, else on the track.
VolumeKnob volume_knob(const UiState& ui, const NowPlaying& np, const ControlsLayout& layout) {
    const float s = ui.scale;
    VolumeKnob k;
    k.value = np.muted ? 0.0f : np.volume;
    const Rect& V = layout.volume_track;
    const float r = (ui.drag != DragState::None || std::holds_alternative<hit::Volume>(ui.hover)) ? 6.5f * s : 5 * s;
    const Rect hit_rect = layout.volume_hit.value_or(V);
    const float cx = V.x + V.width * k.value;
    const float cy = hit_rect.y + hit_rect.height / 2;
    k.knob = {cx - r, cy - r, 2 * r, 2 * r};
    return k;
}

TimeTexts time_texts(const UiState& ui, const NowPlaying& np) {
    TimeTexts t;
    // While a seek preview runs with a known duration, the position text shows the previewed time
    // instead of the playback position.
    const int64_t u =
        np.duration && ui.seek_preview ? time_at_fraction(*np.duration, double(*ui.seek_preview)) : np.position;
    t.position = actions::format_duration(u);
    if (np.duration) t.duration = actions::format_duration(*np.duration);
    return t;
}

void draw_control_bar(UiState& ui, Canvas& c, const NowPlaying& np, const ControlsLayout& layout) {
    const float v = ui.controls_visibility;
    // Skips all drawing when visibility is at or below 0.005, or NaN.
    if (!(v > 0.005f)) return;
    const float s = ui.scale;
    const float W = layout.size.x;
    const float H = layout.size.y;
    c.fill_rect_paint({0, 0, W, 96 * s},
                      Paint::vertical(kit::rgba_at(ColorKey::ink_900, 0.8f), kit::fixed(0x07060D, 0)), v);
    // A 96s-tall gradient at the top carries the title, fitted to the width less 48s.
    const std::string title = ui.caches.fonts.fit_text(kit::medium, np.title, 15 * s, W - 48 * s);
    ui.caches.fonts.draw_text(c, kit::medium, title, kit::at(ColorKey::text_body), 15 * s, 24 * s,
                              kit::baseline(32 * s, 15 * s), v, 0);
    // A second gradient darkens from bar_top to the bottom, behind the seek bar and the controls.
    c.fill_rect_paint({0, layout.bar_top, W, H - layout.bar_top},
                      Paint::vertical(kit::fixed(0x07060D, 0), kit::rgba_at(ColorKey::ink_900, 0.92f)), v);

    draw_seek_bar(ui, c, seek_bar_layout(ui, np, layout), v);
    for (const Control& control : layout.controls) draw_control(ui, c, np, control, v);

    if (layout.volume_hit) {
        const Rect& V = layout.volume_track;
        const VolumeKnob k = volume_knob(ui, np, layout);
        c.fill_rounded_rect(V, kit::solid(ColorKey::white, 0.22f), V.height / 2, v);
        if (k.value > 0) {
            // The filled part is at least as wide as the track is tall, so a low volume still
            // draws round ends.
            c.fill_rounded_rect({V.x, V.y, std::max(V.width * k.value, V.height), V.height},
                                kit::solid(ColorKey::pink_white, 0.92f), V.height / 2, v);
        }
        c.fill_rounded_rect(k.knob, kit::solid(ColorKey::text_strong), k.knob.width / 2, v);
    }

    const TimeTexts t = time_texts(ui, np);
    const float y = kit::baseline(layout.title_y, 13 * s);
    // Each draw_text returns the x after its text, so the separator and the duration follow the
    // position text in a row.
    float x = ui.caches.fonts.draw_text(c, kit::mono, t.position, kit::at(ColorKey::cyan_500), 13 * s,
                                        layout.time_pos.x, y, v, 0);
    if (t.duration) {
        x = ui.caches.fonts.draw_text(c, kit::mono, " / ", kit::at(ColorKey::text_dim), 13 * s, x, y, v, 0);
        ui.caches.fonts.draw_text(c, kit::mono, *t.duration, kit::at(ColorKey::text_muted), 13 * s, x, y, v, 0);
    }
}

}  // namespace slx::ui
