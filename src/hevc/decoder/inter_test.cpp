/*
 * Google Tests of HEVC inter prediction and motion vector derivation. InterScene builds a 64 × 64
 * picture with two zeroed references in list 0, plus a CtuContext pointing into its own members.
 * Each test adjusts that scene, fills reference samples or stored motion, and calls hevc_inter or
 * hevc_mv. Sample tests compare against reference_interpolation, a direct transcription of the
 * standard's equations, followed by the standard's rounding; vector tests compare against values
 * worked out by hand. Syntax tests code bins with the test CABAC writer and decode them through
 * the engine and contexts the unit uses.
 */
#include "hevc/decoder/inter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

#include "hevc/cabac/contexts.hpp"
#include "hevc/decoder/inter_kernels.hpp"
#include "hevc/decoder/pic_context.hpp"
#include "testing/hevc_pictures.hpp"
#include "testing/hevc_writer.hpp"

namespace slx::hevc {
namespace {

// A 64x64 picture of CTB 16 in one P slice, predicting from pictures of POC
// 4 (list 0, entry 0) and 2 (entry 1); the current POC is 8.
struct InterScene {
    HevcSps sps;
    HevcPps pps;
    HevcSliceHeader header;
    HevcPicContext pic;
    std::shared_ptr<HevcPicture> current;
    std::shared_ptr<HevcPicture> refs[2];
    // The constructor points this context at the members above, so a scene must stay where it was
    // built.
    std::unique_ptr<CtuContext> ctx = std::make_unique<CtuContext>();

    // CTBs are 16 samples, so a 64-sample picture is 4 × 4 CTBs with raster addresses 0 to 15;
    // only the luma bit depth is set.
    explicit InterScene(unsigned bit_depth = 8, uint32_t size = 64) {
        sps.pic_width_in_luma_samples = sps.pic_height_in_luma_samples = size;
        sps.log2_ctb_size = 4;
        sps.log2_min_cb_size = 3;
        sps.log2_min_tb_size = 2;
        sps.bit_depth_luma = static_cast<uint8_t>(bit_depth);
        header.slice_type = SliceType::P;
        header.num_ref_idx_l0_active = 2;
        pic = hevc_pic::make_pic_context(sps, pps);
        // All CTBs are placed in slice 0, so no neighbour is cut off by a slice boundary unless a
        // test changes it.
        std::fill(pic.slice_addr.begin(), pic.slice_addr.end(), 0);
        current = test::zeroed_hevc_picture(sps);
        current->poc = 8;
        const int32_t pocs[2] = {4, 2};
        for (int i = 0; i < 2; ++i) {
            refs[i] = test::zeroed_hevc_picture(sps);
            refs[i]->poc = pocs[i];
            // Entry i of list 0 reads refs[i]: index 0 is POC 4, index 1 is POC 2.
            ctx->refs.list[0][static_cast<size_t>(i)] = {refs[i].get(), pocs[i], false};
        }
        // Two list-0 entries and none in list 1; B-slice tests add a list-1 entry and raise the
        // count themselves.
        ctx->refs.count = {2, 0};
        ctx->refs.poc = 8;
        ctx->refs.no_backward_pred = true;
        ctx->sps = &sps;
        ctx->pps = &pps;
        ctx->header = &header;
        ctx->pic = &pic;
        ctx->picture = current.get();
        ctx->bit_depth = bit_depth;
    }

