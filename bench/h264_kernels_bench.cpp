// Every entry of the H.264 decoder's kernel table at every level this
// processor runs (scalar first), on blocks inside a 1080p-sized plane of
// random samples: BM_<entry>/<level>. Beside them, CABAC residual blocks.

#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "h264/cabac/cabac.hpp"
#include "h264/dsp/kernels.hpp"
#include "h264/records.hpp"
#include "h264/tables.hpp"

namespace {

using namespace slx;
using namespace slx::h264;

constexpr int kWidth = 1920, kHeight = 1088;

std::vector<uint8_t> random_bytes(size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v) b = static_cast<uint8_t>(random());
    return v;
}

// Every fraction in turn on square blocks at positions inside the plane,
// written over the block or averaged into it.
void luma_motion(benchmark::State& state, const Kernels& k, int block, Store store) {
    const auto plane = random_bytes(size_t{kWidth} * kHeight, 1);
    const RefPlane ref{plane.data(), kWidth, kWidth, kHeight};
    uint8_t out[16 * 16];
    int n = 0;
    for (auto _ : state) {
        const int f = n % 16;
        k.luma_qpel(ref, 64 + (n * 37) % 1700, 64 + (n * 53) % 900, f % 4, f / 4, block, block, out, 16, store);
        benchmark::DoNotOptimize(out);
        ++n;
    }
}

// Both planes of 8x8 chroma blocks, every eighth-sample fraction in turn.
void chroma_motion(benchmark::State& state, const Kernels& k) {
    const auto cb = random_bytes(size_t{kWidth / 2} * kHeight / 2, 1);
    const auto cr = random_bytes(size_t{kWidth / 2} * kHeight / 2, 2);
    const ChromaRef ref{cb.data(), cr.data(), kWidth / 2, kWidth / 2, kHeight / 2};
    uint8_t out[16 * 8];
    int n = 0;
    for (auto _ : state) {
        const int f = n % 64;
        k.chroma_mc(ref, 32 + (n * 37) % 850, 32 + (n * 53) % 450, f % 8, f / 8, 8, 8, out, out + 8, 16, Store::Put);
        benchmark::DoNotOptimize(out);
        ++n;
    }
}

void weighted16(benchmark::State& state, const Kernels& k) {
    const auto p = random_bytes(512, 2);
    const std::array<PredWeights, 2> w{PredWeights{5, 40, 3}, PredWeights{5, 24, -2}};
    uint8_t out[256];
    for (auto _ : state) {
        k.weighted(p.data(), p.data() + 256, 16, w, 16, 16, out, 16);
        benchmark::DoNotOptimize(out);
    }
}

void weight_single16(benchmark::State& state, const Kernels& k) {
    auto samples = random_bytes(256, 4);
    const PredWeights w{5, 40, 3};
    for (auto _ : state) {
        k.weight_single(w, 16, 16, samples.data(), 16);
        benchmark::DoNotOptimize(samples.data());
    }
}

template <int size>
void idct_add(benchmark::State& state, const Kernels& k) {
    std::mt19937 random(size == 8 ? 4 : 6);
    int32_t coefficients[size * size];
    for (int32_t& c : coefficients) c = static_cast<int32_t>(random() % 512) - 256;
    auto samples = random_bytes(size * size, size == 8 ? 5 : 7);
    for (auto _ : state) {
        if constexpr (size == 8) k.idct_add_8x8(coefficients, samples.data(), size);
        else k.idct_add_4x4(coefficients, samples.data(), size);
        benchmark::DoNotOptimize(samples.data());
    }
}

void add_dc(benchmark::State& state, const Kernels& k) {
    auto samples = random_bytes(16, 8);
    int32_t dc = 0;
    for (auto _ : state) {
        k.add_dc_4x4(dc, samples.data(), 4);
        dc = (dc + 97) % 4000 - 2000;
        benchmark::DoNotOptimize(samples.data());
    }
}

using Edge = void (*)(std::span<uint8_t>, size_t, size_t, size_t, const std::array<uint8_t, 4>&, int, int, int);

// A smooth 64x64 plane, so that most lines are filtered; vertical and horizontal edges in turn.
void edges(benchmark::State& state, Edge kernel, bool strong) {
    std::vector<uint8_t> plane(64 * 64);
    std::mt19937 random(8);
    for (uint8_t& s : plane) s = static_cast<uint8_t>(100 + random() % 8);
    const std::array<uint8_t, 4> bs = strong ? std::array<uint8_t, 4>{4, 4, 4, 4} : std::array<uint8_t, 4>{2, 2, 1, 1};
    int k = 0;
    for (auto _ : state) {
        const bool vertical = k % 2;
        kernel(plane, vertical ? 16 * 64 + 32 : 32 * 64 + 16, vertical ? 1 : 64, vertical ? 64 : 1, bs,
               tables::alpha_table[40], tables::beta_table[40], 40);
        benchmark::DoNotOptimize(plane.data());
        ++k;
    }
}

