#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "h264/dsp/kernels.hpp"
#include "h264/params/params.hpp"
#include "h264/params/scaling.hpp"
#include "h264/picture/dpb.hpp"
#include "h264/slice/inter_mb.hpp"
#include "testing/h264_writer.hpp"

namespace slx::h264 {
namespace {

// A plane whose samples vary in both directions, so that every filter tap counts.
struct TestPlane {
    int width, height;
    std::vector<uint8_t> samples;
    TestPlane(int w, int h) : width(w), height(h), samples(static_cast<size_t>(w * h)) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                samples[static_cast<size_t>(y * w + x)] = static_cast<uint8_t>((x * 37 + y * 91 + x * y * 7) & 255);
    }
    RefPlane ref() const { return {samples.data(), static_cast<size_t>(width), width, height}; }
    // The plane as both chroma planes.
    ChromaRef chroma() const { return {samples.data(), samples.data(), static_cast<size_t>(width), width, height}; }
    int at(int x, int y) const {
        return samples[static_cast<size_t>(std::clamp(y, 0, height - 1) * width + std::clamp(x, 0, width - 1))];
    }
};

int clip(int v) { return std::clamp(v, 0, 255); }

// The scalar forms of the kernel table, the reference the vector forms are held to.
const Kernels scalar = make_kernels(cpu::Level::Scalar);

// The luma sample at quarter position (4x + fx, 4y + fy), straight from the
// formulas of the standard, with clamped reference coordinates.
int reference_luma(const TestPlane& p, int x, int y, int fx, int fy) {
    const auto tap = [](auto f) { return f(-2) - 5 * f(-1) + 20 * f(0) + 20 * f(1) - 5 * f(2) + f(3); };
    const auto b1 = [&](int i, int j) { return tap([&](int k) { return p.at(i + k, j); }); };
    const auto h1 = [&](int i, int j) { return tap([&](int k) { return p.at(i, j + k); }); };
    const auto b = [&](int i, int j) { return clip((b1(i, j) + 16) >> 5); };
    const auto h = [&](int i, int j) { return clip((h1(i, j) + 16) >> 5); };
    // j from the vertical half samples this time: the standard gives the same value either way.
    const auto j = [&](int i, int jj) { return clip((tap([&](int k) { return h1(i + k, jj); }) + 512) >> 10); };
    const auto g = [&](int i, int jj) { return p.at(i, jj); };
    const auto avg = [](int a, int c) { return (a + c + 1) >> 1; };
    const int fraction = fx + 4 * fy;
    switch (fraction) {
        case 0: return g(x, y);
        case 1: return avg(g(x, y), b(x, y));
        case 2: return b(x, y);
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
    } cases[] = {{6, 5, 8, 8},    {0, 0, 4, 4},        {1, 3, 4, 8},         {20, 16, 4, 4},
                 {-3, 14, 16, 8}, {-1000, 1000, 4, 4}, {1000, -1000, 16, 16}};
    for (const auto& c : cases)
        for (int fy = 0; fy < 4; ++fy)
            for (int fx = 0; fx < 4; ++fx) {
                uint8_t out[16 * 20];
                std::fill(std::begin(out), std::end(out), uint8_t{7});
                scalar.luma_qpel(plane.ref(), c.x, c.y, fx, fy, c.w, c.h, out, 20, Store::Put);
                for (int j = 0; j < c.h; ++j) {
                    for (int i = 0; i < c.w; ++i)
                        ASSERT_EQ(out[j * 20 + i], reference_luma(plane, c.x + i, c.y + j, fx, fy))
                            << c.x << "," << c.y << " fraction " << fx << "," << fy << " at " << i << "," << j;
                    // Samples right of the block stay untouched.
                    EXPECT_EQ(out[j * 20 + c.w], 7);
                }
            }
}

TEST(LumaQpel, OneBlockEqualsItsQuarters) {
    const TestPlane plane(40, 40);
    for (int fraction = 0; fraction < 16; ++fraction) {
        uint8_t whole[16 * 16], parts[16 * 16];
        scalar.luma_qpel(plane.ref(), 3, -5, fraction % 4, fraction / 4, 16, 16, whole, 16, Store::Put);
        for (int q = 0; q < 16; ++q) {
            const int x = 4 * (q % 4), y = 4 * (q / 4);
            scalar.luma_qpel(plane.ref(), 3 + x, -5 + y, fraction % 4, fraction / 4, 4, 4, parts + y * 16 + x, 16,
                             Store::Put);
        }
        EXPECT_TRUE(std::equal(std::begin(whole), std::end(whole), std::begin(parts))) << fraction;
    }
}

TEST(ChromaMc, BilinearWeightsAndTheCorner) {
    const TestPlane plane(8, 8);
    for (int fy = 0; fy < 8; ++fy)
        for (int fx = 0; fx < 8; ++fx) {
            uint8_t out[2 * 2], cr[2 * 2];
            // The bottom-right corner: every tap beyond it repeats the corner sample.
            scalar.chroma_mc(plane.chroma(), 7, 7, fx, fy, 2, 2, out, cr, 2, Store::Put);
            EXPECT_EQ(out[3], plane.at(7, 7));
            scalar.chroma_mc(plane.chroma(), 2, 3, fx, fy, 2, 2, out, cr, 2, Store::Put);
            const int expected = ((8 - fx) * (8 - fy) * plane.at(3, 4) + fx * (8 - fy) * plane.at(4, 4) +
                                  (8 - fx) * fy * plane.at(3, 5) + fx * fy * plane.at(4, 5) + 32) >>
                                 6;
            EXPECT_EQ(out[3], expected);
        }
}

TEST(Weighting, ExplicitSingleList) {
    const struct {
        PredWeights w;
        uint8_t in, out;
    } cases[] = {
        {{5, 32, 0}, 100, 100},     // the default weight changes nothing
        {{5, 16, 10}, 101, 61},     // (101·16 + 16) >> 5 = 51, + 10
        {{0, 2, -128}, 100, 72},    // denominator 0: no rounding
        {{7, 127, 127}, 255, 255},  // clipped high
        {{7, -128, -128}, 200, 0},  // clipped low
    };
    for (const auto& c : cases) {
        uint8_t v = c.in;
        kernels().weight_single(c.w, 1, 1, &v, 1);
        EXPECT_EQ(v, c.out) << c.w.log_wd << " " << c.w.weight << " " << c.w.offset;
    }
}

TEST(Weighting, TwoLists) {
    using Pair = std::array<PredWeights, 2>;
    const struct {
        const char* what;
        Pair w;
        uint8_t a, b, out;
    } cases[] = {
        {"implicit 32/32", Pair{PredWeights{5, 32, 0}, PredWeights{5, 32, 0}}, 10, 21, 16},
        // ((10·20 + 21·44 + 32) >> 6) + ((3 - 1 + 1) >> 1)
        {"explicit with list 1 weights and offsets", Pair{PredWeights{5, 20, 3}, PredWeights{5, 44, -1}}, 10, 21, 19},
        {"clipped high", Pair{PredWeights{0, 127, 127}, PredWeights{0, 127, 127}}, 255, 255, 255},
        {"clipped low", Pair{PredWeights{0, -128, -128}, PredWeights{0, 0, -128}}, 200, 0, 0},
    };
    for (const auto& c : cases) {
        uint8_t out = 0;
        scalar.weighted(&c.a, &c.b, 1, c.w, 1, 1, &out, 1);
        EXPECT_EQ(out, c.out) << c.what;
    }
}

TEST(Weighting, PlainAverageRoundsUp) {
    // The second list's prediction averaged into the first one's.
    const uint8_t first[4] = {10, 0, 255, 7}, second[4] = {21, 1, 255, 8};
    uint8_t out[4];
    scalar.luma_qpel({first, 4, 4, 1}, 0, 0, 0, 0, 4, 1, out, 4, Store::Put);
    scalar.luma_qpel({second, 4, 4, 1}, 0, 0, 0, 0, 4, 1, out, 4, Store::Average);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{16, 1, 255, 8}));
}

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
        {{n(true, 0, 1, 9), n(true, 0, 5, 2), n(true, 0, 3, 4)}, 0, S::Other, 0, {3, 4}},      // median
        {{n(true, 1, 1, 9), n(true, 0, 5, 2), n(true, 2, 3, 4)}, 0, S::Other, 0, {5, 2}},      // one match
        {{n(true, 0, 7, 7), n(false, -1, 0, 0), n(false, -1, 0, 0)}, 1, S::Other, 0, {7, 7}},  // only A there
        {{n(true, -1, 0, 0), n(true, -1, 0, 0), n(true, -1, 0, 0)}, 0, S::Other, 0, {0, 0}},   // intra all round
        {{n(true, 0, 1, 1), n(true, 0, 2, 2), n(true, 0, 9, 9)}, 0, S::Wide16x8, 0, {2, 2}},   // upper: B
        {{n(true, 0, 1, 1), n(true, 0, 2, 2), n(true, 0, 9, 9)}, 0, S::Wide16x8, 1, {1, 1}},   // lower: A
        {{n(true, 0, 1, 1), n(true, 0, 2, 2), n(true, 0, 9, 9)}, 0, S::Tall8x16, 0, {1, 1}},   // left: A
        {{n(true, 0, 1, 1), n(true, 0, 2, 2), n(true, 0, 9, 9)}, 0, S::Tall8x16, 1, {9, 9}},   // right: C
        {{n(true, 1, 1, 1), n(true, 0, 2, 2), n(true, 1, 9, 9)},
         0,
         S::Tall8x16,
         1,
         {2, 2}},  // right, C differs: one match
    };
    for (const auto& c : cases) EXPECT_EQ(mvpred::median(c.n, c.ref, c.shape, c.part), c.expected);
}

