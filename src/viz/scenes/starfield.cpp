/*
 * Draws a star field. Each frame fades the canvas and tops the star set back up to 230. Stars fly
 * toward the viewer and near ones return to the distance, while burst particles move with damping
 * and lose life. Every particle is then projected to the screen as a soft disc, and a bass-driven
 * glow is added at the centre. Stars are the particles whose burst is 0; they share viz.particles
 * with burst particles, which are the only ones removed here. Motion happens only on advancing
 * steps, but drawing happens on every call.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/arith.hpp"
#include "viz/effects.hpp"
#include "viz/scenes/scenes.hpp"

namespace slx::viz::scenes {

namespace {

// Target count of burst-0 particles; top_up_stars only adds, so any surplus is left alone.
constexpr size_t star_count = 230;

// Drops the low 8 bits and scales by 2^-24; for a 32-bit draw the result lies in [0, 1) on steps
// of 2^-24.
float unit_draw(VizState& viz) { return static_cast<float>(viz.next_random() >> 8) * 0x1p-24f; }

void top_up_stars(VizState& viz) {
    // Burst particles are not counted, so a screen full of bursts still gets all 230 stars.
    size_t stars = static_cast<size_t>(
        std::count_if(viz.particles.begin(), viz.particles.end(), [](const Particle& p) { return p.burst == 0; }));
    for (; stars < star_count; ++stars) {
        // Each new star takes exactly four draws, in the order angle, radius, depth, colour;
        // changing the count or the order shifts the whole random sequence.
        const float angle = 2.0f * std::numbers::pi_v<float> * unit_draw(viz);
        // Radius runs from 0.05 to 1.45 screen units and depth from 0.2 to 2.0. The x and y stored
        // here are unprojected and are divided by depth when drawn.
        const float radius = 0.05f + 1.4f * unit_draw(viz);
        const float depth = 0.2f + 1.8f * unit_draw(viz);
        // The draw is below 1, so the colour index already stays within 0..254 before the clamp.
        const auto colour = sat_cast<uint8_t>(std::clamp(255.0f * unit_draw(viz), 0.0f, 255.0f));
        viz.particles.push_back(
            {radius * std::cos(angle), radius * std::sin(angle), depth, 0.0f, 0.0f, 1.0f, colour, 0});
    }
}

}  // namespace

void starfield(VizState& viz, const FrameStep& step) {
    const float w = static_cast<float>(viz.width), h = static_cast<float>(viz.height);
    // A screen unit is 0.55 of the height; the vertical axis is squeezed.
    const float unit = 0.55f * h;
    // At 200 by 120 the unit is 66, so u = 1 lands 66 pixels right of centre and v = 1 lands 59.4
    // pixels below it.
    const auto screen_x = [&](float u) { return w / 2.0f + unit * u; };
    const auto screen_y = [&](float v) { return h / 2.0f + unit * v * 0.9f; };
    const float glow = 1.0f + 0.12f * viz.flash;

    effects::fade(viz, step.calm ? 235 : 225);
    top_up_stars(viz);

    // Depth lost per frame: 0.12 per second in silence, raised by level and bass, and a quarter of
    // that on calm steps.
    const float star_step = (0.12f + 0.55f * viz.level + 0.5f * viz.bass) * (step.calm ? 0.25f : 1.0f) * step.dt;
    // At dt 0.03 bursts keep 0.976 of their velocity each frame.
    const float damping = 1.0f - 0.8f * step.dt;
    for (Particle& p : viz.particles) {
        float x, y, a, k;
        if (p.burst != 0) {
            if (step.advancing) {
                p.x += p.vx * step.dt;
                p.y += p.vy * step.dt;
                p.vx *= damping;
                p.vy *= damping;
                // Life falls 0.7 per second, so a burst starting at life 1 runs out after about
                // 1.43 s.
                p.life -= 0.7f * step.dt;
            }
            x = p.x;
            y = p.y;
            a = std::max(p.life, 0.0f);
            k = 2.0f;
        } else {
            if (step.advancing) {
                p.z -= star_step;
                // Only depths strictly below 0.05 wrap, so a star at exactly 0.05 stays put.
                // Adding 2 instead of resetting keeps the overshoot, so 0.0499 becomes 2.0499, and
                // life returns to 1.
                if (p.z < 0.05f) {
                    p.z += 2.0f;
                    p.life = 1.0f;
                }
            }
            // Perspective divide: halving z doubles the distance from the centre.
            x = p.x / p.z;
            y = p.y / p.z;
            // Nearer stars are brighter: z 0.2 gives 0.9 and z 2 gives 0.
            a = std::clamp(1.0f - 0.5f * p.z, 0.0f, 1.0f);
            k = 1.0f;
        }
        effects::soft_disc(viz, viz.lut_colour(p.colour), screen_x(x), screen_y(y), 2.4f * a + k,
                           (0.9f * a + 0.5f) * glow);
    }
    // Removal follows drawing, so a burst is still drawn on the frame its life reaches 0; stars
    // are never removed here.
    std::erase_if(viz.particles, [](const Particle& p) { return p.burst != 0 && p.life <= 0.0f; });

    // The centre glow grows from 8 to 38 pixels in radius and strengthens with bass, using the
    // palette colour at the current phase position.
    effects::soft_disc(viz, viz.pal(viz.phase_position(20.0f)), w / 2.0f, h / 2.0f, 8.0f + 30.0f * viz.bass,
                       0.3f + 0.4f * viz.bass);
}

}  // namespace slx::viz::scenes
