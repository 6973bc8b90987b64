// The H.264 decoder's vector kernels against their scalar twins, on blocks
// inside a 1080p-sized plane of random samples.

#include <benchmark/benchmark.h>

#include <random>
#include <span>
#include <vector>

#include "h264/cabac/cabac.hpp"
#include "h264/decoder/deblock_simd.hpp"
#include "h264/decoder/inter.hpp"
#include "h264/decoder/inter_simd.hpp"
#include "h264/decoder/records.hpp"
#include "h264/tables.hpp"
#include "h264/transform.hpp"

namespace {

using namespace slx::h264;

constexpr int kWidth = 1920, kHeight = 1088;

std::vector<uint8_t> random_bytes(size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v) b = static_cast<uint8_t>(random());
    return v;
}

using Mc = void (*)(const RefPlane&, int, int, int, int, int, int, uint8_t*, size_t);

// Every fraction in turn on 16x16 blocks (8x8 for chroma) at positions inside the plane.
void motion(benchmark::State& state, Mc kernel, int block, int fractions) {
    const auto plane = random_bytes(size_t{kWidth} * kHeight, 1);
    const RefPlane ref{plane.data(), kWidth, kWidth, kHeight};
    uint8_t out[16 * 16];
    int k = 0;
    for (auto _ : state) {
        const int f = k % (fractions * fractions);
        kernel(ref, 64 + (k * 37) % 1700, 64 + (k * 53) % 900, f % fractions, f / fractions, block, block, out, 16);
        benchmark::DoNotOptimize(out);
        ++k;
    }
}

void BM_LumaQpel16_Scalar(benchmark::State& s) { motion(s, inter::luma_qpel_scalar, 16, 4); }
void BM_LumaQpel16_Sse2(benchmark::State& s) { motion(s, inter_simd::luma_qpel_sse2, 16, 4); }
void BM_Chroma8_Scalar(benchmark::State& s) { motion(s, inter::mc_chroma_scalar, 8, 8); }
void BM_Chroma8_Sse2(benchmark::State& s) { motion(s, inter_simd::chroma_sse2, 8, 8); }
BENCHMARK(BM_LumaQpel16_Scalar);
BENCHMARK(BM_LumaQpel16_Sse2);
BENCHMARK(BM_Chroma8_Scalar);
BENCHMARK(BM_Chroma8_Sse2);

