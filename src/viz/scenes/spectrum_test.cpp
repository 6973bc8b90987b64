/*
 * Checks the spectrum scene's bars against hand-built expectations. Each test builds a bare canvas
 * with a palette, sets band or peak levels and runs scenes::spectrum. It then compares pixels with
 * a copy that only had effects::backdrop applied, so any difference is what the bars, caps and
 * baseline added.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "viz/effects.hpp"
#include "viz/scenes/scenes.hpp"

namespace slx::viz {
namespace {

// Makes a zeroed RGBA canvas, four bytes per pixel, and builds the palette lookup with argument 0
// so that scene colours come from palette_lut.
VizState canvas_of(uint64_t width, uint64_t height) {
    VizState s;
    s.width = width;
    s.height = height;
    s.canvas.assign(width * height * 4, 0);
    build_palette_lut(s, 0);
    return s;
}

// Points at the first byte of pixel (x, y) in the row-major RGBA canvas; there is no bounds check,
// so callers keep x below width and y below height.
const uint8_t* pixel(const VizState& s, int64_t x, int64_t y) {
    return &s.canvas[(static_cast<size_t>(y) * s.width + static_cast<size_t>(x)) * 4];
}

// Columns of row y whose red channel is above `threshold`, as runs.
size_t bright_runs(const VizState& s, int64_t y, uint8_t threshold) {
    // A run is counted where a bright column starts the row or follows a dark one; red values 0,
    // 200, 200, 0, 200 with threshold 120 give 2.
    size_t runs = 0;
    bool inside = false;
    for (int64_t x = 0; x < static_cast<int64_t>(s.width); ++x) {
        const bool bright = pixel(s, x, y)[0] > threshold;
        runs += bright && !inside;
        inside = bright;
    }
    return runs;
}

TEST(Spectrum, BarCountsFollowTheWidth) {
    for (const auto& [width, bars] : {std::pair<uint64_t, size_t>{540, 64}, {100, 20}}) {
        VizState s = canvas_of(width, 300);
        // A white palette and full bands make every bar bright, so each bar is one run and the
        // gaps between bars separate the runs.
        s.palette_lut.fill({255, 255, 255});
        s.bands.fill(1.0f);
        scenes::spectrum(s);
        // The row just above the baseline at 0.74 of the height (row 221 for height 300) crosses
        // every bar; 540 pixels give 64 bars and 100 pixels give 20.
        EXPECT_EQ(bright_runs(s, static_cast<int64_t>(0.74f * 300.0f) - 1, 120), bars) << width;
    }
}

TEST(Spectrum, ABarBodyIsTheBackdropPlusItsWeights) {
    const int64_t h = 300, base = static_cast<int64_t>(0.74f * 300.0f);
    VizState s = canvas_of(540, h);
    s.bands.fill(0.5f);
    // The copy gets only the backdrop, which is the value under each bar before any bar is added.
    VizState backdrop = s;
    effects::backdrop(backdrop, 0.35f);
    scenes::spectrum(s);
    // Bar height is the band to the power 1.25 times 0.62 of the height, so 0.5 gives about 0.42 ×
    // 186 ≈ 78.2 pixels.
    const float bar = std::pow(0.5f, 1.25f) * 0.62f * static_cast<float>(h);
    // The body weight shrinks as bars grow; for 78.2 pixels it is (0.55 / 78.2 + 0.45) × 0.9 ≈
    // 0.411.
    const float body = (0.55f / bar + 0.45f) * 0.9f;
    for (int64_t i : {0, 1, 31, 63}) {
        // At width 540 the 64 bars sit 7.25 pixels apart after a 38-pixel margin, so bar 0 covers
        // columns 38 to 44 and bar 1 starts at 45.
        const int64_t x0 = static_cast<int64_t>(7.25f * static_cast<float>(i)) + 38;
        const int64_t x1 = static_cast<int64_t>(7.25f * static_cast<float>(i + 1)) + 38;
        // Bar i uses palette entry 2i + 8, so bar 0 uses 8 and bar 63 uses 134.
        const Rgb colour = s.palette_lut[static_cast<size_t>((256 * i / 64 / 2 + 8) % 256)];
        const Rgb next = s.palette_lut[static_cast<size_t>((256 * (i + 1) / 64 / 2 + 8) % 256)];
        const uint8_t channels[3] = {colour.r, colour.g, colour.b};
        const uint8_t next_channels[3] = {next.r, next.g, next.b};
        for (int c = 0; c < 3; ++c) {
            const float under = pixel(backdrop, x0, base - 1)[c];
            // The expected value adds this bar's glow and truncates, then adds the body and
            // truncates again, capped at 255.
            const float glowed = std::trunc(under + 0.1f * channels[c]);
            EXPECT_EQ(pixel(s, x0, base - 1)[c], std::min(std::trunc(glowed + body * channels[c]), 255.0f))
                << i << " " << c;
            // The gap column gets this bar's glow and the next bar's, no body.
            float gap = std::trunc(pixel(backdrop, x1 - 1, base - 1)[c] + 0.1f * channels[c]);
            // The last bar has no right neighbour, so its gap column carries only its own glow.
            if (i < 63) gap = std::trunc(gap + 0.1f * next_channels[c]);
            EXPECT_EQ(pixel(s, x1 - 1, base - 1)[c], gap) << i << " " << c;
        }
    }
}

TEST(Spectrum, CapsAndTheBaselineNeedPeaksAbove3Hundredths) {
    const int64_t h = 300, base = static_cast<int64_t>(0.74f * 300.0f);
    for (const float peak : {0.03f, 0.031f}) {
        VizState s = canvas_of(540, h);
        s.peaks.fill(peak);
        VizState backdrop = s;
        effects::backdrop(backdrop, 0.35f);
        scenes::spectrum(s);
        // Both peaks give a cap offset of about 2.3 or 2.4 pixels, which truncates to 2. The cap
        // therefore sits at row 220 in both cases, and only the 0.03 threshold tells them apart.
        const int64_t y_cap = base - static_cast<int64_t>(std::pow(peak, 1.25f) * 0.62f * static_cast<float>(h));
        const bool shown = peak > 0.03f;
        // Column 38 is bar 0's first; 36 lies left of every bar, on the baseline only.
        EXPECT_EQ(pixel(s, 38, y_cap - 1)[0] > pixel(backdrop, 38, y_cap - 1)[0] + 100, shown) << peak;
        EXPECT_EQ(pixel(s, 36, base)[2] > pixel(backdrop, 36, base)[2] + 100, shown) << peak;
        // Column 35 lies outside the baseline, so it must equal the backdrop whether or not the
        // peak shows.
        EXPECT_EQ(pixel(s, 35, base)[2], pixel(backdrop, 35, base)[2]) << peak;
    }
}

}  // namespace
}  // namespace slx::viz
