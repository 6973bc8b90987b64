/*
 * Draws a triggered oscilloscope. It fades the canvas and lays a centre line, then, given at least
 * 32 samples, finds a rising zero crossing at or before the newest half of the window. It plots
 * half a window of samples from there across the width as three stacked lines. Starting on a
 * crossing makes a steady waveform stand still from frame to frame.
 */
#include <algorithm>
#include <cmath>

#include "viz/effects.hpp"
#include "viz/scenes/scenes.hpp"

namespace slx::viz::scenes {

namespace {

constexpr uint32_t centre_colour = 0x572334u;  // (52, 35, 87)
constexpr uint32_t core_colour = 0xfbefffu;    // (255, 239, 251)

// NaN and infinities become 0, and other samples are held to -1..1.
float finite_sample(float v) { return std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f; }

}  // namespace

void scope(VizState& viz, const FrameInput& input) {
    const int64_t w = static_cast<int64_t>(viz.width);
    const float h = static_cast<float>(viz.height);
    const std::span<const float> samples = input.samples;
    const size_t n = samples.size();
    const float glow = 1.0f + 0.12f * viz.flash;

    effects::fade(viz, input.calm ? 230 : 204);
    effects::add_rect(viz, 0, static_cast<int32_t>(h / 2.0f), static_cast<int32_t>(w),
                      static_cast<int32_t>(h / 2.0f) + 1, centre_colour, 0.9f);
    if (n < 32) return;

    // Amplitude grows with level but stops at 1.4·0.34·h once level reaches about 1.17.
    const float amplitude = std::min(0.6f * viz.level + 0.7f, 1.4f) * 0.34f * h;
    const size_t half = std::min<size_t>(n / 2, 1024);
    const size_t start = n - half;
    size_t trigger = start;
    // Searches back from start, at most half samples, for a step from ≤ 0 to > 0, and with none
    // the trace begins at start. Since trigger ≤ start, trigger + half - 1 stays below n.
    for (size_t j = start; j > start - half && j >= 1; --j) {
        if (samples[j - 1] <= 0.0f && samples[j] > 0.0f) {
            trigger = j - 1;
            break;
        }
    }

    float previous_y = 0.0f;
    for (int64_t x = 0; x < w; ++x) {
        const float q =
            static_cast<float>(trigger) + static_cast<float>(half - 1) * static_cast<float>(x) / static_cast<float>(w);
        // Clamped to n - 2 so that samples[i + 1] exists.
        const size_t i = std::min(static_cast<size_t>(q), n - 2);
        const float e = q - static_cast<float>(i);
        const float v = finite_sample((1.0f - e) * samples[i] + e * samples[i + 1]);
        const float y = h / 2.0f - v * amplitude;
        if (x >= 1) {
            const uint32_t colour = viz.lut_colour(static_cast<uint8_t>((256 * x / w + 20) % 256));
            const float x_from = static_cast<float>(x - 1), x_to = static_cast<float>(x);
            // A wide faint pass, a narrower brighter one and a thin core together make the glow.
            effects::line(viz, colour, 4, x_from, previous_y, x_to, y, 0.07f * glow);
            effects::line(viz, colour, 2, x_from, previous_y, x_to, y, 0.3f * glow);
            effects::line(viz, core_colour, 0, x_from, previous_y, x_to, y, 0.1f);
        }
        previous_y = y;
    }
}

}  // namespace slx::viz::scenes
