// Every vector entry of the HEVC decoder's kernel table at every level this
// processor runs (scalar first), on blocks of random samples and
// coefficients: BM_<entry>/<level>.

#include <benchmark/benchmark.h>

#include <functional>
#include <random>
#include <utility>
#include <vector>

#include "hevc/decoder/kernels.hpp"
#include "kernel_levels.hpp"

namespace {

using namespace slx;
using namespace slx::hevc;

template <class T>
std::vector<T> random_values(size_t n, unsigned seed, int low, int high) {
    std::mt19937 random(seed);
    std::vector<T> v(n);
    for (T& x : v) x = static_cast<T>(low + static_cast<int>(random() % static_cast<unsigned>(high - low + 1)));
    return v;
}

using Interpolation = void (*)(int16_t*, const uint16_t*, ptrdiff_t, unsigned, unsigned, unsigned, unsigned, unsigned);

// Every fraction in turn on square blocks of 8-bit samples.
void interpolation(benchmark::State& state, Interpolation kernel, unsigned block, unsigned fractions) {
    constexpr ptrdiff_t stride = 96;
    const auto plane = random_values<uint16_t>(stride * stride, 1, 0, 255);
    std::vector<int16_t> out(block * block);
    unsigned k = 0;
    for (auto _ : state) {
        const unsigned f = k++ % (fractions * fractions);
        kernel(out.data(), plane.data() + 8 * stride + 8, stride, block, block, f % fractions, f / fractions, 8);
        benchmark::DoNotOptimize(out.data());
    }
}

// Bi-prediction of a 16x16 block, default or explicit.
void put_bi16(benchmark::State& state, const HevcKernels& k, bool weighted) {
    const auto in0 = random_values<int16_t>(256, 2, -10000, 8000), in1 = random_values<int16_t>(256, 3, -10000, 8000);
    std::vector<uint16_t> out(256);
    for (auto _ : state) {
        if (weighted) k.put_weighted_bi(out.data(), 16, in0.data(), in1.data(), 16, 16, 8, 6, 40, 24, 3, -2);
        else k.put_bi(out.data(), 16, in0.data(), in1.data(), 16, 16, 8);
        benchmark::DoNotOptimize(out.data());
    }
}

void put_uni16(benchmark::State& state, const HevcKernels& k, bool weighted) {
    const auto in = random_values<int16_t>(256, 4, -10000, 8000);
    std::vector<uint16_t> out(256);
    for (auto _ : state) {
        if (weighted) k.put_weighted_uni(out.data(), 16, in.data(), 16, 16, 8, 6, 40, 3);
        else k.put_uni(out.data(), 16, in.data(), 16, 16, 8);
        benchmark::DoNotOptimize(out.data());
    }
}

// Bi-prediction of a 16x16 block at whole samples.
void average16(benchmark::State& state, const HevcKernels& k) {
    const auto a = random_values<uint16_t>(256, 6, 0, 255), b = random_values<uint16_t>(256, 7, 0, 255);
    std::vector<uint16_t> out(256);
    for (auto _ : state) {
        k.average(out.data(), 16, a.data(), 16, b.data(), 16, 16, 16);
        benchmark::DoNotOptimize(out.data());
    }
}

// The inverse DCT of a block with coefficients over a quarter of it, then
// its add to the samples.
template <unsigned Log2>
void dct_add(benchmark::State& state, const HevcKernels& k) {
    constexpr unsigned size = 1u << Log2;
    auto coefficients = random_values<int32_t>(size * size, 5, -300, 300);
    std::vector<int32_t> residual(size * size);
    auto samples = random_values<uint16_t>(size * size, 6, 0, 255);
    for (auto _ : state) {
        k.inverse_dct[Log2 - 2](coefficients.data(), residual.data(), size / 2 - 1, size / 2 - 1, 8);
        k.add_residual(samples.data(), size, residual.data(), size, 8);
        benchmark::DoNotOptimize(samples.data());
    }
}

// The inverse DST of an intra luma 4x4 block, every coefficient set.
void dst4(benchmark::State& state, const HevcKernels& k) {
    const auto coefficients = random_values<int32_t>(16, 8, -300, 300);
    std::vector<int32_t> residual(16);
    for (auto _ : state) {
        k.inverse_dst_4x4(coefficients.data(), residual.data(), 8);
        benchmark::DoNotOptimize(residual.data());
    }
}

// SAO of a 64x64 block with a ring of samples around it.
void sao64(benchmark::State& state, const HevcKernels& k, bool band) {
    constexpr ptrdiff_t stride = 66;
    const auto source = random_values<uint16_t>(stride * stride, 7, 0, 255);
    std::vector<uint16_t> out(64 * 64);
    const int16_t table[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, -2, 5, 1};
    const int16_t offsets[5] = {3, 1, 0, -1, -3};
    for (auto _ : state) {
        if (band) k.sao_band(out.data(), 64, source.data() + stride + 1, stride, 64, 64, table, 8);
        else k.sao_edge(out.data(), 64, source.data() + stride + 1, stride, 64, 64, stride + 1, offsets, 8);
        benchmark::DoNotOptimize(out.data());
    }
}

// Planar and angular prediction of a 16x16 block; the angular ones take
// every angle in turn, vertical and horizontal.
void intra16(benchmark::State& state, const HevcKernels& k, bool planar) {
    constexpr int angles[] = {32, 26, 21, 17, 13, 9, 5, 2, 0, -2, -5, -9, -13, -17, -21, -26, -32};
    const auto ref = random_values<uint16_t>(49, 11, 0, 255);
    std::vector<uint16_t> out(256);
    unsigned n = 0;
    for (auto _ : state) {
        if (planar) {
            k.predict_planar(out.data(), 16, ref.data(), ref.data() + 17, 4);
        } else {
            const unsigned m = n++ % (2 * std::size(angles));
            k.predict_angular(out.data(), 16, ref.data() + 16, 16, angles[m / 2], m % 2);
        }
        benchmark::DoNotOptimize(out.data());
    }
}

// DC prediction of a 16x16 luma block with its edge blend, then the
// smoothing of the 65 references of a 16x16 block.
void intra_dc16(benchmark::State& state, const HevcKernels& k) {
    const auto ref = random_values<uint16_t>(33, 12, 0, 255);
    std::vector<uint16_t> out(256);
    for (auto _ : state) {
        k.predict_dc(out.data(), 16, ref.data() + 16, 4, true);
        benchmark::DoNotOptimize(out.data());
    }
}

void smooth65(benchmark::State& state, const HevcKernels& k) {
    const auto ref = random_values<uint16_t>(65, 13, 0, 255);
    std::vector<uint16_t> out(65);
    for (auto _ : state) {
        k.smooth_references(out.data(), ref.data(), 65);
        benchmark::DoNotOptimize(out.data());
    }
}

// The edges of a 64x64 block of smooth 8-bit samples, across columns or
// rows: every fourth line's segment filtered, strongly or normally.
void deblock64(benchmark::State& state, const HevcKernels& k, bool luma, bool across_columns) {
    constexpr ptrdiff_t stride = 72;
    auto plane = random_values<uint16_t>(stride * stride, 10, 100, 103);
    const ptrdiff_t step = across_columns ? 1 : stride, pitch = across_columns ? stride : 1;
    uint16_t* origin = plane.data() + 4 * stride + 4;
    for (auto _ : state) {
        for (int edge = 8; edge < 64; edge += 8)
            for (int along = 0; along < 64; along += 4) {
                uint16_t* q0 = origin + edge * step + along * pitch;
                if (luma) k.deblock_luma(q0, step, pitch, 40, 4, false, false, 8);
                else k.deblock_chroma(q0, step, pitch, 4, false, false, 8);
            }
        benchmark::DoNotOptimize(plane.data());
    }
}

// One 1080p picture's rows of 8-bit luma packed for output.
void narrow_1080p(benchmark::State& state, const HevcKernels& k) {
    const auto row = random_values<uint16_t>(1920, 9, 0, 255);
    std::vector<uint8_t> out(1920);
    for (auto _ : state) {
        for (int y = 0; y < 1080; ++y) k.narrow_row(out.data(), row.data(), row.size());
        benchmark::DoNotOptimize(out.data());
    }
}

// The 167 context variables of a slice at qp 30.
void contexts167(benchmark::State& state, const HevcKernels& k) {
    const auto values = random_values<uint8_t>(167, 14, 0, 255);
    std::vector<uint8_t> contexts(167);
    for (auto _ : state) {
        k.init_contexts(contexts.data(), values.data(), 167, 30);
        benchmark::DoNotOptimize(contexts.data());
    }
}

using Timing = std::function<void(benchmark::State&, const HevcKernels&)>;
const std::pair<const char*, Timing> timings[] = {
    {"LumaInterpolation16",
     [](benchmark::State& s, const HevcKernels& k) { interpolation(s, k.interpolate_luma, 16, 4); }},
    {"ChromaInterpolation8",
     [](benchmark::State& s, const HevcKernels& k) { interpolation(s, k.interpolate_chroma, 8, 8); }},
    // The narrow blocks x265 writes most often, which take two or four rows a vector step.
    {"LumaInterpolation8",
     [](benchmark::State& s, const HevcKernels& k) { interpolation(s, k.interpolate_luma, 8, 4); }},
    {"ChromaInterpolation4",
     [](benchmark::State& s, const HevcKernels& k) { interpolation(s, k.interpolate_chroma, 4, 8); }},
    {"PutUni16", [](benchmark::State& s, const HevcKernels& k) { put_uni16(s, k, false); }},
    {"PutWeightedUni16", [](benchmark::State& s, const HevcKernels& k) { put_uni16(s, k, true); }},
    {"PutBi16", [](benchmark::State& s, const HevcKernels& k) { put_bi16(s, k, false); }},
    {"PutWeightedBi16", [](benchmark::State& s, const HevcKernels& k) { put_bi16(s, k, true); }},
    {"Average16", average16},
    {"Dct4x4Add", dct_add<2>},
    {"Dct8x8Add", dct_add<3>},
    {"Dct16x16Add", dct_add<4>},
    {"Dct32x32Add", dct_add<5>},
    {"Dst4x4", dst4},
    {"SaoBand64", [](benchmark::State& s, const HevcKernels& k) { sao64(s, k, true); }},
    {"SaoEdge64", [](benchmark::State& s, const HevcKernels& k) { sao64(s, k, false); }},
    {"IntraPlanar16", [](benchmark::State& s, const HevcKernels& k) { intra16(s, k, true); }},
    {"IntraAngular16", [](benchmark::State& s, const HevcKernels& k) { intra16(s, k, false); }},
    {"IntraDc16", intra_dc16},
    {"IntraSmoothing65", smooth65},
    {"DeblockLumaAcrossColumns64", [](benchmark::State& s, const HevcKernels& k) { deblock64(s, k, true, true); }},
    {"DeblockLumaAcrossRows64", [](benchmark::State& s, const HevcKernels& k) { deblock64(s, k, true, false); }},
    {"DeblockChromaAcrossColumns64", [](benchmark::State& s, const HevcKernels& k) { deblock64(s, k, false, true); }},
    {"DeblockChromaAcrossRows64", [](benchmark::State& s, const HevcKernels& k) { deblock64(s, k, false, false); }},
    {"ContextInit167", contexts167},
    {"NarrowLuma1080p", narrow_1080p},
};

const bool registered = [] {
    bench::register_levels<HevcKernels>(timings, make_hevc_kernels);
    return true;
}();

}  // namespace
