/*
 * Checks the scalar inter kernels, motion vector prediction and P reference list building against
 * values worked from the standard's formulas. Luma interpolation is compared with a direct six-tap
 * evaluation over clamped coordinates, and chroma with the bilinear weights. Explicit weighting
 * and the median rules are checked with hand-worked cases. h264_dpb::build_ref_lists is run on a
 * DPB whose frame numbers straddle the wrap.
 */
#include <gtest/gtest.h>

#include <vector>

#include "h264/decoder/dpb.hpp"
#include "h264/decoder/inter.hpp"
#include "h264/decoder/inter_mb.hpp"

namespace slx::h264 {
namespace {

// A plane whose samples vary in both directions, so that every filter tap counts.
struct TestPlane {
    int width, height;
    std::vector<uint8_t> samples;
    // The x · y term makes neighbouring samples differ along rows, columns and diagonals; & 255
    // keeps them bytes.
    TestPlane(int w, int h) : width(w), height(h), samples(static_cast<size_t>(w * h)) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) samples[static_cast<size_t>(y * w + x)] = static_cast<uint8_t>((x * 37 + y * 91 + x * y * 7) & 255);
    }
    RefPlane ref() const { return {samples.data(), static_cast<size_t>(width), width, height}; }
    // Clamping repeats edge samples the way RefPlane treats reads outside the plane.
    int at(int x, int y) const {
        return samples[static_cast<size_t>(std::clamp(y, 0, height - 1) * width + std::clamp(x, 0, width - 1))];
    }
};

int clip(int v) { return std::clamp(v, 0, 255); }

// The luma sample at quarter position (4x + fx, 4y + fy), straight from the
// formulas of the standard, with clamped reference coordinates.
int reference_luma(const TestPlane& p, int x, int y, int fx, int fy) {
    // Taps 1, -5, 20, 20, -5, 1 over offsets -2 to 3, so f(0) and f(1) straddle the half position.
    const auto tap = [](auto f) { return f(-2) - 5 * f(-1) + 20 * f(0) + 20 * f(1) - 5 * f(2) + f(3); };
    // b1 and h1 are the unrounded horizontal and vertical half-sample sums; b and h round them by
    // 32 and clip.
    const auto b1 = [&](int i, int j) { return tap([&](int k) { return p.at(i + k, j); }); };
    const auto h1 = [&](int i, int j) { return tap([&](int k) { return p.at(i, j + k); }); };
    const auto b = [&](int i, int j) { return clip((b1(i, j) + 16) >> 5); };
    const auto h = [&](int i, int j) { return clip((h1(i, j) + 16) >> 5); };
    // j from the vertical half samples this time: the standard gives the same value either way.
    const auto j = [&](int i, int jj) { return clip((tap([&](int k) { return h1(i + k, jj); }) + 512) >> 10); };
    const auto g = [&](int i, int jj) { return p.at(i, jj); };
    const auto avg = [](int a, int c) { return (a + c + 1) >> 1; };
    // fx + 4 · fy picks the position, e.g. fx 3 and fy 1 give 7: the mean of b and the vertical
    // half sample one column right.
    const int fraction = fx + 4 * fy;
    switch (fraction) {
        case 0: return g(x, y);
        case 1: return avg(g(x, y), b(x, y));
        case 2: return b(x, y);
        // Quarter positions next to a full sample to the right or below average with that next
        // sample, as in cases 3 and 12.
        case 3: return avg(g(x + 1, y), b(x, y));
        case 4: return avg(g(x, y), h(x, y));
        case 5: return avg(b(x, y), h(x, y));
        case 6: return avg(b(x, y), j(x, y));
        case 7: return avg(b(x, y), h(x + 1, y));
        case 8: return h(x, y);
        case 9: return avg(h(x, y), j(x, y));
        case 10: return j(x, y);
        case 11: return avg(j(x, y), h(x + 1, y));
        case 12: return avg(g(x, y + 1), h(x, y));
        case 13: return avg(h(x, y), b(x, y + 1));
        case 14: return avg(j(x, y), b(x, y + 1));
        default: return avg(h(x + 1, y), b(x, y + 1));
    }
}

