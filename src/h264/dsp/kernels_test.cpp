// Every entry of the kernel table, at every level this processor runs,
// against its scalar form on seeded cases: random and extreme samples and
// coefficients, blocks inside, on and far outside their planes, every
// deblocking strength pattern. Planes and blocks are allocated at exactly
// their size, so the sanitizer sees any access past them; the bytes around a
// block are compared too, so a kernel that writes outside it fails.

#include "h264/dsp/kernels.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "h264/cabac/cabac.hpp"
#include "h264/records.hpp"
#include "h264/tables.hpp"
#include "testing/kernel_walk.hpp"

namespace slx::h264 {
namespace {

constexpr int case_count = 100'000;

// ---- Inverse transforms and residual adds ----

// Coefficients up to +-32,768 (the extremes often), so that the lanes wrap
// as the scalar sums do.
int32_t coefficient(std::mt19937& random) {
    switch (random() % 6) {
        case 0: return 0;
        case 1: return random() % 2 ? 32768 : -32768;
        case 2: return static_cast<int32_t>(random() % 65537) - 32768;
        default: return static_cast<int32_t>(random() % 129) - 64;
    }
}

void check_transforms(const Kernels& tested, const Kernels& scalar) {
    std::mt19937 random(207);
    for (int k = 0; k < case_count; ++k) {
        const int size = random() % 2 ? 8 : 4;
        // Coefficients as they come, or some raw 32-bit ones whose residuals
        // go beyond 16 bits and wrap.
        std::vector<int32_t> coeffs(static_cast<size_t>(size * size));
        const bool raw = random() % 2;
        for (int32_t& c : coeffs) c = raw && random() % 8 == 0 ? static_cast<int32_t>(random()) : coefficient(random);
        std::vector<uint8_t> samples(12 * 8);
        for (uint8_t& s : samples) s = static_cast<uint8_t>(random());
        auto vector = samples, reference = samples;
        if (size == 4) {
            tested.idct_add_4x4(coeffs.data(), vector.data(), 12);
            scalar.idct_add_4x4(coeffs.data(), reference.data(), 12);
        } else {
            tested.idct_add_8x8(coeffs.data(), vector.data(), 12);
            scalar.idct_add_8x8(coeffs.data(), reference.data(), 12);
        }
        ASSERT_EQ(vector, reference) << "case " << k;
        const int32_t dc = random() % 4 ? coefficient(random) : static_cast<int32_t>(random());
        vector = reference = samples;
        tested.add_dc_4x4(dc, vector.data(), 12);
        scalar.add_dc_4x4(dc, reference.data(), 12);
        ASSERT_EQ(vector, reference) << "case " << k << " dc " << dc;
    }
}

// ---- Interpolation, averaging and weighting ----

// Random samples, or only the extremes 0 and 255, which drive the filter
// sums furthest.
void fill(std::vector<uint8_t>& bytes, std::mt19937& random) {
    const bool extremes = random() % 4 == 0;
    for (uint8_t& b : bytes) b = extremes ? ((random() & 1) ? 255 : 0) : static_cast<uint8_t>(random());
}

struct Plane {
    std::vector<uint8_t> bytes;
    int width = 0, height = 0;
    RefPlane ref() const { return {bytes.data(), static_cast<size_t>(width), width, height}; }
};

Plane random_plane(std::mt19937& random, int unit) {
    Plane p;
    p.width = unit * (1 + static_cast<int>(random() % 4));
    p.height = unit * (1 + static_cast<int>(random() % 3));
    p.bytes.resize(static_cast<size_t>(p.width) * static_cast<size_t>(p.height));
    fill(p.bytes, random);
    return p;
}

// A coordinate inside, near an edge, or far outside a plane of the given size.
int position(std::mt19937& random, int size) {
    switch (random() % 8) {
        case 0: return -1000 - static_cast<int>(random() % 100000);
        case 1: return size + 1000 + static_cast<int>(random() % 100000);
        case 2: return static_cast<int>(random() % 6) - 3;
        case 3: return size - 20 + static_cast<int>(random() % 24);
        default: return static_cast<int>(random() % static_cast<unsigned>(size + 24)) - 12;
    }
}

Store random_store(std::mt19937& random) { return random() % 2 ? Store::Average : Store::Put; }

// Runs both kernels into copies of one destination and compares every byte,
// the ones around the block included.
void check_luma_qpel(const Kernels& tested, const Kernels& scalar) {
    std::mt19937 random(209);
    const int sizes[] = {4, 8, 16};
    constexpr size_t block_stride = 24;
    for (int k = 0; k < case_count; ++k) {
        const Plane plane = random_plane(random, 16);
        const int w = sizes[random() % 3], h = sizes[random() % 3];
        const int x = position(random, plane.width), y = position(random, plane.height);
        const int fx = static_cast<int>(random() % 4), fy = static_cast<int>(random() % 4);
        const Store store = random_store(random);
        std::vector<uint8_t> a(block_stride * 17), b;
        fill(a, random);
        b = a;
        tested.luma_qpel(plane.ref(), x, y, fx, fy, w, h, a.data(), block_stride, store);
        scalar.luma_qpel(plane.ref(), x, y, fx, fy, w, h, b.data(), block_stride, store);
        ASSERT_EQ(a, b) << "case " << k << ": " << plane.width << "x" << plane.height << " at " << x << "," << y
                        << " fraction " << fx << "," << fy << " block " << w << "x" << h
                        << (store == Store::Average ? " averaged" : "");
    }
}

// The three planes of a random picture, and a whole-sample w x h block
// inside it at an even position.
struct WholeSource {
    Plane luma, cb, cr;
    PlaneRows<const uint8_t> rows;
    std::string where;
};

std::unique_ptr<WholeSource> random_whole_source(std::mt19937& random, int w, int h) {
    auto s = std::make_unique<WholeSource>();
    s->luma = random_plane(random, 16);
    s->cb = {std::vector<uint8_t>(s->luma.bytes.size() / 4), s->luma.width / 2, s->luma.height / 2};
    s->cr = s->cb;
    fill(s->cb.bytes, random);
    fill(s->cr.bytes, random);
    const int x = 2 * static_cast<int>(random() % static_cast<unsigned>((s->luma.width - w) / 2 + 1));
    const int y = 2 * static_cast<int>(random() % static_cast<unsigned>((s->luma.height - h) / 2 + 1));
    const auto at = [](const Plane& p, int px, int py) {
        return p.bytes.data() + static_cast<size_t>(py) * static_cast<size_t>(p.width) + static_cast<size_t>(px);
    };
    s->rows = {at(s->luma, x, y), at(s->cb, x / 2, y / 2), at(s->cr, x / 2, y / 2), static_cast<size_t>(s->luma.width),
               static_cast<size_t>(s->cb.width)};
    s->where = std::to_string(s->luma.width) + "x" + std::to_string(s->luma.height) + " at " + std::to_string(x) + "," +
               std::to_string(y);
    return s;
}

// Luma rows of 20 and chroma rows of 12, one after the other in one buffer,
// so that a kernel which writes a plane's rows into another's, or past a
// block, fails.
std::vector<uint8_t> random_destination(std::mt19937& random) {
    std::vector<uint8_t> bytes(20 * 17 + 2 * 12 * 9);
    fill(bytes, random);
    return bytes;
}

PlaneRows<uint8_t> destination_rows(std::vector<uint8_t>& v) {
    return {v.data(), v.data() + 20 * 17, v.data() + 20 * 17 + 12 * 9, 20, 12};
}

// Whole-sample blocks inside planes of their own size.
void check_put_whole(const Kernels& tested, const Kernels& scalar) {
    std::mt19937 random(213);
    const int sizes[] = {8, 16};
    for (int k = 0; k < case_count; ++k) {
        const int w = sizes[random() % 2], h = sizes[random() % 2];
        const auto src = random_whole_source(random, w, h);
        const Store store = random_store(random);
        auto a = random_destination(random), b = a;
        tested.put_whole(src->rows, destination_rows(a), w, h, store);
        scalar.put_whole(src->rows, destination_rows(b), w, h, store);
        ASSERT_EQ(a, b) << "case " << k << ": " << src->where << " block " << w << "x" << h
                        << (store == Store::Average ? " averaged" : "");
    }
}

// Two whole-sample blocks from pictures of different sizes, so of
// different strides, averaged.
void check_average_whole(const Kernels& tested, const Kernels& scalar) {
    std::mt19937 random(214);
    const int sizes[] = {8, 16};
    for (int k = 0; k < case_count; ++k) {
        const int w = sizes[random() % 2], h = sizes[random() % 2];
        const auto src0 = random_whole_source(random, w, h), src1 = random_whole_source(random, w, h);
        auto a = random_destination(random), b = a, two_passes = a;
        tested.average_whole(src0->rows, src1->rows, destination_rows(a), w, h);
        scalar.average_whole(src0->rows, src1->rows, destination_rows(b), w, h);
        ASSERT_EQ(a, b) << "case " << k << ": " << src0->where << " and " << src1->where << " block " << w << "x" << h;
        // The same as the copy of the first and the average of the second over it.
        scalar.put_whole(src0->rows, destination_rows(two_passes), w, h, Store::Put);
        scalar.put_whole(src1->rows, destination_rows(two_passes), w, h, Store::Average);
        ASSERT_EQ(b, two_passes) << "case " << k;
    }
}

// Cb and Cr of different content, each block into its own destination, so
// that a kernel which swaps or mixes the planes fails.
void check_chroma_mc(const Kernels& tested, const Kernels& scalar) {
    std::mt19937 random(210);
    constexpr size_t block_stride = 20;
    for (int k = 0; k < case_count; ++k) {
        const Plane cb = random_plane(random, 8);
        Plane cr = cb;
        fill(cr.bytes, random);
        const ChromaRef ref{cb.bytes.data(), cr.bytes.data(), static_cast<size_t>(cb.width), cb.width, cb.height};
        // The sizes the decoder asks for most of the time, and any other.
        const int sizes[] = {2, 4, 8};
        const bool usual = random() % 2;
        const int w = usual ? sizes[random() % 3] : 2 + static_cast<int>(random() % 15);
        const int h = usual ? sizes[random() % 3] : 1 + static_cast<int>(random() % 16);
        const int x = position(random, cb.width), y = position(random, cb.height);
        const int fx = random() % 4 == 0 ? 0 : static_cast<int>(random() % 8);
        const int fy = random() % 4 == 0 ? 0 : static_cast<int>(random() % 8);
        const Store store = random_store(random);
        std::vector<uint8_t> a_cb(block_stride * 16), a_cr(a_cb.size());
        fill(a_cb, random);
        fill(a_cr, random);
        auto b_cb = a_cb, b_cr = a_cr;
        tested.chroma_mc(ref, x, y, fx, fy, w, h, a_cb.data(), a_cr.data(), block_stride, store);
        scalar.chroma_mc(ref, x, y, fx, fy, w, h, b_cb.data(), b_cr.data(), block_stride, store);
        const auto where = [&] {
            return testing::Message() << "case " << k << ": " << cb.width << "x" << cb.height << " at " << x << "," << y
                                      << " fraction " << fx << "," << fy << " block " << w << "x" << h
                                      << (store == Store::Average ? " averaged" : "");
        };
        ASSERT_EQ(a_cb, b_cb) << "Cb " << where();
        ASSERT_EQ(a_cr, b_cr) << "Cr " << where();
    }
}

PredWeights random_weights(std::mt19937& random, int log_wd) {
    PredWeights p;
    p.log_wd = log_wd;
    p.weight = static_cast<int>(random() % 257) - 128;
    p.offset = static_cast<int>(random() % 256) - 128;
    if (random() % 8 == 0) p.weight = random() % 2 ? 128 : -128;
    if (random() % 8 == 0) p.offset = random() % 2 ? 127 : -128;
    return p;
}

void check_weighted(const Kernels& tested, const Kernels& scalar) {
    std::mt19937 random(210);
    const int widths[] = {2, 4, 8, 16};
    for (int k = 0; k < case_count; ++k) {
        const int w = widths[random() % 4], h = 1 + static_cast<int>(random() % 16);
        const size_t src_stride = 16;
        std::vector<uint8_t> p0(src_stride * static_cast<size_t>(h - 1) + static_cast<size_t>(w)), p1(p0.size());
        fill(p0, random);
        fill(p1, random);
        const int log_wd = static_cast<int>(random() % 8);
        const std::array<PredWeights, 2> weights{random_weights(random, log_wd), random_weights(random, log_wd)};
        std::vector<uint8_t> a(20 * 17), b;
        fill(a, random);
        b = a;
        tested.weighted(p0.data(), p1.data(), src_stride, weights, w, h, a.data(), 20);
        scalar.weighted(p0.data(), p1.data(), src_stride, weights, w, h, b.data(), 20);
        ASSERT_EQ(a, b) << "case " << k << " block " << w << "x" << h;
    }
}

void check_weight_single(const Kernels& tested, const Kernels& scalar) {
    std::mt19937 random(210);
    for (int k = 0; k < case_count; ++k) {
        const int w = 1 + static_cast<int>(random() % 16), h = 1 + static_cast<int>(random() % 16);
        const PredWeights weights = random_weights(random, static_cast<int>(random() % 8));
        std::vector<uint8_t> a(20 * 17), b;
        fill(a, random);
        b = a;
        tested.weight_single(weights, w, h, a.data(), 20);
        scalar.weight_single(weights, w, h, b.data(), 20);
        ASSERT_EQ(a, b) << "case " << k << " block " << w << "x" << h << " weight " << weights.weight << " offset "
                        << weights.offset << " logWD " << weights.log_wd;
    }
}

// ---- Deblocking edges ----

// bS patterns: index 0 is 4 on every quarter, the others every mix of 0..3.
std::array<uint8_t, 4> pattern(int k) {
    const int n = k % 257;
    if (n == 0) return {4, 4, 4, 4};
    const int m = n - 1;
    return {static_cast<uint8_t>(m & 3), static_cast<uint8_t>((m >> 2) & 3), static_cast<uint8_t>((m >> 4) & 3),
            static_cast<uint8_t>((m >> 6) & 3)};
}

// Samples near one level with small steps, so that many lines pass the
// thresholds; a quarter of the planes are only 0 and 255 or close to them.
std::vector<uint8_t> plane_samples(size_t size, std::mt19937& random) {
    std::vector<uint8_t> p(size);
    const int kind = static_cast<int>(random() % 4);
    const int level = kind == 1 ? 2 : kind == 2 ? 253 : static_cast<int>(random() % 256);
    const int spread = 1 + static_cast<int>(random() % 24);
    for (uint8_t& s : p) {
        if (kind == 3) s = (random() & 1) ? 255 : 0;
        else
            s = static_cast<uint8_t>(
                std::clamp(level + static_cast<int>(random() % (2 * spread + 1)) - spread, 0, 255));
    }
    return p;
}

using EdgeKernel = void (*)(std::span<uint8_t>, size_t, size_t, size_t, const std::array<uint8_t, 4>&, int, int, int);

// Planes are exactly 16W x 16H (8W x 8H for chroma); edges at a multiple of
// edge_step, never on the picture's own border.
void compare_edges(EdgeKernel tested, EdgeKernel scalar, int mb_size, int edge_step, unsigned seed) {
    std::mt19937 random(seed);
    const int line_count = mb_size;  // 16 luma lines, 8 chroma lines
    for (int k = 0; k < case_count; ++k) {
        const size_t width = static_cast<size_t>(mb_size) * (1 + random() % 3);
        const size_t height = static_cast<size_t>(mb_size) * (1 + random() % 3);
        auto a = plane_samples(width * height, random);
        auto b = a;
        const bool vertical = random() % 2;
        const size_t extent = vertical ? width : height, other = vertical ? height : width;
        const size_t edges = extent / static_cast<size_t>(edge_step) - 1;
        const size_t at = static_cast<size_t>(edge_step) * (1 + random() % edges);
        const size_t start = static_cast<size_t>(line_count) * (random() % (other / static_cast<size_t>(line_count)));
        const size_t offset = vertical ? start * width + at : at * width + start;
        const size_t across = vertical ? 1 : width, along = vertical ? width : 1;
        const int index_a = static_cast<int>(random() % 52), index_b = static_cast<int>(random() % 52);
        const auto bs = pattern(k);
        tested(a, offset, across, along, bs, tables::alpha_table[index_a], tables::beta_table[index_b], index_a);
        scalar(b, offset, across, along, bs, tables::alpha_table[index_a], tables::beta_table[index_b], index_a);
        ASSERT_EQ(a, b) << "case " << k << (vertical ? " vertical" : " horizontal") << " edge at " << at << " from "
                        << start << " in " << width << "x" << height << " bS " << int{bs[0]} << int{bs[1]} << int{bs[2]}
                        << int{bs[3]} << " indexA " << index_a << " indexB " << index_b;
    }
}

// Both chroma planes, each with thresholds of its own, against the scalar pair.
void check_chroma_edge_pairs(const Kernels& tested, const Kernels& scalar) {
    std::mt19937 random(214);
    for (int k = 0; k < case_count; ++k) {
        const size_t width = 8 * (1 + random() % 3), height = 8 * (1 + random() % 3);
        std::array<std::vector<uint8_t>, 2> a{plane_samples(width * height, random),
                                              plane_samples(width * height, random)};
        auto b = a;
        const bool vertical = random() % 2;
        const size_t extent = vertical ? width : height, other = vertical ? height : width;
        const size_t at = 4 * (1 + random() % (extent / 4 - 1));
        const size_t start = 8 * (random() % (other / 8));
        const size_t offset = vertical ? start * width + at : at * width + start;
        const size_t across = vertical ? 1 : width, along = vertical ? width : 1;
        std::array<EdgeThresholds, 2> t;
        for (EdgeThresholds& e : t) {
            e.index_a = static_cast<int>(random() % 52);
            e.alpha = tables::alpha_table[e.index_a];
            e.beta = tables::beta_table[random() % 52];
        }
        const auto bs = pattern(k);
        tested.filter_chroma_edges(a[0], a[1], offset, across, along, bs, t);
        scalar.filter_chroma_edges(b[0], b[1], offset, across, along, bs, t);
        ASSERT_EQ(a, b) << "case " << k << (vertical ? " vertical" : " horizontal") << " edge at " << at << " from "
                        << start << " in " << width << "x" << height << " bS " << int{bs[0]} << int{bs[1]} << int{bs[2]}
                        << int{bs[3]};
    }
}

void check_luma_edges(const Kernels& tested, const Kernels& scalar) {
    compare_edges(tested.filter_luma_edge, scalar.filter_luma_edge, 16, 4, 211);
}

// A macroblock's vertical luma edges, each one at random on or off (the
// macroblock edge always off in the first column), so that every mix of
// edges, one alone included, meets every strength pattern.
void check_luma_vertical_edges(const Kernels& tested, const Kernels& scalar) {
    std::mt19937 random(215);
    for (int k = 0; k < case_count; ++k) {
        const size_t width_mbs = 1 + random() % 3, height_mbs = 1 + random() % 3;
        const size_t stride = 16 * width_mbs;
        auto a = plane_samples(stride * 16 * height_mbs, random);
        auto b = a;
        const size_t mb_x = random() % width_mbs, mb_y = random() % height_mbs;
        std::array<std::array<uint8_t, 4>, 4> bs{};
        for (size_t e = 0; e < 4; ++e)
            if (random() % 3 != 0 && (e > 0 || mb_x > 0)) bs[e] = pattern(static_cast<int>(random() % 257));
        std::array<EdgeThresholds, 2> t;
        for (EdgeThresholds& e : t) {
            e.index_a = static_cast<int>(random() % 52);
            e.alpha = tables::alpha_table[e.index_a];
            e.beta = tables::beta_table[random() % 52];
        }
        const size_t offset = 16 * (mb_y * stride + mb_x);
        tested.filter_luma_vertical_edges(a, offset, stride, bs, t);
        scalar.filter_luma_vertical_edges(b, offset, stride, bs, t);
        ASSERT_EQ(a, b) << "case " << k << " macroblock " << mb_x << "," << mb_y << " of " << width_mbs << "x"
                        << height_mbs;
    }
}

void check_chroma_edges(const Kernels& tested, const Kernels& scalar) {
    compare_edges(tested.filter_chroma_edge, scalar.filter_chroma_edge, 8, 4, 212);
}

// ---- Boundary strengths ----

// A motion field of 3 x 3 macroblocks whose 8x8 blocks take a few pictures
// (and, now and then, a used list with an unknown picture) and whose vectors
// sit around the threshold of 4 or at the extremes. A macroblock is either
// one motion throughout or random by 8x8 or 4x4 block; returns whether the
// centre one has one motion.
bool random_motion(MotionField& f, std::mt19937& random) {
    const auto component = [&]() -> int16_t {
        switch (random() % 8) {
            case 0: return random() % 2 ? 32767 : -32768;
            case 1: return static_cast<int16_t>(random());
            default: return static_cast<int16_t>(static_cast<int>(random() % 11) - 5);
        }
    };
    const auto ref = [&](size_t l, size_t block8, bool used) {
        f.ref_idx[l][block8] = used ? static_cast<int8_t>(random() % 3) : int8_t{-1};
        f.ref_id[l][block8] = random() % 16 == 0 ? no_picture : static_cast<int32_t>(random() % 3);
    };
    bool centre_uniform = false;
    for (size_t mb_y = 0; mb_y < 3; ++mb_y)
        for (size_t mb_x = 0; mb_x < 3; ++mb_x) {
            const int kind = static_cast<int>(random() % 3);  // 0 one motion, 1 by 8x8, 2 by 4x4
            if (mb_x == 1 && mb_y == 1) centre_uniform = kind == 0;
            const bool list1 = random() % 3 != 0;
            for (size_t l = 0; l < 2; ++l) {
                const bool used = l == 0 || list1;
                const size_t first8 = 2 * mb_x + 6 * 2 * mb_y;
                MotionField::Mv mv{component(), component()};
                for (size_t q = 0; q < 4; ++q) {
                    const size_t block8 = first8 + q % 2 + 6 * (q / 2);
                    if (kind == 0 && q > 0) {
                        f.ref_idx[l][block8] = f.ref_idx[l][first8];
                        f.ref_id[l][block8] = f.ref_id[l][first8];
                    } else {
                        ref(l, block8, used && (kind == 0 || random() % 4 != 0));
                    }
                    if (kind == 1) mv = {component(), component()};
                    for (size_t i = 0; i < 4; ++i) {
                        if (kind == 2) mv = {component(), component()};
                        const size_t x = 4 * mb_x + 2 * (q % 2) + i % 2, y = 4 * mb_y + 2 * (q / 2) + i / 2;
                        f.mv[l][x + 12 * y] = mv;
                    }
                }
            }
        }
    return centre_uniform;
}

uint16_t random_nonzero(std::mt19937& random) {
    switch (random() % 3) {
        case 0: return 0;
        case 1: return static_cast<uint16_t>(1u << (random() % 16));
        default: return static_cast<uint16_t>(random());
    }
}

void check_inter_strengths(const Kernels& tested, const Kernels& scalar) {
    std::mt19937 random(213);
    MotionField f = inter_mb::new_motion_field(3, 3);
    for (int k = 0; k < case_count; ++k) {
        const bool uniform = random_motion(f, random);
        const bool transform_8x8 = random() % 4 == 0;
        const auto coded = [&] {
            const uint16_t n = random_nonzero(random);
            if (!transform_8x8) return n;
            // The 8x8 transform sets the four bits of an 8x8 block together.
            uint16_t whole = 0;
            for (unsigned q = 0; q < 4; ++q)
                if (n & (1u << (q % 2 * 2 + q / 2 * 8)))
                    whole |= static_cast<uint16_t>(0x33u << (q % 2 * 2 + q / 2 * 8));
            return whole;
        };
        const StrengthInputs in{.motion = &f,
                                .mb_x = 1,
                                .mb_y = 1,
                                .nonzero = coded(),
                                .left_nonzero = random_nonzero(random),
                                .top_nonzero = random_nonzero(random),
                                .left = random() % 4 != 0,
                                .top = random() % 4 != 0,
                                .transform_8x8 = transform_8x8,
                                .uniform = uniform};
        EdgeStrengths a{}, b{};
        const uint8_t filtered_a = tested.inter_strengths(in, a);
        const uint8_t filtered_b = scalar.inter_strengths(in, b);
        ASSERT_EQ(a.vertical, b.vertical) << "case " << k;
        ASSERT_EQ(a.horizontal, b.horizontal) << "case " << k;
        ASSERT_EQ(filtered_a, filtered_b) << "case " << k;
    }
}

// ---- CABAC contexts ----

// Every quantiser and table column, 1,024 contexts each.
void check_cabac_contexts(const Kernels& tested, const Kernels& scalar) {
    for (int column = 0; column < 4; ++column) {
        int8_t m[1024], n[1024];
        for (size_t i = 0; i < 1024; ++i) {
            m[i] = cabac_tables::cabac_init_mn[i][column][0];
            n[i] = cabac_tables::cabac_init_mn[i][column][1];
        }
        for (int qp = 0; qp <= 51; ++qp) {
            uint8_t vector[1024], reference[1024];
            tested.init_cabac_contexts(m, n, qp, vector);
            scalar.init_cabac_contexts(m, n, qp, reference);
            ASSERT_EQ(std::memcmp(vector, reference, sizeof vector), 0) << "qp " << qp << " column " << column;
        }
    }
}

// ---- The walk ----

// Whether a table has its own form of any of the entries, beside another table.
template <auto... entries>
bool differs(const Kernels& a, const Kernels& b) {
    return ((a.*entries != b.*entries) || ...);
}

struct Entry {
    const char* name;
    bool (*vectorised)(const Kernels&, const Kernels&);
    void (*check)(const Kernels& tested, const Kernels& scalar);
};

const Entry entries[] = {
    {"Transforms", differs<&Kernels::add_dc_4x4, &Kernels::idct_add_4x4, &Kernels::idct_add_8x8>, check_transforms},
    {"LumaQpel", differs<&Kernels::luma_qpel>, check_luma_qpel},
    {"ChromaMc", differs<&Kernels::chroma_mc>, check_chroma_mc},
    {"PutWhole", differs<&Kernels::put_whole>, check_put_whole},
    {"AverageWhole", differs<&Kernels::average_whole>, check_average_whole},
    {"Weighted", differs<&Kernels::weighted>, check_weighted},
    {"WeightSingle", differs<&Kernels::weight_single>, check_weight_single},
    {"LumaEdge", differs<&Kernels::filter_luma_edge>, check_luma_edges},
    {"LumaVerticalEdges", differs<&Kernels::filter_luma_vertical_edges>, check_luma_vertical_edges},
    {"ChromaEdge", differs<&Kernels::filter_chroma_edge>, check_chroma_edges},
    {"ChromaEdgePairs", differs<&Kernels::filter_chroma_edges>, check_chroma_edge_pairs},
    {"InterStrengths", differs<&Kernels::inter_strengths>, check_inter_strengths},
    {"CabacContexts", differs<&Kernels::init_cabac_contexts>, check_cabac_contexts},
};

class H264Kernels : public testing::TestWithParam<Entry> {};

TEST_P(H264Kernels, EveryLevelMatchesTheScalarForm) {
    test::check_every_level(GetParam(), [](cpu::Level level) { return make_kernels(level); });
}

INSTANTIATE_TEST_SUITE_P(Table, H264Kernels, testing::ValuesIn(entries),
                         [](const testing::TestParamInfo<Entry>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace slx::h264
