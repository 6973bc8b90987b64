// Every entry of the drawing layer's kernel table at every level this
// processor runs (scalar first), on rows of a 1920-pixel-wide canvas:
// BM_<entry>/<level>, pixels per second.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ui/gfx/kernels.hpp"

namespace {

using namespace slx;
using gfx::Kernels;

constexpr size_t width = 1920;

// The seed is fixed, so each call with a given seed returns the same bytes; each byte is the
// generator's output cut to 8 bits.
std::vector<uint8_t> random_bytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v) b = uint8_t(rng());
    return v;
}

std::vector<float> random_weights(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<float> v(n);
    // Weights run from 0 to 1 inclusive in steps of 0.001.
    for (float& w : v) w = float(rng() % 1001) / 1000.0f;
    return v;
}

void blend_span(benchmark::State& state, const Kernels& k) {
    auto row = random_bytes(width * 4, 1);
    for (auto _ : state) {
        // The row is blended in place, so each iteration starts from the previous iteration's
        // result.
        k.blend_span(row, 0x80402010u, 129);
        benchmark::DoNotOptimize(row.data());
    }
}

void blend_pixels(benchmark::State& state, const Kernels& k) {
    auto row = random_bytes(width * 4, 2);
    // One weight per pixel.
    const auto weights = random_weights(width, 3);
    for (auto _ : state) {
        k.blend_pixels(row, 0xFF402010u, weights);
        benchmark::DoNotOptimize(row.data());
    }
}

// A row of pixels with four kept blends each, in groups as a blend layer
// replays them.
void replay_groups(benchmark::State& state, const Kernels& k) {
    auto row = random_bytes(width * 4, 13);
    const auto weights = random_weights(width * 4, 14);
    std::vector<gfx::ReplayGroup> groups;
    std::vector<gfx::ReplayStep> steps;
    // Pixels are grouped replay_lanes at a time; lanes is cut to what remains when width is not a
    // multiple of replay_lanes.
    for (size_t i = 0; i < width; i += gfx::replay_lanes) {
        gfx::ReplayGroup& g = groups.emplace_back();
        g.lanes = std::min(gfx::replay_lanes, width - i);
        // Each group owns four consecutive steps starting at first, so steps grows by four with
        // every group.
        g.first = steps.size();
        g.count = 4;
        steps.resize(g.first + g.count);
        for (size_t l = 0; l < g.lanes; ++l) {
            g.at[l] = i + l;
            for (size_t s = 0; s < g.count; ++s) {
                // n = pixel × 4 + step gives every step of every pixel its own weight and colour
                // seed; for example, pixel 10, step 3 gives 43.
                const size_t n = (i + l) * 4 + s;
                // Maps 0..1 onto 0.0021..0.9921, so no weight is zero or one.
                steps[g.first + s].weight[l] = 0.0021f + weights[n] * 0.99f;
                // The top byte is forced to 0xFF; the lower bytes come from n times the constant,
                // cut to 32 bits.
                steps[g.first + s].color[l] = uint32_t(0xFF000000u | n * 2654435761u);
            }
        }
    }
    for (auto _ : state) {
        k.replay_groups(row.data(), groups, steps.data());
        benchmark::DoNotOptimize(row.data());
    }
}

void blend_mask_block(benchmark::State& state, const Kernels& k) {
    auto pixels = random_bytes(width * 4 * 16, 4);
    const auto coverage = random_bytes(width * 16, 5);
    // Buffers for 16 rows of 1920 pixels, with one coverage byte and four pixel bytes per pixel.
    const gfx::MaskBlock block{coverage.data(), width, pixels.data(), width * 4, width, 16};
    for (auto _ : state) {
        k.blend_mask_block(block, 0xC0804020u, 0.8f, 0.75f);
        benchmark::DoNotOptimize(pixels.data());
    }
}

void gradient_colors(benchmark::State& state, const Kernels& k) {
    Gradient3 g;
    g.stops[0] = {0.0f, Rgba::from_draw_word(0xFF000000u)};
    g.stops[1] = {0.4f, Rgba::from_draw_word(0xFF8040C0u)};
    g.stops[2] = {1.0f, Rgba::from_draw_word(0xFFFFFFFFu)};
    std::vector<float> t(width);
    // t runs from 0 to 1919/1920 and never reaches 1.
    for (size_t i = 0; i < width; ++i) t[i] = float(i) / float(width);
    std::vector<uint32_t> out(width);
    for (auto _ : state) {
        k.gradient_colors(g, t.data(), out.data(), width);
        benchmark::DoNotOptimize(out.data());
    }
}