    // Gives the 4x4 blocks of a rectangle decoded inter motion.
    void set_motion(uint32_t x, uint32_t y, uint32_t w, uint32_t h, const HevcMotion& motion) {
        // Marks the area inter, then writes one copy of motion per 4 × 4 cell; positions and sizes
        // are meant as multiples of 4, as the divisions drop a partial cell.
        hevc_ctu::for_blocks(pic, x, y, w, h, [](BlockInfo& b) { b.pred_mode = PredMode::Inter; });
        for (uint32_t by = y / 4; by < (y + h) / 4; ++by)
            for (uint32_t bx = x / 4; bx < (x + w) / 4; ++bx) pic.motion[by * pic.width4 + bx] = motion;
    }
};

// Motion of list 0 only, with vector (x, y) in the units of the vector fields.
HevcMotion uni(int16_t x, int16_t y, int8_t ref_idx) {
    HevcMotion m;
    m.mv[0] = {x, y};
    m.ref_idx[0] = ref_idx;
    return m;
}

// A prediction block that is its own coding block at the same corner, of side the larger of w and
// h; for example, block(0, 0, 12, 16) sits in a coding block of 16.
PredictionBlock block(int32_t x, int32_t y, int32_t w, int32_t h) { return {x, y, std::max(w, h), x, y, w, h}; }

// The interpolation written out from the standard's equations, every
// coordinate clamped into the plane.
std::vector<int32_t> reference_interpolation(const HevcPlane& plane, int64_t x, int64_t y, unsigned w, unsigned h,
                                             int mv_x, int mv_y, bool chroma, unsigned bit_depth) {
    // Separate copies of the tap tables, so a change to luma_taps or chroma_taps shows up as a
    // mismatch.
    static constexpr int luma[4][8] = {{0, 0, 0, 64, 0, 0, 0, 0},
                                       {-1, 4, -10, 58, 17, -5, 1, 0},
                                       {-1, 4, -11, 40, 40, -11, 4, -1},
                                       {0, 1, -5, 17, 58, -10, 4, -1}};
    static constexpr int chroma_taps[8][4] = {{0, 64, 0, 0},    {-2, 58, 10, -2}, {-4, 54, 16, -2}, {-6, 46, 28, -4},
                                              {-4, 36, 36, -4}, {-4, 28, 46, -6}, {-2, 16, 54, -4}, {-2, 10, 58, -2}};
    // Luma vectors carry 2 fraction bits and chroma vectors 3; the taps reach before samples ahead
    // of the position and taps − before − 1 behind it.
    const int bits = chroma ? 3 : 2;
    const int taps = chroma ? 4 : 8;
    const int before = chroma ? 1 : 3;
    // The mask takes the fraction and the arithmetic shift below floors the whole part: a luma
    // component of −5 becomes fraction 3 at whole offset −2, since −2 × 4 + 3 = −5.
    const int fx = mv_x & ((1 << bits) - 1);
    const int fy = mv_y & ((1 << bits) - 1);
    auto tap = [&](int frac, int i) { return chroma ? chroma_taps[frac][i] : luma[frac][i]; };
    // Clamping each coordinate repeats the edge samples, however far the footprint leaves the
    // plane.
    auto sample = [&](int64_t sx, int64_t sy) {
        sx = std::clamp<int64_t>(sx, 0, static_cast<int64_t>(plane.width) - 1);
        sy = std::clamp<int64_t>(sy, 0, static_cast<int64_t>(plane.height) - 1);
        return int32_t{plane.row(static_cast<size_t>(sy))[sx]};
    };
    // Not capped at 4 as in the kernels; the two agree for bit depths 8 to 12, and only 8 and 10
    // are run.
    const int shift1 = static_cast<int>(bit_depth) - 8;
    const int shift3 = 14 - static_cast<int>(bit_depth);
    std::vector<int32_t> out(size_t{w} * h);
    for (unsigned j = 0; j < h; ++j) {
        for (unsigned i = 0; i < w; ++i) {
            const int64_t xi = x + (mv_x >> bits) + i;
            const int64_t yi = y + (mv_y >> bits) + j;
            // The first pass at any row, used alone for horizontal fractions and as the input of
            // the vertical pass.
            auto horizontal = [&](int64_t row) {
                int32_t sum = 0;
                for (int k = 0; k < taps; ++k) sum += tap(fx, k) * sample(xi + k - before, row);
                return sum >> shift1;
            };
            int32_t value;
            if (!fx && !fy) {
                value = sample(xi, yi) << shift3;
            } else if (!fy) {
                value = horizontal(yi);
            } else if (!fx) {
                int32_t sum = 0;
                for (int k = 0; k < taps; ++k) sum += tap(fy, k) * sample(xi, yi + k - before);
                value = sum >> shift1;
            } else {
                int32_t sum = 0;
                for (int k = 0; k < taps; ++k) sum += tap(fy, k) * horizontal(yi + k - before);
                // Values keep no offset and no rounding; the callers apply the write's rounding
                // themselves.
                value = sum >> 6;
            }
            out[j * w + i] = value;
        }
    }
    return out;
}

// For each bit depth and picture size, random reference samples and a set of blocks and vectors
// are predicted for all 64 fraction pairs and compared in all three planes. The vectors of ±1000
// put the whole footprint far outside the picture.
TEST(HevcInter, InterpolationMatchesTheEquationsInsideOnEdgesAndFarOutside) {
    // The 16x16 picture is shorter than a footprint, which then passes both
    // its top and its bottom.
    for (const auto& [bit_depth, size] : {std::pair{8u, 128}, std::pair{10u, 128}, std::pair{8u, 16}}) {
        InterScene scene(bit_depth, static_cast<uint32_t>(size));
        std::mt19937 random(bit_depth);
        for (HevcPlane* plane : {&scene.refs[0]->luma, &scene.refs[0]->cb, &scene.refs[0]->cr})
            for (uint16_t& s : plane->samples) s = static_cast<uint16_t>(random() & ((1u << bit_depth) - 1));
        struct Place {
            int32_t x, y, w, h;
            int mv_x, mv_y;  // whole luma samples
        };
        // Widths 4, 12 and 24 give chroma widths 2, 6 and 12, none a multiple of 8; the 64 × 64
        // block and the 64-wide block reach max_pred_width.
        const Place places[] = {
            {16, 16, 16, 16, 2, 3},  {0, 0, 8, 8, -2, -1},           {120, 120, 8, 8, 3, 2}, {0, 32, 4, 8, -1000, 0},
            {32, 0, 8, 4, 0, -1000}, {112, 112, 16, 16, 1000, 1000}, {0, 0, 64, 64, 1, -1},  {8, 8, 64, 16, -3, 0},
            {0, 0, 12, 16, 1, 1},    {8, 40, 24, 8, -5, 17},         {0, 0, 16, 16, 0, -1},
        };
        for (const Place& p : places) {
            // Blocks that do not fit are skipped, so the 16-sample picture runs only the three
            // blocks at (0, 0) of at most 16 × 16.
            if (p.x + p.w > size || p.y + p.h > size) continue;
            for (int fy = 0; fy < 8; ++fy) {
                // The low three bits of each component run through 0 to 7, so chroma meets every
                // eighth fraction while luma, reading the low two bits, meets each quarter
                // fraction twice.
                for (int fx = 0; fx < 8; ++fx) {
                    // Eighth-sample fractions: luma takes their quarters, chroma all eight.
                    const HevcMotion motion =
                        uni(static_cast<int16_t>(p.mv_x * 8 + fx), static_cast<int16_t>(p.mv_y * 8 + fy), 0);
                    const int32_t w = std::min(p.w, 64);
                    // The prediction lands in the current picture's planes, which the loop below
                    // reads.
                    ASSERT_TRUE(hevc_inter::predict_samples(*scene.ctx, block(p.x, p.y, w, p.h), motion));
                    for (int c = 0; c < 3; ++c) {
                        // Cb and Cr are compared at half the luma position and size, as in 4:2:0
                        // sampling; the same vector value is read in eighth chroma samples.
                        const unsigned shift = c ? 1 : 0;
                        const unsigned bw = static_cast<unsigned>(w) >> shift;
                        const unsigned bh = static_cast<unsigned>(p.h) >> shift;
                        const auto expected =
                            reference_interpolation(scene.refs[0]->plane(c), p.x >> shift, p.y >> shift, bw, bh,
                                                    motion.mv[0].x, motion.mv[0].y, c != 0, bit_depth);
                        const int32_t max = (1 << bit_depth) - 1;
                        // Expected value (v + 2^(s − 1)) >> s with s = 14 − bit_depth, clipped; at
                        // 10 bits s is 4, so the intermediate 11208 becomes 701.
                        const unsigned round_shift = 14 - bit_depth;
                        const HevcPlane& out = scene.current->plane(c);
                        for (unsigned j = 0; j < bh; ++j)
                            for (unsigned i = 0; i < bw; ++i) {
                                const int32_t want = std::clamp(
                                    (expected[j * bw + i] + (1 << (round_shift - 1))) >> round_shift, 0, max);
                                ASSERT_EQ(out.row((p.y >> shift) + j)[(p.x >> shift) + i], want)
                                    << "depth " << bit_depth << " c " << c << " at " << p.x << "," << p.y << " frac "
                                    << fx << "," << fy << " sample " << i << "," << j;
                            }
                    }
                }
            }
        }
    }
}

// Both lists' footprints leave the picture on different sides, at whole and
// at fractional samples: each list reads its own references.
TEST(HevcInter, BiPredictionMatchesTheEquationsWithBothFootprintsOutside) {
    for (const unsigned bit_depth : {8u, 10u}) {
        InterScene scene(bit_depth);
        scene.header.slice_type = SliceType::B;
        // List 1's entry 0 reads refs[1], POC 2, so each list reads a different random picture.
        scene.ctx->refs.list[1][0] = {scene.refs[1].get(), scene.refs[1]->poc, false};
        scene.ctx->refs.count = {2, 1};
        std::mt19937 random(bit_depth + 1);
        for (const auto& ref : scene.refs)
            for (HevcPlane* plane : {&ref->luma, &ref->cb, &ref->cr})
                for (uint16_t& s : plane->samples) s = static_cast<uint16_t>(random() & ((1u << bit_depth) - 1));
        // 0 keeps whole samples; 3 adds three quarters of a luma sample; 41 adds 10 luma samples
        // and a quarter, which chroma reads as 5 samples and an eighth. Before it, list 0 moves 40
        // luma samples left and 9 up, and list 1 moves 50 right and 30 down.
        for (const int frac : {0, 3, 8 * 5 + 1}) {
            HevcMotion motion;
            motion.ref_idx[0] = 0;
            motion.ref_idx[1] = 0;
            motion.mv[0] = {static_cast<int16_t>(-40 * 4 + frac), static_cast<int16_t>(-9 * 4)};
            motion.mv[1] = {static_cast<int16_t>(50 * 4), static_cast<int16_t>(30 * 4 + frac)};
            ASSERT_TRUE(hevc_inter::predict_samples(*scene.ctx, block(8, 0, 16, 8), motion));
            for (int c = 0; c < 3; ++c) {
                const unsigned shift = c ? 1 : 0;
                const unsigned w = 16 >> shift, h = 8 >> shift;
                std::vector<int32_t> expected[2];
                for (int l = 0; l < 2; ++l)
                    expected[l] = reference_interpolation(scene.refs[l]->plane(c), 8 >> shift, 0, w, h, motion.mv[l].x,
                                                          motion.mv[l].y, c != 0, bit_depth);
                const int32_t max = (1 << bit_depth) - 1;
                // The sum of both intermediates is rounded by 15 − bit_depth: a shift of 7 with
                // rounding 64 at 8 bits.
                const unsigned round_shift = 15 - bit_depth;
                for (unsigned j = 0; j < h; ++j)
                    for (unsigned i = 0; i < w; ++i) {
                        const int32_t sum = expected[0][j * w + i] + expected[1][j * w + i];
                        const int32_t want = std::clamp((sum + (1 << (round_shift - 1))) >> round_shift, 0, max);
                        ASSERT_EQ(scene.current->plane(c).row(j)[(8 >> shift) + i], want)
                            << "depth " << bit_depth << " c " << c << " fraction " << frac << " sample " << i << ","
                            << j;
                    }
            }
        }
    }
}

TEST(HevcInter, AVectorFarLeftRepeatsTheLeftColumn) {
    InterScene scene;
    // Column 0 holds its row number and every other sample holds 200.
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x) scene.refs[0]->luma.row(y)[x] = static_cast<uint16_t>(x == 0 ? y : 200);
    // −400 quarter samples is 100 luma samples left, so every footprint of the 16 × 16 block
    // clamps to column 0, and the whole fraction keeps the value exact.
    ASSERT_TRUE(hevc_inter::predict_samples(*scene.ctx, block(0, 0, 16, 16), uni(-400, 0, 0)));
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x) EXPECT_EQ(scene.current->luma.row(y)[x], y);
}