// The vertical luma edges of a macroblock in a smooth 64x64 plane, as an
// intra macroblock has them: bS 4 on its left edge, 3 inside.
void luma_vertical_edges(benchmark::State& state, const Kernels& k) {
    std::vector<uint8_t> plane(64 * 64);
    std::mt19937 random(10);
    for (uint8_t& s : plane) s = static_cast<uint8_t>(100 + random() % 8);
    std::array<std::array<uint8_t, 4>, 4> bs;
    bs[0].fill(4);
    for (size_t e = 1; e < 4; ++e) bs[e].fill(3);
    const EdgeThresholds t{tables::alpha_table[40], tables::beta_table[40], 40};
    for (auto _ : state) {
        k.filter_luma_vertical_edges(plane, 16 * 64 + 16, 64, bs, {t, t});
        benchmark::DoNotOptimize(plane.data());
    }
}

// Inter macroblocks of a 1080p motion field whose 4x4 blocks each take one of
// two pictures in both lists and vectors a few quarter samples apart, with
// both neighbours compared: every edge goes through the motion rule.
void inter_strengths(benchmark::State& state, const Kernels& k) {
    MotionField f = inter_mb::new_motion_field(kWidth / 16, kHeight / 16);
    std::mt19937 random(12);
    for (size_t l = 0; l < 2; ++l) {
        for (size_t i = 0; i < f.ref_idx[l].size(); ++i) {
            f.ref_idx[l][i] = static_cast<int8_t>(random() % 2);
            f.ref_id[l][i] = f.ref_idx[l][i] + 1;
        }
        for (MotionField::Mv& mv : f.mv[l])
            mv = {static_cast<int16_t>(random() % 8), static_cast<int16_t>(random() % 8)};
    }
    EdgeStrengths out;
    size_t n = 0;
    for (auto _ : state) {
        const size_t mb_x = 1 + n % (f.width_mbs - 1), mb_y = 1 + (n / f.width_mbs) % (f.height_mbs - 1);
        const StrengthInputs in{.motion = &f,
                                .mb_x = mb_x,
                                .mb_y = mb_y,
                                .nonzero = static_cast<uint16_t>(n % 3 == 0 ? 0x0421 : 0),
                                .left = true,
                                .top = true};
        benchmark::DoNotOptimize(k.inter_strengths(in, out));
        benchmark::DoNotOptimize(out);
        ++n;
    }
}

// Both chroma planes' edge at once, thresholds as in edges().
void chroma_edge_pairs(benchmark::State& state, const Kernels& k) {
    std::vector<uint8_t> cb(64 * 64), cr(64 * 64);
    std::mt19937 random(9);
    for (uint8_t& s : cb) s = static_cast<uint8_t>(100 + random() % 8);
    for (uint8_t& s : cr) s = static_cast<uint8_t>(100 + random() % 8);
    const std::array<uint8_t, 4> bs{2, 2, 1, 1};
    const EdgeThresholds t{tables::alpha_table[40], tables::beta_table[40], 40};
    int n = 0;
    for (auto _ : state) {
        const bool vertical = n % 2;
        k.filter_chroma_edges(cb, cr, vertical ? 16 * 64 + 32 : 32 * 64 + 16, vertical ? 1 : 64, vertical ? 64 : 1, bs,
                              {t, t});
        benchmark::DoNotOptimize(cb.data());
        benchmark::DoNotOptimize(cr.data());
        ++n;
    }
}

void cabac_contexts(benchmark::State& state, const Kernels& k) {
    int8_t m[1024], n[1024];
    for (size_t i = 0; i < 1024; ++i) {
        m[i] = cabac_tables::cabac_init_mn[i][1][0];
        n[i] = cabac_tables::cabac_init_mn[i][1][1];
    }
    uint8_t contexts[1024];
    for (auto _ : state) {
        k.init_cabac_contexts(m, n, 26, contexts);
        benchmark::DoNotOptimize(contexts);
    }
}

// The three planes of a random 1080p picture.
struct WholePicture {
    std::vector<uint8_t> luma, cb, cr;
    explicit WholePicture(unsigned seed)
        : luma(random_bytes(size_t{kWidth} * kHeight, seed)),
          cb(random_bytes(size_t{kWidth / 2} * kHeight / 2, seed + 1)),
          cr(random_bytes(size_t{kWidth / 2} * kHeight / 2, seed + 2)) {}
    // The rows of the macroblock-sized block at chroma sample (x, y).
    PlaneRows<const uint8_t> rows(size_t x, size_t y) const {
        return {luma.data() + 2 * y * kWidth + 2 * x, cb.data() + y * kWidth / 2 + x, cr.data() + y * kWidth / 2 + x,
                kWidth, kWidth / 2};
    }
};

