/*
 * Draws the player screen for one frame from the UI state and a playback snapshot. draw_player
 * computes the controls layout once and shares it. It picks a status card by playback state: the
 * drop card when idle, the spinner while opening or buffering, the play badge when paused or ended
 * with video, and the error card on failure. It then paints the remaining layers in order, so
 * later ones cover earlier ones: subtitles and control bar, toast, control tooltip, audio panel,
 * help page, dialog and its item hint, file-drop frame, and menus. The card geometry, spinner
 * maths and tooltip choice are public functions that do no painting, and the tests check them
 * directly.
 */
#include "ui/player/draw_player.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/arith.hpp"
#include "ui/actions/hint_texts.hpp"
#include "ui/icon/icon.hpp"
#include "ui/kit/paint_kit_impl.hpp"
#include "ui/kit/text_layout.hpp"
#include "ui/menus/draw.hpp"
#include "ui/player/control_bar_draw.hpp"
#include "ui/player/logo.hpp"
#include "ui/player/subtitle_draw.hpp"
#include "ui/sheets/audio_panel.hpp"
#include "ui/sheets/dialog.hpp"
#include "ui/sheets/help.hpp"
#include "ui/ui_state.hpp"

namespace slx::ui {

namespace {

using S = PlaybackState;

// A filled circle of diameter d outlined 1.5s wide, as the disc and the badge show.
void ringed_circle(Canvas& c, float cx, float cy, float d, const Paint& fill, uint32_t ring, float s) {
    // The fill goes first. The ring is stroked on the circle's bounding square with corner radius
    // d/2, so it lands exactly on the disc's edge.
    kit::circle(c, cx, cy, d, fill, 1);
    c.stroke_rounded_rect({cx - d / 2, cy - d / 2, d, d}, ring, d / 2, 1.5f * s, 1);
}

// Used for media without video: a ringed disc with sound bars 20*s above centre, and the title
// 66*s below centre, cut by fit_text to the window width less 80*s.
void draw_audio_disc(UiState& ui, Canvas& c, const NowPlaying& np, float W, float H) {
    const float s = ui.scale;
    const float cx = W / 2;
    const float cy = H / 2 - 20 * s;
    ringed_circle(c, cx, cy, 112 * s, kit::solid(ColorKey::ink_700, 0.9f), kit::at(ColorKey::violet_500, 0.7f), s);
    icon::render(ui.caches.icons, c, Icon::SoundBars, cx, cy, 48 * s, kit::at(ColorKey::violet_400), false, 1);
    const std::string title = ui.caches.fonts.fit_text(kit::medium, np.title, 18 * s, W - 80 * s);
    kit::text_centred(ui.caches.fonts, c, kit::medium, title, kit::at(ColorKey::text_body), 18 * s, W / 2,
                      H / 2 + 66 * s, 1, 0);
}

// True only when the optional holds a hit::Control of kind OpenBig. An empty optional or any other
// alternative gives false.
bool targets_open_button(const std::optional<HitTarget>& target) {
    const auto* c = target ? std::get_if<hit::Control>(&*target) : nullptr;
    return c && c->kind == ControlKind::OpenBig;
}

// The radius of half the height rounds the ends into a pill. The shadow shows on hover or focus,
// but the white 12% wash only on hover. The focus ring is drawn last so it sits on top. The label
// starts at r.x+48*s, just right of the icon centred at r.x+30*s.
void draw_open_button(UiState& ui, Canvas& c, const Rect& r) {
    const float s = ui.scale;
    const bool hovered = targets_open_button(ui.hover);
    const bool focused = ui.focus == ControlKind::OpenBig;
    const float pill = r.height / 2;
    const float mid = r.y + r.height / 2;
    if (hovered || focused) c.drop_shadow(r, kit::at(ColorKey::magenta_500), pill, 0, 24 * s, 0.55f);
    c.fill_rounded_rect(r, kit::brand_gradient(), pill, 1);
    if (hovered) c.fill_rounded_rect(r, kit::solid(ColorKey::white), pill, 0.12f);
    icon::render(ui.caches.icons, c, Icon::FolderOpen, r.x + 30 * s, mid, 18 * s, kit::at(ColorKey::white), false, 1);
    ui.caches.fonts.draw_text(c, kit::bold, "OPEN FILE", kit::at(ColorKey::white), 14 * s, r.x + 48 * s,
                              kit::baseline(mid, 14 * s), 1, 1.1f * s);
    if (focused) kit::focus_ring(c, r, s, 1, true);
}

// Paints from drop_card_layout, so the painted pieces are exactly the geometry the tests check.
// While a file is held over the window, the subtle border becomes a 2*s magenta stroke with a
// magenta glow, and the heading text changes.
void draw_drop_card(UiState& ui, Canvas& c, const ControlsLayout& layout) {
    const float s = ui.scale;
    const DropCardLayout d = drop_card_layout(ui, layout);
    const Rect& C = d.card;
    const float cx = C.x + C.width / 2;
    c.drop_shadow(C, kit::fixed(0x05020F, 166).draw_word(), 28 * s, 24 * s, 64 * s, 1);
    c.fill_rounded_rect(C, kit::solid(ColorKey::ink_800), 28 * s, 1);
    if (ui.file_hover) {
        c.drop_shadow(C, kit::at(ColorKey::magenta_500), 28 * s, 0, 28 * s, 0.45f);
        c.stroke_rounded_rect(C, kit::at(ColorKey::magenta_500), 28 * s, 2 * s, 1);
    } else {
        c.stroke_rounded_rect(C, kit::at(ColorKey::border_subtle), 28 * s, s, 1);
    }
    c.fill_rounded_rect(d.accent, kit::brand_gradient(), s, 0.9f);
    kit::text_centred(ui.caches.fonts, c, kit::bold, "SOLVANE", kit::at(ColorKey::violet_400), 11 * s, cx, d.name_y, 1,
                      3 * s);
    // logo_side only returns 192 or 64, so these two branches cover every case.
    if (d.logo_side == 192) {
        c.draw_square_image(d.logo, logo::large, 192, 1);
    } else {
        c.draw_square_image(d.logo, logo::small, 64, 1);
    }
    kit::text_centred(ui.caches.fonts, c, kit::bold, ui.file_hover ? "Let go to play" : "Drop a video here",
                      kit::at(ColorKey::text_strong), 26 * s, cx, d.heading_y, 1, -0.3f * s);
    const std::string sub = ui.caches.fonts.fit_text(
        kit::regular, "MP4, MKV and WebM. Everything plays right here on your device.", 14 * s, C.width - 48 * s);
    kit::text_centred(ui.caches.fonts, c, kit::regular, sub, kit::at(ColorKey::text_muted), 14 * s, cx, d.subline_y, 1,
                      0);
    if (d.open_button) draw_open_button(ui, c, *d.open_button);
    kit::text_centred(ui.caches.fonts, c, kit::mono, "Space play   F fullscreen   M mute   O open",
                      kit::at(ColorKey::text_dim), 11.5f * s, cx, d.hints_y, 1, 0);
}

// Eight dots on a ring. Each dot's opacity comes only from its index and ui.now, so the bright dot
// travels with time without any stored animation state.
void draw_spinner(UiState& ui, Canvas& c, float W, float H) {
    for (uint32_t k = 0; k < 8; ++k) {
        c.fill_rounded_rect(spinner_dot(k, ui.scale, W, H), kit::solid(ColorKey::cyan_500), 3 * ui.scale,
                            spinner_dot_opacity(k, ui.now, ui.reduce_motion));
    }
}

// Centred 12*s above the middle of the window, the same centre the spinner's dots circle around.
void draw_play_badge(UiState& ui, Canvas& c, float W, float H) {
    const float s = ui.scale;
    const float cx = W / 2;
    const float cy = H / 2 - 12 * s;
    ringed_circle(c, cx, cy, 84 * s, kit::solid(ColorKey::ink_900, 0.58f), kit::at(ColorKey::white, 0.3f), s);
    icon::render(ui.caches.icons, c, Icon::Play, cx + 2 * s, cy, 34 * s, kit::at(ColorKey::white), true, 0.95f);
}

// The card rectangle and wrapped lines come from error_card_layout. Detail lines sit 22*s apart
// starting 88*s below the top. The footer is anchored to the card's bottom, so it stays inside
// even when the card height is clamped to the window.
void draw_error_card(UiState& ui, Canvas& c, const NowPlaying& np) {
    const float s = ui.scale;
    const ErrorCardLayout l = error_card_layout(ui, np);
    const Rect& r = l.card;
    c.drop_shadow(r, kit::fixed(0x05020F, 166).draw_word(), 20 * s, 16 * s, 48 * s, 1);
    c.fill_rounded_rect(r, kit::solid(ColorKey::ink_800, 0.96f), 20 * s, 1);
    c.stroke_rounded_rect(r, kit::at(ColorKey::danger, 0.6f), 20 * s, s, 1);
    icon::render(ui.caches.icons, c, Icon::ExclamationCircle, r.x + 44 * s, r.y + 48 * s, 28 * s,
                 kit::at(ColorKey::danger), false, 1);
    ui.caches.fonts.draw_text(c, kit::bold, "Can't play this one.", kit::at(ColorKey::text_strong), 20 * s,
                              r.x + 72 * s, kit::baseline(r.y + 48 * s, 20 * s), 1, -0.2f * s);
    for (size_t i = 0; i < l.lines.size(); ++i) {
        ui.caches.fonts.draw_text(c, kit::regular, l.lines[i], kit::at(ColorKey::text_muted), 14 * s, r.x + 24 * s,
                                  kit::baseline(r.y + 88 * s + 22 * s * float(i), 14 * s), 1, 0);
    }
    ui.caches.fonts.draw_text(c, kit::mono, "Press O to pick another file.", kit::at(ColorKey::text_dim), 11.5f * s,
                              r.x + 24 * s, kit::baseline(r.y + r.height - 24 * s, 11.5f * s), 1, 0);
}

void draw_drop_frame(UiState& ui, Canvas& c, const ControlsLayout& layout, float W, float H) {
    // The frame is drawn only while a file hovers, and only if either the pointer position is
    // known or a drop card has been laid out (width above 0).
    if (!ui.file_hover || !(ui.pointer_known || layout.card.width > 0)) return;
    draw_drop_outline(ui, c, W, H);
}

// A NaN or infinite volume reads as 0%. Otherwise the volume is rounded to the nearest percent, so
// 0.73 gives 73, then converted with sat_cast.
std::string volume_hint(float volume) {
    const double percent = std::isfinite(volume) ? std::round(double(volume) * 100.0) : 0.0;
    return "Volume " + std::to_string(sat_cast<int64_t>(percent)) + "%. Drag it, scroll over it, or use Up and Down.";
}

// The tooltip takes its text and key hint from actions::tooltip and is anchored at the control's
// rectangle.
Tooltip control_hint(ControlKind kind, const NowPlaying& np, const Rect& anchor) {
    const actions::HintText hint = actions::tooltip(kind, np, false, 1);
    return {std::string(hint.text), std::string(hint.keys), anchor};
}

// The rectangle of what the pointer is over: a control, the seek or the volume bar.
std::optional<Rect> hovered_rect(const UiState& ui, const ControlsLayout& layout) {
    // volume_hit is itself optional, so hovering the volume area can still yield no rectangle. A
    // hovered control whose kind is missing from the layout also yields none.
    if (std::holds_alternative<hit::SeekBar>(ui.hover)) return layout.seek_hit;
    if (std::holds_alternative<hit::Volume>(ui.hover)) return layout.volume_hit;
    if (const auto* hovered = std::get_if<hit::Control>(&ui.hover))
        if (const Control* c = layout.find(hovered->kind)) return c->rect;
    return std::nullopt;
}

// Visible keyboard focus takes priority over hover. Once focus is visible, a hover never produces
// a hint, even while the focus hint is still waiting out its delay. Either hint needs
// hint_delay_us to have passed since focus_time or hover_time respectively.
std::optional<Tooltip> control_hint_of(const UiState& ui, const NowPlaying& np, const ControlsLayout& layout) {
    // Nothing under an open dialog, help page, panel or menu gives a hint.
    if (!ui.tooltips_enabled || ui.overlay_open() || np.dialog || ui.drag != DragState::None) return std::nullopt;
    const float v = ui.controls_visibility;
    // With controls_visibility at 0.49, no hint is due even after the delay.
    const bool due_bar = v >= 0.5f;
    if (ui.focus && ui.focus_visible) {
        const Control* c = layout.find(*ui.focus);
        if (!c || ui.now - ui.focus_time < ui_timing::hint_delay_us || !due_bar) return std::nullopt;
        return control_hint(c->kind, np, c->rect);
    }
    if (ui.now - ui.hover_time < ui_timing::hint_delay_us || !due_bar) return std::nullopt;
    if (std::holds_alternative<hit::SeekBar>(ui.hover)) {
        return Tooltip{"Seek: click or drag along the bar. Left and Right jump 5 seconds, with Shift 30.",
                       "Left / Right", layout.seek_hit};
    }
    if (std::holds_alternative<hit::Volume>(ui.hover)) {
        // The volume slider can be absent from the layout, and then hovering volume gives no hint.
        if (!layout.volume_hit) return std::nullopt;
        return Tooltip{volume_hint(np.volume), "Up / Down", *layout.volume_hit};
    }
    if (const auto* hovered = std::get_if<hit::Control>(&ui.hover)) {
        const Control* c = layout.find(hovered->kind);
        if (!c) return std::nullopt;
        return control_hint(c->kind, np, c->rect);
    }
    return std::nullopt;
}

}  // namespace

// The test is strictly above 80: 80 gives 64 while 80.5 gives 192. The card's 88*s tile gives 192
// at scale 1 and 64 at scale 0.5 (44 pixels).
uint32_t logo_side(float tile) { return tile > 80.0f ? 192 : 64; }

// Every piece is placed relative to layout.card. For example, at scale 2 the logo is a 176-pixel
// square centred horizontally, and the heading line is 300 pixels below the card top. The open
// button shrinks to 97% about its centre only while the press and the hover are both on OpenBig;
// moving off restores the full size.
DropCardLayout drop_card_layout(const UiState& ui, const ControlsLayout& layout) {
    const float s = ui.scale;
    DropCardLayout d;
    d.card = layout.card;
    const Rect& C = d.card;
    const float cx = C.x + C.width / 2;
    d.accent = {C.x + 48 * s, C.y + s, C.width - 96 * s, 2 * s};
    d.logo = {cx - 44 * s, C.y + 46 * s, 88 * s, 88 * s};
    d.logo_side = logo_side(88 * s);
    d.name_y = C.y + 36 * s;
    d.heading_y = C.y + 150 * s;
    d.subline_y = C.y + 180 * s;
    d.hints_y = C.y + C.height - 36 * s;
    if (const Control* open = layout.find(ControlKind::OpenBig)) {
        const bool pressed = targets_open_button(ui.hover) && targets_open_button(ui.pressed);
        d.open_button = pressed ? kit::shrink(open->rect, 0.97f) : open->rect;
    }
    return d;
}

// The card width is the window width less 16*s margins, clamped between 200*s and 440*s. The
// detail wraps to the width less 48*s of padding, and the tests show at most 8 lines. The height
// is 158*s plus 22*s per line, capped at the window height less 16*s, with the top kept at least
// 8*s down. One line at s=1 gives 180; a 400x200 window gives height 184 at y 8.
ErrorCardLayout error_card_layout(UiState& ui, const NowPlaying& np) {
    const float s = ui.scale;
    const float W = float(ui.viewport_width);
    const float H = float(ui.viewport_height);
    const std::string& detail = np.error_text ? *np.error_text : std::string(error_fallback_text);
    ErrorCardLayout l;
    const float cw = std::max(200 * s, std::min(440 * s, W - 32 * s));
    l.lines = layout_text(ui, kit::regular, detail, 8, 14, cw - 48 * s);
    const float h0 = (22 * float(l.lines.size()) + 158) * s;
    l.card = {W / 2 - cw / 2, std::max(H / 2 - h0 / 2, 8 * s), cw, std::min(h0, H - 16 * s)};
    return l;
}

// The step advances every 90,000 units of now. j is how many steps a dot trails the bright one,
// wrapped to 0..7, and opacity drops 0.11 per step down to a floor of 0.15. At now=90000, step is
// 1: dot 1 gets 1.0 and dot 0 (j=7) gets 0.23. With reduce_motion, every dot stays at 0.7.
float spinner_dot_opacity(uint32_t k, int64_t now, bool reduce_motion) {
    if (reduce_motion) return 0.7f;
    // floor division, so times before 0 step the same way
    const int64_t step = now >= 0 ? now / 90'000 : -((-(now + 1)) / 90'000) - 1;
    // C++ % keeps the sign of the dividend, so adding 8 and taking % again brings negative
    // differences into 0..7.
    const int64_t j = ((int64_t(k) - step) % 8 + 8) % 8;
    return std::max(1.0f - 0.11f * float(j), 0.15f);
}