// Explicit weights follow each list's reference index and each component:
// flat references (luma 100, Cb 50, Cr 70) through different weights per
// entry, list and component, uni- and bi-predicted.
TEST(HevcInter, ExplicitWeightsPerListReferenceAndComponent) {
    const int32_t flat[3] = {100, 50, 70};
    InterScene scene;
    scene.pps.weighted_pred_flag = scene.pps.weighted_bipred_flag = true;
    HevcPredWeights weights;
    weights.luma_log2_weight_denom = 2;
    weights.chroma_log2_weight_denom = 3;
    weights.l0 = {{{8, 8}, {0, 0}, 4, 0}, {{5, 12}, {-3, 7}, 6, 2}};
    weights.l1 = {{{16, 4}, {1, -1}, 2, -5}};
    scene.header.pred_weights = weights;
    for (int c = 0; c < 3; ++c)
        for (uint16_t& s : scene.refs[1]->plane(c).samples) s = static_cast<uint16_t>(flat[c]);
    // List 1's only entry also reads refs[1], so both lists read the flat picture.
    scene.ctx->refs.list[1][0] = {scene.refs[1].get(), 2, false};
    scene.ctx->refs.count = {2, 1};
    const HevcWeightEntry& l0 = weights.l0[1];
    const HevcWeightEntry& l1 = weights.l1[0];
    auto weight = [&](const HevcWeightEntry& e, int c) { return c ? e.chroma_weight[c - 1] : e.luma_weight; };
    auto offset = [&](const HevcWeightEntry& e, int c) { return c ? e.chroma_offset[c - 1] : e.luma_offset; };
    for (const bool bi : {false, true}) {
        SCOPED_TRACE(bi ? "bi" : "uni");
        scene.header.slice_type = bi ? SliceType::B : SliceType::P;
        // List 0 index 1 selects weights l0[1]; in the B pass, list 1 index 0 selects l1[0].
        HevcMotion motion = uni(0, 0, 1);
        if (bi) motion.ref_idx[1] = 0;
        ASSERT_TRUE(hevc_inter::predict_samples(*scene.ctx, block(16, 16, 8, 8), motion));
        for (int c = 0; c < 3; ++c) {
            // The rounding shift is the denominator plus 14 − 8 = 6.
            const int log2_wd = (c ? weights.chroma_log2_weight_denom : weights.luma_log2_weight_denom) + 6;
            // With a zero vector, a flat 8-bit sample s is the intermediate s × 64.
            const int32_t sample = flat[c] << 6;
            const int32_t want = bi ? (sample * weight(l0, c) + sample * weight(l1, c) +
                                       ((offset(l0, c) + offset(l1, c) + 1) << log2_wd)) >>
                                          (log2_wd + 1)
                                    : ((sample * weight(l0, c) + (1 << (log2_wd - 1))) >> log2_wd) + offset(l0, c);
            const unsigned shift = c ? 1 : 0;
            // The prediction is flat, so one sample per plane is checked, at luma (16, 16) and
            // chroma (8, 8).
            EXPECT_EQ(scene.current->plane(c).row(16 >> shift)[16 >> shift], std::clamp(want, 0, 255)) << "c " << c;
        }
    }
}

