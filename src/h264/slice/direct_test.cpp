#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "h264/params/params.hpp"
#include "h264/params/scaling.hpp"
#include "h264/recon/recon.hpp"
#include "h264/residual_store.hpp"
#include "h264/slice/direct.hpp"
#include "h264/slice/inter_mb.hpp"
#include "testing/h264_writer.hpp"

namespace slx::h264 {
namespace {

using Mv = MotionField::Mv;

// A B slice over 2x2 macroblocks, current picture POC 4, list 0 = {POC 0 id 10,
// POC 2 id 11}, list 1 = {POC 8 id 20}, the co-located picture's field given.
struct BFixture {
    H264Sps sps;
    H264Pps pps;
    H264SliceHeader header;
    RefLists lists;
    std::vector<MbInfo> mbs = std::vector<MbInfo>(4);
    MotionField motion = inter_mb::new_motion_field(2, 2);
    MotionField col = inter_mb::new_motion_field(2, 2);
    SliceContext ctx;

    BFixture(bool spatial, bool inference) {
        sps.direct_8x8_inference_flag = inference;
        header.direct_spatial_mv_pred_flag = spatial;
        header.slice_type = SliceB;
        header.num_ref_idx_l0_active = 2;
        header.num_ref_idx_l1_active = 1;
        lists.l0 = {{0, 0, 10, false}, {1, 2, 11, false}};
        lists.l1 = {{2, 8, 20, false}};
        ctx.sps = &sps;
        ctx.pps = &pps;
        ctx.header = &header;
        ctx.ref_lists = &lists;
        ctx.mb_info = &mbs;
        ctx.motion = &motion;
        ctx.width_mbs = ctx.height_mbs = 2;
        ctx.slice_number = 1;
        ctx.slice_type = SliceB;
        ctx.poc = 4;
        for (MbInfo& m : mbs) m.slice_number = 1;
    }
    // Publishes the co-located field and starts the macroblock at address a.
    void start(size_t a) {
        ctx.colocated = h264_dpb::new_motion_field_cell(col);
        ctx.colocated_field.reset();
        slice::start_mb(ctx, a);
    }
    void set_col(size_t x4, size_t y4, int list, int8_t ref, int32_t id, Mv mv) {
        col.ref_idx[static_cast<size_t>(list)][x4 / 2 + 4 * (y4 / 2)] = ref;
        col.ref_id[static_cast<size_t>(list)][x4 / 2 + 4 * (y4 / 2)] = id;
        col.mv[static_cast<size_t>(list)][x4 + 8 * y4] = mv;
    }
    int ref(int list, size_t x4, size_t y4) const { return inter_mb::ref_idx_at(motion, x4, y4, list); }
    Mv mv(int list, size_t x4, size_t y4) const { return motion.mv[static_cast<size_t>(list)][x4 + 8 * y4]; }
};

TEST(Direct, SpatialWithIntraNeighboursPredictsZeroFromBothLists) {
    BFixture f(true, true);
    for (size_t a : {0, 1, 2}) f.mbs[a].flags = MbIntra;
    f.set_col(6, 6, 0, 0, 10, Mv{9, 9});
    f.start(3);
    ASSERT_TRUE(direct::predict_direct(f.ctx, 0xF));
    for (int list = 0; list < 2; ++list) {
        EXPECT_EQ(f.ref(list, 4, 4), 0);
        EXPECT_EQ(f.mv(list, 7, 7), Mv{});
    }
}

TEST(Direct, SpatialTakesTheSmallestReferenceAndStillBlocks) {
    BFixture f(true, true);
    // Left neighbour: list 0 ref 1 with (8, 4); above: list 0 ref 0 with (4, 0); list 1 unused.
    f.motion.ref_idx[0][1 + 4 * 2] = 1;
    f.motion.mv[0][3 + 8 * 4] = Mv{8, 4};
    f.motion.ref_idx[0][2 + 4 * 1] = 0;
    f.motion.mv[0][4 + 8 * 3] = Mv{4, 0};
    // The co-located quadrant 0 is still (ref 0, motion within 1); quadrant 3 moves.
    f.set_col(4, 4, 0, 0, 10, Mv{1, -1});
    f.set_col(7, 7, 0, 0, 10, Mv{2, 0});
    f.start(3);
    ASSERT_TRUE(direct::predict_direct(f.ctx, 0xF));
    EXPECT_EQ(f.ref(0, 4, 4), 0);
    EXPECT_EQ(f.ref(1, 4, 4), -1);
    EXPECT_EQ(f.mv(0, 4, 4), Mv{});
    EXPECT_EQ(f.mv(0, 7, 7), (Mv{4, 0})) << "the only neighbour with ref 0";
}

// Reconstruction predicts a macroblock reported uniform as one 16x16 block:
// the report must hold only when each list has one vector and reference.
TEST(Direct, ReportsUniformMotionOnlyForOneVectorPerList) {
    const struct {
        const char* what;
        bool spatial;
        uint8_t blocks;
        bool col_moving;  // every co-located block moves by (2, 0)
        bool col_mixed;   // quadrant 0 still, quadrant 3 moving by (2, 0)
        bool uniform;
    } cases[] = {
        {"spatial, intra neighbours", true, 0xF, false, false, true},
        {"spatial, co-located motion everywhere", true, 0xF, true, false, true},
        {"spatial, one still quadrant", true, 0xF, false, true, false},
        {"spatial, not the whole macroblock", true, 0x1, false, false, false},
        {"temporal, one co-located vector", false, 0xF, true, false, true},
        {"temporal, two co-located vectors", false, 0xF, false, true, false},
    };
    for (const auto& c : cases) {
        BFixture f(c.spatial, true);
        if (c.spatial && c.blocks == 0xF && (c.col_moving || c.col_mixed)) {
            // Above: list 0 ref 0 with (4, 0).
            f.motion.ref_idx[0][2 + 4 * 1] = 0;
            f.motion.mv[0][4 + 8 * 3] = Mv{4, 0};
        } else {
            for (size_t a : {0, 1, 2}) f.mbs[a].flags = MbIntra;
        }
        for (size_t y4 : {4, 7})
            for (size_t x4 : {4, 7}) {
                const bool still = c.col_mixed && x4 == 4 && y4 == 4;
                if (c.col_moving || c.col_mixed) f.set_col(x4, y4, 0, 0, 10, still ? Mv{} : Mv{2, 0});
            }
        f.start(3);
        const auto uniform = direct::predict_direct(f.ctx, c.blocks);
        ASSERT_TRUE(uniform) << c.what;
        EXPECT_EQ(*uniform, c.uniform) << c.what;
    }
}

TEST(Direct, TemporalScalesTheColocatedVector) {
    const struct {
        const char* what;
        int32_t col_ref_id;
        int32_t l1_poc;
        int expected_ref0;
        Mv mv0, mv1;
    } cases[] = {
        // tb 4, td 8: DistScaleFactor 128, half the vector.
        {"list 0 position 0", 10, 8, 0, Mv{8, -4}, Mv{-8, 4}},
        // A reference missing from list 0 counts as position 0.
        {"missing reference", 99, 8, 0, Mv{8, -4}, Mv{-8, 4}},
        // Position 1 (POC 2): tb 2, td 6, DistScaleFactor 85.
        {"list 0 position 1", 11, 8, 1, Mv{5, -3}, Mv{-11, 5}},
        // List 1 at POC 0: equal picture order, the vector as it is.
        {"equal POCs", 10, 0, 0, Mv{16, -8}, Mv{}},
    };
    for (const auto& c : cases) {
        BFixture f(false, true);
        f.lists.l1[0].poc = c.l1_poc;
        f.set_col(4, 4, 0, 0, c.col_ref_id, Mv{16, -8});
        f.start(3);
        // One 8x8 block stays in the cache beside the macroblock's other partitions until the macroblock is stored.
        inter_mb::clear_motion(f.ctx);
        ASSERT_TRUE(direct::predict_direct(f.ctx, 1)) << c.what;
        inter_mb::store_motion(f.ctx);
        EXPECT_EQ(f.ref(0, 4, 4), c.expected_ref0) << c.what;
        EXPECT_EQ(f.ref(1, 4, 4), 0) << c.what;
        EXPECT_EQ(f.mv(0, 5, 5), c.mv0) << c.what;
        EXPECT_EQ(f.mv(1, 5, 5), c.mv1) << c.what;
        EXPECT_EQ(f.ref(0, 6, 6), -1) << c.what << ": other quadrants not predicted";
    }
}

TEST(Direct, GreyColocatedPictureAndItsFailures) {
    {
        // A placeholder without motion: every block intra-like, zero vectors.
        BFixture f(false, false);
        f.start(3);
        ASSERT_TRUE(direct::predict_direct(f.ctx, 0xF));
        EXPECT_EQ(f.ref(0, 7, 7), 0);
        EXPECT_EQ(f.mv(0, 7, 7), Mv{});
        EXPECT_EQ(f.mv(1, 7, 7), Mv{});
    }
    {
        BFixture f(true, true);
        f.col = inter_mb::new_motion_field(3, 2);
        f.start(3);
        EXPECT_EQ(direct::predict_direct(f.ctx, 0xF).error(),
                  H264Error::invalid("co-located picture has a different size"));
    }
    {
        BFixture f(true, true);
        f.start(3);
        f.lists.l1.clear();
        EXPECT_EQ(direct::predict_direct(f.ctx, 0xF).error(),
                  H264Error::invalid("direct prediction without reference lists"));
    }
}

TEST(Direct, PocDistanceIsFormedWithoutOverflow) {
    EXPECT_EQ(direct::poc_distance(INT32_MAX, INT32_MIN), 127);
    EXPECT_EQ(direct::poc_distance(INT32_MIN, INT32_MAX), -128);
    EXPECT_EQ(direct::poc_distance(5, 2), 3);
}

TEST(ImplicitWeights, FromPictureDistances) {
    const auto ref = [](int32_t poc, bool long_term = false) {
        ResolvedRef r;
        r.poc = poc;
        r.id = 1;
        r.long_term = long_term;
        return r;
    };
    const struct {
        const char* what;
        int32_t poc;
        ResolvedRef r0, r1;
        int w0, w1;
    } cases[] = {
        {"midway", 4, ref(0), ref(8), 32, 32},
        {"a quarter of the way", 2, ref(0), ref(8), 48, 16},
        {"equal POCs", 4, ref(6), ref(6), 32, 32},
        {"long-term", 2, ref(0, true), ref(8), 32, 32},
        {"far outside: the scale leaves -64..128", 40, ref(0), ref(2), 32, 32},
    };
    for (const auto& c : cases) {
        const auto w = recon::implicit_weights(c.poc, c.r0, c.r1);
        EXPECT_EQ(w[0].weight, c.w0) << c.what;
        EXPECT_EQ(w[1].weight, c.w1) << c.what;
        EXPECT_EQ(w[0].log_wd, 5) << c.what;
        EXPECT_EQ(w[0].offset + w[1].offset, 0) << c.what;
    }
}

class ScriptedReader final : public inter_mb::InterSyntaxReader {
public:
    std::vector<uint32_t> subs;
    H264Result<uint32_t> sub_mb_type() override {
        const uint32_t v = subs.at(next_++);
        return v;
    }
    H264Result<int> ref_idx(int, int, int, uint32_t) override { return 0; }
    H264Result<int32_t> mvd(int, int, int, int) override { return 0; }

private:
    size_t next_ = 0;
};

TEST(BMacroblock, EmptyListAndAllDirectSubMacroblocks) {
    {
        BFixture f(true, true);
        f.lists.l1.clear();
        f.start(0);
        ScriptedReader r;
        EXPECT_EQ(inter_mb::decode_inter_pred(f.ctx, r, 2).error(), H264Error::invalid("ref_idx out of range"))
            << "B_L1_16x16 without list 1";
    }
    for (bool inference : {false, true}) {
        BFixture f(true, inference);
        f.start(0);
        ScriptedReader r;
        r.subs = {0, 0, 0, 0};
        const auto allows = inter_mb::decode_inter_pred(f.ctx, r, 22);
        ASSERT_TRUE(allows);
        EXPECT_EQ(*allows, inference) << "the 8x8 transform needs the inference with direct sub-macroblocks";
        EXPECT_EQ(f.mbs[0].direct_8x8, 0xF);
    }
}

// A direct 8x8 block of B_8x8 counts for vector prediction only from its
// place in decoding order on, though its motion is found first.
TEST(BMacroblock, DirectBlocksCountAsDecodedInPartitionOrder) {
    BFixture f(true, true);
    // Left: list 0 ref 0 with (8, 0) in its row 0 and (20, 0) in row 1; above: list 0 ref 0 with (4, 0).
    f.motion.ref_idx[0][1 + 4 * 2] = 0;
    f.motion.mv[0][3 + 8 * 4] = Mv{8, 0};
    f.motion.mv[0][3 + 8 * 5] = Mv{20, 0};
    f.motion.ref_idx[0][2 + 4 * 1] = f.motion.ref_idx[0][3 + 4 * 1] = 0;
    for (size_t x4 = 4; x4 < 8; ++x4) f.motion.mv[0][x4 + 8 * 3] = Mv{4, 0};
    f.start(3);
    ScriptedReader r;
    r.subs = {4, 0, 0, 0};  // B_L0_8x4, then direct
    ASSERT_TRUE(inter_mb::decode_inter_pred(f.ctx, r, 22));
    // Direct: list 0 ref 0 with the median of (8, 0), (4, 0) and D's none.
    for (size_t y4 : {4, 6})
        for (size_t x4 : {4, 6}) EXPECT_EQ(f.ref(0, x4, y4), 0);
    EXPECT_EQ(f.ref(1, 6, 6), -1);
    EXPECT_EQ(f.mv(0, 6, 4), (Mv{4, 0}));
    EXPECT_EQ(f.mv(0, 4, 4), (Mv{4, 0})) << "median of (8, 0), (4, 0), (4, 0)";
    // The lower 8x4: A (20, 0), B (4, 0) and D (8, 0), as C lies in the direct block decoded after it.
    EXPECT_EQ(f.mv(0, 4, 5), (Mv{8, 0}));
}

TEST(Scaling8x8, QpBoundaryBetweenRoundingAndShifting) {
    // LevelScale8x8 16 for level 1: qP 35 rounds (16 + 1) >> 1, qP 36 multiplies by 1.
    for (const auto& [qp, expected] : {std::pair{35, 8}, std::pair{36, 16}, std::pair{42, 32}}) {
        std::vector<MbInfo> mbs(1);
        SliceContext ctx;
        ctx.mb_info = &mbs;
        residual::BlockLevels levels;
        levels.count = 1;
        levels.index[0] = 0;
        levels.level[0] = 1;
        int32_t ls[64];
        std::fill_n(ls, 64, 16);
        residual::store_8x8(ctx, 0, levels, ls, qp);
        EXPECT_EQ(ctx.scratch[0], expected) << qp;
    }
}

}  // namespace
}  // namespace slx::h264
