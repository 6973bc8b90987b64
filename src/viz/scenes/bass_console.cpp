/*
 * Draws the console act of the Bass machine onto the canvas through the effects helpers, reading
 * the smoothed values in VizState. The layout scales with the picture: a body 82% wide and 62%
 * tall, two speakers whose cones widen with bass, a 16-column LED meter fed by pairs of bands,
 * needle meters for bass and mid, and two reels turned by spin_phase. A flash of 1 brightens the
 * rings and lit segments by 12%.
 */
#include "viz/scenes/bass_console.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "viz/effects.hpp"

namespace slx::viz::scenes {

namespace {

constexpr uint32_t body_colour = 0x1a0e10u;    // (16, 14, 26)
constexpr uint32_t handle_colour = 0x5a4246u;  // (70, 66, 90)
constexpr uint32_t cone_colour = 0x422c30u;    // (48, 44, 66)
constexpr uint32_t cap_colour = 0xdcc4c8u;     // (200, 196, 220)
constexpr uint32_t meter_face = 0x281a1eu;     // (30, 26, 40)
constexpr uint32_t needle_colour = 0x78c8ffu;  // (255, 200, 120)
constexpr uint32_t hub_colour = 0x50383cu;     // (60, 56, 80)
constexpr uint32_t spoke_colour = 0xe6ced2u;   // (210, 206, 230)
// Weight for segments above the level, so an idle meter still shows faintly.
constexpr float unlit_weight = 0.08f;
constexpr int led_segments = 10;

// Green for the first six segments, amber for two, red at the top.
uint32_t segment_colour(int segment) {
    if (segment < 6) return 0x8cff4du;  // (77, 255, 140)
    if (segment < 8) return 0x5ad6ffu;  // (255, 214, 90)
    return 0x6e5affu;                   // (255, 90, 110)
}

// Adds the colour over the pixels of [x0, x1) x [y0, y1), truncated bounds.
void fill(VizState& viz, float x0, float y0, float x1, float y1, uint32_t colour, float weight) {
    const auto pixel = [](float v) { return static_cast<int32_t>(effects::pixel_of(v)); };
    effects::add_rect(viz, pixel(x0), pixel(y0), pixel(x1), pixel(y1), colour, weight);
}

}  // namespace

void bass_console(VizState& viz) {
    const float w = static_cast<float>(viz.width), h = static_cast<float>(viz.height);
    const float gain = 1.0f + 0.12f * viz.flash;
    const float bw = 0.82f * w, bh = 0.62f * h;
    const float x0 = 0.5f * w - 0.5f * bw, y0 = 0.52f * h - 0.5f * bh;
    // One palette colour that walks with phase at five times its rate, shared by the top edge and
    // the cone rings.
    const uint32_t accent = viz.pal(viz.phase_position(5.0f));

    fill(viz, x0, y0, x0 + bw, y0 + bh, body_colour, 1.0f);
    effects::line(viz, effects::scaled(accent, 0.4f), 1, x0, y0, x0 + bw, y0, 1.0f);
    effects::line(viz, handle_colour, 1, x0 + 0.2f * bw, y0 - 6.0f, x0 + 0.8f * bw, y0 - 6.0f, 1.0f);

    const float sy = 0.52f * h + 0.04f * bh, rs = 0.3f * bh * (1.0f + 0.05f * viz.bass);
    for (const float sx : {x0 + 0.16f * bw, x0 + 0.84f * bw}) {
        effects::soft_disc(viz, cone_colour, sx, sy, 1.06f * rs, 0.9f);
        for (int k = 0; k < 6; ++k) {
            const float f = static_cast<float>(k) / 6.0f;
            const float r = (1.0f - 0.8f * f) * rs;
            // Outer rings answer bass more and inner ones carry more steady light: at f = 0 bass
            // adds up to 0.3 on a base of 0.14, at f = 5/6 the base is 0.29 and bass adds 0.05.
            const float weight = ((1.0f - f) * 0.3f * viz.bass + 0.14f + 0.18f * f) * gain;
            // Rings under one pixel are skipped.
            if (r >= 1.0f) effects::ring(viz, effects::scaled(accent, weight), sx, sy, r, 1.0f);
        }
        effects::soft_disc(viz, cap_colour, sx, sy, 0.18f * rs, 0.8f);
    }

    const float mx0 = x0 + 0.3f * bw, cw = 0.4f * bw / 16.0f;
    const float sh = 0.035f * bh, yb = 0.52f * h + 0.3f * bh;
    for (size_t k = 0; k < 16; ++k) {
        // Bands 0 to 31 are averaged in pairs into 16 columns and clamped to 0..1.
        const float m = std::clamp((viz.bands[2 * k] + viz.bands[2 * k + 1]) / 2.0f, 0.0f, 1.0f);
        // m = 0 lights none, m = 1 all ten, and m = 0.5 gives 10 x 0.536 = 5.36, rounded up to 6.
        const int lit = static_cast<int>(std::ceil(10.0f * std::pow(m, 0.9f)));
        const float left = mx0 + static_cast<float>(k) * cw + 1.0f, right = mx0 + static_cast<float>(k + 1) * cw - 1.0f;
        for (int s = 0; s < led_segments; ++s) {
            const float top = yb - static_cast<float>(s + 1) * sh;
            // Segments stack up from yb with 1.5 pixels between neighbours, and columns are inset
            // one pixel on each side.
            fill(viz, left, top, right, top + sh - 1.5f, segment_colour(s), s < lit ? 0.9f * gain : unlit_weight);
        }
    }

    const float yv = 0.52f * h - 0.12f * bh;
    for (const auto& [mx, v] : {std::pair{x0 + 0.4f * bw, viz.bass}, {x0 + 0.6f * bw, viz.mid}}) {
        fill(viz, mx - 18.0f, yv - 22.0f, mx + 18.0f, yv, meter_face, 1.0f);
        // Maps 0..1 onto -0.9..0.9 radians from straight up: 0.5 points up, 0 swings left.
        const float a = std::clamp(v, 0.0f, 1.0f) * 1.8f - 0.9f;
        effects::line(viz, needle_colour, 0, mx, yv, mx + 20.0f * std::sin(a), yv - 20.0f * std::cos(a), 0.9f);
    }

    const float ry = 0.52f * h + 0.38f * bh;
    for (const float rx : {x0 + 0.42f * bw, x0 + 0.58f * bw}) {
        effects::soft_disc(viz, hub_colour, rx, ry, 8.0f, 0.8f);
        for (int q = 0; q < 3; ++q) {
            // Three spokes 120 degrees apart.
            const float a = viz.spin_phase + static_cast<float>(q) * 2.0f * std::numbers::pi_v<float> / 3.0f;
            effects::line(viz, spoke_colour, 0, rx, ry, rx + 7.0f * std::cos(a), ry + 7.0f * std::sin(a), 0.9f);
        }
    }
}

}  // namespace slx::viz::scenes