// Neighbour positions of every partition shape, in 4x4 blocks relative to the
// macroblock; the third is C, or D when C lies in a later or missing block.
TEST(MvPred, NeighbourPositionsOfEveryPartition) {
    struct Pos {
        int x, y;
    };
    const struct {
        int pw, ph, sw, sh;  // macroblock partition, and sub-partition of 8x8 partitions (0: none)
        int index;           // in decoding order
        bool above_right;
        Pos a, b, c;
    } cases[] = {
        {4, 4, 0, 0, 0, true, {-1, 0}, {0, -1}, {4, -1}},
        {4, 4, 0, 0, 0, false, {-1, 0}, {0, -1}, {-1, -1}},
        {4, 2, 0, 0, 0, true, {-1, 0}, {0, -1}, {4, -1}},
        {4, 2, 0, 0, 1, true, {-1, 2}, {0, 1}, {-1, 1}},
        {2, 4, 0, 0, 0, true, {-1, 0}, {0, -1}, {2, -1}},
        {2, 4, 0, 0, 1, true, {1, 0}, {2, -1}, {4, -1}},
        {2, 4, 0, 0, 1, false, {1, 0}, {2, -1}, {1, -1}},
        // 8x8
        {2, 2, 2, 2, 0, true, {-1, 0}, {0, -1}, {2, -1}},
        {2, 2, 2, 2, 1, true, {1, 0}, {2, -1}, {4, -1}},
        {2, 2, 2, 2, 2, true, {-1, 2}, {0, 1}, {2, 1}},
        {2, 2, 2, 2, 3, true, {1, 2}, {2, 1}, {1, 1}},
        // 8x4
        {2, 2, 2, 1, 0, true, {-1, 0}, {0, -1}, {2, -1}},
        {2, 2, 2, 1, 1, true, {-1, 1}, {0, 0}, {-1, 0}},
        {2, 2, 2, 1, 2, true, {1, 0}, {2, -1}, {4, -1}},
        {2, 2, 2, 1, 3, true, {1, 1}, {2, 0}, {1, 0}},
        {2, 2, 2, 1, 4, true, {-1, 2}, {0, 1}, {2, 1}},
        {2, 2, 2, 1, 5, true, {-1, 3}, {0, 2}, {-1, 2}},
        {2, 2, 2, 1, 6, true, {1, 2}, {2, 1}, {1, 1}},
        {2, 2, 2, 1, 7, true, {1, 3}, {2, 2}, {1, 2}},
        // 4x8
        {2, 2, 1, 2, 0, true, {-1, 0}, {0, -1}, {1, -1}},
        {2, 2, 1, 2, 1, true, {0, 0}, {1, -1}, {2, -1}},
        {2, 2, 1, 2, 2, true, {1, 0}, {2, -1}, {3, -1}},
        {2, 2, 1, 2, 3, true, {2, 0}, {3, -1}, {4, -1}},
        {2, 2, 1, 2, 4, true, {-1, 2}, {0, 1}, {1, 1}},
        {2, 2, 1, 2, 5, true, {0, 2}, {1, 1}, {2, 1}},
        {2, 2, 1, 2, 6, true, {1, 2}, {2, 1}, {3, 1}},
        {2, 2, 1, 2, 7, true, {2, 2}, {3, 1}, {2, 1}},
        // 4x4
        {2, 2, 1, 1, 0, true, {-1, 0}, {0, -1}, {1, -1}},
        {2, 2, 1, 1, 1, true, {0, 0}, {1, -1}, {2, -1}},
        {2, 2, 1, 1, 2, true, {-1, 1}, {0, 0}, {1, 0}},
        {2, 2, 1, 1, 3, true, {0, 1}, {1, 0}, {0, 0}},
        {2, 2, 1, 1, 4, true, {1, 0}, {2, -1}, {3, -1}},
        {2, 2, 1, 1, 5, true, {2, 0}, {3, -1}, {4, -1}},
        {2, 2, 1, 1, 5, false, {2, 0}, {3, -1}, {2, -1}},
        {2, 2, 1, 1, 6, true, {1, 1}, {2, 0}, {3, 0}},
        {2, 2, 1, 1, 7, true, {2, 1}, {3, 0}, {2, 0}},
        {2, 2, 1, 1, 8, true, {-1, 2}, {0, 1}, {1, 1}},
        {2, 2, 1, 1, 9, true, {0, 2}, {1, 1}, {2, 1}},
        {2, 2, 1, 1, 10, true, {-1, 3}, {0, 2}, {1, 2}},
        {2, 2, 1, 1, 11, true, {0, 3}, {1, 2}, {0, 2}},
        {2, 2, 1, 1, 12, true, {1, 2}, {2, 1}, {3, 1}},
        {2, 2, 1, 1, 13, true, {2, 2}, {3, 1}, {2, 1}},
        {2, 2, 1, 1, 14, true, {1, 3}, {2, 2}, {3, 2}},
        {2, 2, 1, 1, 15, true, {2, 3}, {3, 2}, {2, 2}},
    };
    // The current macroblock in the middle of the bottom row of a 3x2 picture;
    // every vector names its block's position relative to that macroblock.
    MotionField motion = inter_mb::new_motion_field(3, 2);
    std::fill(motion.ref_idx[0].begin(), motion.ref_idx[0].end(), int8_t{0});
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x)
            motion.mv[0][static_cast<size_t>(x + 12 * y)] = {static_cast<int16_t>(x - 4), static_cast<int16_t>(y - 4)};
    std::vector<MbInfo> mbs(6);
    SliceContext ctx;
    ctx.motion = &motion;
    ctx.mb_info = &mbs;
    ctx.width_mbs = 3;
    ctx.height_mbs = 2;
    ctx.slice_type = SliceP;
    for (const auto& c : cases) {
        // Above right in another slice when C is missing.
        mbs[2].slice_number = c.above_right ? 0 : 1;
        slice::start_mb(ctx, 4);
        slice::load_neighbour_motion(ctx);
        // The partitions in decoding order: 8x8 partitions one after another, each by its sub-partitions.
        std::vector<std::array<int, 4>> parts;
        if (c.sw == 0) {
            for (int y = 0; y < 4; y += c.ph)
                for (int x = 0; x < 4; x += c.pw) parts.push_back({x, y, c.pw, c.ph});
        } else {
            for (int b = 0; b < 4; ++b)
                for (int y = 0; y < 2; y += c.sh)
                    for (int x = 0; x < 2; x += c.sw) parts.push_back({2 * (b % 2) + x, 2 * (b / 2) + y, c.sw, c.sh});
        }
        // Every partition's reference is known before vectors are predicted; decoded are those before.
        for (const auto& [x4, y4, w4, h4] : parts) inter_mb::set_partition_ref(ctx, 0, x4, y4, w4, h4, 0);
        for (int i = 0; i < c.index; ++i) {
            const auto [x4, y4, w4, h4] = parts[static_cast<size_t>(i)];
            for (int y = y4; y < y4 + h4; ++y)
                for (int x = x4; x < x4 + w4; ++x)
                    inter_mb::set_partition_mv(ctx, 0, x, y, 1, 1, {static_cast<int16_t>(x), static_cast<int16_t>(y)});
            inter_mb::mark_decoded(ctx, x4, y4, w4, h4);
        }
        const auto [x4, y4, w4, h4] = parts[static_cast<size_t>(c.index)];
        const auto n = mvpred::neighbours(ctx, 0, x4, y4, w4);
        const Pos expected[] = {c.a, c.b, c.c};
        for (size_t k = 0; k < 3; ++k) {
            const std::string what = std::to_string(4 * c.pw) + "x" + std::to_string(4 * c.ph) + "/" +
                                     std::to_string(4 * c.sw) + "x" + std::to_string(4 * c.sh) + " #" +
                                     std::to_string(c.index) + (c.above_right ? "" : " no C") + " neighbour " +
                                     "ABC"[k];
            ASSERT_TRUE(n[k].available) << what;
            EXPECT_EQ(n[k].mv,
                      (MotionField::Mv{static_cast<int16_t>(expected[k].x), static_cast<int16_t>(expected[k].y)}))
                << what;
        }
    }
}

