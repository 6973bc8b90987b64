// Sun Ship 3000: a formation of lights, strobing searchlights and a gliding
// ship that fires lasers on beats, graded through a vignette and a tone curve.

#include <algorithm>
#include <cmath>

#include "core/arith.hpp"
#include "viz/effects.hpp"
#include "viz/scenes/scenes.hpp"
#include "viz/scenes/shaping.hpp"

namespace slx::viz::scenes {

namespace {

// Colours are packed with red in the low byte, then green, then blue, as the bracketed triples
// show.
constexpr uint32_t searchlight_colour = 0x4d1affu;  // (255, 26, 77)
constexpr uint32_t hull_colour = 0xe6ff33u;         // (51, 255, 230)
constexpr uint32_t engine_colour = 0xffcc4du;       // (77, 204, 255)
constexpr uint32_t laser_colour = 0x66ff33u;        // (51, 255, 102)
constexpr uint32_t glow_colour = 0x1a99ffu;         // (255, 153, 26)
constexpr uint32_t ring_colour = 0x33ccffu;         // (255, 204, 51)
constexpr uint32_t sky_colour = 0x060301u;          // (1, 3, 6)
// grade indexes the tone table with values up to 511, so it holds two entries per input level.
constexpr size_t ship_tone_size = 512;

// Negative inputs still give a value in [0, 1): fraction(-0.3) is 0.7.
float fraction(float v) { return v - std::floor(v); }

void advance(VizState& viz, const FrameStep& step) {
    SunShipState& s = viz.sun_ship;
    // Scene time scales with speed, while the pulse below decays in real time.
    const float scene_step = step.dt * step.speed;
    s.clock += scene_step;
    // A decay of 1.8 per second fades a full pulse in about 0.56 s unless a beat or bass holds it
    // up.
    s.pulse = std::max(0.0f, s.pulse - 1.8f * step.dt);
    if (!step.calm) {
        // The first picture after an accepted beat.
        if (step.fresh_beat) s.pulse = 1.0f;
        // Bass sets a floor, so bass 0.8 keeps the pulse at 0.2 or more. Calm steps skip both the
        // beat and the floor, so the pulse can only fall.
        s.pulse = std::max(s.pulse, 0.25f * viz.bass);
    }
    // Each phase advances with its own band and is kept below 1000 by fmod.
    s.phase_a = std::fmod(s.phase_a + 0.6f * scene_step * viz.mid, 1000.0f);
    s.phase_b = std::fmod(s.phase_b + 0.6f * scene_step * viz.treble, 1000.0f);
    // The laser phase only moves while the pulse is above zero.
    s.laser_phase = std::fmod(s.laser_phase + 0.6f * scene_step * s.pulse, 1000.0f);
}

// The beat's orange flood from the centre, weighed once per 3 x 3 block.
void beat_glow(VizState& viz, float cx, float cy, float radius, float strength) {
    // The loop covers the circle's bounding box clipped to the canvas, with one extra pixel on the
    // far side.
    const int64_t x_from = std::max<int64_t>(0, effects::pixel_of(cx - radius));
    const int64_t y_from = std::max<int64_t>(0, effects::pixel_of(cy - radius));
    const int64_t x_to = std::min(static_cast<int64_t>(viz.width) - 1, effects::pixel_of(cx + radius) + 1);
    const int64_t y_to = std::min(static_cast<int64_t>(viz.height) - 1, effects::pixel_of(cy + radius) + 1);
    for (int64_t y0 = y_from; y0 <= y_to; y0 += 3) {
        for (int64_t x0 = x_from; x0 <= x_to; x0 += 3) {
            // The weight is taken at the block centre, 1.5 pixels in from its corner, and applied
            // to all nine pixels.
            const float dx = static_cast<float>(x0) + 1.5f - cx, dy = static_cast<float>(y0) + 1.5f - cy;
            const float q = (dx * dx + dy * dy) / (radius * radius);
            // The negated test also skips blocks when a zero radius makes q infinite or NaN.
            if (!(1.0f - q > 0.0f)) continue;
            // A block halfway out has q = 0.25 and gets 0.5625 of the strength.
            const float k = strength * (1.0f - q) * (1.0f - q);
            for (int64_t y = y0; y < y0 + 3; ++y)
                for (int64_t x = x0; x < x0 + 3; ++x) effects::add_at(viz, x, y, k, glow_colour);
        }
    }
}

void build_tables(VizState& viz) {
    SunShipState& s = viz.sun_ship;
    // The vignette is rebuilt whenever the canvas size changes, including on the first call.
    if (s.vignette.size() != viz.width * viz.height) {
        const float w = static_cast<float>(viz.width), h = static_cast<float>(viz.height);
        s.vignette.resize(viz.width * viz.height);
        for (uint64_t y = 0; y < viz.height; ++y) {
            for (uint64_t x = 0; x < viz.width; ++x) {
                const float dx = static_cast<float>(x) / w - 0.5f, dy = static_cast<float>(y) / h - 0.5f;
                const float d = std::sqrt(dx * dx + dy * dy);
                // The weight is fixed point with 256 as 1; the sun ship tests expect 256 at the
                // centre and about 198 in the corners of a 320 by 180 canvas.
                const float weight = ((1.0f - smooth(clamp01((d - 0.25f) / 1.15f))) * 0.65f + 0.35f) * 256.0f;
                s.vignette[y * viz.width + x] = sat_cast<uint16_t>(weight);
            }
        }
    }
    // The tone curve depends only on the index, so it is built once and kept across resizes.
    if (!s.tone.empty()) return;
    s.tone.resize(ship_tone_size);
    for (size_t i = 0; i < ship_tone_size; ++i) {
        const float x = static_cast<float>(i) / 256.0f;
        // x runs up to just under 2, and the curve 255x / (1 + 0.5x) maps index 256 to 170 and
        // index 511 to 254.
        s.tone[i] = sat_cast<uint8_t>(std::clamp(255.0f * x / (1.0f + 0.5f * x), 0.0f, 255.0f));
    }
}

void grade(VizState& viz) {
    const SunShipState& s = viz.sun_ship;
    // The flash gain is in 1/256 units, so 256 means no flash.
    const uint64_t gain = sat_cast<uint32_t>((1.0f + 0.12f * viz.flash) * 256.0f);
    // The minimum keeps the loop inside both the vignette and the canvas.
    const size_t pixels = std::min(s.vignette.size(), viz.width * viz.height);
    for (size_t i = 0; i < pixels; ++i) {
        const uint64_t w = s.vignette[i] * gain;
        uint8_t* pixel = &viz.canvas[i * 4];
        // With vignette 256 and gain 256 the weight is 65536, so the shift returns the byte
        // unchanged. Multiplying by 256/255 then maps 255 to 256, which tone turns into 170. The
        // index is capped at 511, and tone must already hold 512 entries.
        for (int c = 0; c < 3; ++c) pixel[c] = s.tone[std::min<uint64_t>(511, ((pixel[c] * w) >> 16) * 256 / 255)];
    }
}

}  // namespace

void sun_ship(VizState& viz, const FrameStep& step) {
    SunShipState& s = viz.sun_ship;
    // A number is drawn on every call, even after seeding, so each picture consumes exactly one
    // draw whether or not it advances.
    const float drawn = viz.next_unit();
    if (!s.seeded) {
        s.seeded = true;
        // The seed offsets both starting phases and the colour walk below.
        s.seed = 1.0f + 100.0f * drawn;
        s.phase_a = 0.37f * s.seed;
        s.phase_b = 0.61f * s.seed;
    }
    // Drawing still happens when the step is not advancing; only the state update is skipped.
    if (step.advancing) advance(viz, step);
    effects::fill(viz, sky_colour);

    const float w = static_cast<float>(viz.width), h = static_cast<float>(viz.height);
    const float gain = 1.0f + 0.12f * viz.flash;
    const float cx = w / 2.0f, cy = h / 2.0f, c6 = 0.6f * s.clock;
    const float sway = 0.5f * s.phase_a + 0.3f * c6;
    const float colour_phase = std::fmod(0.2f * s.phase_b + 0.1f * c6 + 0.07f * s.seed, 1.0f);

    for (int i = 0; i < 24; ++i) {
        // The 24 lights form 4 rows of 6. Their x positions are spread by the height, not the
        // width, so the formation keeps its shape on wide canvases.
        const int row = i / 6, col = i - 6 * row;
        const float fi = static_cast<float>(i), frow = static_cast<float>(row);
        const float x =
            cx + h * (static_cast<float>(col) / 6.0f - 0.5f + std::sin(0.5f * frow + sway) * (0.15f + 0.2f * viz.mid));
        const float y = cy - h * (0.4f - 0.08f * frow + std::cos(0.2f * fi + 0.7f * sway) * (0.05f + 0.1f * viz.mid));
        // Each light sits 0.1 further along the palette walk, wrapped to one turn and scaled to
        // 0..255.
        const float walk = 255.0f * std::fmod(0.1f * fi + colour_phase, 1.0f);
        const uint32_t colour = viz.pal(static_cast<uint32_t>(sat_cast<int32_t>(walk)));
        effects::soft_disc(viz, colour, x, y, 0.04f * h, (0.7f + 1.2f * viz.mid) * gain);
        // A smaller white core sits inside each coloured disc and follows the treble.
        effects::soft_disc(viz, white, x, y, 0.022f * h, (0.35f + 0.7f * viz.treble) * gain);
    }

    const float beam_phase = 0.3f * s.clock + 1.2f * s.phase_a;
    for (int j = 0; j < 16; ++j) {
        const float fj = static_cast<float>(j);
        // Each beam is lit during the first half of its cycle, fading from full to nothing, and
        // stays dark during the second half.
        const float t = clamp01(1.0f - 2.0f * fraction(0.1f * fj + beam_phase));
        const float b = smooth(t) * (0.6f + viz.mid) * (0.7f + 0.7f * viz.treble) * gain * 0.55f;
        // Beams at 0.02 or less are skipped, and beam width never drops below one pixel.
        if (b > 0.02f)
            effects::beam(viz, searchlight_colour, cx + 0.3f * h * std::cos(0.4f * fj), std::max(0.006f * h, 1.0f), b);
    }

    // In silence at clock 0 this is -0.15, which puts the ship 0.15 of the height left of centre.
    const float offset = 0.1f * std::sin(0.06f * s.clock) + 0.3f * (viz.bass - 0.5f);
    const float xs = cx + offset * h, ys = cy + 0.42f * h;
    effects::add_rect(viz, effects::pixel32_of(xs - 0.035f * h), effects::pixel32_of(ys - 0.07f * h),
                      effects::pixel32_of(xs + 0.035f * h), effects::pixel32_of(ys + 0.07f * h), hull_colour,
                      0.9f * gain);
    effects::soft_disc(viz, engine_colour, xs, ys, 0.126f * h, 0.5f * gain);

    // The lasers, flood and ring appear only while the pulse is above 0.01.
    if (s.pulse > 0.01f) {
        const float power = std::min(s.pulse, 1.0f) * (0.7f + 0.7f * viz.treble) * gain;
        const float laser = 2.0f * s.laser_phase + 1.5f * c6;
        for (int k = 0; k < 8; ++k) {
            // Each beam ramps up over the first half of its cycle and holds full for the second.
            // The 8 beams trail each other by 0.08 and sit 0.02 of the height apart.
            const float b = smooth(clamp01(2.0f * fraction(laser - 0.08f * static_cast<float>(k)))) * power * 0.6f;
            effects::beam(viz, laser_colour, cx + (offset - 0.08f + 0.02f * static_cast<float>(k)) * h,
                          std::max(0.004f * h, 1.0f), b);
        }
        beat_glow(viz, cx, cy, (0.5f + 0.6f * s.pulse) * h, 0.22f * s.pulse * gain);
        // The ring widens as the pulse decays, from 0.05 of the height at pulse 1 to 0.6 at pulse
        // 0.
        effects::ring(viz, effects::scaled(ring_colour, s.pulse * gain), cx, cy, (0.05f + 0.55f * (1.0f - s.pulse)) * h,
                      1.5f);
    }

    // Tables are checked after drawing and grading comes last, so the vignette and tone reach
    // everything drawn and tone is filled before grade reads it.
    build_tables(viz);
    grade(viz);
}

}  // namespace slx::viz::scenes
