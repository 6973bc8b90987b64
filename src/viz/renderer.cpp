/*
 * Turns analysis frames into a moving picture through one shared VizState. update moves each
 * smoothed value toward its analysis value, and accepts and latches a beat only 340 ms or more
 * after the last accepted one. render chooses a reduced picture size and rebuilds the canvas and
 * scene buffers when the scene or size changed, and the palette table when the palette changed. It
 * then advances phase, drift and flash by a clamped step and hands the state to the scene
 * built_scene names.
 */
#include "viz/renderer.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/arith.hpp"
#include "viz/effects.hpp"
#include "viz/scenes/scenes.hpp"

namespace slx {

namespace viz {

namespace {

constexpr uint64_t max_render_pixels = 560'000;
constexpr int64_t beat_spacing_us = 340'000;
constexpr int64_t max_step_us = 100'000;

// Analysis values from outside count as 0 when they are not finite.
float finite_value(float v) { return std::isfinite(v) ? v : 0.0f; }

// Moves `value` toward `target` at the rising or falling rate.
void follow(float& value, float target, float rising, float falling) {
    // Moves the given fraction of the gap per call: at rising 0.55, a value of 0 chasing 1 becomes
    // 0.55, then 0.7975.
    value += (target - value) * (value < target ? rising : falling);
}

// Stores, for each pixel, its angle around the centre as a byte (one turn over 0..255) and 256
// divided by its distance from the centre in half-heights, so the tunnel needs no atan2 or sqrt
// per frame.
void build_polar_map(VizState& s) {
    s.polar_map.resize(s.width * s.height);
    const float half_w = static_cast<float>(s.width) / 2.0f, half_h = static_cast<float>(s.height) / 2.0f;
    for (uint64_t y = 0; y < s.height; ++y) {
        for (uint64_t x = 0; x < s.width; ++x) {
            const float u = (static_cast<float>(x) + 0.5f - half_w) / half_h;
            const float v = (static_cast<float>(y) + 0.5f - half_h) / half_h;
            // The floor keeps r above 0 and the clamp keeps the quotient within 65535; one
            // half-height out gives 256, half that distance 512.
            const float r = std::max(std::sqrt(u * u + v * v), 0.001f);
            const float turn = (std::atan2(v, u) / (2.0f * std::numbers::pi_v<float>)+0.5f) * 255.99f;
            s.polar_map[y * s.width + x] = {static_cast<uint8_t>(std::clamp(turn, 0.0f, 255.0f)),
                                            static_cast<uint16_t>(std::clamp(256.0f / r, 0.0f, 65535.0f))};
        }
    }
}

// The window size divided by the scene's factor, grown until the picture
// holds at most 560,000 pixels; at least 8 x 8.
std::pair<uint64_t, uint64_t> render_size(uint8_t scene, uint32_t window_width, uint32_t window_height) {
    // Raises the divisor by one until the quotient fits: from 2, 3840 x 2160 tries 1920 x 1080 and
    // 1280 x 720 before 960 x 540. The loop ends, since a divisor past both sides gives 0 x 0,
    // checked as 1 x 1, before the 8 x 8 floor applies.
    uint64_t f = scene_entry(scene).factor;
    for (;; ++f) {
        const uint64_t qw = window_width / f, qh = window_height / f;
        if (std::max<uint64_t>(qw, 1) * std::max<uint64_t>(qh, 1) <= max_render_pixels)
            return {std::max<uint64_t>(qw, 8), std::max<uint64_t>(qh, 8)};
    }
}

void rebuild(VizState& s, uint64_t width, uint64_t height) {
    s.width = width;
    s.height = height;
    s.canvas.resize(width * height * 4);
    effects::fill(s, 0x0d0607u);  // (7, 6, 13)
    s.built_width = width;
    s.built_height = height;
    s.built_scene = s.scene % scene_count;
    s.particles.clear();
    switch (s.built_scene) {
        case 2: build_polar_map(s); break;
        case 1:
        case 3:
        case 6:
            effects::backdrop(s, 0.18f);
            s.backdrop_copy = s.canvas;
            break;
        default: break;
    }
}

void burst(VizState& s, float strength) {
    // Strength 1 wants 28 particles, 2 or more 38; the count is cut to the room left under
    // max_particles, the inner min keeping the subtraction from wrapping.
    const size_t wanted = 18 + static_cast<size_t>(10.0f * std::min(strength, 2.0f));
    const size_t count = std::min(wanted, max_particles - std::min(max_particles, s.particles.size()));
    for (size_t i = 0; i < count; ++i) {
        // Separate statements fix the order of the three draws, which one argument list would
        // leave unspecified in C++.
        const float u1 = s.next_unit();
        const float u2 = s.next_unit();
        const float u3 = s.next_unit();
        const float a = 2.0f * std::numbers::pi_v<float> * u1, speed = 0.25f + 0.8f * u2;
        s.particles.push_back({0.0f, 0.0f, 1.0f, std::cos(a) * speed, std::sin(a) * speed, 1.0f,
                               static_cast<uint8_t>(std::clamp(255.0f * u3, 0.0f, 255.0f)), 1});
    }
}

}  // namespace

uint32_t VizState::phase_position(float k) const {
    return sat_cast<uint32_t>(static_cast<double>(k) * static_cast<double>(phase));
}

void build_palette_lut(VizState& state, uint8_t palette) {
    const PaletteEntry& entry = palette_entry(palette);
    const size_t n = entry.stop_count;
    // t spans [0, n) over the 256 entries, k picks a stop and f the share of the next; past the
    // last stop the next is the first, so entry 255 nears stop 0. With 8 stops, entry 32 gives t =
    // 1, k = 1, f = 0: exactly the second stop.
    for (size_t i = 0; i < 256; ++i) {
        const float t = static_cast<float>(i) * (1.0f / 256.0f) * static_cast<float>(n);
        const size_t k = static_cast<size_t>(t);
        const float f = t - static_cast<float>(k);
        const Rgb& a = entry.stops[k % n];
        const Rgb& b = entry.stops[(k + 1) % n];
        const auto mix = [f](uint8_t from, uint8_t to) {
            const float v = static_cast<float>(from) + (static_cast<float>(to) - static_cast<float>(from)) * f;
            return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
        };
        state.palette_lut[i] = {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)};
    }
}

}  // namespace viz