DpbEntry ref_entry(uint32_t frame_num, uint8_t reference, uint32_t long_term_idx = 0) {
    DpbEntry e;
    e.frame_num = frame_num;
    e.reference = reference;
    e.long_term_frame_idx = long_term_idx;
    e.id = static_cast<int32_t>(frame_num + 100 * reference + long_term_idx);
    return e;
}

std::vector<std::optional<size_t>> indices(std::initializer_list<int> list) {
    std::vector<std::optional<size_t>> out;
    for (int i : list) out.push_back(i < 0 ? std::nullopt : std::optional<size_t>(static_cast<size_t>(i)));
    return out;
}

TEST(RefLists, PListsWithLongTermEntriesAndModifications) {
    // Frame numbers 14, 15 (before the wrap), 1, 2 and two long-term entries; current frame_num 3, MaxFrameNum 16.
    const std::vector<DpbEntry> dpb{ref_entry(14, 1), ref_entry(2, 1), ref_entry(0, 2, 5),
                                    ref_entry(15, 1), ref_entry(1, 1), ref_entry(0, 2, 1)};
    H264SliceHeader h;
    h.slice_type = SliceP;
    h.frame_num = 3;
    const struct {
        uint32_t active;
        std::optional<RefPicListModification> modification;
        std::vector<std::optional<size_t>> expected;
    } cases[] = {
        {6, std::nullopt, indices({1, 4, 3, 0, 5, 2})},                    // PicNum descending, then LongTermFrameIdx
        {8, std::nullopt, indices({1, 4, 3, 0, 5, 2, -1, -1})},            // filled up with empty positions
        {2, std::nullopt, indices({1, 4})},                                // cut
        {3, RefPicListModification{{0, 3}}, indices({3, 1, 4})},           // 3 - 4 wraps to frame 15
        {3, RefPicListModification{{0, 4}, {1, 0}}, indices({0, 3, 1})},   // 14, then 15 by idc 1
        {3, RefPicListModification{{0, 0}, {1, 15}}, indices({1, 1, 4})},  // 2, then 2 again past the wrap: duplicated
        {3, RefPicListModification{{2, 5}, {0, 9}}, indices({2, 1, 4})},   // long-term 5; frame 9 absent: skipped
        {2, RefPicListModification{{2, 1}, {2, 5}, {2, 1}}, indices({5, 2})},  // commands past the list end ignored
    };
    for (const auto& c : cases) {
        h.num_ref_idx_l0_active = c.active;
        h.ref_pic_list_modification_l0 = c.modification;
        const auto lists = h264_dpb::build_ref_lists(dpb, h, 4, 0);
        EXPECT_EQ(lists[0], c.expected) << c.active;
        EXPECT_TRUE(lists[1].empty());
    }
}

