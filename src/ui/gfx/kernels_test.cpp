// Every entry of the drawing layer's kernel table, at every level this
// processor runs, against its scalar form: random runs and blocks of every
// width around a vector step, weights, opacities and positions at and beyond
// the rules' thresholds (NaN and infinities too), inside wider rows whose
// other bytes must stay as they were.

#include "ui/gfx/kernels.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "testing/kernel_walk.hpp"
#include "ui/gfx/blend_impl.hpp"
#include "ui/gfx/pixel_math_impl.hpp"

namespace slx {
namespace {

using gfx::Kernels;

// Returns w*h*4 bytes straight from mt19937, so the same seed always gives the same picture. The
// size is computed in size_t, so w*h cannot wrap at 32 bits.
std::vector<uint8_t> random_picture(uint32_t w, uint32_t h, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> out(size_t(w) * h * 4);
    for (uint8_t& b : out) b = uint8_t(rng());
    return out;
}

// Checks 2000 runs of 0 to 69 pixels. Each run goes through the tested kernel, the scalar kernel
// and the public blend_span, all starting from the same bytes.
void check_blend_span(const Kernels& tested, const Kernels& scalar) {
    std::mt19937 rng(7);
    for (int round = 0; round < 2000; ++round) {
        const size_t pixels = rng() % 70;
        std::vector<uint8_t> a(pixels * 4);
        for (uint8_t& b : a) b = uint8_t(rng());
        std::vector<uint8_t> b = a;
        const uint32_t source = rng();
        // A quarter of the rounds use the opaque weight 255. The rest draw from 1..255, because
        // rng() % 255 + 1 never gives 0.
        const int32_t weight = rng() % 4 == 0 ? 255 : int32_t(rng() % 255) + 1;
        // Maps 0..255 onto the kernels' 1..256 scale. For example, 127 stays 127, 128 becomes 129
        // and 255 becomes 256.
        const int32_t w = weight + (weight >> 7);
        std::vector<uint8_t> c = a;
        scalar.blend_span(a, source, w);
        tested.blend_span(b, source, w);
        ASSERT_EQ(a, b) << "weight " << weight;
        // The public entry, whose opaque runs are plain stores.
        gfx::blend_span(c, source, weight);
        // The public entry takes the raw weight, not w, so this also checks its own conversion and
        // its opaque shortcut against the scalar kernel.
        ASSERT_EQ(a, c) << "weight " << weight;
    }
}

void check_blend_mask_block(const Kernels& tested, const Kernels& scalar) {
    std::mt19937 rng(13);
    // Opacities around both thresholds and outside 0..1; colour alphas
    // opaque, part and none; blocks narrower and wider than a vector step,
    // inside wider rows whose other bytes must stay as they were.
    const float opacities[] = {1.0f, 0.8f, 0.5f, 0.51f, 0.0021f, 0.0f, -1.0f, 2.0f, std::nanf(""), INFINITY};
    const uint32_t alphas[] = {255, 200, 128, 1, 0};
    for (float opacity : opacities)
        for (uint32_t alpha : alphas)
            for (size_t width = 0; width < 20; ++width) {
                // Each pixel row holds three pixels beyond the block, and the block starts one
                // pixel in. Any kernel write outside the block then shows as a difference from the
                // scalar result. The coverage rows get 0 to 2 spare bytes.
                const size_t height = 1 + rng() % 3, coverage_stride = width + rng() % 3, pixel_stride = width * 4 + 12;
                std::vector<uint8_t> coverage(coverage_stride * height);
                for (uint8_t& k : coverage) {
                    const uint32_t pick = rng() % 4;
                    // A quarter of the coverage bytes are forced to 0 and a quarter to 255. These
                    // are the values the kernels may shortcut, such as an all-zero group that is
                    // skipped.
                    k = pick == 0 ? 0 : (pick == 1 ? 255 : uint8_t(rng()));
                }
                std::vector<uint8_t> want(pixel_stride * height);
                for (uint8_t& b : want) b = uint8_t(rng());
                std::vector<uint8_t> got = want;
                const uint32_t color = alpha << 24 | (rng() & 0xFFFFFFu);
                // The alpha argument is worked out as Canvas::blend_mask works it out, so the
                // kernels see the same pairing of colour and alpha.
                const float a = float(alpha) * gfx::inv255;
                const auto block = [&](std::vector<uint8_t>& pixels) {
                    return gfx::MaskBlock{coverage.data(), coverage_stride, pixels.data() + 4,
                                          pixel_stride,    width,           height};
                };
                scalar.blend_mask_block(block(want), color, opacity, a);
                tested.blend_mask_block(block(got), color, opacity, a);
                ASSERT_EQ(want, got) << "opacity " << opacity << " alpha " << alpha << " width " << width;
            }
    // Every coverage byte over every background byte, where rounding ties
    // show: row d holds pixels (d, 255 - d, d ^ 0x5A), column k coverage k.
    std::vector<uint8_t> coverage(256 * 256), background(256 * 256 * 4);
    // The exhaustive pass pairs each of the 256 coverage values with each of 256 backgrounds per
    // channel, in one 256×256 block.
    for (size_t d = 0; d < 256; ++d)
        for (size_t k = 0; k < 256; ++k) {
            coverage[d * 256 + k] = uint8_t(k);
            uint8_t* p = &background[(d * 256 + k) * 4];
            p[0] = uint8_t(d), p[1] = uint8_t(255 - d), p[2] = uint8_t(d ^ 0x5A), p[3] = 255;
        }
    for (float opacity : {1.0f, 0.8f, 0.5f})
        for (uint32_t color : {0xFFFFFFFFu, 0x80204060u, 0xFF000000u, 0xC0FF8000u}) {
            const float a = float(color >> 24) * gfx::inv255;
            std::vector<uint8_t> want = background, got = background;
            const auto block = [&](std::vector<uint8_t>& pixels) {
                return gfx::MaskBlock{coverage.data(), 256, pixels.data(), 256 * 4, 256, 256};
            };
            scalar.blend_mask_block(block(want), color, opacity, a);
            tested.blend_mask_block(block(got), color, opacity, a);
            ASSERT_EQ(want, got) << "opacity " << opacity << " colour " << color;
        }
}

void check_blend_pixels(const Kernels& tested, const Kernels& scalar) {
    std::mt19937 rng(13);
    const float inf = std::numeric_limits<float>::infinity();
    // The thresholds and their neighbours, and weights no caller should pass.
    const float specials[] = {0.0f, -0.0f, -1.0f,         0.002f, 0.0020001f, 0.998f, 0.9979999f,
                              1.0f, 2.0f,  std::nanf(""), inf,    -inf,       1e30f};
    for (int round = 0; round < 3000; ++round) {
        const size_t pixels = rng() % 23;
        std::vector<uint8_t> a(pixels * 4);
        for (uint8_t& b : a) b = uint8_t(rng());
        // The weight list may hold up to two more entries than there are pixels. The reference
        // loop below uses only the first pixels entries, so the tested kernel must not be driven
        // by the extra ones.
        std::vector<float> weights(pixels + rng() % 3);  // may be longer than the run
        for (float& w : weights)
            w = rng() % 4 == 0 ? specials[rng() % std::size(specials)] : float(rng() % 100001) / 100000.0f;
        const uint32_t source = rng();
        std::vector<uint8_t> b = a;
        std::vector<uint8_t> c = a;
        scalar.blend_pixels(a, source, weights);
        tested.blend_pixels(b, source, weights);
        ASSERT_EQ(a, b) << "round " << round;
        // The scalar kernel is blend_pixel, pixel by pixel.
        for (size_t i = 0; i < pixels; ++i) gfx::blend_pixel_scalar(&c[i * 4], source, weights[i]);
        ASSERT_EQ(a, c) << "round " << round;
    }
}

void check_replay_groups(const Kernels& tested, const Kernels& scalar) {
    std::mt19937 rng(17);
    // The thresholds and their neighbours, and weights a layer never keeps.
    const float specials[] = {0.0f, 0.002f, 0.0020001f, 0.998f, 0.9979999f, 1.0f, std::nanf(""), -1.0f, 1e30f};
    constexpr size_t pixel_count = 64;
    for (int round = 0; round < 2000; ++round) {
        // Groups of every lane count over distinct pixels of a small canvas.
        std::vector<uint32_t> order(pixel_count);
        std::iota(order.begin(), order.end(), 0u);
        std::shuffle(order.begin(), order.end(), rng);
        std::vector<gfx::ReplayGroup> groups;
        std::vector<gfx::ReplayStep> steps;
        for (size_t used = 0; used < pixel_count;) {
            gfx::ReplayGroup g;
            // Lane counts go from 1 to replay_lanes, cut short when fewer pixels remain. So the
            // last group can be partial.
            g.lanes = std::min<size_t>(1 + rng() % gfx::replay_lanes, pixel_count - used);
            for (size_t l = 0; l < g.lanes; ++l) g.at[l] = order[used++];
            g.first = steps.size();
            // Groups get 0 to 8 steps, so groups with no steps occur as well.
            g.count = rng() % 9;
            for (size_t k = 0; k < g.count; ++k) {
                gfx::ReplayStep& step = steps.emplace_back();
                // All replay_lanes lanes of a step are filled, including lanes past g.lanes. The
                // reference never touches those lanes, so their pixels must stay as they were.
                for (size_t l = 0; l < gfx::replay_lanes; ++l) {
                    step.weight[l] = rng() % 16 == 0 ? specials[rng() % std::size(specials)]
                                                     : 0.0021f + float(rng() % 99583) / 100000.0f;
                    step.color[l] = rng();
                }
            }
            groups.push_back(g);
        }
        std::vector<uint8_t> a(pixel_count * 4);
        for (uint8_t& byte : a) byte = uint8_t(rng());
        std::vector<uint8_t> b = a, c = a;
        scalar.replay_groups(a.data(), groups, steps.data());
        tested.replay_groups(b.data(), groups, steps.data());
        ASSERT_EQ(a, b) << "round " << round;
        // The scalar kernel is blend_pixel, step by step on each lane's pixel.
        for (const gfx::ReplayGroup& g : groups)
            for (size_t l = 0; l < g.lanes; ++l)
                for (size_t k = g.first; k < g.first + g.count; ++k)
                    gfx::blend_pixel_scalar(&c[g.at[l] * 4], steps[k].color[l], steps[k].weight[l]);
        // The reference applies each lane's steps in their order on its own pixel, so the kernels
        // must keep the order of the steps.
        ASSERT_EQ(a, c) << "round " << round;
    }
}

void check_gradient_colors(const Kernels& tested, const Kernels& scalar) {
    std::mt19937 rng(9);
    const auto f = [&](float lo, float hi) { return lo + (hi - lo) * float(rng() % 100000) / 100000.0f; };
    const float specials[] = {0.0f, -0.0f, 1.0f, 0.45f, 0.5f, std::nanf(""), 1e30f, -1e30f, 0.4999999f};
    for (int round = 0; round < 500; ++round) {
        Gradient3 g;
        float p = f(-0.2f, 0.5f);
        // Each stop sits at or after the one before it. The step is 0 a quarter of the time, which
        // gives coincident stops, and otherwise 0..0.6, so stops can pass 1.
        for (ColorStop& s : g.stops) {
            s.position = p;
            p += rng() % 4 == 0 ? 0.0f : f(0.0f, 0.6f);
            s.color = Rgba::from_draw_word(rng());
        }
        // Every 50th round puts NaN at the second stop's position.
        if (round % 50 == 0) g.stops[1].position = std::nanf("");
        std::vector<float> t(37);
        // The t values are mostly in -0.3..1.3, covering both ends beyond the gradient. One in
        // five is a special value.
        for (float& v : t) v = rng() % 5 == 0 ? specials[rng() % std::size(specials)] : f(-0.3f, 1.3f);
        std::vector<uint32_t> a(t.size()), b(t.size());
        scalar.gradient_colors(g, t.data(), a.data(), t.size());
        tested.gradient_colors(g, t.data(), b.data(), t.size());
        ASSERT_EQ(a, b) << round;
    }
}

void check_shadow_weights(const Kernels& tested, const Kernels& scalar) {
    std::mt19937 rng(17);
    const auto f = [&](float lo, float hi) { return lo + (hi - lo) * float(rng() % 100001) / 100000.0f; };
    const float specials[] = {0.0f, 0.004f, 0.0040001f, 1.0f, std::nanf(""), INFINITY};
    for (int round = 0; round < 3000; ++round) {
        std::vector<float> column(40);
        for (float& v : column) v = rng() % 6 == 0 ? specials[rng() % std::size(specials)] : f(0.0f, 1.0f);
        // k is 0, 1 or 2. The end of the row is capped at (40 - 1) << k, so for k = 2 u1 stays at
        // or below 156.
        const int k = int(rng() % 3);
        const gfx::ShadowRow row{column.data(), k, f(0.0f, 1.0f), f(0.0f, 1.0f)};
        const int64_t u0 = rng() % 40;
        const int64_t u1 = std::min<int64_t>(u0 + rng() % 40, (int64_t(column.size()) - 1) << k);
        // Skips empty rows. For example, k = 0 with u0 = 39 caps u1 at 39.
        if (u1 <= u0) continue;
        std::vector<float> a(size_t(u1 - u0)), b(a.size());
        scalar.shadow_weights(row, u0, u1, a.data());
        tested.shadow_weights(row, u0, u1, b.data());
        // The floats are compared with memcmp, so NaNs and signed zeros must match bit for bit,
        // where == would fail NaN and equate -0 with 0.
        ASSERT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0) << "round " << round;
    }
}

void check_rounded_distances(const Kernels& tested, const Kernels& scalar) {
    std::mt19937 rng(23);
    const auto f = [&](float lo, float hi) { return lo + (hi - lo) * float(rng() % 100001) / 100000.0f; };
    const float specials[] = {0.0f, -0.0f, 0.5f, -3.0f, std::nanf(""), INFINITY, -INFINITY};
    const auto value = [&](float lo, float hi) {
        return rng() % 8 == 0 ? specials[rng() % std::size(specials)] : f(lo, hi);
    };
    for (int round = 0; round < 3000; ++round) {
        const gfx::RoundedShape shape{value(-50.0f, 300.0f), value(-50.0f, 300.0f), value(0.0f, 150.0f),
                                      value(0.0f, 150.0f), value(0.0f, 60.0f)};
        // Rows across the corners, the straight sides and outside the shape.
        const float py = value(-60.0f, 360.0f);
        // begin is mostly 0..299. A quarter of the time it is 0..2999, far past the shape. end
        // adds 0 to 39 pixels, so empty rows occur.
        const int64_t begin = rng() % 4 == 0 ? int64_t(rng() % 3000) : int64_t(rng() % 300);
        const int64_t end = begin + int64_t(rng() % 40);
        // The buffers hold one float past end, preset to 7.0, so a write beyond the row by only
        // one kernel shows in the memcmp.
        std::vector<float> a(size_t(end - begin) + 1, 7.0f), b = a;
        scalar.rounded_distances(shape, py, begin, end, a.data());
        tested.rounded_distances(shape, py, begin, end, b.data());
        ASSERT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0) << "round " << round;
    }
}