TEST(LumaQpel, EveryFractionInsideOnEdgesAndFarOutside) {
    const TestPlane plane(24, 20);
    const struct {
        int x, y, w, h;
    } cases[] = {{6, 5, 8, 8}, {0, 0, 4, 4}, {1, 3, 4, 8}, {20, 16, 4, 4}, {-3, 14, 16, 8}, {-1000, 1000, 4, 4}, {1000, -1000, 16, 16}};
    for (const auto& c : cases)
        for (int fy = 0; fy < 4; ++fy)
            for (int fx = 0; fx < 4; ++fx) {
                // Stride 20 leaves at least four bytes right of a 16-wide block, prefilled with 7
                // to catch overwrites.
                uint8_t out[16 * 20];
                std::fill(std::begin(out), std::end(out), uint8_t{7});
                inter::luma_qpel_scalar(plane.ref(), c.x, c.y, fx, fy, c.w, c.h, out, 20);
                for (int j = 0; j < c.h; ++j) {
                    for (int i = 0; i < c.w; ++i)
                        ASSERT_EQ(out[j * 20 + i], reference_luma(plane, c.x + i, c.y + j, fx, fy))
                            << c.x << "," << c.y << " fraction " << fx << "," << fy << " at " << i << "," << j;
                    // Samples right of the block stay untouched.
                    EXPECT_EQ(out[j * 20 + c.w], 7);
                }
            }
}

TEST(ChromaMc, BilinearWeightsAndTheCorner) {
    const TestPlane plane(8, 8);
    for (int fy = 0; fy < 8; ++fy)
        for (int fx = 0; fx < 8; ++fx) {
            uint8_t out[2 * 2];
            // The bottom-right corner: every tap beyond it repeats the corner sample.
            inter::mc_chroma_scalar(plane.ref(), 7, 7, fx, fy, 2, 2, out, 2);
            // Every tap clamps to the corner value v and the weights sum to 64, so (64v + 32) >> 6
            // is v at any fraction.
            EXPECT_EQ(out[3], plane.at(7, 7));
            inter::mc_chroma_scalar(plane.ref(), 2, 3, fx, fy, 2, 2, out, 2);
            // out[3] is block sample (1, 1), so the taps start at (3, 4).
            const int expected = ((8 - fx) * (8 - fy) * plane.at(3, 4) + fx * (8 - fy) * plane.at(4, 4) +
                                  (8 - fx) * fy * plane.at(3, 5) + fx * fy * plane.at(4, 5) + 32) >> 6;
            EXPECT_EQ(out[3], expected);
        }
}

TEST(Weighting, ExplicitSingleList) {
    const struct {
        PredWeights w;
        uint8_t in, out;
    } cases[] = {
        {{5, 32, 0}, 100, 100},    // the default weight changes nothing
        {{5, 16, 10}, 101, 61},    // (101·16 + 16) >> 5 = 51, + 10
        {{0, 2, -128}, 100, 72},   // denominator 0: no rounding
        {{7, 127, 127}, 255, 255}, // clipped high
        {{7, -128, -128}, 200, 0}, // clipped low
    };
    for (const auto& c : cases) {
        uint8_t v = c.in;
        // A one-sample block with stride 1 exercises only the sample-by-sample step.
        inter::combine_predictions(c.w, 1, 1, &v, 1);
        EXPECT_EQ(v, c.out) << c.w.log_wd << " " << c.w.weight << " " << c.w.offset;
    }
}

// Fields in order available, ref_idx, mv; the cases below use ref -1 for intra neighbours.
NeighbourMotion n(bool available, int ref, int16_t x, int16_t y) { return {available, ref, {x, y}}; }

