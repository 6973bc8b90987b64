// The Disco ball: a mirror ball on a wire over a lit dance floor, with two
// sweeping beams and sparkles in the air. The mirrors are in disco_mirrors.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "viz/effects.hpp"
#include "viz/hash.hpp"
#include "viz/scenes/disco_ball.hpp"
#include "viz/scenes/scenes.hpp"

namespace slx::viz::scenes {

namespace {

// Chosen by variant modulo 3.
constexpr uint32_t backgrounds[] = {0x14070au, 0x180c06u, 0x0e1206u};  // by variant
constexpr uint32_t wire_colour = 0x6e565au;                            // (90, 86, 110)

// Seven rows from 62 % of the height to the bottom, their tops on a t squared curve so rows grow
// taller toward the viewer; row r has 4 + 2r tiles, widening with s.
void dance_floor(VizState& viz, const disco::Frame& f) {
    for (int r = 0; r < 7; ++r) {
        const float t0 = static_cast<float>(r) / 7.0f, t1 = static_cast<float>(r + 1) / 7.0f;
        const int32_t y0 = effects::pixel32_of(0.62f * f.h + 0.38f * f.h * t0 * t0);
        // The minus 1 here and the plus and minus 1 on the tile edges leave dark lines between
        // rows and tiles.
        const int32_t y1 = effects::pixel32_of(0.62f * f.h + 0.38f * f.h * t1 * t1) - 1;
        const float s = 0.35f + 0.9f * t1, depth = 0.5f * (1.0f - t0);
        const int n = 4 + 2 * r;
        for (int c = 0; c < n; ++c) {
            const float u0 = static_cast<float>(c) / static_cast<float>(n) - 0.5f;
            const float u1 = static_cast<float>(c + 1) / static_cast<float>(n) - 0.5f;
            const int32_t x0 = effects::pixel32_of(f.cx + 2.0f * f.w * u0 * s) + 1;
            const int32_t x1 = effects::pixel32_of(f.cx + 2.0f * f.w * u1 * s) - 1;
            const uint32_t colour = viz.pal(static_cast<uint32_t>(9 * c + 24 * r) + f.hue);
            // 31 c / n picks bands from 0 up to 30 across the row.
            const float band = viz.bands[static_cast<size_t>(31 * c / n)];
            // The beat ramp spreads light out from the middle of the front rows: a tile lights
            // once 2.2 times the ramp passes its distance from the centre plus its depth, capped
            // at 0.45; a ramp of 0 lights nothing.
            const float sweep =
                std::min(1.0f, std::max(0.0f, 2.2f * viz.beat_ramp - (2.0f * std::fabs((u0 + u1) / 2.0f) + depth))) *
                0.45f;
            const float checker = (c + r) % 2 == 0 ? 0.08f : 0.03f;
            effects::add_rect(viz, x0, y0, x1, y1, colour, (band * 0.25f + sweep + checker) * f.gain);
        }
    }
}

// A fading wedge from (ox, oy) along angle, sampled every 2 pixels for 1.4 heights, its half width
// growing by 0.07 per pixel.
void beam(VizState& viz, const disco::Frame& f, float angle, float ox, float oy, uint32_t colour, float strength) {
    const float reach = 1.4f * f.h;
    const int64_t n = effects::pixel_of(reach);
    if (n < 2) return;
    const float c = std::cos(angle), s = std::sin(angle);
    for (int64_t i = 0; i < n / 2; ++i) {
        const float t = 2.0f * static_cast<float>(i), half = 0.07f * t;
        const float x = ox + t * c, y = oy + t * s;
        const float fade = (1.0f - t / reach) * strength;
        // Steps across the beam that cannot reach a canvas column are
        // skipped; the beams lean at most about 55 degrees, so s is never 0
        // for long.
        float first = 0.0f, last = 2.0f * half;
        if (s != 0.0f) {
            // A step k lands on column x minus (k minus half) times s, so only k with that column
            // between -1 and width + 1 is kept; a and b are those bounds expressed as offsets
            // across the beam.
            const float a = (x - static_cast<float>(viz.width) - 1.0f) / s, b = (x + 1.0f) / s;
            first = std::max(first, std::ceil(std::min(a, b) + half));
            last = std::min(last, std::floor(std::max(a, b) + half));
        }
        for (float k = first; k <= last; k += 1.0f) {
            const float across = -half + k;
            // Linear fall-off from the beam's middle; the 0.5 floor avoids dividing by zero at the
            // origin.
            const float weight = fade * (1.0f - std::fabs(across) / std::max(half, 0.5f));
            effects::add_at(viz, effects::pixel_of(x - across * s), effects::pixel_of(y + across * c), weight, colour);
        }
    }
}

// 150 sparkles whose places and twinkle rates come from hashing their index, so the same time
// gives the same picture; brightness is e cubed and dim ones are skipped.
void sparkles(VizState& viz, const disco::Frame& f) {
    for (uint32_t i = 0; i < 150; ++i) {
        const float u = hash16(i * golden ^ 0xfc579ac7u), v = hash16(i * golden ^ 0x82436532u);
        const float e = std::max(0.0f, std::sin(50.0f * u + 3.0f * f.t * (2.0f + 5.0f * v)));
        const float b = (0.35f + 0.8f * viz.treble + 0.5f * viz.beat_pulse) * e * e * e * f.gain;
        if (b < 0.06f) continue;
        const float ds = (0.02f + 0.04f * u) * f.t;
        // Drift wraps with fmod, so sparkles stay on the canvas and in the top 82 % of the height.
        const int64_t x = effects::pixel_of(std::fmod(u + 0.5f * ds, 1.0f) * f.w);
        const int64_t y = effects::pixel_of(std::fmod(v + 0.3f * ds, 1.0f) * 0.82f * f.h);
        effects::add_at(viz, x, y, b, white);
        const int64_t n = effects::pixel_of(2.5f * e + 1.0f);
        const uint32_t colour = viz.pal(static_cast<uint32_t>(255.0f * u) + f.hue);
        for (int64_t k = 1; k <= n; ++k) {
            // Cross arms fade linearly: with n = 3 the weights are 0.75, 0.5 and 0.25 of b.
            const float weight = b * (1.0f - static_cast<float>(k) / static_cast<float>(n + 1));
            effects::add_at(viz, x - k, y, weight, colour);
            effects::add_at(viz, x + k, y, weight, colour);
            effects::add_at(viz, x, y - k, weight, colour);
            effects::add_at(viz, x, y + k, weight, colour);
        }
    }
}

}  // namespace

// The background is filled first because every later layer adds light; light_facets runs before
// draw_ball because the ball shines by its table.
void disco_ball(VizState& viz, const FrameStep& step) {
    viz.step_stage(step);
    const disco::Frame f = disco::frame_of(viz);
    effects::fill(viz, backgrounds[viz.variant % 3]);
    dance_floor(viz, f);

    constexpr float quarter_turn = std::numbers::pi_v<float> / 2.0f;
    const float beam_strength = (0.11f + 0.12f * viz.treble) * f.gain;
    // Minus a quarter turn points up; the left beam leans right by 0.35 rad and the right beam
    // left, each swinging 0.6 rad, 2.1 rad out of phase.
    beam(viz, f, std::sin(0.7f * viz.sway_phase) * 0.6f + 0.35f - quarter_turn, 0.12f * f.w, 0.98f * f.h,
         viz.pal(f.hue), beam_strength);
    beam(viz, f, std::sin(0.7f * viz.sway_phase + 2.1f) * 0.6f - 0.35f - quarter_turn, 0.88f * f.w, 0.98f * f.h,
         viz.pal(f.hue + 90), beam_strength);

    const disco::FacetTable facets = disco::light_facets(viz, f);
    sparkles(viz, f);
    // The wire hangs from the top edge to the top of the ball.
    effects::line(viz, wire_colour, 0, f.cx, 0.0f, f.cx, f.cy - f.rb, 0.8f);
    disco::draw_ball(viz, f, facets);
    effects::soft_disc(viz, viz.pal(f.hue + 40), f.cx, f.cy, 1.9f * f.rb,
                       0.1f + 0.14f * viz.bass + 0.1f * viz.beat_pulse);
    // A small highlight up and left of the ball's centre.
    effects::soft_disc(viz, white, f.cx - 0.35f * f.rb, f.cy - 0.4f * f.rb, 0.18f * f.rb, 0.6f);
}

}  // namespace slx::viz::scenes