TEST(HevcInter, WritePredictionRoundsWeightsAndClips) {
    struct Case {
        const char* name;
        unsigned bit_depth;
        std::optional<PredWeight> weight;
        int32_t sample;
        uint16_t want;
    };
    // The wanted values follow a shift of the weight's denominator plus 14 − bit_depth. Doubled
    // plus offset gives (6400 × 8 + 128) >> 8 = 200, plus 5. The 10-bit case gives (8000 × 2 + 16)
    // >> 5 = 500, plus 16.
    const Case cases[] = {
        {"default 8-bit", 8, std::nullopt, (100 << 6) + 31, 100},
        {"default rounds up at half", 8, std::nullopt, (100 << 6) + 32, 101},
        {"default clips below", 8, std::nullopt, -8000, 0},
        {"default 10-bit", 10, std::nullopt, (700 << 4) + 8, 701},
        {"weight 1 of denominator 0", 8, PredWeight{0, 1, 0}, 100 << 6, 100},
        {"doubled plus offset", 8, PredWeight{2, 8, 5}, 100 << 6, 205},
        {"clips above", 8, PredWeight{0, 3, 0}, 100 << 6, 255},
        {"negative weight clips to 0", 8, PredWeight{0, -1, 10}, 100 << 6, 0},
        {"10-bit offset scaled", 10, PredWeight{1, 2, 4 << 2}, 500 << 4, 516},
    };
    for (const Case& c : cases) {
        uint16_t samples_2x2[4] = {};
        HevcPlane plane;
        plane.samples = samples_2x2;
        plane.stride = plane.width = plane.height = 2;
        // Stored as the kernels store intermediates, less intermediate_offset: −8000 becomes
        // −16192.
        const auto stored = static_cast<int16_t>(c.sample - intermediate_offset);
        const int16_t samples[4] = {stored, stored, stored, stored};
        // All four inputs are equal; the check reads the last, row 1 column 1, which depends on
        // the stride of 2.
        hevc_inter::write_prediction(plane, 0, 0, 2, 2, samples, c.bit_depth, c.weight);
        EXPECT_EQ(plane.samples[3], c.want) << c.name;
    }
}