void check_picture_rows(const Kernels& tested, const Kernels& scalar) {
    std::mt19937 rng(5);
    for (uint32_t width : {1u, 2u, 3u, 5u, 17u, 64u}) {
        const auto a = random_picture(width + 1, 1, rng()), b = random_picture(width + 1, 1, rng());
        std::vector<uint8_t> x(width * 4), y(width * 4);
        scalar.dim_row(a.data(), x.data(), width);
        tested.dim_row(a.data(), y.data(), width);
        EXPECT_EQ(x, y) << width;
        // t covers both ends of the range, 0 and 255, plus 1 and 128.
        for (uint32_t t : {0u, 1u, 128u, 255u}) {
            std::vector<uint8_t> x(width * 4), y(width * 4);
            scalar.blend_rows(a.data(), b.data(), t, x.data(), width);
            tested.blend_rows(a.data(), b.data(), t, y.data(), width);
            EXPECT_EQ(x, y);
        }
        // The destination widths include 2 * width, an upscale, alongside fixed widths that shrink
        // or stretch depending on width. The columns' start is offset by -2..2.
        for (uint32_t dest : {1u, 3u, 4u, 9u, 33u, 2 * width}) {
            std::vector<gfx::ScaleColumn> cols(dest);
            gfx::fill_scale_columns(cols, 0, float(rng() % 5) - 2.0f, float(width) / float(dest), width);
            std::vector<uint8_t> x(dest * 4), y(dest * 4);
            scalar.scale_row(a.data(), cols, x.data());
            tested.scale_row(a.data(), cols, y.data());
            EXPECT_EQ(x, y) << width << " to " << dest;
        }
        // The blended square, over a random background, at every opacity
        // that matters, with the columns' fractions at and near their ends.
        std::uniform_real_distribution<float> fraction(0.0f, 1.0f);
        for (float opacity : {1.0f, 0.8f, 0.5f, 0.001f, 0.0f, -0.5f, 1.5f, INFINITY, std::nanf("")}) {
            for (uint32_t dest : {1u, 7u, 8u, 9u, 17u, 33u}) {
                gfx::SquareColumns cols(dest);
                for (uint32_t k = 0; k < dest; ++k) {
                    const float t =
                        k % 5 == 0 ? 0.0f : (k % 5 == 1 ? 0.99999994f : (k % 5 == 2 ? 1.0f : fraction(rng)));
                    // The source column is in 0..width-1, always inside both source rows.
                    cols.set(k, uint32_t(rng() % width), t);
                }
                // Background wider than the row: what follows it stays.
                const auto background = random_picture(dest + 3, 1, rng());
                std::vector<uint8_t> x = background, y = background;
                const float ty = fraction(rng);
                scalar.square_row(a.data(), b.data(), ty, opacity, cols, x.data());
                tested.square_row(a.data(), b.data(), ty, opacity, cols, y.data());
                EXPECT_EQ(x, y) << width << " to " << dest << " at " << opacity;
            }
        }
    }
}