TEST(MvPred, MedianAndShapeRules) {
    using S = mvpred::Shape;
    const struct {
        std::array<NeighbourMotion, 3> n;
        int ref;
        S shape;
        int part;
        MotionField::Mv expected;
    } cases[] = {
        {{n(true, 0, 1, 9), n(true, 0, 5, 2), n(true, 0, 3, 4)}, 0, S::Other, 0, {3, 4}},     // median
        {{n(true, 1, 1, 9), n(true, 0, 5, 2), n(true, 2, 3, 4)}, 0, S::Other, 0, {5, 2}},     // one match
        {{n(true, 0, 7, 7), n(false, -1, 0, 0), n(false, -1, 0, 0)}, 1, S::Other, 0, {7, 7}}, // only A there
        {{n(true, -1, 0, 0), n(true, -1, 0, 0), n(true, -1, 0, 0)}, 0, S::Other, 0, {0, 0}},  // intra all round
        {{n(true, 0, 1, 1), n(true, 0, 2, 2), n(true, 0, 9, 9)}, 0, S::Wide16x8, 0, {2, 2}},   // upper: B
        {{n(true, 0, 1, 1), n(true, 0, 2, 2), n(true, 0, 9, 9)}, 0, S::Wide16x8, 1, {1, 1}},   // lower: A
        {{n(true, 0, 1, 1), n(true, 0, 2, 2), n(true, 0, 9, 9)}, 0, S::Tall8x16, 0, {1, 1}},   // left: A
        {{n(true, 0, 1, 1), n(true, 0, 2, 2), n(true, 0, 9, 9)}, 0, S::Tall8x16, 1, {9, 9}},   // right: C
        {{n(true, 1, 1, 1), n(true, 0, 2, 2), n(true, 1, 9, 9)}, 0, S::Tall8x16, 1, {2, 2}},   // right, C differs: one match
    };
    for (const auto& c : cases) EXPECT_EQ(mvpred::median(c.n, c.ref, c.shape, c.part), c.expected);
}

// id mixes frame_num, marking and long-term index, so the six entries below get distinct ids: 114,
// 102, 205, 115, 101, 201.
DpbEntry ref_entry(uint32_t frame_num, uint8_t reference, uint32_t long_term_idx = 0) {
    DpbEntry e;
    e.frame_num = frame_num;
    e.reference = reference;
    e.long_term_frame_idx = long_term_idx;
    e.id = static_cast<int32_t>(frame_num + 100 * reference + long_term_idx);
    return e;
}

// Negative values become empty positions.
std::vector<std::optional<size_t>> indices(std::initializer_list<int> list) {
    std::vector<std::optional<size_t>> out;
    for (int i : list) out.push_back(i < 0 ? std::nullopt : std::optional<size_t>(static_cast<size_t>(i)));
    return out;
}

TEST(RefLists, PListsWithLongTermEntriesAndModifications) {
    // Frame numbers 14, 15 (before the wrap), 1, 2 and two long-term entries; current frame_num 3, MaxFrameNum 16.
    const std::vector<DpbEntry> dpb{ref_entry(14, 1), ref_entry(2, 1), ref_entry(0, 2, 5), ref_entry(15, 1),
                                    ref_entry(1, 1), ref_entry(0, 2, 1)};
    H264SliceHeader h;
    h.slice_type = SliceP;
    h.frame_num = 3;
    // PicNums here are 2, 1, -1 and -2 for frames 2, 1, 15 and 14. That gives dpb order 1, 4, 3,
    // 0, then the long-term indices 1 (entry 5) and 5 (entry 2).
    const struct {
        uint32_t active;
        std::optional<RefPicListModification> modification;
        std::vector<std::optional<size_t>> expected;
    } cases[] = {
        {6, std::nullopt, indices({1, 4, 3, 0, 5, 2})},                     // PicNum descending, then LongTermFrameIdx
        {8, std::nullopt, indices({1, 4, 3, 0, 5, 2, -1, -1})},             // filled up with empty positions
        {2, std::nullopt, indices({1, 4})},                                 // cut
        {3, RefPicListModification{{0, 3}}, indices({3, 1, 4})},           // 3 - 4 wraps to frame 15
        {3, RefPicListModification{{0, 4}, {1, 0}}, indices({0, 3, 1})},   // 14, then 15 by idc 1
        {3, RefPicListModification{{0, 0}, {1, 15}}, indices({1, 1, 4})},   // 2, then 2 again past the wrap: duplicated
        {3, RefPicListModification{{2, 5}, {0, 9}}, indices({2, 1, 4})},   // long-term 5; frame 9 absent: skipped
        {2, RefPicListModification{{2, 1}, {2, 5}, {2, 1}}, indices({5, 2})},  // commands past the list end ignored
    };
    // Each case reuses h with its own active count and modification; the expected values are
    // indices into dpb.
    for (const auto& c : cases) {
        h.num_ref_idx_l0_active = c.active;
        h.ref_pic_list_modification_l0 = c.modification;
        const auto lists = h264_dpb::build_ref_lists(dpb, h, 4);
        EXPECT_EQ(lists[0], c.expected) << c.active;
        // P slices build no list 1.
        EXPECT_TRUE(lists[1].empty());
    }
}

}  // namespace
}  // namespace slx::h264
