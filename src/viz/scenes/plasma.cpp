/*
 * Fills every canvas pixel from four lookups in a 256-entry sine table: one along x, one down y,
 * one along the diagonal and one along half the x–y difference, each scrolling with phase. Their
 * sum picks a palette entry, rotated by phase, and a brightness. The band levels set how many
 * whole periods each term has across the picture.
 */
#include <algorithm>

#include "core/arith.hpp"
#include "viz/effects.hpp"
#include "viz/scenes/scenes.hpp"

namespace slx::viz::scenes {

namespace {

// Whole periods across the picture: base + trunc(scale x band).
uint32_t periods(uint32_t base, float scale, float band) {
    return base + sat_cast<uint32_t>(static_cast<double>(scale) * static_cast<double>(band));
}

}  // namespace

void plasma(VizState& viz) {
    const uint32_t p = sat_cast<uint32_t>(70.0 * static_cast<double>(viz.phase));
    const uint32_t q = sat_cast<uint32_t>(12.0 * static_cast<double>(viz.phase));
    const uint32_t kx = periods(3, 5.0f, viz.bass), ky = periods(4, 6.0f, viz.mid), kd = periods(2, 7.0f, viz.treble);
    const float gain = (1.0f + 0.12f * viz.flash) * (0.6f + 0.4f * std::min(viz.level, 1.0f));
    // Indices wrap modulo 256, so period counts and phase offsets need no bounds.
    const auto sine = [&viz](uint32_t index) { return int32_t{viz.sine[index & 0xff]}; };

    for (uint64_t y = 0; y < viz.height; ++y) {
        const auto v = static_cast<uint32_t>(256 * y / viz.height);
        const int32_t row_term = sine(ky * v + 2 * p);
        uint8_t* pixel = &viz.canvas[y * viz.width * 4];
        for (uint64_t x = 0; x < viz.width; ++x, pixel += 4) {
            const auto u = static_cast<uint32_t>(256 * x / viz.width);
            // Halving the signed difference rounds toward minus infinity.
            const auto half_difference =
                static_cast<uint32_t>((static_cast<int32_t>(u) - static_cast<int32_t>(v)) >> 1);
            // With all four terms at 0, s = 4096 picks palette entry 128 (4096 / 32) and
            // brightness 0.45 + 0.25 = 0.7 before gain.
            const int32_t s =
                4096 + sine(kx * u + p) + row_term + sine(kd * (u + v) + 3 * p) + sine(half_difference + p);
            const Rgb& colour = viz.palette_lut[(static_cast<uint32_t>(s / 32) + q) & 0xff];
            effects::put_scaled(pixel, colour, (0.45f + static_cast<float>(s) / 16384.0f) * gain);
        }
    }
}

}  // namespace slx::viz::scenes
