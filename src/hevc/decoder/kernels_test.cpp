// Every entry of the HEVC kernel table, at every level this processor runs,
// against its scalar form on seeded cases: random and extreme samples,
// coefficients and weights, every fraction, extent and denominator, 8 and 10
// bits. Inputs and outputs are allocated at exactly their size, so the
// sanitizer sees any access past them.

#include "hevc/decoder/kernels.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <ranges>
#include <vector>

#include "hevc/decoder/inter_kernels.hpp"
#include "testing/kernel_walk.hpp"

namespace slx::hevc {
namespace {

// Cases per check; intra and averages run a quarter of this, packing a hundredth.
constexpr int case_count = 20'000;

// 8 and 10 bits, each half the time.
unsigned random_bit_depth(std::mt19937& random) { return random() % 2 ? 10 : 8; }

// Samples of the bit depth, or only its extremes, which drive the sums furthest.
std::vector<uint16_t> random_samples(std::mt19937& random, size_t count, unsigned bit_depth) {
    const unsigned max = (1u << bit_depth) - 1;
    // One call in four fills the whole vector with extremes, each 0 or max at even odds.
    const bool extremes = random() % 4 == 0;
    std::vector<uint16_t> samples(count);
    for (uint16_t& s : samples) s = static_cast<uint16_t>(extremes ? (random() % 2 ? max : 0) : random() % (max + 1));
    return samples;
}

// ---- Inverse transforms and the residual add ----

int32_t coefficient(std::mt19937& random) {
    // Half the values are small (-64..64); a sixth each are zero, an int16_t extreme, or anything
    // in the int16_t range.
    switch (random() % 6) {
        case 0: return 0;
        case 1: return random() % 2 ? 32767 : -32768;
        case 2: return static_cast<int32_t>(random() % 65536) - 32768;
        default: return static_cast<int32_t>(random() % 129) - 64;
    }
}

void check_transforms(const HevcKernels& tested, const HevcKernels& scalar) {
    // Each check has its own fixed seed, so a failing case number repeats from run to run.
    std::mt19937 random(621);
    for (int k = 0; k < case_count; ++k) {
        // Sizes 4 to 32, which index inverse_dct as log2 - 2.
        const unsigned log2 = 2 + random() % 4;
        const unsigned size = 1u << log2;
        const unsigned bit_depth = random_bit_depth(random);
        // Coefficients past the extent stay zero, as the entry's contract has them, so an entry
        // may skip those rows and columns.
        const uint32_t max_x = random() % size, max_y = random() % size;
        std::vector<int32_t> coefficients(size * size, 0);
        for (uint32_t y = 0; y <= max_y; ++y)
            for (uint32_t x = 0; x <= max_x; ++x) coefficients[y * size + x] = coefficient(random);
        std::vector<int32_t> a(size * size), b(size * size);
        tested.inverse_dct[log2 - 2](coefficients.data(), a.data(), max_x, max_y, bit_depth);
        scalar.inverse_dct[log2 - 2](coefficients.data(), b.data(), max_x, max_y, bit_depth);
        ASSERT_EQ(a, b) << "case " << k << ": size " << size << " extent " << max_x << "," << max_y;
        // The DST reuses the 4x4 coefficients; it takes no extent.
        if (size == 4) {
            std::vector<int32_t> c(16), d(16);
            tested.inverse_dst_4x4(coefficients.data(), c.data(), bit_depth);
            scalar.inverse_dst_4x4(coefficients.data(), d.data(), bit_depth);
            ASSERT_EQ(c, d) << "case " << k << ": DST, extent " << max_x << "," << max_y;
        }
        // The add, on residuals as they come and on lossless ones beyond 16 bits.
        std::vector<int32_t>& residual = a;
        if (random() % 4 == 0)
            for (int32_t& r : residual) r = static_cast<int32_t>(random());
        // Strides of size to size + 2 leave gaps between rows that must survive unchanged, and the
        // buffer ends at the block's last sample.
        const size_t stride = size + random() % 3;
        auto vector = random_samples(random, stride * (size - 1) + size, bit_depth);
        auto reference = vector;
        tested.add_residual(vector.data(), stride, residual.data(), size, bit_depth);
        scalar.add_residual(reference.data(), stride, residual.data(), size, bit_depth);
        ASSERT_EQ(vector, reference) << "case " << k << ": size " << size << " stride " << stride;
        // One value: a DC residual as the transform gives it, or one beyond 16 bits.
        const int32_t dc = random() % 4 == 0 ? static_cast<int32_t>(random()) : residual[0];
        // Applied on top of the samples the add left behind, which matched in both vectors.
        tested.add_residual_dc(vector.data(), stride, dc, size, bit_depth);
        scalar.add_residual_dc(reference.data(), stride, dc, size, bit_depth);
        ASSERT_EQ(vector, reference) << "case " << k << ": DC " << dc << " size " << size << " stride " << stride;
    }
}

// ---- Intra prediction ----

// Every block size and angle, vertical and horizontal, DC with and without
// its edge blend, the smoothing of every reference count, 8 and 10 bits; the
// references hold exactly what the entries may read.
void check_intra(const HevcKernels& tested, const HevcKernels& scalar) {
    // Seventeen angles, positive, zero and negative: at 0 each line copies its references, and the
    // negative ones reach below ref[0].
    constexpr int angles[] = {32, 26, 21, 17, 13, 9, 5, 2, 0, -2, -5, -9, -13, -17, -21, -26, -32};
    std::mt19937 random(627);
    // A quarter of case_count; each case picks one of four kinds.
    for (int k = 0; k < case_count / 4; ++k) {
        const unsigned log2 = 2 + random() % 4, size = 1u << log2;
        const unsigned bit_depth = random_bit_depth(random);
        const size_t stride = size + random() % 3;
        auto a = random_samples(random, stride * (size - 1) + size, bit_depth);
        auto b = a;
        switch (random() % 4) {
            case 0: {
                // size + 1 references each, top[0..size] and left[0..size], as planar reads.
                const auto top = random_samples(random, size + 1, bit_depth);
                const auto left = random_samples(random, size + 1, bit_depth);
                tested.predict_planar(a.data(), stride, top.data(), left.data(), log2);
                scalar.predict_planar(b.data(), stride, top.data(), left.data(), log2);
                ASSERT_EQ(a, b) << "case " << k << ": planar " << size << " bits " << bit_depth;
                break;
            }
            case 1: {
                // 2 * size + 1 references with the corner at index size: left[y] is refs[size - 1
                // - y] and top[x] is refs[size + 1 + x].
                const auto refs = random_samples(random, 2 * size + 1, bit_depth);
                const bool edge_filters = random() % 2;
                tested.predict_dc(a.data(), stride, refs.data() + size, log2, edge_filters);
                scalar.predict_dc(b.data(), stride, refs.data() + size, log2, edge_filters);
                ASSERT_EQ(a, b) << "case " << k << ": DC " << size << " edges " << edge_filters << " bits "
                                << bit_depth;
                break;
            }
            case 2: {
                // 2 to 129 references: every tail length after the 8-wide steps, and 2, where
                // neither loop runs.
                const unsigned count = 2 + random() % (4 * 32);
                const auto in = random_samples(random, count, bit_depth);
                std::vector<uint16_t> c(count), d(count);
                tested.smooth_references(c.data(), in.data(), count);
                scalar.smooth_references(d.data(), in.data(), count);
                ASSERT_EQ(c, d) << "case " << k << ": smoothing of " << count << " bits " << bit_depth;
                break;
            }
            default: {
                // ref points at index size of 3 * size + 1 samples, so ref[-size] through ref[2 *
                // size] exist and nothing else does.
                const auto ref = random_samples(random, 3 * size + 1, bit_depth);
                const int angle = angles[random() % std::size(angles)];
                const bool transposed = random() % 2;
                tested.predict_angular(a.data(), stride, ref.data() + size, size, angle, transposed);
                scalar.predict_angular(b.data(), stride, ref.data() + size, size, angle, transposed);
                ASSERT_EQ(a, b) << "case " << k << ": angle " << angle << (transposed ? " transposed " : " ") << size
                                << " bits " << bit_depth;
            }
        }
    }
}

// ---- Interpolation ----

using Interpolation = void (*)(int16_t*, const uint16_t*, ptrdiff_t, unsigned, unsigned, unsigned, unsigned, unsigned);

// A side of a block: as prediction blocks of luma and chroma have them half
// the time, so that every vector step sees them, else any from 1 (or 2) to 64.
unsigned block_side(std::mt19937& random, unsigned least) {
    constexpr unsigned sides[] = {2, 4, 6, 8, 12, 16, 24, 32, 48, 64};
    return random() % 2 ? sides[random() % std::size(sides)] : least + random() % (65 - least);
}

// A block's footprint of exactly its size, the block at (before, before).
void compare_interpolation(Interpolation tested, Interpolation scalar, int taps, unsigned fractions,
                           std::mt19937& random, int k) {
    const unsigned width = block_side(random, 2), height = block_side(random, 1);
    // fractions is 4 for luma and 8 for chroma, so every fraction of each filter is drawn.
    const unsigned x_frac = random() % fractions, y_frac = random() % fractions;
    const unsigned bit_depth = random_bit_depth(random);
    // Each row holds the width plus taps - 1 samples, over height + taps - 1 rows, and the block
    // starts taps / 2 - 1 in on both axes: 3 for luma, 1 for chroma. E.g. an 8-wide luma block
    // gets stride 15.
    const auto stride = static_cast<ptrdiff_t>(width + taps - 1);
    const auto footprint = random_samples(random, static_cast<size_t>(stride) * (height + taps - 1), bit_depth);
    const uint16_t* src = footprint.data() + (taps / 2 - 1) * stride + (taps / 2 - 1);
    std::vector<int16_t> a(width * height), b(width * height);
    tested(a.data(), src, stride, width, height, x_frac, y_frac, bit_depth);
    scalar(b.data(), src, stride, width, height, x_frac, y_frac, bit_depth);
    ASSERT_EQ(a, b) << "case " << k << ": " << width << "x" << height << " fraction " << x_frac << "," << y_frac
                    << " bits " << bit_depth;
}

void check_interpolation(const HevcKernels& tested, const HevcKernels& scalar) {
    std::mt19937 random(622);
    for (int k = 0; k < case_count; ++k) {
        // Odd cases use luma (8 taps, 4 fractions), even ones chroma (4 taps, 8 fractions).
        if (k % 2) compare_interpolation(tested.interpolate_luma, scalar.interpolate_luma, 8, 4, random, k);
        else compare_interpolation(tested.interpolate_chroma, scalar.interpolate_chroma, 4, 8, random, k);
        // An ASSERT_EQ inside the helper returns only from the helper, so its failure is checked
        // here to stop the loop.
        if (testing::Test::HasFatalFailure()) return;
    }
}

// ---- Writing predictions ----

// Intermediate samples as interpolation keeps them: any 16 bits, extremes often.
std::vector<int16_t> intermediate(std::mt19937& random, size_t count) {
    std::vector<int16_t> v(count);
    // One vector in four holds only the int16_t extremes.
    const bool extremes = random() % 4 == 0;
    for (int16_t& s : v)
        s = static_cast<int16_t>(extremes ? (random() % 2 ? 32767 : -32768)
                                          : static_cast<int32_t>(random() % 65536) - 32768);
    return v;
}

int32_t weight(std::mt19937& random) {
    // -128..127, with the extremes one time in eight.
    return random() % 8 == 0 ? (random() % 2 ? 127 : -128) : static_cast<int32_t>(random() % 256) - 128;
}

void check_predictions(const HevcKernels& tested, const HevcKernels& scalar) {
    std::mt19937 random(623);
    for (int k = 0; k < case_count; ++k) {
        const unsigned width = block_side(random, 2), height = block_side(random, 1);
        const unsigned bit_depth = random_bit_depth(random);
        const auto stride = static_cast<ptrdiff_t>(width + random() % 3);
        const auto in0 = intermediate(random, width * height), in1 = intermediate(random, width * height);
        // The denominator 0..7 plus 14 - bit depth: 6..13 at 8 bits, 4..11 at 10 bits.
        const unsigned log2_wd = random() % 8 + 14 - bit_depth;
        // Offsets are drawn in 8-bit units and scaled by 4 at 10 bits, as the entry expects.
        const int32_t scale = 1 << (bit_depth - 8);
        const int32_t w0 = weight(random), w1 = weight(random);
        const int32_t o0 = weight(random) * scale, o1 = weight(random) * scale;
        // Random starting samples, so that any write into the gaps between rows shows in the
        // comparison.
        auto a = random_samples(random, static_cast<size_t>(stride) * (height - 1) + width, bit_depth);
        auto b = a;
        const unsigned form = random() % 4;
        // The same form runs on both tables; the output is picked by which table is in hand.
        for (const HevcKernels* kernels : {&tested, &scalar}) {
            uint16_t* out = kernels == &tested ? a.data() : b.data();
            switch (form) {
                case 0: kernels->put_uni(out, stride, in0.data(), width, height, bit_depth); break;
                case 1: kernels->put_bi(out, stride, in0.data(), in1.data(), width, height, bit_depth); break;
                case 2:
                    kernels->put_weighted_uni(out, stride, in0.data(), width, height, bit_depth, log2_wd, w0, o0);
                    break;
                default:
                    kernels->put_weighted_bi(out, stride, in0.data(), in1.data(), width, height, bit_depth, log2_wd, w0,
                                             w1, o0, o1);
            }
        }
        ASSERT_EQ(a, b) << "case " << k << ": form " << form << " " << width << "x" << height << " bits " << bit_depth
                        << " log2Wd " << log2_wd << " weights " << w0 << "," << w1;
    }
}

// Two blocks of samples at their own strides, averaged into a third.
void check_averages(const HevcKernels& tested, const HevcKernels& scalar) {
    std::mt19937 random(629);
    for (int k = 0; k < case_count / 4; ++k) {
        const unsigned width = block_side(random, 2), height = block_side(random, 1);
        const unsigned bit_depth = random_bit_depth(random);
        // Each call draws its own stride, so the three strides vary independently.
        const auto strides = [&] { return static_cast<ptrdiff_t>(width + random() % 3); };
        const ptrdiff_t stride = strides(), a_stride = strides(), b_stride = strides();
        const auto in0 = random_samples(random, static_cast<size_t>(a_stride) * (height - 1) + width, bit_depth);
        const auto in1 = random_samples(random, static_cast<size_t>(b_stride) * (height - 1) + width, bit_depth);
        auto a = random_samples(random, static_cast<size_t>(stride) * (height - 1) + width, bit_depth);
        auto b = a;
        tested.average(a.data(), stride, in0.data(), a_stride, in1.data(), b_stride, width, height);
        scalar.average(b.data(), stride, in0.data(), a_stride, in1.data(), b_stride, width, height);
        ASSERT_EQ(a, b) << "case " << k << ": " << width << "x" << height << " bits " << bit_depth;
    }
}

// ---- Deblocking ----

// Four lines of `length` samples across an edge in their middle, as rows
// (an edge across columns) or as columns, of exactly their size: smooth
// sides with a step between them, so that every decision is taken, or noise.
void check_deblocking(const HevcKernels& tested, const HevcKernels& scalar) {
    std::mt19937 random(626);
    for (int k = 0; k < case_count; ++k) {
        const bool luma = random() % 2, across_columns = random() % 2;
        const unsigned bit_depth = random_bit_depth(random);
        const int max = (1 << bit_depth) - 1, scale = 1 << (bit_depth - 8);
        const int length = luma ? 8 : 4;
        const auto extra = static_cast<ptrdiff_t>(random() % 3);
        const ptrdiff_t step = across_columns ? 1 : 4 + extra, pitch = across_columns ? length + extra : 1;
        auto a = random_samples(random, static_cast<size_t>(3 * pitch + (length - 1) * step + 1), bit_depth);
        // Seven cases in eight get structured lines; the rest keep the noise already drawn.
        if (random() % 8) {
            const int base = static_cast<int>(random() % (max + 1));
            // A step of -20..20 (at 8 bits) between the P half and the Q half, with 0..noise - 1
            // added on top, clamped to the sample range.
            const int edge_step = (static_cast<int>(random() % 41) - 20) * scale;
            const int noise = 1 + static_cast<int>(random() % 4) * scale;
            for (int line = 0; line < 4; ++line)
                for (int i = 0; i < length; ++i) {
                    const int value = base + (i >= length / 2 ? edge_step : 0) + static_cast<int>(random() % noise);
                    a[static_cast<size_t>(line * pitch + i * step)] = static_cast<uint16_t>(std::clamp(value, 0, max));
                }
        }
        auto b = a;
        // The first Q sample sits length / 2 along the first line, with 4 P samples before it for
        // luma and 2 for chroma.
        const ptrdiff_t q0 = length / 2 * step;
        // beta 0..64 and tc 0..24 at 8 bits, times 4 at 10 bits.
        const int beta = static_cast<int>(random() % 65) * scale, tc = static_cast<int>(random() % 25) * scale;
        // Each side is kept in a quarter of the cases, both sides together in a sixteenth.
        const bool keep_p = random() % 4 == 0, keep_q = random() % 4 == 0;
        if (luma) {
            tested.deblock_luma(a.data() + q0, step, pitch, beta, tc, keep_p, keep_q, bit_depth);
            scalar.deblock_luma(b.data() + q0, step, pitch, beta, tc, keep_p, keep_q, bit_depth);
        } else {
            tested.deblock_chroma(a.data() + q0, step, pitch, tc, keep_p, keep_q, bit_depth);
            scalar.deblock_chroma(b.data() + q0, step, pitch, tc, keep_p, keep_q, bit_depth);
        }
        ASSERT_EQ(a, b) << "case " << k << ": " << (luma ? "luma" : "chroma")
                        << (across_columns ? " across columns" : " across rows") << " beta " << beta << " tc " << tc
                        << " bits " << bit_depth;
    }
}

// ---- Sample adaptive offsets ----

// A block with a ring of one sample around it, all of exactly their size;
// band tables as SAO builds them (four bands from a position, wrapping past
// 31) and the extreme offsets of 10 bits.
void check_sao(const HevcKernels& tested, const HevcKernels& scalar) {
    std::mt19937 random(624);
    for (int k = 0; k < case_count; ++k) {
        const unsigned width = 1 + random() % 64, height = 1 + random() % 64;
        const unsigned bit_depth = random_bit_depth(random);
        // A stride of width + 2 over height + 2 rows makes the one-sample ring; src is the block's
        // first sample, just inside it.
        const auto src_stride = static_cast<ptrdiff_t>(width + 2);
        const auto source = random_samples(random, static_cast<size_t>(src_stride) * (height + 2), bit_depth);
        const uint16_t* src = source.data() + src_stride + 1;
        // The output has its own stride with gaps and ends at its last sample.
        const auto dst_stride = static_cast<ptrdiff_t>(width + random() % 3);
        auto a = random_samples(random, static_cast<size_t>(dst_stride) * (height - 1) + width, bit_depth);
        auto b = a;
        const auto offset = [&] {
            // Offsets up to 31 in magnitude at 10 bits and up to 7 at 8 bits, with the extremes
            // one time in four.
            const int limit = bit_depth == 10 ? 31 : 7;
            return static_cast<int16_t>(random() % 4 == 0 ? (random() % 2 ? limit : -limit)
                                                          : static_cast<int>(random() % (2 * limit + 1)) - limit);
        };
        const bool band = random() % 2;
        if (band) {
            int16_t table[32] = {};
            const unsigned position = random() % 32;
            // Four consecutive bands from position, wrapping: e.g. position 30 fills bands 30, 31,
            // 0 and 1, and the other 28 entries stay 0.
            for (unsigned i = 0; i < 4; ++i) table[(position + i) % 32] = offset();
            tested.sao_band(a.data(), dst_stride, src, src_stride, width, height, table, bit_depth);
            scalar.sao_band(b.data(), dst_stride, src, src_stride, width, height, table, bit_depth);
        } else {
            // Index 2, reached when both signs are 0 or they cancel, stays 0.
            const int16_t offsets[5] = {offset(), offset(), 0, offset(), offset()};
            // Horizontal, vertical and the two diagonals; each reaches at most one row and one
            // column past the block, into the ring.
            const ptrdiff_t neighbours[4] = {1, src_stride, src_stride + 1, src_stride - 1};  // the four classes
            const ptrdiff_t neighbour = neighbours[random() % 4];
            tested.sao_edge(a.data(), dst_stride, src, src_stride, width, height, neighbour, offsets, bit_depth);
            scalar.sao_edge(b.data(), dst_stride, src, src_stride, width, height, neighbour, offsets, bit_depth);
        }
        ASSERT_EQ(a, b) << "case " << k << ": " << (band ? "band " : "edge ") << width << "x" << height << " bits "
                        << bit_depth;
    }
}

// ---- Output packing ----

// Rows of every width up to past two vector steps, 8-bit samples.
void check_packing(const HevcKernels& tested, const HevcKernels& scalar) {
    std::mt19937 random(625);
    for (int k = 0; k < case_count / 100; ++k) {
        // k runs to 199, so each width from 0 to 99 comes twice; width 0 passes empty vectors.
        const size_t width = k % 100;
        const auto src = random_samples(random, width, 8);
        std::vector<uint8_t> a(width), b(width);
        tested.narrow_row(a.data(), src.data(), width);
        scalar.narrow_row(b.data(), src.data(), width);
        ASSERT_EQ(a, b) << "case " << k << ": width " << width;
    }
}

// ---- Context initialisation ----

// Every initialisation value at every qp, in runs of every length up to a
// whole table so that the vector steps and the tail both see each value.
void check_contexts(const HevcKernels& tested, const HevcKernels& scalar) {
    std::mt19937 random(628);
    for (int qp = 0; qp <= 51; ++qp) {
        // Runs of 0 to 167 values at each qp.
        for (unsigned count = 0; count <= 167; ++count) {
            std::vector<uint8_t> values(count);
            // A run of consecutive values shifted by qp, each nudged up by 0 or 1 at random and
            // wrapped to a byte.
            for (unsigned i = 0; i < count; ++i) values[i] = static_cast<uint8_t>((i + qp * 7 + random() % 2) & 255);
            std::vector<uint8_t> a(count), b(count);
            tested.init_contexts(a.data(), values.data(), count, qp);
            scalar.init_contexts(b.data(), values.data(), count, qp);
            ASSERT_EQ(a, b) << "qp " << qp << " count " << count;
        }
        // Then all 256 byte values in a single run.
        std::vector<uint8_t> every(256);
        for (unsigned v = 0; v < 256; ++v) every[v] = static_cast<uint8_t>(v);
        std::vector<uint8_t> a(256), b(256);
        tested.init_contexts(a.data(), every.data(), 256, qp);
        scalar.init_contexts(b.data(), every.data(), 256, qp);
        ASSERT_EQ(a, b) << "every value, qp " << qp;
    }
}

// ---- The walk ----

template <auto... entries>
bool differs(const HevcKernels& a, const HevcKernels& b) {
    // A fold over the listed member pointers: true when any of those entries holds a different
    // function in the two tables.
    return ((a.*entries != b.*entries) || ...);
}

bool transforms_differ(const HevcKernels& a, const HevcKernels& b) {
    // The four DCT sizes sit in one array member, so they are compared one by one before the
    // group's other three entries.
    return std::ranges::any_of(std::views::iota(0, 4), [&](int i) { return a.inverse_dct[i] != b.inverse_dct[i]; }) ||
           differs<&HevcKernels::inverse_dst_4x4, &HevcKernels::add_residual, &HevcKernels::add_residual_dc>(a, b);
}

// One group of related entries: its test name, a test of whether two tables differ in that group,
// and the comparison of a tested table against the scalar one.
struct Entry {
    const char* name;
    bool (*vectorised)(const HevcKernels&, const HevcKernels&);
    void (*check)(const HevcKernels& tested, const HevcKernels& scalar);
};

// One test instance per group, named by name, which must therefore be a valid test name.
const Entry entries[] = {
    {"Transforms", transforms_differ, check_transforms},
    {"IntraPrediction",
     differs<&HevcKernels::predict_planar, &HevcKernels::predict_angular, &HevcKernels::predict_dc,
             &HevcKernels::smooth_references>,
     check_intra},
    {"Interpolation", differs<&HevcKernels::interpolate_luma, &HevcKernels::interpolate_chroma>, check_interpolation},
    {"Predictions",
     differs<&HevcKernels::put_uni, &HevcKernels::put_bi, &HevcKernels::put_weighted_uni,
             &HevcKernels::put_weighted_bi>,
     check_predictions},
    {"Averages", differs<&HevcKernels::average>, check_averages},
    {"Deblocking", differs<&HevcKernels::deblock_luma, &HevcKernels::deblock_chroma>, check_deblocking},
    {"SampleAdaptiveOffsets", differs<&HevcKernels::sao_band, &HevcKernels::sao_edge>, check_sao},
    {"ContextInitialisation", differs<&HevcKernels::init_contexts>, check_contexts},
    {"OutputPacking", differs<&HevcKernels::narrow_row>, check_packing},
};

class HevcKernelTable : public testing::TestWithParam<Entry> {};

TEST_P(HevcKernelTable, EveryLevelMatchesTheScalarForm) {
    // check_every_level is given the group and a factory from a level to that level's table.
    test::check_every_level(GetParam(), [](cpu::Level level) { return make_hevc_kernels(level); });
}

INSTANTIATE_TEST_SUITE_P(Table, HevcKernelTable, testing::ValuesIn(entries),
                         [](const testing::TestParamInfo<Entry>& info) { return std::string(info.param.name); });

// Prediction at whole samples without weights copies (one list) or averages
// (two lists) the references in place of interpolating and rounding them:
// both must give what the general path gives, at every level and depth.
TEST(HevcKernelTable, WholeSamplesCopyOrAverage) {
    std::mt19937 random(630);
    // Every level builds its own table.
    for (const cpu::Level level : cpu::levels()) {
        SCOPED_TRACE(cpu::name(level));
        const HevcKernels kernels = make_hevc_kernels(level);
        for (const unsigned bit_depth : {8u, 10u}) {
            constexpr unsigned width = 24, height = 6;
            const auto a = random_samples(random, width * height, bit_depth);
            const auto b = random_samples(random, width * height, bit_depth);
            std::vector<int16_t> in0(width * height), in1(width * height);
            // Fraction 0 on both axes, with a stride of width and no margin around the samples, so
            // the kernels must read only the block. List 0 goes through chroma and list 1 through
            // luma, so both unfiltered paths are exercised.
            kernels.interpolate_chroma(in0.data(), a.data(), width, width, height, 0, 0, bit_depth);
            kernels.interpolate_luma(in1.data(), b.data(), width, width, height, 0, 0, bit_depth);
            std::vector<uint16_t> general(width * height), shortcut(width * height);
            kernels.put_uni(general.data(), width, in0.data(), width, height, bit_depth);
            // Rounding unfiltered intermediates must give the samples back unchanged.
            EXPECT_EQ(general, a) << "one list, " << bit_depth << " bits";
            // general is overwritten here: two unfiltered lists averaged must equal the direct
            // average of the samples.
            kernels.put_bi(general.data(), width, in0.data(), in1.data(), width, height, bit_depth);
            kernels.average(shortcut.data(), width, a.data(), width, b.data(), width, width, height);
            EXPECT_EQ(general, shortcut) << "two lists, " << bit_depth << " bits";
        }
    }
}

// Two-pass luma interpolation at half-sample fractions of 8-bit samples
// reaches 33150, beyond int16_t, where every row the positive taps weigh
// has its maxima under the positive taps and every other row the reverse.
// Each write at every level must still round that value as it is: a weight
// of -31 over 2^13 with an offset of 127 gives 2 from it (3 from 32767).
TEST(HevcKernelTable, HalfSampleExtremesReachEveryWrite) {
    constexpr unsigned side = 8, taps = 8;
    constexpr ptrdiff_t stride = side + taps - 1;
    // positive(i) is true where tap i of luma_taps[2] is above zero.
    const auto positive = [](unsigned i) { return luma_taps[2][i % taps] > 0; };
    std::vector<uint16_t> footprint(stride * stride);
    for (unsigned r = 0; r < stride; ++r)
        for (unsigned c = 0; c < stride; ++c) footprint[r * stride + c] = positive(r) == positive(c) ? 255 : 0;
    // src sits at (3, 3), so the window of sample (0, 0) starts at the footprint's corner and the
    // window of sample (7, 7) ends at its far corner.
    const uint16_t* src = footprint.data() + 3 * stride + 3;
    struct Write {
        const char* name;
        void (*put)(const HevcKernels&, uint16_t*, const int16_t*);
        uint16_t want;
    };
    const Write writes[] = {
        {"default",
         [](const HevcKernels& k, uint16_t* out, const int16_t* in) { k.put_uni(out, side, in, side, side, 8); }, 255},
        {"default bi",
         [](const HevcKernels& k, uint16_t* out, const int16_t* in) { k.put_bi(out, side, in, in, side, side, 8); },
         255},
        {"weighted",
         [](const HevcKernels& k, uint16_t* out, const int16_t* in) {
             // At 8 bits, a log2_wd of 13 is a denominator of 7.
             k.put_weighted_uni(out, side, in, side, side, 8, 13, -31, 127);
         },
         2},
        {"weighted bi",
         [](const HevcKernels& k, uint16_t* out, const int16_t* in) {
             // Both lists use the same intermediates, weights and offsets, so the bi form must
             // land on the uni value too.
             k.put_weighted_bi(out, side, in, in, side, side, 8, 13, -31, -31, 127, 127);
         },
         2},
    };
    for (const cpu::Level level : cpu::levels()) {
        SCOPED_TRACE(cpu::name(level));
        const HevcKernels kernels = make_hevc_kernels(level);
        std::vector<int16_t> intermediate(side * side);
        // Fraction 2 of 4 on both axes: the half-sample filter in both passes.
        kernels.interpolate_luma(intermediate.data(), src, stride, side, side, 2, 2, 8);
        // Stored values are kept less intermediate_offset; adding it back must give the true
        // 33150, which no int16_t can hold.
        ASSERT_EQ(intermediate[0] + intermediate_offset, 33150);
        // Every write reads the same intermediates, so a form that wraps or saturates 33150 before
        // rounding gives a different first sample.
        for (const Write& write : writes) {
            std::vector<uint16_t> samples(side * side);
            write.put(kernels, samples.data(), intermediate.data());
            EXPECT_EQ(samples[0], write.want) << write.name;
        }
    }
}

}  // namespace
}  // namespace slx::hevc
