/*
 * Draws a tunnel by per-pixel lookup. Each pixel's precomputed depth and angle from polar_map
 * index a 256-entry sine table twice: once scrolled along depth by phase and once twisted around
 * the angle by drift. The product of the two sines gives a woven shade. That shade, a darkening
 * with depth and an audio brightness set how strongly a palette colour is written, and the colour
 * itself is picked from depth, phase and shade. polar_map, sine and palette_lut must already be
 * built, because all width × height pixels are read and written.
 */
#include <algorithm>

#include "core/arith.hpp"
#include "viz/effects.hpp"
#include "viz/scenes/scenes.hpp"

namespace slx::viz::scenes {

void tunnel(VizState& viz) {
    // The scroll, turn and colour walk as 32-bit words: they freeze rather
    // than wrap once the accumulators outgrow them.
    const uint32_t t = sat_cast<uint32_t>(static_cast<double>(viz.phase) * 2600.0);
    // Phase 1000 gives t = 2,600,000, while phase 2,000,000 would give 5.2 billion and saturates
    // at the 32-bit maximum; drift is scaled the same way for the twist.
    const uint32_t s = sat_cast<uint32_t>(static_cast<double>(viz.drift) * 768.0);
    const uint32_t c = sat_cast<uint32_t>(static_cast<double>(viz.phase) * 18.0);
    // Brightness runs from 0.55 in silence to 1.0 when level and bass are high, and flash raises
    // it further.
    const float brightness =
        (std::min(0.5f * viz.level + 0.7f * viz.bass, 1.0f) * 0.45f + 0.55f) * (1.0f + 0.12f * viz.flash);

    const size_t pixels = viz.width * viz.height;
    for (size_t i = 0; i < pixels; ++i) {
        const PolarCell cell = viz.polar_map[i];
        // Unsigned addition wraps, so the scroll keeps cycling through the sine table.
        const uint32_t u = t + cell.depth;
        const int32_t s1 = viz.sine[(u >> 1) & 0xff];
        const int32_t s2 = viz.sine[((s + 2u * cell.angle) * 3u) & 0xff];
        // The two sines are multiplied, scaled down and centred on 512, so a zero product gives a
        // shade of 0.5.
        const int32_t w = ((s1 * s2) >> 11) + 512;
        // Depth 0 gives z = 0 and depth 3600 gives z = 0.5, which lowers the factor below from 1
        // to 0.575.
        const float z = std::clamp(1.0f - 1.0f / (static_cast<float>(cell.depth) / 3600.0f + 1.0f), 0.0f, 1.0f);
        // The floor of 0.15 keeps the troughs of the weave from going black.
        const float shade = std::clamp(static_cast<float>(w) / 1024.0f, 0.15f, 1.0f);
        const float k = std::min((1.0f - 0.85f * z) * shade * brightness, 1.0f);
        // The palette index mixes the depth scroll, the colour walk and the shade, wrapped to 256
        // entries.
        const Rgb& colour = viz.palette_lut[((u >> 5) + c + static_cast<uint32_t>(w >> 3)) & 0xff];
        effects::put_scaled(&viz.canvas[i * 4], colour, k);
    }
}

}  // namespace slx::viz::scenes