// Whether a table has its own form of any of the entries, beside another table.
template <auto... entries>
bool differs(const Kernels& a, const Kernels& b) {
    // A fold over the pointers to members: true as soon as any of the listed entries holds a
    // different function in the two tables.
    return ((a.*entries != b.*entries) || ...);
}

// One row of the parameterised test: the name shown for the test, a check of whether a table has
// its own form of the entry beside another table, and the comparison to run.
struct Entry {
    const char* name;
    bool (*vectorised)(const Kernels&, const Kernels&);
    void (*check)(const Kernels& tested, const Kernels& scalar);
};

// One row per entry. PictureRows groups the four scaled-blit and square kernels under one check.
const Entry entries[] = {
    {"BlendSpan", differs<&Kernels::blend_span>, check_blend_span},
    {"BlendPixels", differs<&Kernels::blend_pixels>, check_blend_pixels},
    {"ReplayGroups", differs<&Kernels::replay_groups>, check_replay_groups},
    {"BlendMaskBlock", differs<&Kernels::blend_mask_block>, check_blend_mask_block},
    {"GradientColors", differs<&Kernels::gradient_colors>, check_gradient_colors},
    {"RoundedDistances", differs<&Kernels::rounded_distances>, check_rounded_distances},
    {"ShadowWeights", differs<&Kernels::shadow_weights>, check_shadow_weights},
    {"PictureRows", differs<&Kernels::dim_row, &Kernels::blend_rows, &Kernels::scale_row, &Kernels::square_row>,
     check_picture_rows},
};

class GfxKernels : public testing::TestWithParam<Entry> {};

TEST_P(GfxKernels, EveryLevelMatchesTheScalarForm) {
    // Hands this entry and a table builder, make_kernels at a given level, to check_every_level.
    test::check_every_level(GetParam(), [](cpu::Level level) { return gfx::make_kernels(level); });
}

// The fourth argument names each instantiated test after its entry.
INSTANTIATE_TEST_SUITE_P(Table, GfxKernels, testing::ValuesIn(entries),
                         [](const testing::TestParamInfo<Entry>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace slx