DpbEntry poc_entry(int32_t poc, uint8_t reference = 1, uint8_t non_existing = 0) {
    DpbEntry e = ref_entry(static_cast<uint32_t>(poc / 2), reference);
    e.poc = poc;
    e.non_existing = non_existing;
    return e;
}

TEST(RefLists, BListsByPictureOrder) {
    H264SliceHeader h;
    h.slice_type = SliceB;
    h.frame_num = 9;
    const struct {
        const char* what;
        std::vector<DpbEntry> dpb;
        uint32_t active;
        std::vector<std::optional<size_t>> l0, l1;
    } cases[] = {
        {"before descending, after ascending, long-term last",
         {poc_entry(2), poc_entry(12), poc_entry(6), poc_entry(16), ref_entry(0, 2, 0)},
         5,
         indices({2, 0, 1, 3, 4}),
         indices({1, 3, 2, 0, 4})},
        {"all before: list 1 swapped", {poc_entry(2), poc_entry(6)}, 2, indices({1, 0}), indices({0, 1})},
        {"the swap compares the full lists, not the cut ones",
         {poc_entry(2), poc_entry(6), poc_entry(4)},
         1,
         indices({1}),
         indices({2})},
        {"equal picture order left out", {poc_entry(8), poc_entry(6)}, 2, indices({1, -1}), indices({1, -1})},
        {"non-existing frames left out", {poc_entry(6, 1, 1), poc_entry(4)}, 1, indices({1}), indices({1})},
    };
    for (const auto& c : cases) {
        h.num_ref_idx_l0_active = h.num_ref_idx_l1_active = c.active;
        const auto lists = h264_dpb::build_ref_lists(c.dpb, h, 4, 8);
        EXPECT_EQ(lists[0], c.l0) << c.what;
        EXPECT_EQ(lists[1], c.l1) << c.what;
    }
}

