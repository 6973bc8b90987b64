// The stage that the Bass machine and Disco ball scenes share: clocks, acts,
// variants, pulses and falling sparks that splash on the floor.

#include <algorithm>
#include <cmath>

#include "core/arith.hpp"
#include "viz/hash.hpp"
#include "viz/state_impl.hpp"

namespace slx::viz {

namespace {

// An act runs until act_clock passes 22 s and then fades out over 1.4 s before the next one
// starts, so acts change every 23.4 s.
constexpr float act_length = 22.0f;
constexpr float act_fade_time = 1.4f;
// Variants change every 33 s of real time, independent of acts.
constexpr float variant_length = 33.0f;

// Records where a falling spark reached the floor and its colour, so that splashes can be spawned
// after the sweep.
struct Landing {
    float x;
    uint8_t colour;
};

void move_sparks(VizState& s, float dt, std::vector<Landing>& landed) {
    const float w = static_cast<float>(s.width), h = static_cast<float>(s.height);
    // Gravity is 0.9 of the height per second squared, and the floor lies 2 pixels above the
    // bottom.
    const float g = 0.9f * h, floor = h - 2.0f;
    std::erase_if(s.sparks, [&](Spark& spark) {
        bool dead = false;
        switch (spark.kind) {
            case SparkKind::Drop:
                spark.vy += g * dt;
                spark.y += spark.vy * dt;
                dead = spark.y >= floor;
                if (dead) landed.push_back({spark.x, spark.colour});
                break;
            case SparkKind::Drip:
                // Drips fall at a quarter of that gravity and never faster than 0.55 of the height
                // per second.
                spark.vy = std::min(spark.vy + 0.25f * g * dt, 0.55f * h);
                spark.y += spark.vy * dt;
                dead = spark.y >= floor;
                if (dead) landed.push_back({spark.x, spark.colour});
                break;
            case SparkKind::Splash:
                spark.vy += 1.4f * g * dt;
                spark.y += spark.vy * dt;
                spark.x += spark.vx * dt;
                // Splashes start just above the floor moving upward, so they end only on the way
                // down. They record no landing, so a splash never spawns more splashes.
                dead = spark.y >= floor && spark.vy > 0.0f;
                break;
        }
        // A spark of any kind is removed once it is 4 pixels beyond either side.
        return dead || spark.x <= -4.0f || spark.x >= w + 4.0f;
    });
}

}  // namespace

void VizState::step_stage(const FrameStep& step) {
    // Non-advancing steps return here, so a pause changes no clock, pulse or spark.
    if (!step.advancing) return;
    const float dt = step.dt, speed = step.speed;
    const float w = static_cast<float>(width), h = static_cast<float>(height);

    // The act and variant clocks run in real time, while the phases run at time × speed.
    act_clock += dt;
    spin_phase += (4.0f * mid + 0.6f) * dt * speed;
    slow_cycle = std::fmod(slow_cycle + 0.004f * dt * speed, 1.0f);
    sway_phase += (0.35f + 1.6f * mid + 0.6f * bass) * dt * speed;
    variant_clock += dt;

    // After an act change the fade climbs back to 1 over 1.4 s.
    if (act_fade < 1.0f && !act_ending) act_fade = std::min(act_fade + dt / act_fade_time, 1.0f);
    if (act_ending) {
        act_fade -= dt / act_fade_time;
        // Once the fade-out ends, the act clock restarts and the act cycles 0, 1, 2. The old act's
        // pulses are cleared.
        if (act_fade <= 0.0f) {
            act_ending = false;
            act_clock = 0.0f;
            act_fade = 0.0f;
            act = static_cast<uint8_t>((act + 1) % 3);
            pulses.clear();
        }
    } else if (act_clock > act_length) {
        act_ending = true;
    }

    if (variant_clock > variant_length) {
        variant_clock = 0.0f;
        variant = static_cast<uint8_t>((variant + 1) % 3);
    }

    for (Pulse& pulse : pulses) {
        pulse.radius += 0.55f * dt;
        pulse.strength -= 0.9f * dt;
    }
    // The negated test also removes NaN strengths; a new pulse at strength 1 lasts about 1.1 s.
    std::erase_if(pulses, [](const Pulse& pulse) { return !(pulse.strength > 0.0f); });
    // beat_ramp climbs from 0 to 1 in 0.625 s, and beat_pulse falls from 1 to 0 in 0.2 s.
    beat_ramp = std::min(beat_ramp + 1.6f * dt, 1.0f);
    beat_pulse = std::max(beat_pulse - 5.0f * dt, 0.0f);

    std::vector<Landing> landed;
    move_sparks(*this, dt, landed);
    // Each landing spawns one splash to the right and one to the left while there is room under
    // max_sparks; landings past the cap are dropped. Velocities come from hashes of the landing's
    // index rather than from the random generator.
    for (size_t i = 0; i < landed.size() && sparks.size() < max_sparks; ++i) {
        const uint32_t a = static_cast<uint32_t>(i) * golden;
        const uint32_t b = a - 0x700cb8c7u;
        const float u = hash16(a ^ 0x91c35f41u), v = hash16(b);
        const float u2 = hash16(a ^ 0x17af29acu), v2 = hash16(b ^ 0x85ebca6bu);
        const auto [x, colour] = landed[i];
        sparks.push_back(
            {x, h - 3.0f, (0.1f + 0.18f * u) * h, -(0.28f + 0.3f * v) * h, 3.0f, colour, SparkKind::Splash});
        if (sparks.size() < max_sparks)
            sparks.push_back(
                {x, h - 3.0f, -(0.1f + 0.18f * u2) * h, -(0.28f + 0.3f * v2) * h, 3.0f, colour, SparkKind::Splash});
    }

    // A stage beat is the first picture after an accepted beat.
    const bool stage_beat = step.fresh_beat;
    size_t due = 0;
    // The timer drops 0.9 per second in silence and 5.9 with full bass, then resets to 0.35, so at
    // full speed a timed spark comes about every 0.39 s or every 0.06 s.
    spark_timer -= (5.0f * bass + 0.9f) * dt * speed;
    if (spark_timer <= 0.0f) {
        spark_timer = 0.35f;
        due = 1;
    }
    // A beat at full speed adds six sparks on top of any timed one.
    if (stage_beat && speed >= 1.0f) due += 6;
    // The hash keys come from act_clock and saturate, so spark placement follows the time within
    // the act.
    const uint32_t k1 = sat_cast<uint32_t>(static_cast<double>(act_clock) * 977.0);
    const uint32_t k2 = sat_cast<uint32_t>(static_cast<double>(act_clock) * 313.0);
    for (uint32_t j = 0; j < due && sparks.size() < max_sparks; ++j) {
        const uint32_t n = static_cast<uint32_t>(sparks.size());
        const float u = hash16(((k2 + j) * golden) ^ 0x246523adu);
        const float v = hash16((((j * 131u) ^ k1) * golden) ^ (n * 0x85ebca6bu + 0xc121b299u));
        Spark spark;
        // If v is below 0.6, a drop falls from the top somewhere between 2% and 98% of the width.
        // Otherwise a drip runs down the left edge (v below 0.8) or the right edge, starting
        // anywhere in the top half.
        if (v < 0.6f) {
            spark.kind = SparkKind::Drop;
            spark.x = (0.96f * u + 0.02f) * w;
            spark.y = 1.0f;
        } else {
            spark.kind = SparkKind::Drip;
            spark.x = v < 0.8f ? 2.0f : w - 3.0f;
            spark.y = 0.5f * h * u;
        }
        spark.vy = (0.1f * u + 0.04f) * h;
        spark.size = (0.08f * v + 0.04f) * h;
        spark.colour = sat_cast<uint8_t>(std::clamp(255.0f * u, 0.0f, 255.0f));
        sparks.push_back(spark);
    }

    // Every stage beat adds a pulse if there is room, restarts beat_ramp and steps the hue. Only
    // full-speed beats fire beat_pulse and add to the count.
    if (stage_beat) {
        if (pulses.size() < max_pulses) pulses.push_back({0.05f, 1.0f});
        beat_ramp = 0.0f;
        hue_step += 0.07f;
        if (speed >= 1.0f) {
            beat_pulse = 1.0f;
            ++beat_count;
        }
    }
}

}  // namespace slx::viz