void BM_Weighted16_Scalar(benchmark::State& state) {
    const auto p = random_bytes(512, 2);
    const std::array<PredWeights, 2> w{PredWeights{5, 40, 3}, PredWeights{5, 24, -2}};
    uint8_t out[256];
    for (auto _ : state) {
        inter::combine_bi(p.data(), p.data() + 256, 16, &w, 16, 16, out, 16);
        benchmark::DoNotOptimize(out);
    }
}
void BM_Weighted16_Sse2(benchmark::State& state) {
    const auto p = random_bytes(512, 2);
    const std::array<PredWeights, 2> w{PredWeights{5, 40, 3}, PredWeights{5, 24, -2}};
    uint8_t out[256];
    for (auto _ : state) {
        inter_simd::weighted_sse2(p.data(), p.data() + 256, 16, w, 16, 16, out, 16);
        benchmark::DoNotOptimize(out);
    }
}
void BM_Average16_Scalar(benchmark::State& state) {
    const auto p = random_bytes(512, 3);
    uint8_t out[256];
    for (auto _ : state) {
        inter::combine_bi(p.data(), p.data() + 256, 16, nullptr, 16, 16, out, 16);
        benchmark::DoNotOptimize(out);
    }
}
void BM_Average16_Sse2(benchmark::State& state) {
    const auto p = random_bytes(512, 3);
    uint8_t out[256];
    for (auto _ : state) {
        inter_simd::average_sse2(p.data(), p.data() + 256, 16, 16, 16, out, 16);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_Weighted16_Scalar);
BENCHMARK(BM_Weighted16_Sse2);
BENCHMARK(BM_Average16_Scalar);
BENCHMARK(BM_Average16_Sse2);

template <void (*Idct)(std::span<int32_t, 64>), void (*Add)(const int32_t*, int, uint8_t*, size_t)>
void idct8(benchmark::State& state) {
    std::mt19937 random(4);
    int32_t coefficients[64];
    for (int32_t& c : coefficients) c = static_cast<int32_t>(random() % 512) - 256;
    auto samples = random_bytes(64, 5);
    for (auto _ : state) {
        int32_t block[64];
        std::copy(std::begin(coefficients), std::end(coefficients), block);
        Idct(std::span(block));
        Add(block, 8, samples.data(), 8);
        benchmark::DoNotOptimize(samples.data());
    }
}
BENCHMARK(idct8<transform::idct_8x8_scalar, transform::add_residual_scalar>)->Name("BM_Idct8x8Add_Scalar");
BENCHMARK(idct8<transform::idct_8x8, transform::add_residual>)->Name("BM_Idct8x8Add_Sse2");

template <void (*Idct)(std::span<int32_t, 16>), void (*Add)(const int32_t*, int, uint8_t*, size_t)>
void idct4(benchmark::State& state) {
    std::mt19937 random(6);
    int32_t coefficients[16];
    for (int32_t& c : coefficients) c = static_cast<int32_t>(random() % 512) - 256;
    auto samples = random_bytes(16, 7);
    for (auto _ : state) {
        int32_t block[16];
        std::copy(std::begin(coefficients), std::end(coefficients), block);
        Idct(std::span(block));
        Add(block, 4, samples.data(), 4);
        benchmark::DoNotOptimize(samples.data());
    }
}
BENCHMARK(idct4<transform::idct_4x4_scalar, transform::add_residual_scalar>)->Name("BM_Idct4x4Add_Scalar");
BENCHMARK(idct4<transform::idct_4x4, transform::add_residual>)->Name("BM_Idct4x4Add_Sse2");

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
        kernel(plane, vertical ? 16 * 64 + 32 : 32 * 64 + 16, vertical ? 1 : 64, vertical ? 64 : 1, bs, tables::kAlpha[40],
               tables::kBeta[40], 40);
        benchmark::DoNotOptimize(plane.data());
        ++k;
    }
}
void BM_LumaEdge_Scalar(benchmark::State& s) { edges(s, deblock_simd::filter_luma_edge_scalar, false); }
void BM_LumaEdge_Sse2(benchmark::State& s) { edges(s, deblock_simd::filter_luma_edge, false); }
void BM_LumaEdgeStrong_Scalar(benchmark::State& s) { edges(s, deblock_simd::filter_luma_edge_scalar, true); }
void BM_LumaEdgeStrong_Sse2(benchmark::State& s) { edges(s, deblock_simd::filter_luma_edge, true); }
void BM_ChromaEdge_Scalar(benchmark::State& s) { edges(s, deblock_simd::filter_chroma_edge_scalar, false); }
void BM_ChromaEdge_Sse2(benchmark::State& s) { edges(s, deblock_simd::filter_chroma_edge, false); }
BENCHMARK(BM_LumaEdge_Scalar);
BENCHMARK(BM_LumaEdge_Sse2);
BENCHMARK(BM_LumaEdgeStrong_Scalar);
BENCHMARK(BM_LumaEdgeStrong_Sse2);
BENCHMARK(BM_ChromaEdge_Scalar);
BENCHMARK(BM_ChromaEdge_Sse2);

void BM_CabacContexts_Scalar(benchmark::State& state) {
    uint8_t contexts[1024];
    for (auto _ : state) {
        CabacDecoder::init_contexts_scalar(contexts, 26, 1);
        benchmark::DoNotOptimize(contexts);
    }
}
void BM_CabacContexts_Sse2(benchmark::State& state) {
    uint8_t contexts[1024];
    for (auto _ : state) {
        CabacDecoder::init_contexts(contexts, 26, 1);
        benchmark::DoNotOptimize(contexts);
    }
}
BENCHMARK(BM_CabacContexts_Scalar);
BENCHMARK(BM_CabacContexts_Sse2);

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
