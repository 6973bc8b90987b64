// The Bass machine: three acts the stage takes turns between (the speaker
// wall, the console and the turntable), faded through black between acts.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

#include "viz/effects.hpp"
#include "viz/hash.hpp"
#include "viz/scenes/bass_console.hpp"
#include "viz/scenes/bass_machine.hpp"
#include "viz/scenes/scenes.hpp"

namespace slx::viz::scenes {

namespace {

constexpr uint32_t rivet_colour = 0xaa9296u;          // (150, 146, 170)
constexpr uint32_t platter_rim = 0x2a1c1eu;           // (30, 28, 42)
constexpr uint32_t platter_colour = 0x0e090au;        // (10, 9, 14)
constexpr uint32_t machine_spoke_colour = 0xfaf0ffu;  // (255, 240, 250)
constexpr uint32_t pivot_colour = 0x6e565au;          // (90, 86, 110)
constexpr uint32_t arm_colour = 0xd2babeu;            // (190, 186, 210)
constexpr size_t marquee_lights = 110;

// Mean over first to last inclusive: (0, 3) averages four bands.
float band_mean(const VizState& viz, size_t first, size_t last) {
    const float sum = std::accumulate(viz.bands.begin() + static_cast<ptrdiff_t>(first),
                                      viz.bands.begin() + static_cast<ptrdiff_t>(last) + 1, 0.0f);
    return sum / static_cast<float>(last - first + 1);
}

void frames(VizState& viz, uint32_t base) {
    const float w = static_cast<float>(viz.width), h = static_cast<float>(viz.height);
    // Four outlines 1.5 to 6.3 pixels in, brightest outermost.
    for (const auto& [i, k] : {std::pair{1.5f, 0.34f}, {3.1f, 0.27f}, {4.7f, 0.2f}, {6.3f, 0.13f}}) {
        const uint32_t colour = effects::scaled(base, k);
        effects::line(viz, colour, 0, i, i, w - i, i, 1.0f);
        effects::line(viz, colour, 0, i, h - i, w - i, h - i, 1.0f);
        effects::line(viz, colour, 0, i, i, i, h - i, 1.0f);
        effects::line(viz, colour, 0, w - i, i, w - i, h - i, 1.0f);
    }
}

void sparks(VizState& viz, float gain) {
    const uint32_t offset = viz.phase_position(14.0f);
    for (const Spark& spark : viz.sparks) {
        const uint32_t colour = viz.pal(spark.colour + offset);
        // Sparks of size 3 or more trail over about size pixels, smaller ones over 2.
        const int64_t n = spark.size >= 3.0f ? effects::pixel_of(spark.size) : 2;
        for (int64_t k = 0; k < n; ++k) {
            const float f = static_cast<float>(k) / static_cast<float>(n);
            const bool splash = spark.kind == SparkKind::Splash;
            // Splashes trail back along their velocity; other sparks trail toward the top of the
            // picture by their size.
            const float x = splash ? spark.x - 0.04f * spark.vx * f : spark.x;
            const float y = splash ? spark.y - 0.04f * spark.vy * f : spark.y - spark.size * f;
            // Each trail pixel fades linearly from 0.55 x gain at the head.
            effects::add_at(viz, effects::pixel_of(x), effects::pixel_of(y), (1.0f - f) * 0.55f * gain, colour);
        }
        effects::soft_disc(viz, colour, spark.x, spark.y, 1.8f, 0.9f * gain);
    }
}

void marquee(VizState& viz, float gain, float high) {
    const float w = static_cast<float>(viz.width), h = static_cast<float>(viz.height);
    const float perimeter = 2.0f * (w + h);
    // Marquee brightness grows with high and level, capped at 1.4.
    const float reach = std::min(1.4f, 0.25f + 0.9f * high + 0.4f * viz.level);
    const float arm_scale = std::max(2.0f, 0.014f * h);
    const uint32_t walk = viz.phase_position(20.0f);
    for (uint32_t j = 0; j < marquee_lights; ++j) {
        const uint32_t n = j * golden;
        const float p = hash16(n ^ 0x85ebca6bu) * perimeter;
        const float d = 2.0f + 0.03f * hash16(n ^ 0x0bd794d6u) * h;
        float x, y;
        // Walks the edges clockwise from the top left: with w = 640 and h = 360 the perimeter is
        // 2000, and p = 800 lands on the right edge at y = 160. Each light sits d pixels inside
        // its edge.
        if (p < w) x = p, y = d;
        else if (p < w + h) x = w - d, y = p - w;
        else if (p < 2.0f * w + h) x = 2.0f * w + h - p, y = h - d;
        else x = d, y = 2.0f * w + 2.0f * h - p;

        const float w0 = hash16(n ^ 0x91c35f41u), w1 = hash16(n ^ 0x17af29acu);
        // Each light's hashes give it its own twinkle rate and offset; clipping the sine at 0
        // keeps it dark for half of each cycle, and the cube sharpens the bright half.
        const float s = std::max(0.0f, std::sin((3.5f * w0 + 1.5f) * 4.0f * viz.phase + 40.0f * w1));
        const float intensity = s * s * s * reach * gain;
        if (intensity < 0.05f) continue;
        const uint32_t colour = viz.pal(static_cast<uint32_t>(255.0f * hash16(n ^ 0x9d9af417u)) + walk);
        const int64_t px = effects::pixel_of(x), py = effects::pixel_of(y);
        effects::add_at(viz, px, py, 255.0f * intensity, 0x010101u);
        const int64_t arm = effects::pixel_of((s + 0.5f) * arm_scale);
        for (int64_t t = 1; t <= arm; ++t) {
            // Arms fade linearly: an arm of 3 gives 3/4, 1/2 and 1/4 of the intensity.
            const float weight = intensity * (1.0f - static_cast<float>(t) / static_cast<float>(arm + 1));
            effects::add_at(viz, px + t, py, weight, colour);
            effects::add_at(viz, px - t, py, weight, colour);
            effects::add_at(viz, px, py + t, weight, colour);
            effects::add_at(viz, px, py - t, weight, colour);
        }
    }
}

}  // namespace

// The woofer radius is the smaller of 0.2 w and 0.36 h. The mid radius is held to 0.95 of the
// 0.265 w gap between woofer and mid centres, less the woofer and 4 pixels, but at least 6. At 640
// x 360 this gives 128, then 0.95 x (169.6 - 128 - 4) = 35.72, and a tweeter of 16.2.
SpeakerSizes speaker_sizes(float width, float height) {
    const float woofer = std::min(0.2f * width, 0.36f * height);
    return {woofer, std::max(6.0f, std::min(0.115f * height, 0.95f * (0.265f * width - woofer - 4.0f))),
            std::max(3.0f, 0.045f * height)};
}

namespace {

void speaker_wall(VizState& viz) {
    const float w = static_cast<float>(viz.width), h = static_cast<float>(viz.height);
    const float gain = 1.0f + 0.12f * viz.flash;
    const uint32_t c0 = viz.phase_position(6.0f);
    const uint32_t base = viz.pal(c0);

    frames(viz, base);
    const float rivet = std::max(2.0f, 0.018f * h);
    for (const auto& [fx, fy] : {std::pair{0.025f, 0.045f}, {0.975f, 0.045f}, {0.025f, 0.955f}, {0.975f, 0.955f}})
        effects::soft_disc(viz, rivet_colour, fx * w, fy * h, rivet, 0.7f);

    // The woofers take overlapping band ranges, 0-3 and 2-5, so left and right differ slightly;
    // each is capped at 1.2.
    const float low_a = std::min(1.2f, 0.6f * viz.bass + band_mean(viz, 0, 3));
    const float low_b = std::min(1.2f, 0.6f * viz.bass + band_mean(viz, 2, 5));
    const float mid = std::max(band_mean(viz, 8, 19), 0.8f * viz.mid);
    const float high = std::max(band_mean(viz, 22, 31), 0.8f * viz.treble);

    const auto [r1, r2, r3] = speaker_sizes(w, h);
    const std::pair<float, float> woofers[] = {{0.235f * w, 0.58f * h}, {0.765f * w, 0.58f * h}};
    effects::speaker(viz, base, woofers[0].first, woofers[0].second, r1, low_a, gain, 0.09f);
    effects::speaker(viz, base, woofers[1].first, woofers[1].second, r1, low_b, gain, 0.09f);

    const uint32_t mid_colour = viz.pal(c0 + 50);
    effects::speaker(viz, mid_colour, 0.5f * w, 0.43f * h, r2, mid, gain, 0.07f);
    effects::speaker(viz, mid_colour, 0.5f * w, 0.76f * h, r2, std::min(1.2f, 0.9f * mid), gain, 0.07f);

    const uint32_t tweeter_colour = viz.pal(c0 + 110);
    const float tweeter_x[] = {0.13f, 0.278f, 0.426f, 0.574f, 0.722f, 0.87f};
    for (int j = 0; j < 6; ++j) {
        // Flutter swings between 0.4 and 1.0 at nine times phase, each tweeter 1.7 radians after
        // the last.
        const float flutter = 0.7f + 0.3f * std::sin(9.0f * viz.phase + 1.7f * static_cast<float>(j));
        effects::speaker(viz, tweeter_colour, tweeter_x[j] * w, 0.14f * h, r3, std::clamp(flutter * high, 0.0f, 1.2f),
                         gain, 0.12f);
    }

    for (const auto& [cx, cy] : woofers) {
        for (const Pulse& pulse : viz.pulses) {
            // A pulse of radius 0 rings at half the woofer radius, and each unit of radius adds
            // 1.6 woofer radii.
            const float r = (1.6f * pulse.radius + 0.5f) * r1;
            if (r >= 1.0f) effects::ring(viz, effects::scaled(base, 0.5f * pulse.strength * gain), cx, cy, r, 1.0f);
        }
    }
    sparks(viz, gain);
    marquee(viz, gain, high);
}

void turntable(VizState& viz) {
    const float w = static_cast<float>(viz.width), h = static_cast<float>(viz.height);
    const float gain = 1.0f + 0.12f * viz.flash;
    const float cx = 0.46f * w, cy = 0.54f * h, r = 0.42f * h;

    effects::soft_disc(viz, platter_rim, cx, cy, 1.12f * r, 1.0f);
    effects::soft_disc(viz, platter_colour, cx, cy, r, 1.0f);
    const uint32_t walk = viz.phase_position(20.0f);
    for (int k = 0; k < 28; ++k) {
        const float f = static_cast<float>(k) / 28.0f;
        // f runs from 0 to 27/28, so the grooves read bands 0 to 29; the min only guards the
        // index.
        const float band = viz.bands[std::min<size_t>(static_cast<size_t>(31.0f * f), 31)];
        const uint32_t colour =
            effects::scaled(viz.pal(static_cast<uint32_t>(200.0f * f) + walk), (0.12f + 0.75f * band) * gain);
        // Grooves span 0.34 r to about 0.96 r and grow brighter and thicker with their band.
        effects::ring(viz, colour, cx, cy, (0.34f + 0.64f * f) * r, 1.0f + 1.4f * band);
    }
    effects::soft_disc(viz, effects::scaled(viz.pal(viz.phase_position(5.0f)), 0.8f), cx, cy, 0.3f * r, 0.9f);
    for (int q = 0; q < 4; ++q) {
        // Four label spokes turning at half of spin_phase.
        const float a = 0.5f * viz.spin_phase + static_cast<float>(q) * std::numbers::pi_v<float> / 2.0f;
        effects::line(viz, machine_spoke_colour, 0, cx, cy, cx + 0.27f * r * std::cos(a), cy + 0.27f * r * std::sin(a),
                      0.7f);
    }
    const float qx = cx + 1.28f * r, qy = cy - 0.9f * r;
    // The arm tip moves with slow_cycle: at 0 it sits at (cx + 0.76 r, cy - 0.35 r), at 1 at (cx +
    // 0.32 r, cy + 0.2 r).
    const float nx = cx + 0.8f * r * (0.95f - 0.55f * viz.slow_cycle), ny = cy - 0.35f * r + 0.55f * r * viz.slow_cycle;
    effects::soft_disc(viz, pivot_colour, qx, qy, 6.0f, 0.9f);
    effects::line(viz, arm_colour, 1, qx, qy, nx, ny, 0.95f);
    effects::soft_disc(viz, white, nx, ny, 2.5f, 0.8f);
}

// Fades the picture through black between acts with a smoothstep of the
// act fade, in whole 256ths.
void act_fade(VizState& viz, float fade) {
    const float f = std::min(1.0f, fade);
    const float e = f * f * (3.0f - 2.0f * f);
    // Near-full fades skip the pass, leaving the picture as drawn.
    if (e >= 0.999f) return;
    // Fade 0.5 gives e = 0.5 and m = 128, halving each colour channel: 200 becomes 100. Alpha
    // keeps its value.
    const uint32_t m = static_cast<uint32_t>(256.0f * e);
    for (size_t i = 0; i < viz.canvas.size(); i += 4)
        for (size_t c = 0; c < 3; ++c) viz.canvas[i + c] = static_cast<uint8_t>((viz.canvas[i + c] * m) >> 8);
}

}  // namespace

void bass_machine(VizState& viz, const FrameStep& step) {
    // act and act_fade are read only after step_stage has run for this picture.
    viz.step_stage(step);
    effects::backdrop(viz, 0.25f + 0.35f * viz.bass);
    // A negative fade counts as 0, which blacks the colour channels out entirely.
    const float fade = std::max(0.0f, viz.act_fade);
    switch (viz.act) {
        case 0: speaker_wall(viz); break;
        case 1: bass_console(viz); break;
        // Any act past 1 shows the turntable.
        default: turntable(viz); break;
    }
    act_fade(viz, fade);
}

}  // namespace slx::viz::scenes