// Parses one P macroblock at address 0 of a 2x2 picture with `active` references.
struct PMbCase {
    const char* what;
    uint32_t mb_type;
    uint32_t active;
    std::vector<int64_t> fields;  // ue for sub_mb_type (P_8x8) and ref_idx with more than 2, se for mvd, ue cbp
    const char* prefix_bits;      // written before the fields (te() with 2 references)
    bool ok;
    std::array<MotionField::Mv, 4> corner_mvs;  // of the 4x4 blocks (0,0), (3,0), (0,3), (3,3)
    std::array<int8_t, 4> refs;                 // of the 8x8 blocks
};

// Motion fields are recycled without clearing: an intra macroblock's
// vectors, which its neighbours' prediction reads as zero, are stored as
// zero over whatever the field held.
// A P slice over 2x2 macroblocks whose list 0 holds `active` pictures with ids 10, 11, ...
struct PSlice {
    H264Pps pps;
    H264SliceHeader header;
    RefLists lists;
    std::vector<MbInfo> mbs = std::vector<MbInfo>(4);
    std::vector<int16_t> store;
    MotionField motion = inter_mb::new_motion_field(2, 2);
    SliceContext ctx;

    explicit PSlice(uint32_t active) {
        header.num_ref_idx_l0_active = active;
        for (uint32_t i = 0; i < active; ++i) lists.l0.push_back({i, 0, static_cast<int32_t>(10 + i), false});
        ctx.pps = &pps;
        ctx.header = &header;
        ctx.ref_lists = &lists;
        ctx.mb_info = &mbs;
        ctx.coefficients = &store;
        ctx.motion = &motion;
        ctx.width_mbs = ctx.height_mbs = 2;
        ctx.slice_number = 1;
        ctx.slice_type = SliceP;
    }
};

