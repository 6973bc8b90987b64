/*
 * Paints the overlay that sits on the visualizer's picture: a top and a bottom gradient shade, an
 * optional title block for the current track, a back chip with a scene and palette label, a card
 * shown while the visualizer is stopped, and a pill of icon controls placed from the rects in
 * `g.viz_controls`. `draw_visualizer_view` drives it. It clamps the controls' visibility to zero
 * or more and passes that opacity to the top shade, the chrome and the pill. The bottom shade and
 * the stopped card always draw at opacity 1. Below the threshold the chrome and the pill are
 * skipped outright, and the title block sits lower.
 */
#include "ui/library/visualizer_view.hpp"

#include <algorithm>

#include "ui/actions/hint_texts.hpp"
#include "ui/icon/icon.hpp"
#include "ui/kit/text_layout.hpp"
#include "ui/library/draw.hpp"
#include "ui/library/paint_impl.hpp"
#include "ui/now_playing.hpp"
#include "ui/upper_case.hpp"
#include "viz/catalogue.hpp"

namespace slx::lib_ui {

namespace {

// Number of palettes `visualizer_label` accepts; any index at or above it is named as palette 0.
constexpr uint8_t palette_count = 4;
// The top chrome and the pill draw only when opacity is above this, so a fully faded overlay
// spends nothing on them.
constexpr float chrome_shown_above = 0.01f;
// Above this opacity the title block sits at 202*s from the bottom instead of 190*s.
constexpr float title_lifts_above = 0.3f;
constexpr uint32_t shade_ink = 0x07060D;

// Letter spacing counts once per character.
float spaced_width(UiState& ui, uint8_t face, std::string_view text, float size, float spacing) {
    size_t chars = 0;
    // UTF-8 continuation bytes have top bits 10, so only lead bytes are counted. For example, "·"
    // is two bytes but adds one spacing.
    for (unsigned char b : text) chars += (b & 0xC0) != 0x80;
    // Adds spacing after every character, the last included, matching how the width is used to
    // right-align the label.
    return ui.caches.fonts.measure_text(face, text, size) + spacing * float(chars);
}

void draw_shades(Canvas& c, float W, float H, float s, float o) {
    // The top shade is 84*s tall and fades from ink_900 at 0.7 alpha to fully transparent; it is
    // drawn at `o`, so it vanishes with the controls.
    c.fill_rect_paint({0, 0, W, 84 * s},
                      Paint::vertical(kit::rgba_at(ColorKey::ink_900, 0.7f), kit::fixed(shade_ink, 0)), o);
    // The bottom shade is 210*s tall and always drawn at opacity 1, so the title block stays
    // readable when the controls fade.
    c.fill_rect_paint({0, H - 210 * s, W, 210 * s},
                      Paint::vertical(kit::fixed(shade_ink, 0), kit::rgba_at(ColorKey::ink_900, 0.78f)), 1);
}

// Above the bottom shade's thick part: on the picture itself.
void draw_title_block(UiState& ui, Canvas& c, const NowPlaying& np, float W, float H, float o, BackdropInk ink) {
    const float s = ui.scale;
    // With H=720 and s=1 this gives y=518 while o>0.3, and y=530 otherwise.
    const float y = H - (o > title_lifts_above ? 202 : 190) * s;
    // Clamped so a viewport narrower than 80*s never yields a negative text width.
    const float width = std::max(W - 80 * s, 0.0f);
    text_at(ui, c, kit::bold, np.title, ink(ColorKey::text_strong), 34 * s, 40 * s, y, width, 1, -0.4f * s);
    text_at(ui, c, kit::medium, np.artist, ink(ColorKey::text_body), 20 * s, 40 * s, y + 34 * s, width);
    // An unknown duration shows "--:--" after the formatted position.
    const std::string time = actions::format_duration(np.position) + " / " +
                             (np.duration ? actions::format_duration(*np.duration) : std::string("--:--"));
    text_at(ui, c, kit::mono, time, ink(ColorKey::cyan_400), 13 * s, 40 * s, y + 62 * s);
}

void draw_top_chrome(UiState& ui, Canvas& c, const VisualizerSettings& settings, float W, float o) {
    const float s = ui.scale;
    // A radius of 19*s is half the chip's 38*s height, which makes its ends fully round.
    const Rect chip{24 * s, 20 * s, 110 * s, 38 * s};
    c.fill_rounded_rect(chip, kit::solid(ColorKey::ink_900, 0.7f), 19 * s, o);
    c.stroke_rounded_rect(chip, kit::at(ColorKey::white, 0.2f), 19 * s, s, o);
    icon::render(ui.caches.icons, c, Icon::ChevronLeft, 46 * s, 39 * s, 18 * s, kit::at(ColorKey::text_body), false, o);
    text_at(ui, c, kit::medium, "Esc  Back", kit::at(ColorKey::text_body), 13 * s, 64 * s, 39 * s, -1, o);

    const std::string label = visualizer_label(settings);
    const float size = 11.5f * s;
    const float spacing = 1.2f * s;
    // Right-aligns the label so its spaced right edge falls 28*s from the viewport's edge.
    const float x = W - 28 * s - spaced_width(ui, kit::mono_bold, label, size, spacing);
    ui.caches.fonts.draw_text(c, kit::mono_bold, label, kit::at(ColorKey::cyan_400), size, x,
                              kit::baseline(39 * s, size), o, spacing);
}

// Shown whatever the controls' opacity, so a stopped visualizer always says how to start it.
void draw_stopped_card(UiState& ui, Canvas& c, float W, float H) {
    const float s = ui.scale;
    // The card is 500*s wide, centred horizontally, with its top 110*s above the middle. At
    // 1280x720 and s=1 it spans x 390–890 and y 250–440.
    const Rect card{(W - 500 * s) / 2, H / 2 - 110 * s, 500 * s, 190 * s};
    c.fill_rounded_rect(card, kit::solid(ColorKey::ink_800, 0.94f), 24 * s, 1);
    c.stroke_rounded_rect(card, kit::at(ColorKey::border_subtle), 24 * s, s, 1);
    icon::render(ui.caches.icons, c, Icon::Sparkles, W / 2, card.y + 52 * s, 30 * s, kit::at(ColorKey::violet_400),
                 false, 1);
    // Reduced motion changes only the wording, never whether the card appears.
    const bool calm = ui.reduce_motion;
    kit::text_centred(ui.caches.fonts, c, kit::bold, calm ? "The visualizer is resting." : "The visualizer is off.",
                      kit::at(ColorKey::text_strong), 22 * s, W / 2, card.y + 100 * s, 1, -0.2f * s);
    const char* body =
        calm ? "Motion is reduced on this device. Press Enter to start a calm version." : "Press Enter to start it.";
    float line_y = card.y + 130 * s;
    // Each wrapped line is centred on W/2, and successive lines sit 22*s apart.
    for (const std::string& line : ui::layout_text(ui, kit::regular, body, 2, 14 * s, 440 * s)) {
        kit::text_centred(ui.caches.fonts, c, kit::regular, line, kit::at(ColorKey::text_muted), 14 * s, W / 2, line_y,
                          1, 0);
        line_y += 22 * s;
    }
}

// Codes 3, 4 and 5 also stay lit while their toggle is on (title overlay, running,
// `np.viz_cycle`); every other code lights only on hover.
bool control_lit(const LibUi& st, const NowPlaying& np, uint8_t code, bool hovered) {
    switch (code) {
        case 3: return hovered || st.title_overlay;
        case 4: return hovered || st.viz_running;
        case 5: return hovered || np.viz_cycle;
        default: return hovered;
    }
}

// Code 4 shows Pause while running and Play otherwise; any code above 4 falls to Refresh.
Icon control_icon(const LibUi& st, uint8_t code) {
    switch (code) {
        case 0: return Icon::ChevronLeft;
        case 1: return Icon::ChevronRight;
        case 2: return Icon::Sparkles;
        case 3: return Icon::Info;
        case 4: return st.viz_running ? Icon::Pause : Icon::Play;
        default: return Icon::Refresh;
    }
}

void draw_control_pill(UiState& ui, Canvas& c, const LibGeometry& g, const NowPlaying& np,
                       const VisualizerSettings& settings, float o) {
    const std::vector<CodeRect>& controls = g.viz_controls;
    // With no controls, not even the pill's background is drawn.
    if (controls.empty()) return;
    const float s = ui.scale;
    const LibUi& st = ui.lib;
    const Rect& r0 = controls.front().rect;
    const Rect& rn = controls.back().rect;
    // The pill spans from the first rect's left to the last rect's right, plus 14*s each side and
    // 8*s above and below. Its width assumes the last rect is the rightmost, and its height is
    // taken from the first rect.
    const Rect pill{r0.x - 14 * s, r0.y - 8 * s, rn.x + rn.width - r0.x + 28 * s, r0.height + 16 * s};
    c.drop_shadow(pill, kit::fixed(0x05020F, 0x96).draw_word(), pill.height / 2, 6 * s, 20 * s, o);
    c.fill_rounded_rect(pill, kit::solid(ColorKey::ink_800, 0.92f), pill.height / 2, o);
    c.stroke_rounded_rect(pill, kit::at(ColorKey::white, 0.14f), pill.height / 2, s, o);
    for (const CodeRect& control : controls) {
        const Rect& r = control.rect;
        // A control counts as hovered only when the hover is a viz control whose `sub` equals this
        // control's code.
        const bool hovered = st.hover.kind == HitKind::VizControl && st.hover.sub == control.code;
        if (hovered) c.fill_rounded_rect(r, kit::solid(ColorKey::white, 0.12f), r.width / 2, o);
        const uint32_t color =
            kit::at(control_lit(st, np, control.code, hovered) ? ColorKey::cyan_400 : ColorKey::text_body);
        icon::render(ui.caches.icons, c, control_icon(st, control.code), r.x + r.width / 2, r.y + r.height / 2, 18 * s,
                     color, false, o);
    }
    // The scene name is centred in the gap between the first two controls, so it needs at least
    // two.
    if (controls.size() < 2) return;
    const Rect& first = controls[0].rect;
    const float gap_left = first.x + first.width;
    const float centre = (gap_left + controls[1].rect.x) / 2;
    kit::text_centred(ui.caches.fonts, c, kit::medium, viz::scene_name(settings.scene), kit::at(ColorKey::text_strong),
                      13 * s, centre, first.y + first.height / 2, o, 0);
}

}  // namespace

std::string visualizer_label(const VisualizerSettings& settings) {
    // Only the palette is clamped here; an out-of-range scene is left to `viz::scene_name`.
    const uint8_t palette = settings.palette < palette_count ? settings.palette : 0;
    return ui::upper_case(viz::scene_name(settings.scene)) + " · " + ui::upper_case(viz::palette_name(palette));
}

void draw_visualizer_view(UiState& ui, Canvas& c, const LibGeometry& g, const NowPlaying& np,
                          const VisualizerSettings& settings, bool visualizer_behind) {
    const float W = float(ui.viewport_width);
    const float H = float(ui.viewport_height);
    // A negative visibility is treated as fully faded.
    const float o = std::max(ui.controls_visibility, 0.0f);
    draw_shades(c, W, H, ui.scale, o);
    // The title shows only when the overlay is on and something is loaded. `BackdropInk` chooses
    // inks by whether the visualizer's picture is behind.
    if (ui.lib.title_overlay && np.state != PlaybackState::Idle)
        draw_title_block(ui, c, np, W, H, o, BackdropInk{visualizer_behind});
    if (o > chrome_shown_above) draw_top_chrome(ui, c, settings, W, o);
    // Drawn regardless of `o`, and before the pill so the pill paints over it.
    if (!ui.lib.viz_running) draw_stopped_card(ui, c, W, H);
    if (o > chrome_shown_above) draw_control_pill(ui, c, g, np, settings, o);
}

}  // namespace slx::lib_ui