// Distances beyond 8 bits are clipped to 127 and −128. H.265's scaling then gives tx = (16384 +
// 63) / 127 = 129 and a factor (−128 × 129 + 32) >> 6 = −258. So 100 × −258 = −25800 rounds to
// −101.
TEST(HevcMv, ScalingByPocDistance) {
    EXPECT_EQ(hevc_mv::scale_mv({64, -64}, 1, 1), (HevcMv{64, -64}));
    // Here scale_mv(mv, a, b) scales by b / a: distances 2 and 4 double the vector, 4 and −2 halve
    // and negate it.
    EXPECT_EQ(hevc_mv::scale_mv({64, -64}, 2, 4), (HevcMv{128, -128}));
    EXPECT_EQ(hevc_mv::scale_mv({64, -64}, 4, -2), (HevcMv{-32, 32}));
    // 127 times the largest components saturates back to them.
    EXPECT_EQ(hevc_mv::scale_mv({32767, -32768}, 1, 127), (HevcMv{32767, -32768}));
    // Distances far beyond 8 bits are clipped before they are divided.
    EXPECT_EQ(hevc_mv::scale_mv({100, 0}, int64_t{1} << 40, -(int64_t{1} << 40)), (HevcMv{-101, 0}));
}

TEST(HevcMv, ZeroMergeCandidatesCycleTheReferences) {
    InterScene scene;
    scene.header.five_minus_max_num_merge_cand = 0;
    // Five candidates with no inter neighbours leaves only zero candidates. They take reference
    // indices 0 and 1 of the two list-0 entries, then 0 once the entries run out.
    const int8_t expected[5] = {0, 1, 0, 0, 0};
    for (unsigned idx = 0; idx < 5; ++idx) {
        const HevcMotion m = hevc_mv::merge_motion(*scene.ctx, block(16, 16, 16, 16), idx);
        EXPECT_EQ(m.ref_idx[0], expected[idx]) << idx;
        EXPECT_EQ(m.ref_idx[1], -1);
        EXPECT_EQ(m.mv[0], (HevcMv{}));
    }
}

TEST(HevcMv, MergeLevelSharesTheListAndSmallBlocksDropList1) {
    InterScene scene;
    scene.header.slice_type = SliceType::B;
    scene.header.num_ref_idx_l1_active = 1;
    scene.ctx->refs.list[1][0] = {scene.refs[1].get(), 12, false};
    scene.ctx->refs.count = {2, 1};
    // Log2 parallel merge level 3 makes the prediction units of an 8 × 8 coding block share one
    // candidate list.
    scene.pps.log2_parallel_merge_level_minus2 = 1;
    HevcMotion bi = uni(8, 4, 0);
    bi.ref_idx[1] = 0;
    bi.mv[1] = {-8, 0};
    scene.set_motion(12, 16, 4, 8, bi);  // left of the 8x8 coding block at (16, 16)
    // The lower 8x4 block of a 2NxN unit takes the left neighbour of the
    // whole coding block (its own A1 would lie at y 23), list 0 only.
    PredictionBlock pb{16, 16, 8, 16, 20, 8, 4, 1, PartMode::Part2NxN};
    const HevcMotion m = hevc_mv::merge_motion(*scene.ctx, pb, 0);
    EXPECT_EQ(m.ref_idx[0], 0);
    EXPECT_EQ(m.mv[0], (HevcMv{8, 4}));
    EXPECT_EQ(m.ref_idx[1], -1);
    // An 8x8 block keeps both lists.
    const HevcMotion whole = hevc_mv::merge_motion(*scene.ctx, {16, 16, 8, 16, 16, 8, 8, 0}, 0);
    // Only the 8 × 4 unit had list 1 dropped; the 8 × 8 one keeps the neighbour's bi motion.
    EXPECT_EQ(whole.ref_idx[1], 0);
}

TEST(HevcMv, TemporalCandidateFallsBackToTheCentreAndScales) {
    InterScene scene;
    scene.header.slice_temporal_mvp_enabled_flag = true;
    HevcPicture& col = *scene.refs[0];  // POC 4
    scene.ctx->refs.collocated = &col;
    auto put = [&](uint32_t x, uint32_t y, HevcMv mv, int32_t ref_poc) {
        // The collocated picture keeps one entry per 16 × 16 area, indexed by (y / 16) ×
        // motion_stride + x / 16; each position given to put is an area corner.
        HevcColMotion& e = col.motion[(y / 16) * col.motion_stride + x / 16];
        e.mv[0] = mv;
        e.ref_poc[0] = ref_poc;
        e.flags = col_flag::pred_l0;
    };
    // The block at (16, 0) of 16x16: its bottom-right (32, 16) lies in the
    // next CTB row, so the centre (24, 8), read at (16, 0), is used.
    put(32, 16, {100, 100}, 0);
    put(16, 0, {40, -20}, 0);  // col POC 4 -> 0, current 8 -> 4: same distance
    const PredictionBlock pb = block(16, 0, 16, 16);
    EXPECT_EQ(hevc_mv::temporal_mv(*scene.ctx, pb, 0, 0), (HevcMv{40, -20}));
    // Reference 1 is POC 2: distance 6 against 4.
    EXPECT_EQ(hevc_mv::temporal_mv(*scene.ctx, pb, 0, 1), (HevcMv{60, -30}));
    // A collocated reference of the collocated picture's own POC is not scaled.
    put(16, 0, {40, -20}, 4);
    EXPECT_EQ(hevc_mv::temporal_mv(*scene.ctx, pb, 0, 1), (HevcMv{40, -20}));
    // Long-term mismatch gives nothing.
    col.motion[0 * col.motion_stride + 1].flags |= col_flag::long_term_l0;
    // Entry 1 of row 0 is area (16, 0), now long-term in list 0 against a short-term target, so no
    // vector comes out.
    EXPECT_FALSE(hevc_mv::temporal_mv(*scene.ctx, pb, 0, 0));
    // Inside the CTB row the bottom-right is used.
    put(16, 16, {7, 7}, 0);
    // For the 16 × 8 block at (0, 0), the bottom-right (16, 8) rounds to area (16, 0), which is
    // now long-term. The centre (8, 4) rounds to area (0, 0), which holds no motion. So there is
    // no vector.
    EXPECT_EQ(hevc_mv::temporal_mv(*scene.ctx, block(0, 0, 16, 8), 0, 0), std::nullopt);
    // For the 8 × 8 block at (8, 16), the bottom-right (16, 24) lies in the block's CTB row and
    // rounds to area (16, 16). Its distance 4 matches the current one, so the vector comes
    // unscaled.
    EXPECT_EQ(hevc_mv::temporal_mv(*scene.ctx, block(8, 16, 8, 8), 0, 0), (HevcMv{7, 7}));
}