VizRenderer::VizRenderer() {
    for (size_t i = 0; i < state_.sine.size(); ++i) {
        const double v = std::sin(2.0 * std::numbers::pi * static_cast<double>(i) / 256.0) * 1024.0;
        state_.sine[i] = static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
    }
    viz::build_palette_lut(state_, 0);
}

void VizRenderer::update(const AnalysisFrame& frame, bool calm) {
    viz::VizState& s = state_;
    const float rising = calm ? 0.035f : 0.55f, falling = calm ? 0.012f : 0.1f;
    for (size_t b = 0; b < viz::band_count; ++b) {
        viz::follow(s.bands[b], viz::finite_value(frame.bands[b]), rising, falling);
        s.peaks[b] = s.peaks[b] > s.bands[b] ? std::max(s.peaks[b] - 0.0035f, s.bands[b]) : s.bands[b];
    }
    viz::follow(s.level, 2.0f * std::min(viz::finite_value(frame.rms), 1.0f), rising, falling);
    viz::follow(s.bass, viz::finite_value(frame.bass), rising, falling);
    viz::follow(s.mid, viz::finite_value(frame.mid), rising, falling);
    viz::follow(s.treble, viz::finite_value(frame.treble), rising, falling);

    // After the analysis clock runs backwards, as on a seek, the last beat moves to -340 ms so the
    // next beat passes: one at time 0 is exactly 340 ms on.
    if (s.last_analysis_time && frame.time_us < *s.last_analysis_time) s.last_beat = -viz::beat_spacing_us;
    s.last_analysis_time = frame.time_us;
    if (calm || !frame.beat || sat_sub(frame.time_us, s.last_beat) < viz::beat_spacing_us) return;
    const float strength = std::max(viz::finite_value(frame.beat_strength), 0.0f);
    // Strength 0 gives 0.4, 0.5 gives 0.6, 1 gives 0.8, and 1.5 or more reaches the cap of 1.
    s.flash = s.beat_flash = std::min(1.0f, 0.4f + 0.4f * std::min(strength, 1.5f));
    s.last_beat = frame.time_us;
    // Held until the next picture, which may come long after the flash has
    // begun to fade.
    s.beat_latched = true;
    if (s.scene % viz::scene_count == 3) viz::burst(s, strength);
}

void VizRenderer::render(uint32_t window_width, uint32_t window_height, const viz::FrameInput& input) {
    viz::VizState& s = state_;
    const auto [width, height] = viz::render_size(s.scene, window_width, window_height);
    // 255 marks nothing built yet. Both rebuilds come before the pause test, so they happen on
    // paused calls too.
    if (s.built_scene == 255 || s.built_scene != s.scene % viz::scene_count || width != s.built_width ||
        height != s.built_height)
        viz::rebuild(s, width, height);
    if (s.palette != s.built_palette) {
        viz::build_palette_lut(s, s.palette);
        s.built_palette = s.palette;
    }

    const int64_t now = input.now_us;
    const int64_t elapsed = s.last_time ? std::clamp<int64_t>(sat_sub(now, *s.last_time), 0, viz::max_step_us) : 0;
    s.last_time = now;
    viz::FrameStep step;
    step.dt = static_cast<float>(elapsed) / 1'000'000.0f;
    step.calm = input.calm;
    step.speed = input.calm ? 0.25f : 1.0f;
    // Paused, only the first picture is drawn; last_time has still moved on, so paused time is not
    // counted when play resumes.
    if (!input.playing && s.frame_count != 0) return;
    if (input.playing && step.dt > 0.0f) {
        step.advancing = true;
        // With level and bass at 0, a 0.1 s step adds 0.025; flash loses 3.2 per second, so a full
        // flash lasts about 0.31 s of play.
        s.phase += step.dt * step.speed * (0.25f + 1.4f * s.level + 0.8f * s.bass);
        s.drift += step.dt * step.speed * (0.05f + 0.5f * s.mid);
        s.flash = std::max(0.0f, s.flash - 3.2f * step.dt);
    }
    // A latched beat waits for a picture that advances and is cleared by it, so it reaches the
    // scenes on one picture however late; beats accepted before that picture merge into it.
    step.fresh_beat = s.beat_latched && step.advancing;
    if (step.fresh_beat) s.beat_latched = false;

    switch (s.built_scene) {
        case 0: viz::scenes::spectrum(s); break;
        case 1: viz::scenes::scope(s, input); break;
        case 2: viz::scenes::tunnel(s); break;
        case 3: viz::scenes::starfield(s, step); break;
        case 4: viz::scenes::plasma(s); break;
        case 5: viz::scenes::bass_machine(s, step); break;
        case 6: viz::scenes::moonflax(s, step); break;
        case 7: viz::scenes::disco_ball(s, step); break;
        case 8: viz::scenes::cathedral(s, step); break;
        case 9: viz::scenes::sun_ship(s, step); break;
    }
    ++s.frame_count;
}

}  // namespace slx