// Dot k sits at k*45 degrees clockwise from the top, on a radius of 20*s around (W/2, H/2-12*s).
// The y uses minus cos because screen y grows downward. The 3*s offset centres the 6*s square on
// that point.
Rect spinner_dot(uint32_t k, float s, float W, float H) {
    const double a = double(k) * std::numbers::pi / 4;
    return {W / 2 + 20 * s * float(std::sin(a)) - 3 * s, H / 2 - 12 * s - 20 * s * float(std::cos(a)) - 3 * s, 6 * s,
            6 * s};
}

// The hint, leaving the focused control and the one under the pointer uncovered.
std::optional<Tooltip> control_tooltip(const UiState& ui, const NowPlaying& np, const ControlsLayout& layout) {
    // The hovered rectangle is pushed before the focused one, so with both present keep_clear has
    // two entries, hover first. Nothing stops the two from being the same rectangle.
    std::optional<Tooltip> tip = control_hint_of(ui, np, layout);
    if (!tip) return std::nullopt;
    if (const std::optional<Rect> pointed = hovered_rect(ui, layout)) tip->keep_clear.push_back(*pointed);
    if (const Control* focused = ui.focus && ui.focus_visible ? layout.find(*ui.focus) : nullptr)
        tip->keep_clear.push_back(focused->rect);
    return tip;
}