TEST(PMacroblock, SkipBesideIntraReadsZeroVectorsFromARecycledField) {
    using Mv = MotionField::Mv;
    PSlice p(1);
    MotionField& motion = p.motion;
    SliceContext& ctx = p.ctx;
    std::fill(motion.mv[0].begin(), motion.mv[0].end(), Mv{100, 100});
    std::fill(motion.ref_idx[0].begin(), motion.ref_idx[0].end(), int8_t{0});
    // D (0) and B (1) predict from reference 0 with vectors (0, 0) and (8, 8); A (2) is intra.
    slice::start_mb(ctx, 0);
    inter_mb::store_uniform_motion(ctx, 0, 0, Mv{0, 0});
    slice::start_mb(ctx, 1);
    inter_mb::store_uniform_motion(ctx, 0, 0, Mv{8, 8});
    slice::start_mb(ctx, 2);
    inter_mb::store_intra_motion(ctx);
    slice::start_mb(ctx, 3);
    ASSERT_TRUE(inter_mb::predict_skip(ctx));
    // The median of A (0, 0), B (8, 8) and D (0, 0); the held (100, 100) would give (8, 8).
    EXPECT_EQ(motion.mv[0][4 + 8 * 4], (Mv{0, 0}));
    EXPECT_EQ(inter_mb::ref_idx_at(motion, 7, 7, 0), 0);
    // Lists a macroblock does not use read as unused.
    EXPECT_EQ(inter_mb::ref_idx_at(motion, 0, 4, 0), -1);
    EXPECT_EQ(inter_mb::ref_idx_at(motion, 7, 7, 1), -1);
}

