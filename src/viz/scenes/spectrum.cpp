/*
 * Draws the spectrum bars over a backdrop brightened by bass. A bar count fitted to the width is
 * spread over the 32 band positions, and levels and peaks are interpolated between neighbouring
 * bands. Each bar gets a faint surround, a body that brightens toward its top, a peak cap and a
 * fading reflection under the base line. The line itself shows only while some peak is above 0.03.
 */
#include <algorithm>
#include <cmath>

#include "viz/effects.hpp"
#include "viz/scenes/scenes.hpp"

namespace slx::viz::scenes {

namespace {

constexpr uint32_t bar_cap_colour = 0xfbefffu;   // (255, 239, 251)
constexpr uint32_t baseline_colour = 0xff83bdu;  // (189, 131, 255)

// The level between two bands at band position q.
float between_bands(const std::array<float, band_count>& values, float q) {
    const int k = static_cast<int>(q);
    const float f = q - static_cast<float>(k);
    // next stays at most 31, so at q = 31 the last band is read with f = 0 and nothing past the
    // array.
    const int next = std::min(k, 30) + 1;
    return std::clamp((1.0f - f) * values[static_cast<size_t>(k)] + f * values[static_cast<size_t>(next)], 0.0f, 1.0f);
}

}  // namespace

void spectrum(VizState& viz) {
    const int32_t w = static_cast<int32_t>(viz.width), h = static_cast<int32_t>(viz.height);
    const float glow = 1.0f + 0.12f * viz.flash;
    effects::backdrop(viz, 0.35f + 0.5f * viz.bass);

    const int32_t margin = std::max(w / 14, 6);
    const int32_t span = w - 2 * margin;
    // Narrow pictures get 20 bars, and others get one per 7 pixels up to 64. At width 480 the
    // margin is 34, the span 412 and n 58.
    const int32_t n = span < 140 ? 20 : std::min(span / 7, 64);
    const int32_t base = static_cast<int32_t>(0.74f * static_cast<float>(h));
    const float tallest = 0.62f * static_cast<float>(h);
    const float pitch = static_cast<float>(span) / static_cast<float>(n);
    // Palette 3 spreads entries over 0..231, while the others use 8..135.
    const bool rainbow = viz.palette % palette_count == 3;

    for (int32_t i = 0; i < n; ++i) {
        // Maps bar 0 to band 0 and the last bar to band 31.
        const float q = static_cast<float>(i) * 31.0f / static_cast<float>(n - 1);
        const float v = between_bands(viz.bands, q);
        const float bar = std::pow(v, 1.25f) * tallest;
        const int32_t top = base - static_cast<int32_t>(bar);
        const int32_t x0 = static_cast<int32_t>(pitch * static_cast<float>(i)) + margin;
        const int32_t x1 = static_cast<int32_t>(pitch * static_cast<float>(i + 1)) + margin;
        const int32_t entry = rainbow ? 232 * i / n : 256 * i / n / 2 + 8;
        const uint32_t colour = viz.lut_colour(static_cast<uint8_t>(entry % 256));

        effects::add_rect(viz, x0 - 1, top - 2, x1, base, colour, 0.1f * glow);
        for (int32_t y = top; y < base; ++y) {
            // Weight is about 1.0·0.9·glow at the top row and falls toward 0.45·0.9·glow at the
            // base.
            const float weight = (static_cast<float>(base - y) * 0.55f / std::max(bar, 1.0f) + 0.45f) * 0.9f * glow;
            effects::add_rect(viz, x0, y, x1 - 1, y + 1, colour, weight);
        }
        const float cap = between_bands(viz.peaks, q);
        if (cap > 0.03f) {
            const int32_t y_cap = base - static_cast<int32_t>(std::pow(cap, 1.25f) * tallest);
            effects::add_rect(viz, x0, y_cap - 2, x1 - 1, y_cap, bar_cap_colour, 0.85f);
        }
        // The reflection is 35% of the bar's height, one row per pixel, fading toward zero.
        const float reach = 0.35f * bar;
        const int32_t rows = static_cast<int32_t>(reach);
        for (int32_t j = 0; j < rows; ++j) {
            const float weight = (1.0f - static_cast<float>(j) / std::max(reach, 1.0f)) * 0.3f * glow;
            effects::add_rect(viz, x0, base + 2 + j, x1 - 1, base + 3 + j, colour, weight);
        }
    }
    if (std::any_of(viz.peaks.begin(), viz.peaks.end(), [](float p) { return p > 0.03f; }))
        effects::add_rect(viz, margin - 2, base, std::min(w - margin + 2, w), base + 1, baseline_colour, 0.5f);
}

}  // namespace slx::viz::scenes