void shadow_weights(benchmark::State& state, const Kernels& k) {
    // 1920 / 4 + 2 = 482 weights.
    const auto column = random_weights(width / 4 + 2, 6);
    const gfx::ShadowRow row{column.data(), 2, 0.8f, 0.75f};
    std::vector<float> out(width);
    for (auto _ : state) {
        k.shadow_weights(row, 0, int64_t(width), out.data());
        benchmark::DoNotOptimize(out.data());
    }
}

void blend_rows(benchmark::State& state, const Kernels& k) {
    const auto top = random_bytes(width * 4, 7), bottom = random_bytes(width * 4, 8);
    std::vector<uint8_t> out(width * 4);
    for (auto _ : state) {
        k.blend_rows(top.data(), bottom.data(), 77, out.data(), width);
        benchmark::DoNotOptimize(out.data());
    }
}

// A 1280-pixel source row scaled to the canvas width.
void scale_row(benchmark::State& state, const Kernels& k) {
    // Four bytes, one pixel, beyond the 1280 pixels the columns are built for.
    const auto src = random_bytes(1280 * 4 + 4, 9);
    std::vector<gfx::ScaleColumn> columns(width);
    // 1280 / 1920 ≈ 0.667 source pixels per output pixel.
    gfx::fill_scale_columns(columns, 0, 0.0f, 1280.0f / float(width), 1280);
    std::vector<uint8_t> out(width * 4);
    for (auto _ : state) {
        k.scale_row(src.data(), columns, out.data());
        benchmark::DoNotOptimize(out.data());
    }
}

void square_row(benchmark::State& state, const Kernels& k) {
    const auto upper = random_bytes(1280 * 4 + 4, 10), lower = random_bytes(1280 * 4 + 4, 11);
    gfx::SquareColumns columns(width);
    for (size_t i = 0; i < width; ++i) {
        // i = 1919 gives x ≈ 1278.33, so index 1278 with fraction 0.33; index + 1 never goes past
        // 1279.
        const float x = float(i) * 1279.0f / float(width);
        columns.set(i, uint32_t(x), x - float(uint32_t(x)));
    }
    auto out = random_bytes(width * 4, 12);
    for (auto _ : state) {
        k.square_row(upper.data(), lower.data(), 0.3f, 0.9f, columns, out.data());
        benchmark::DoNotOptimize(out.data());
    }
}

using Timing = std::function<void(benchmark::State&, const Kernels&)>;

// Each timing is held in a std::function so the registration lambda can capture a copy of it.
const std::pair<const char*, Timing> timings[] = {
    {"BlendSpan", blend_span},           {"BlendPixels", blend_pixels},
    {"ReplayGroups", replay_groups},     {"BlendMaskBlock16Rows", blend_mask_block},
    {"GradientColors", gradient_colors}, {"ShadowWeights", shadow_weights},
    {"BlendRows", blend_rows},           {"ScaleRow", scale_row},
    {"SquareRow", square_row},
};

// The table of the level below.
Kernels previous(cpu::Level level) { return gfx::make_kernels(static_cast<cpu::Level>(static_cast<int>(level) - 1)); }

const bool registered = [] {
    for (const auto& [name, timing] : timings)
        for (const cpu::Level level : cpu::levels()) {
            const Kernels table = gfx::make_kernels(level);
            // A level with no form of its own is the one before it again.
            const Kernels below = level == cpu::Level::Scalar ? table : previous(level);
            // Whole tables are compared, so an entry is skipped only when every entry matches the
            // level below. An entry that is unchanged at this level is still registered if any
            // other entry changed.
            if (level != cpu::Level::Scalar && std::memcmp(&table, &below, sizeof table) == 0) continue;
            benchmark::RegisterBenchmark((std::string("BM_") + name + "/" + cpu::name(level)).c_str(),
                                         [timing, table](benchmark::State& s) {
                                             timing(s, table);
                                             // Counts 1920 items per iteration for every entry, so
                                             // the rate reads as pixels per second.
                                             s.SetItemsProcessed(s.iterations() * int64_t(width));
                                         });
        }
    return true;
}();

}  // namespace