void draw_drop_outline(UiState& ui, Canvas& c, float W, float H) {
    const float s = ui.scale;
    // A crisp 2*s line inset 10*s, then a faint 8*s band inset 13*s. The band's radius is 3*s
    // smaller to match its extra inset, so both corners share a centre.
    c.stroke_rounded_rect({10 * s, 10 * s, W - 20 * s, H - 20 * s}, kit::at(ColorKey::magenta_500), 24 * s, 2 * s,
                          0.9f);
    c.stroke_rounded_rect({13 * s, 13 * s, W - 26 * s, H - 26 * s}, kit::at(ColorKey::magenta_500), 21 * s, 8 * s,
                          0.12f);
}

void draw_player(UiState& ui, Canvas& c, const NowPlaying& np) {
    const ControlsLayout layout = ui.controls(np);
    const float W = layout.size.x;
    const float H = layout.size.y;
    const S state = np.state;
    // The audio disc is painted before the state switch, so a spinner or card lands over it. With
    // no video, paused or ended states show the disc without the play badge.
    const bool audio_only = !np.has_video;
    if (audio_only && (state == S::Paused || state == S::Buffering || state == S::Playing || state == S::Ended))
        draw_audio_disc(ui, c, np, W, H);

    // Idle and Failed clear this flag, so no subtitles or control bar are drawn over the drop card
    // or the error card.
    bool over_picture = true;  // subtitles and the bar follow
    switch (state) {
        case S::Idle:
            draw_drop_card(ui, c, layout);
            over_picture = false;
            break;
        case S::Opening:
        case S::Buffering: draw_spinner(ui, c, W, H); break;
        case S::Paused:
        case S::Ended:
            if (np.has_video) draw_play_badge(ui, c, W, H);
            break;
        case S::Playing: break;
        case S::Failed:
            draw_error_card(ui, c, np);
            over_picture = false;
            break;
    }
    if (over_picture) {
        if (has_subtitles(np)) draw_subtitles(ui, c, np, layout);
        draw_control_bar(ui, c, np, layout);
    }
    // The toast is drawn before the tooltip and the sheets, so those cover it where they overlap.
    draw_toast(ui, c, {ui.scale, W, 0});
    if (const auto tip = control_tooltip(ui, np, layout)) tooltip::draw(ui, c, *tip, W, H);
    audio_panel::draw(ui, c, np);
    help::draw(ui, c, np);
    dialog::draw(ui, c, np);
    // The dialog's item hint wins. The audio panel's tooltip is asked for only when the dialog has
    // none, so at most one item hint is drawn.
    std::optional<Tooltip> item_tip = dialog::hint(ui, np);
    if (!item_tip) item_tip = audio_panel::tooltip(ui);
    if (item_tip) tooltip::draw(ui, c, *item_tip, W, H);
    draw_drop_frame(ui, c, layout, W, H);
    // Menus come last so they lie over every other layer, including the drop frame.
    for (const Menu& menu : ui.menus) draw::menu(ui, c, menu, ui.scale);
}

}  // namespace slx::ui