// The nth of a walk of positions inside the picture.
size_t walk_x(int n) { return static_cast<size_t>((n * 37) % 950); }
size_t walk_y(int n) { return static_cast<size_t>((n * 53) % 530); }

// Whole-sample macroblocks, luma and both chroma planes, at positions
// inside the planes.
void put_whole16(benchmark::State& state, const Kernels& k) {
    const WholePicture picture(1);
    uint8_t out[16 * 16 + 2 * 8 * 8];
    const PlaneRows<uint8_t> dst{out, out + 256, out + 320, 16, 8};
    int n = 0;
    for (auto _ : state) {
        k.put_whole(picture.rows(walk_x(n), walk_y(n)), dst, 16, 16, Store::Put);
        benchmark::DoNotOptimize(out);
        ++n;
    }
}

// The same predicted from two pictures without weights.
void average_whole16(benchmark::State& state, const Kernels& k) {
    const WholePicture first(4), second(7);
    uint8_t out[16 * 16 + 2 * 8 * 8];
    const PlaneRows<uint8_t> dst{out, out + 256, out + 320, 16, 8};
    int n = 0;
    for (auto _ : state) {
        k.average_whole(first.rows(walk_x(n), walk_y(n)), second.rows(950 - walk_x(n), 530 - walk_y(n)), dst, 16, 16);
        benchmark::DoNotOptimize(out);
        ++n;
    }
}

using Timing = std::function<void(benchmark::State&, const Kernels&)>;

const std::pair<const char*, Timing> timings[] = {
    {"LumaQpel16", [](benchmark::State& s, const Kernels& k) { luma_motion(s, k, 16, Store::Put); }},
    {"LumaQpel16Average", [](benchmark::State& s, const Kernels& k) { luma_motion(s, k, 16, Store::Average); }},
    {"LumaQpel8", [](benchmark::State& s, const Kernels& k) { luma_motion(s, k, 8, Store::Put); }},
    {"ChromaMc8", chroma_motion},
    {"PutWhole16", put_whole16},
    {"AverageWhole16", average_whole16},
    {"Weighted16", weighted16},
    {"WeightSingle16", weight_single16},
    {"Idct8x8Add", idct_add<8>},
    {"Idct4x4Add", idct_add<4>},
    {"AddDc4x4", add_dc},
    {"LumaEdge", [](benchmark::State& s, const Kernels& k) { edges(s, k.filter_luma_edge, false); }},
    {"LumaEdgeStrong", [](benchmark::State& s, const Kernels& k) { edges(s, k.filter_luma_edge, true); }},
    {"LumaVerticalEdges", luma_vertical_edges},
    {"ChromaEdge", [](benchmark::State& s, const Kernels& k) { edges(s, k.filter_chroma_edge, false); }},
    {"ChromaEdgePairs", chroma_edge_pairs},
    {"InterStrengths", inter_strengths},
    {"CabacContexts", cabac_contexts},
};

// The table of the level below.
Kernels previous(cpu::Level level) { return make_kernels(static_cast<cpu::Level>(static_cast<int>(level) - 1)); }

// Each entry at each level, the scalar form first: its twin to compare with.
const bool registered = [] {
    for (const auto& [name, timing] : timings)
        for (const cpu::Level level : cpu::levels()) {
            const Kernels table = make_kernels(level);
            // A level with no form of its own is the one before it again.
            const Kernels below = level == cpu::Level::Scalar ? table : previous(level);
            if (level != cpu::Level::Scalar && std::memcmp(&table, &below, sizeof table) == 0) continue;
            benchmark::RegisterBenchmark((std::string("BM_") + name + "/" + cpu::name(level)).c_str(),
                                         [timing, table](benchmark::State& s) { timing(s, table); });
        }
    return true;
}();

// Residual blocks of one category read from random slice data, which the
// arithmetic decoder turns into bins as likely as its context states say.
// Blocks per second; the decoder starts over when the data runs out.
void cabac_residual(benchmark::State& state, int category, int max_num_coeff) {
    const std::vector<uint8_t> data = random_bytes(1 << 20, 11);
    std::vector<MbInfo> mbs(1);
    SliceContext ctx;
    ctx.mb_info = &mbs;
    CabacDecoder d{std::span(data)};
    d.init(26, 1, 0);
    uint8_t positions[64];
    int32_t levels[64];
    int64_t blocks = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            const auto count =
                cabac_syntax::decode_residual_block(d, ctx, category, 0, max_num_coeff, positions, levels);
            if (!count) d.init(26, 1, 0);
            benchmark::DoNotOptimize(count);
        }
        blocks += 1000;
    }
    state.SetItemsProcessed(blocks);
}
void BM_CabacResidual4x4(benchmark::State& state) { cabac_residual(state, 2, 16); }
void BM_CabacResidual8x8(benchmark::State& state) { cabac_residual(state, 5, 64); }
BENCHMARK(BM_CabacResidual4x4);
BENCHMARK(BM_CabacResidual8x8);

}  // namespace