TEST(HevcMv, AmvpTakesEqualReferencesUnscaledAndScalesOthers) {
    InterScene scene;
    // Scaling from distance 6 to 4 takes tx = (16384 + 3) / 6 = 2731 and a factor (4 × 2731 + 32)
    // >> 6 = 171. So 16 becomes (2736 + 127) >> 8 = 11, and 8 becomes 5.
    scene.set_motion(12, 16, 4, 16, uni(16, 8, 1));  // A0/A1 use POC 2
    // Target POC 4 (ref 0): A is scaled from distance 6 to 4.
    EXPECT_EQ(hevc_mv::predict_mv(*scene.ctx, block(16, 16, 8, 8), 0, 0, 0), (HevcMv{11, 5}));
    // Target POC 2 (ref 1): taken as it is.
    EXPECT_EQ(hevc_mv::predict_mv(*scene.ctx, block(16, 16, 8, 8), 0, 1, 0), (HevcMv{16, 8}));
    // With nothing left, B (above) moves to A when no A neighbour exists.
    InterScene above;
    // The only motion lies above the block, to POC 4, the target reference itself; candidate 1
    // comes out as the zero vector.
    above.set_motion(16, 12, 16, 4, uni(-4, 4, 0));
    EXPECT_EQ(hevc_mv::predict_mv(*above.ctx, block(16, 16, 8, 8), 0, 0, 0), (HevcMv{-4, 4}));
    EXPECT_EQ(hevc_mv::predict_mv(*above.ctx, block(16, 16, 8, 8), 0, 0, 1), (HevcMv{}));
}

