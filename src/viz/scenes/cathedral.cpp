// The Bass cathedral: a vaulted tunnel shaded per pixel from a map of its
// geometry, zooming and shaking with the bass, held to a steady exposure.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/arith.hpp"
#include "viz/scenes/scenes.hpp"
#include "viz/scenes/shaping.hpp"

namespace slx::viz::scenes {

namespace {

// Angles are stored in table units, 256 per turn, so this converts radians.
constexpr float two_pi = 2.0f * std::numbers::pi_v<float>;
// Tone curve entries; the shading clamps its index to the last one.
constexpr size_t tone_size = 1024;

// Works out, once per canvas size, everything in the shading that depends only on a pixel's radius
// and angle, so the per-frame loop needs no sqrt, atan2 or exp. Coordinates are in half-heights
// from the centre, so a circle stays round on wide canvases.
void build_map(VizState& viz) {
    CathedralState& c = viz.cathedral;
    const float w = static_cast<float>(viz.width), h = static_cast<float>(viz.height);
    c.map.clear();
    c.map.reserve(viz.width * viz.height);
    for (uint64_t y = 0; y < viz.height; ++y) {
        for (uint64_t x = 0; x < viz.width; ++x) {
            const float px = (static_cast<float>(x) + 0.5f - w / 2.0f) / (h / 2.0f);
            const float py = (static_cast<float>(y) + 0.5f - h / 2.0f) / (h / 2.0f);
            // The floor keeps inv_radius finite at the centre pixel: at most 250.
            const float r = std::max(std::sqrt(px * px + py * py), 0.004f);
            CathedralCell cell;
            cell.inv_radius = 1.0f / r;
            // atan2's range of minus pi to pi becomes 0 to 256, matching the 256-entry sine and
            // palette tables.
            cell.angle = (std::atan2(py, px) / two_pi + 0.5f) * 256.0f;
            cell.depth_glow = std::exp(-1.45f * r);
            cell.centre_glow = std::exp(-6.0f * r);
            cell.arch_window = smooth(clamp01((0.95f - r) / 0.75f));
            cell.ray_window = smooth(clamp01((1.1f - r) / 0.7f)) * smooth(std::min(1.0f, r / 0.6f));
            cell.vignette = 1.0f - 0.5f * smooth(clamp01((r - 0.6f) / 0.9f));
            cell.ring_phase = 14.0f * r / two_pi * 256.0f;
            cell.ripple_window = smooth(clamp01((1.2f - r) / 1.1f));
            c.map.push_back(cell);
        }
    }
    // The tone curve does not depend on size, so a rebuild for a new size keeps it.
    if (!c.tone.empty()) return;
    c.tone.resize(tone_size);
    for (size_t i = 0; i < tone_size; ++i) {
        const float x = static_cast<float>(i) / 256.0f;
        // x runs from 0 to almost 4; x / (1 + x) compresses it and the power 0.85 lifts the darks:
        // i = 256 gives 0.5 to the 0.85, about 0.555, times 255 is 141.
        c.tone[i] = sat_cast<uint8_t>(std::clamp(255.0f * std::pow(x / (1.0f + x), 0.85f), 0.0f, 255.0f));
    }
}

// Holds the mean channel value within 12 % of the previous picture's.
void expose(VizState& viz) {
    CathedralState& c = viz.cathedral;
    uint64_t sum = 0;
    for (size_t i = 0; i < viz.canvas.size(); i += 4) sum += viz.canvas[i] + viz.canvas[i + 1] + viz.canvas[i + 2];
    // The mean of the three colour channels over all pixels; the max with 1 keeps an empty canvas
    // from dividing by zero.
    const float m = static_cast<float>(sum) / static_cast<float>(std::max<uint64_t>(1, viz.width * viz.height)) / 3.0f;
    // On the first picture (exposure below 1) or a near-black one, the mean is taken as it is,
    // with no correction.
    if (c.exposure < 1.0f || m < 0.5f) {
        c.exposure = m;
        return;
    }
    // The target is the new mean pulled into 88 % to 112 % of the last exposure: last 100 and mean
    // 140 give 112.
    const float t = std::clamp(m, 0.88f * c.exposure, 1.12f * c.exposure);
    if (std::fabs(t - m) <= 0.05f) {
        c.exposure = m;
        return;
    }
    // f is a gain with 256 as 1, capped at double; the example above gives 112 / 140 times 256,
    // about 205.
    const uint32_t f = std::min(512u, sat_cast<uint32_t>(t / m * 256.0f));
    for (size_t i = 0; i < viz.canvas.size(); i += 4)
        for (size_t ch = 0; ch < 3; ++ch)
            viz.canvas[i + ch] = static_cast<uint8_t>(std::min(255u, (viz.canvas[i + ch] * f) >> 8));
    // The target, not the measured mean, is kept, so the next window is centred on what was
    // actually shown.
    c.exposure = t;
}

}  // namespace

void cathedral(VizState& viz, const FrameStep& step) {
    CathedralState& c = viz.cathedral;
    if (step.advancing) {
        c.clock += step.dt * step.speed;
        // The pulse falls by 3.6 per second, from 1 to 0 in about 0.28 s.
        c.pulse = std::max(0.0f, c.pulse - 3.6f * step.dt);
        // The first picture after an accepted beat.
        if (!step.calm && step.fresh_beat) c.pulse = 1.0f;
    }
    // The map is indexed by pixel below, so it must match the canvas size before shading.
    if (c.map.size() != viz.width * viz.height) build_map(viz);

    const float w_h = static_cast<float>(viz.height);
    // Calm mode zeroes the kick, which removes the shake, the kick's zoom and the colour split;
    // the bass still zooms.
    const float kick = step.calm ? 0.0f : std::max(c.pulse, 0.35f * viz.bass);
    const float fl = step.calm ? 0.0f : viz.flash;
    // Shake reaches 3 % of the height and at least one pixel: 540 rows give 16.2.
    const float amplitude = std::max(0.03f * w_h, 1.0f);
    // The shake moves the map lookup rather than the pixels; the lookup is clamped to the edges
    // below.
    const int64_t ox = sat_cast<int32_t>(std::sin(63.0f * c.clock) * kick * amplitude);
    const int64_t oy = sat_cast<int32_t>(std::cos(57.0f * c.clock) * kick * amplitude);
    const float twist = 0.35f * std::sin(0.2f * c.clock) / two_pi * 256.0f;
    // A kick of 1 and bass of 1 give 1 / (1 - 0.19), about 1.23, pulling the tunnel closer.
    const float zoom = 1.0f / (1.0f - (0.09f * kick + 0.1f * viz.bass));
    // Red samples the depth at minus split and blue at plus split, so the kick fringes the arches
    // in colour.
    const float split = 1.2f * (0.004f + 0.02f * kick);
    const float rays_phase = 2.0f * c.clock / two_pi * 256.0f;
    const float ripple_phase = 10.0f * fl / two_pi * 256.0f;
    // (1 + sin) / 2 from the sine table, one period per 256.
    const auto wave = [&viz](float v) {
        return static_cast<float>(viz.sine[static_cast<uint32_t>(sat_cast<int32_t>(v)) & 0xff] + 1024) / 2048.0f;
    };
    const auto lut = [&viz](float v) { return viz.palette_lut[static_cast<uint32_t>(sat_cast<int32_t>(v)) & 0xff]; };
    const Rgb a_colour = viz.palette_lut[153], b_colour = viz.palette_lut[38];
    const float shift[3] = {-split, 0.0f, split};
    const float glow_weight[3] = {1.0f, 0.9f, 0.8f};
    const float flash_lift[3] = {0.09f, 0.07f, 0.1f};
    const float centre = 1.4f + 3.2f * viz.bass, arches = 0.8f + 1.8f * viz.bass, walls = 0.6f + 0.9f * viz.mid;
    const float rays_gain = 0.15f + 0.7f * viz.treble;

    const int64_t w = static_cast<int64_t>(viz.width), h = static_cast<int64_t>(viz.height);
    for (int64_t y = 0; y < h; ++y) {
        const int64_t my = std::clamp<int64_t>(y + oy, 0, h - 1);
        for (int64_t x = 0; x < w; ++x) {
            const CathedralCell& cell = c.map[static_cast<size_t>(my * w + std::clamp<int64_t>(x + ox, 0, w - 1))];
            const float a = cell.angle + twist;
            const float pillars = wave(24.0f * a);
            const float d = cell.inv_radius * zoom;
            // Depth along the tunnel, scrolling with the clock so the arches come toward the
            // viewer.
            const float z = 1.2f * d - 2.2f * c.clock;
            const Rgb p1 = lut((0.05f * z + a * 0.5f / 256.0f) * 256.0f);
            const Rgb p2 = lut((0.05f * z + 0.3f) * 256.0f);
            const float ub = wave(16.0f * a + rays_phase);
            // The sixth power narrows the bright part of each ray to a thin spoke.
            const float ub6 = ub * ub * ub * ub * ub * ub;
            // The ring wave runs from minus 1 to 1; only its positive half lights the ripple term.
            const float q = 2.0f * wave(cell.ring_phase - ripple_phase) - 1.0f;
            const uint8_t p1c[3] = {p1.r, p1.g, p1.b}, p2c[3] = {p2.r, p2.g, p2.b};
            const uint8_t ac[3] = {a_colour.r, a_colour.g, a_colour.b}, bc[3] = {b_colour.r, b_colour.g, b_colour.b};
            uint8_t* pixel = &viz.canvas[static_cast<size_t>(y * w + x) * 4];
            for (int ch = 0; ch < 3; ++ch) {
                const float zc = z + 1.2f * d * shift[ch];
                const float arch =
                    smooth(clamp01((0.14f - std::fabs(zc / 2.0f - std::floor(zc / 2.0f) - 0.5f)) / 0.12f));
                const float ud = wave(3.0f * zc / two_pi * 256.0f);
                const float v =
                    1.3f * (centre * glow_weight[ch] * cell.centre_glow +
                            static_cast<float>(p2c[ch]) / 255.0f * arch * cell.arch_window * arches * cell.depth_glow +
                            static_cast<float>(p1c[ch]) / 255.0f * ud * pillars * cell.depth_glow * walls +
                            static_cast<float>(ac[ch]) / 255.0f * ub6 * cell.ray_window * rays_gain +
                            static_cast<float>(bc[ch]) / 255.0f * std::max(q, 0.0f) * 0.9f * fl * cell.ripple_window +
                            flash_lift[ch] * fl);
                const float over = std::max(0.0f, v - 0.6f);
                // Above 0.6 the value gets a quadratic boost: v = 1 gives 1.192 and index 305 at
                // full vignette.
                const uint32_t index = sat_cast<uint32_t>(256.0f * cell.vignette * (v + 1.2f * over * over));
                pixel[ch] = c.tone[std::min<uint32_t>(1023, index)];
            }
            pixel[3] = 255;
        }
    }
    // Exposure runs on the finished picture, so it can scale every pixel written above.
    expose(viz);
}

}  // namespace slx::viz::scenes
