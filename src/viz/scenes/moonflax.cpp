// Moonflax: twinkling motes creeping down and a rain of coloured drops, over
// a picture pulled back toward the backdrop each frame.

#include <algorithm>
#include <cmath>

#include "core/arith.hpp"
#include "viz/effects.hpp"
#include "viz/hash.hpp"
#include "viz/scenes/scenes.hpp"

namespace slx::viz::scenes {

namespace {

constexpr size_t mote_count = 220;
constexpr uint32_t mote_colour = 0xffbec8u;  // (200, 190, 255)

// Position and kind come from hashes of the index alone, so every build yields the same motes.
// Kind is 3·hash truncated.
void make_motes(VizState& viz) {
    for (uint32_t i = 0; i < mote_count; ++i) {
        const uint32_t k = i * golden;
        viz.motes.push_back(
            {hash16(k ^ 0x85ebca6bu), hash16(k ^ 0x0bd794d6u), static_cast<uint8_t>(3.0f * hash16(k ^ 0x91c35f41u))});
    }
}

// The creep is computed from phase, not stored. y moves down by t·(0.004 + 0.006·kind) and wraps
// past 1, so kind 2 falls four times faster than kind 0. Frames that do not advance draw motes at
// their stored y.
void draw_motes(VizState& viz, bool advancing, float gain) {
    const float w = static_cast<float>(viz.width), h = static_cast<float>(viz.height), t = viz.phase;
    for (size_t i = 0; i < viz.motes.size(); ++i) {
        const Mote& mote = viz.motes[i];
        const float kind = static_cast<float>(mote.kind);
        const float s = std::sin(1.7f * static_cast<float>(i) + (kind + 1.5f) * t);
        const float y = advancing ? std::fmod(mote.y + t * (0.004f + 0.006f * kind), 1.0f) : mote.y;
        const float intensity = (0.18f + 0.16f * kind) * (0.55f + 0.45f * s) * (1.0f + 0.25f * kind * viz.bass) * gain;
        effects::add_at(viz, effects::pixel_of(mote.x * w), effects::pixel_of(y * h), intensity, mote_colour);
    }
}

void rain(VizState& viz, const FrameStep& step) {
    float due = (0.9f + 2.5f * viz.level) * step.speed * step.dt;
    // The first picture after a beat adds a few at once.
    if (step.fresh_beat && step.speed >= 1.0f) due += 3.0f;
    // due is the expected number of new drops. At level 0, speed 1 and dt 0.1 it is 0.09, so the
    // one pass spawns only if next_unit() falls below 0.09. Each pass draws a number even when
    // nothing is born, and a full list runs no pass at all.
    for (; due > 0.0f && viz.drops.size() < max_drops; due -= 1.0f) {
        if (!(std::min(1.0f, due) > viz.next_unit())) continue;
        Particle drop;
        drop.x = viz.next_unit();
        // Drops start just above the top edge and are erased once y reaches 1.12, a little below
        // the bottom.
        drop.y = -0.08f;
        drop.z = 0.7f + 0.9f * viz.next_unit() + 0.4f * viz.bass;
        drop.vy = 0.1f + 0.16f * viz.next_unit();
        drop.colour = static_cast<uint8_t>(255.0f * viz.next_unit());
        drop.life = 1.0f;
        viz.drops.push_back(drop);
    }
    const float fall = (0.55f + 0.6f * viz.level) * step.dt * step.speed;
    for (Particle& drop : viz.drops) {
        drop.y += drop.vy * fall;
        drop.x += 0.012f * std::sin(6.0f * drop.y + static_cast<float>(drop.colour)) * step.dt * step.speed;
    }
    std::erase_if(viz.drops, [](const Particle& drop) { return drop.y >= 1.12f; });
}

// A drop's body: pointed on top, rounded below, filled with a palette
// gradient; then its glint.
void draw_drop(VizState& viz, const Particle& drop, float gain) {
    // Radius scales with height and depth z. The body reaches 2.3r above the centre and r below
    // it.
    const float r = 0.016f * static_cast<float>(viz.height) * drop.z;
    const float xc = drop.x * static_cast<float>(viz.width), yc = drop.y * static_cast<float>(viz.height);
    const float top = yc - 2.3f * r, length = 3.3f * r;
    const float shift = static_cast<float>(drop.colour) + 40.0f * viz.phase + 60.0f * viz.treble;
    const int64_t row_from = std::max<int64_t>(effects::pixel_of(top), 0);
    const int64_t row_to = std::min(effects::pixel_of(top + length) + 1, static_cast<int64_t>(viz.height) - 1);
    for (int64_t row = row_from; row <= row_to; ++row) {
        const float t = std::clamp((static_cast<float>(row) - top) / length, 0.0f, 1.0f);
        // Over the first 72% the width grows as a 1.7 power up to full r, and the rest is a
        // quarter ellipse closing to zero at the bottom.
        const float spread = t < 0.72f
                                 ? std::pow(t / 0.72f, 1.7f)
                                 : std::sqrt(std::max(0.0f, 1.0f - ((t - 0.72f) / 0.28f) * ((t - 0.72f) / 0.28f)));
        const float half = spread * r;
        const float row_light = (0.6f + 0.4f * t) * gain;
        const int64_t column_from = std::max<int64_t>(effects::pixel_of(xc - half), 0);
        const int64_t column_to = std::min(effects::pixel_of(xc + half), static_cast<int64_t>(viz.width) - 1);
        for (int64_t column = column_from; column <= column_to; ++column) {
            // Rows at most half a pixel wide use u = 0 instead of dividing by a tiny half.
            const float u = half > 0.5f ? (static_cast<float>(column) - xc) / half : 0.0f;
            // The index runs across the drop, down it and with time, so the gradient slides.
            const uint32_t index = sat_cast<uint32_t>(30.0f * u + 2.2f * static_cast<float>(row) + shift);
            const float brightness = (0.55f + 0.45f * std::max(0.0f, 1.0f - u * u)) * row_light;
            effects::add_at(viz, column, row, brightness, viz.pal(index));
        }
    }
    effects::soft_disc(viz, white, xc - 0.35f * r, yc - 0.15f * r, 0.32f * r, 0.75f);
}

}  // namespace

// Motes are built on the first call only. The fade comes first, then motes, rain and drops, and
// steps that do not advance skip rain, so drops are redrawn where they stand.
void moonflax(VizState& viz, const FrameStep& step) {
    if (viz.motes.empty()) make_motes(viz);
    effects::fade(viz, step.calm ? 230 : 215);
    const float gain = 1.0f + 0.12f * viz.flash;
    draw_motes(viz, step.advancing, gain);
    if (step.advancing) rain(viz, step);
    for (const Particle& drop : viz.drops) draw_drop(viz, drop, gain);
}

}  // namespace slx::viz::scenes