// Which neighbours a block may take motion from, by where they lie: in its
// own CTB before or after it in z-scan order, or in an earlier CTB of the
// same or another slice or tile. The block is 8x8; its CTB is the sixth
// (raster address 5), the one left of it the fifth.
TEST(HevcMv, NeighboursAvailableByCtbSliceAndTile) {
    enum class Change { None, NewSliceAtBlock, LeftInOtherTile };
    const struct {
        const char* what;
        int32_t block_x;
        uint32_t nb_x, nb_y;
        Change change;
        bool available;
    } cases[] = {
        {"same CTB, earlier", 24, 16, 16, Change::None, true},
        {"same CTB, later", 24, 16, 24, Change::None, false},
        {"left CTB", 16, 8, 16, Change::None, true},
        {"left CTB, other slice", 16, 8, 16, Change::NewSliceAtBlock, false},
        {"left CTB, other tile", 16, 8, 16, Change::LeftInOtherTile, false},
        {"above-right CTB", 24, 32, 8, Change::None, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // With 4 CTBs to a row, a block at y 16 and x 16 or 24 lies in CTB 5; a neighbour at x 8
        // lies in CTB 4, and one at (32, 8) in CTB 2.
        InterScene scene;
        scene.set_motion(c.nb_x, c.nb_y, 8, 8, uni(16, 8, 1));
        if (c.change == Change::NewSliceAtBlock)
            std::fill(scene.pic.slice_addr.begin() + 5, scene.pic.slice_addr.end(), 5);
        if (c.change == Change::LeftInOtherTile) scene.pic.tile_id[4] = 1;
        const PredictionBlock pb = block(c.block_x, 16, 8, 8);
        // An available neighbour to list 0 index 1 gives its vector unscaled, both as AMVP
        // candidate 0 and as merge candidate 0. Otherwise both become zero vectors, and the merge
        // candidate takes reference index 0.
        EXPECT_EQ(hevc_mv::predict_mv(*scene.ctx, pb, 0, 1, 0), (c.available ? HevcMv{16, 8} : HevcMv{}));
        const HevcMotion merged = hevc_mv::merge_motion(*scene.ctx, pb, 0);
        EXPECT_EQ(merged.ref_idx[0], c.available ? 1 : 0);
        EXPECT_EQ(merged.mv[0], (c.available ? HevcMv{16, 8} : HevcMv{}));
    }
}

TEST(HevcInter, MvdComponentsUpToTheirLargestCodes) {
    struct Case {
        bool greater0, greater1;
        int64_t value;
    };
    // Magnitudes above 32,768 are read as they are; predict_unit refuses them.
    const Case cases[] = {{false, false, 0},    {true, false, 1},
                          {true, false, -1},    {true, true, 2},
                          {true, true, -3},     {true, true, 32767},
                          {true, true, -32768}, {true, true, 32768},
                          {true, true, 70000},  {true, true, int64_t{1} << 30}};
    test::hevcw::CabacWriter writer(30);
    for (const Case& c : cases) {
        // A zero component has no bins here, and a magnitude of 1 has only its sign.
        if (!c.greater0) continue;
        const uint64_t magnitude = static_cast<uint64_t>(c.value < 0 ? -c.value : c.value);
        if (c.greater1) {
            // The rest, magnitude − 2, is coded as first-order Exp-Golomb: each prefix 1 removes
            // 2^k and raises k, then k suffix bits follow. 32767 leaves 32765; the prefix removes
            // 2 + 4 + … + 8192 = 16382, and 16383 follows in 14 bits.
            uint64_t rest = magnitude - 2;
            unsigned k = 1;
            while (rest >= (uint64_t{1} << k)) {
                writer.bypass(1);
                rest -= uint64_t{1} << k;
                ++k;
            }
            writer.bypass(0);
            writer.bypass_bits(k, static_cast<uint32_t>(rest));
        }
        // Sign bin, 1 for negative.
        writer.bypass(c.value < 0);
    }
    writer.terminate(1);
    const std::vector<uint8_t> data = writer.finish();
    CabacEngine engine;
    engine.data = data.data();
    engine.len = data.size();
    hevc_cabac::init_engine(engine, 0);
    // The greater flags are handed in; only the remainder and the sign come from the engine.
    for (const Case& c : cases) EXPECT_EQ(hevc_inter::read_mvd_component(engine, c.greater0, c.greater1), c.value);
}

// Points the unit's CABAC engine at `data`, with the contexts the writer
// coded it with (QP 30).
void start_cabac(CtuContext& ctx, const std::vector<uint8_t>& data) {
    ctx.engine.data = data.data();
    ctx.engine.len = data.size();
    hevc_cabac::init_engine(ctx.engine, 0);
    hevc_cabac::init_contexts(ctx.contexts, 2, false, 30);
}

// The mvd (x, 0) for x of 2 and more.
void write_horizontal_mvd(test::hevcw::CabacWriter& writer, uint32_t x) {
    // Both greater0 flags come first, x's then y's. Only x, being nonzero, gets a greater1 flag.
    // Its remainder and sign follow, with no bins for the zero y.
    writer.decision(ctx::abs_mvd_greater0_flag, 1);
    writer.decision(ctx::abs_mvd_greater0_flag, 0);
    writer.decision(ctx::abs_mvd_greater1_flag, 1);
    uint32_t rest = x - 2;
    unsigned k = 1;
    while (rest >= (1u << k)) {
        writer.bypass(1);
        rest -= 1u << k;
        ++k;
    }
    writer.bypass(0);
    writer.bypass_bits(k, rest);
    // Sign 0: x is positive.
    writer.bypass(0);
}

// A coded P prediction unit: merge_flag 0, ref_idx_l0 0, the mvd (x, 0) and
// mvp flag 0.
std::vector<uint8_t> coded_p_unit(uint32_t x) {
    test::hevcw::CabacWriter writer(30);
    // With two active list-0 entries, ref_idx is coded; the mvp flag comes after the mvd.
    writer.decision(ctx::merge_flag, 0);
    writer.decision(ctx::ref_idx, 0);
    write_horizontal_mvd(writer, x);
    writer.decision(ctx::mvp_flag, 0);
    writer.terminate(1);
    return writer.finish();
}

// A coded P unit of mvd (32767, 0) over a left neighbour of vector (1, 0).
TEST(HevcInter, TheVectorWrapsAt16Bits) {
    InterScene scene;
    scene.set_motion(12, 16, 4, 8, uni(1, 0, 0));
    // The left neighbour's (1, 0) is the predictor, so 1 + 32767 = 32768 wraps to −32768 in the
    // 16-bit component.
    const std::vector<uint8_t> data = coded_p_unit(32767);
    CtuContext& ctx = *scene.ctx;
    start_cabac(ctx, data);
    const auto merge = hevc_inter::predict_unit(ctx, block(16, 16, 8, 8), false);
    ASSERT_TRUE(merge);
    EXPECT_FALSE(*merge);
    const HevcMotion& stored = scene.pic.motion_at(16, 16);
    EXPECT_EQ(stored.mv[0], (HevcMv{-32768, 0}));
    // ref_poc follows list 0's entry 0, POC 4.
    EXPECT_EQ(stored.ref_poc[0], 4);
    EXPECT_EQ(scene.current->col_motion_at(16, 16)->flags, col_flag::pred_l0);
}

// mvd_l1_zero_flag leaves out list 1's mvd of bi-predicted units only: a
// B prediction unit over a left neighbour of vector (1, 0) to POC 4, which
// is list 0's entry 0 and list 1's only entry, with the mvd (5, 0) coded once.
TEST(HevcInter, MvdL1ZeroFlagSkipsOnlyTheBiPredictedMvd) {
    // For bi, list 0's mvd is coded and list 1's left out: list 0 gets 1 + 5 = 6 and list 1 gets
    // the predictor (1, 0). For list 1 alone, its mvd is coded and gives 6.
    const struct {
        bool bi;
        HevcMv l0, l1;
    } cases[] = {{true, {6, 0}, {1, 0}}, {false, {}, {6, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bi ? "PRED_BI" : "PRED_L1");
        InterScene scene;
        scene.header.slice_type = SliceType::B;
        scene.header.mvd_l1_zero_flag = true;
        // List 1's only entry is also POC 4, so the left neighbour's list-0 vector serves as list
        // 1's predictor without scaling.
        scene.ctx->refs.list[1][0] = {scene.refs[0].get(), 4, false};
        scene.ctx->refs.count = {2, 1};
        scene.ctx->refs.no_backward_pred = false;
        HevcMotion left = uni(1, 0, 0);
        left.ref_poc[0] = 4;
        scene.set_motion(12, 16, 4, 8, left);
        test::hevcw::CabacWriter writer(30);
        writer.decision(ctx::merge_flag, 0);
        // Bin 1 selects bi; otherwise a second bin of 1, at context offset 4, selects list 1
        // alone.
        writer.decision(ctx::inter_pred_idc, c.bi);  // ctDepth 0
        if (c.bi) {
            writer.decision(ctx::ref_idx, 0);
            write_horizontal_mvd(writer, 5);
            writer.decision(ctx::mvp_flag, 0);
        } else {
            writer.decision(ctx::inter_pred_idc + 4, 1);
            write_horizontal_mvd(writer, 5);
        }
        writer.decision(ctx::mvp_flag, 0);  // list 1's, with no ref_idx_l1 for one entry
        writer.terminate(1);
        const std::vector<uint8_t> data = writer.finish();
        CtuContext& ctx = *scene.ctx;
        start_cabac(ctx, data);
        ASSERT_TRUE(hevc_inter::predict_unit(ctx, block(16, 16, 8, 8), false));
        EXPECT_TRUE(hevc_cabac::decode_terminate(ctx.engine));  // every bin read, none left
        const HevcMotion& stored = scene.pic.motion_at(16, 16);
        EXPECT_EQ(stored.ref_idx[0], c.bi ? 0 : -1);
        EXPECT_EQ(stored.ref_idx[1], 0);
        if (c.bi) {
            EXPECT_EQ(stored.mv[0], c.l0);
        }
        EXPECT_EQ(stored.mv[1], c.l1);
    }
}

// A unit's motion lands on exactly its 4x4 blocks, and in the picture's
// collocated grid on the top-left 4x4 block of each 16x16 area it covers,
// the only ones a later picture reads: a coded P unit of vector (5, 0) to
// list 0's entry 0 (POC 4) over blocks that held other motion.
TEST(HevcInter, StoredMotionCoversExactlyTheUnit) {
    // Units placed at area corners, inside one area and across several, from 8 × 4 to 32 × 32.
    const struct {
        int32_t x, y, w, h;
    } units[] = {{16, 16, 8, 8}, {40, 4, 8, 4}, {20, 24, 4, 8}, {36, 16, 12, 16}, {32, 32, 32, 32}, {0, 48, 16, 16}};
    const HevcMotion earlier = uni(99, 99, 1);
    for (const auto& u : units) {
        SCOPED_TRACE(testing::Message() << u.w << "x" << u.h << " at " << u.x << "," << u.y);
        InterScene scene;
        // Every block first holds other motion, so any block the unit misses keeps it. The fill
        // adds no inter marking, unlike set_motion, and the wanted vector is the mvd (5, 0)
        // itself.
        std::fill(scene.pic.motion.begin(), scene.pic.motion.end(), earlier);
        const std::vector<uint8_t> data = coded_p_unit(5);
        CtuContext& ctx = *scene.ctx;
        start_cabac(ctx, data);
        ASSERT_TRUE(hevc_inter::predict_unit(ctx, block(u.x, u.y, u.w, u.h), false));
        const HevcPicture& picture = *scene.current;
        for (uint32_t by = 0; by < scene.pic.height4; ++by) {
            for (uint32_t bx = 0; bx < scene.pic.width4; ++bx) {
                const auto x = static_cast<int32_t>(bx * 4);
                const auto y = static_cast<int32_t>(by * 4);
                // Each 4 × 4 block is judged by its top-left corner; all unit edges are multiples
                // of 4.
                const bool inside = x >= u.x && x < u.x + u.w && y >= u.y && y < u.y + u.h;
                const HevcMotion& m = scene.pic.motion[by * scene.pic.width4 + bx];
                ASSERT_EQ(m.mv[0], (inside ? HevcMv{5, 0} : earlier.mv[0])) << bx << "," << by;
                ASSERT_EQ(m.ref_idx[0], inside ? 0 : 1) << bx << "," << by;
                ASSERT_EQ(m.ref_idx[1], -1) << bx << "," << by;
                if (inside) {
                    ASSERT_EQ(m.ref_poc[0], 4) << bx << "," << by;
                }
                // The picture keeps one entry per 16x16 area.
                if (bx % 4 != 0 || by % 4 != 0) continue;
                const HevcColMotion& col = *picture.col_motion_at(bx * 4, by * 4);
                // An area counts as inside when its top-left 4 × 4 block does. The 12 × 16 unit at
                // (36, 16) covers part of area (32, 16) but not its corner, so that entry stays 0.
                ASSERT_EQ(col.flags, inside ? col_flag::pred_l0 : 0) << bx << "," << by;
                if (inside) {
                    ASSERT_EQ(col.mv[0], (HevcMv{5, 0}));
                    ASSERT_EQ(col.ref_poc[0], 4);
                }
            }
        }
    }
}

}  // namespace
}  // namespace slx::hevc