TEST(PMacroblock, PartitionsReferencesAndVectorSums) {
    using Mv = MotionField::Mv;
    const PMbCase cases[] = {
        // 0 + 70000 wraps to 4464; -70000 to -4464.
        {"16x16 wrap",
         0,
         1,
         {70000, -70000, 0},
         "",
         true,
         {Mv{4464, -4464}, Mv{4464, -4464}, Mv{4464, -4464}, Mv{4464, -4464}},
         {0, 0, 0, 0}},
        // P_8x8ref0: no ref_idx even with 3 references; the later blocks predict from the earlier ones.
        {"8x8ref0",
         4,
         3,
         {0, 0, 0, 0, 4, 0, 0, 0, 1, 1, 0, 0, 0},
         "",
         true,
         {Mv{4, 0}, Mv{4, 0}, Mv{5, 1}, Mv{4, 0}},
         {0, 0, 0, 0}},
        // 16x8 with 2 references: te() reads one inverted bit each.
        {"16x8 refs", 1, 2, {8, 8, 1, 2, 0}, "10", true, {Mv{8, 8}, Mv{8, 8}, Mv{1, 2}, Mv{1, 2}}, {0, 0, 1, 1}},
        // 8x16: with B, C and D outside the picture, the right half takes A, the left half.
        {"8x16", 2, 1, {8, 8, 1, 0, 0}, "", true, {Mv{8, 8}, Mv{9, 8}, Mv{8, 8}, Mv{9, 8}}, {0, 0, 0, 0}},
        {"sub_mb_type 4", 3, 1, {4}, "", false, {}, {}},
        {"ref_idx 3 of 3", 0, 3, {3}, "", false, {}, {}},
        {"cbp codeNum 48", 0, 1, {0, 0, 48}, "", false, {}, {}},
    };
    const LevelScaleTables tables =
        h264_params::build_level_scale(h264_scaling::build_matrices(std::nullopt, std::nullopt));
    for (const PMbCase& c : cases) {
        PSlice p(c.active);
        const MotionField& motion = p.motion;
        SliceContext& ctx = p.ctx;
        ctx.level_scale = &tables;
        ctx.qp = 26;
        slice::start_mb(ctx, 0);
        test::BitWriter w;
        w.bits(c.prefix_bits);
        // Signed fields are the vector differences; the rest are ue.
        const bool p8x8 = c.mb_type >= 3;
        const size_t subs = p8x8 ? 4 : 0;
        const size_t refs = c.mb_type == 4 || c.active <= 2 ? 0 : (p8x8 ? 4 : (c.mb_type == 0 ? 1 : 2));
        for (size_t i = 0; i < c.fields.size(); ++i) {
            const bool is_cbp = i + 1 == c.fields.size() && c.ok;
            if (i < subs + refs || is_cbp || !c.ok) w.ue(static_cast<uint64_t>(c.fields[i]));
            else w.se(c.fields[i]);
        }
        w.u(8, 0xFF);
        RbspReader r(w.data(), 0);
        const auto result = inter_mb::decode_cavlc_inter(ctx, r, c.mb_type);
        ASSERT_EQ(result.has_value(), c.ok) << c.what;
        if (!c.ok) continue;
        const auto mv = [&](size_t x, size_t y) { return motion.mv[0][x + 8 * y]; };
        EXPECT_EQ(mv(0, 0), c.corner_mvs[0]) << c.what;
        EXPECT_EQ(mv(3, 0), c.corner_mvs[1]) << c.what;
        EXPECT_EQ(mv(0, 3), c.corner_mvs[2]) << c.what;
        EXPECT_EQ(mv(3, 3), c.corner_mvs[3]) << c.what;
        for (size_t b = 0; b < 4; ++b) {
            const size_t i = b % 2 + 4 * (b / 2);
            EXPECT_EQ(motion.ref_idx[0][i], c.refs[b]) << c.what << " block " << b;
            EXPECT_EQ(motion.ref_id[0][i], 10 + c.refs[b]) << c.what << " block " << b;
        }
    }
}

}  // namespace
}  // namespace slx::h264
