// Deblocking and sample adaptive offset on hand-built pictures.

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "hevc/cabac/contexts.hpp"
#include "hevc/decoder/ctu.hpp"
#include "hevc/decoder/deblock.hpp"
#include "hevc/decoder/sao.hpp"
#include "testing/hevc_pictures.hpp"
#include "testing/hevc_writer.hpp"

namespace slx::hevc {
namespace {

// A 32x32 picture of four 16x16 CTBs, all in slice 0, every block intra at
// QpY 30, every sample 0.
struct Scene {
    // Scene is built with width and height 32 and a CTB size of 1 << 4, so the picture has 2x2
    // CTBs.
    HevcSps sps;
    HevcPps pps;
    // Headers are chosen through pic.slice_index. Index 1 belongs only to CTBs moved by
    // second_slice.
    HevcSliceHeader slices[2];
    HevcPicContext pic;
    std::shared_ptr<HevcPicture> picture;

    // pic.slice_headers points into this object's own slices array, so a copy would still use the
    // source's headers.
    Scene(const Scene&) = delete;
    explicit Scene(unsigned bit_depth = 8) {
        sps.pic_width_in_luma_samples = sps.pic_height_in_luma_samples = 32;
        sps.log2_ctb_size = 4;
        sps.log2_min_cb_size = 3;
        sps.bit_depth_luma = sps.bit_depth_chroma = static_cast<uint8_t>(bit_depth);
        // The SPS fields above must be set first, because the picture context is laid out from
        // them.
        pic = hevc_pic::make_pic_context(sps, pps);
        // Address 0 everywhere puts every CTB in one slice and marks it as decoded. A merge test
        // relies on -1 meaning not yet decoded.
        std::fill(pic.slice_addr.begin(), pic.slice_addr.end(), 0);
        pic.slice_headers = {&slices[0], &slices[1]};
        // With a segment address of 1, CTBs moved by second_slice compare as a different slice
        // from CTB 0.
        slices[1].slice_segment_address = 1;
        for (BlockInfo& b : pic.block_info) {
            // Intra on both sides gives boundary strength 2 to any flagged edge, unless a case
            // changes it.
            b.pred_mode = PredMode::Intra;
            b.qp_y = 30;
        }
        picture = test::zeroed_hevc_picture(sps);
    }
    // Puts the CTB at raster address rs into the second slice.
    void second_slice(uint32_t rs) {
        // The address drives the same-slice comparisons, and the index selects slices[1] as the
        // header.
        pic.slice_addr[rs] = 1;
        pic.slice_index[rs] = 1;
    }
    // Both filters in the decoder's order, each CTB row after the one above it.
    void deblock() {
        // Strengths are computed once for the whole picture before any row is filtered. The rows
        // are then filtered top to bottom.
        const hevc_deblock::PictureStrengths strengths = hevc_deblock::picture_strengths(pic, pps);
        for (uint32_t ctb_y = 0; ctb_y < pic.height_in_ctbs; ++ctb_y)
            hevc_deblock::filter_ctb_row(pic, pps, sps.bit_depth_luma, strengths, ctb_y, *picture);
    }
    void apply_sao() {
        for (uint32_t ctb_y = 0; ctb_y < pic.height_in_ctbs; ++ctb_y)
            hevc_sao::apply_ctb_row(pic, sps, pps, ctb_y, *picture);
    }
    BlockInfo& block(uint32_t x, uint32_t y) { return pic.block(x, y); }
    // Motion is stored per 4x4 block, with width4 entries in each row.
    HevcMotion& motion(uint32_t x, uint32_t y) { return pic.motion[(y / 4) * pic.width4 + x / 4]; }
    uint8_t vertical_bs(uint32_t x, uint32_t y) {
        // All strengths are recomputed on each call. The result is the vertical edge on the left
        // side of the 4x4 block holding (x, y).
        return hevc_deblock::picture_strengths(pic, pps).vertical[(y / 4) * pic.width4 + x / 4];
    }
    // A vertical edge at x between two 4x4 blocks: P on the left.
    void edge(uint32_t x, uint32_t y, uint8_t flags = block_flag::transform_left | block_flag::prediction_left) {
        // The default flags mark both a transform edge and a prediction edge, and they are OR-ed
        // into the existing flags.
        block(x, y).flags |= flags;
    }
    void fill_luma_row(uint32_t y, std::initializer_list<uint16_t> left, std::initializer_list<uint16_t> right,
                       uint32_t edge_x) {
        uint16_t* row = picture->luma.row(y);
        // With edge_x 8 and four values on the left, the left values fill x 4 to 7 and the right
        // values start at x 8.
        std::copy(left.begin(), left.end(), row + edge_x - left.size());
        std::copy(right.begin(), right.end(), row + edge_x);
    }
};

// Sets only the given list, with reference index 0.
HevcMotion uni(int list, int32_t poc, int16_t mvx, int16_t mvy) {
    HevcMotion m;
    m.ref_idx[list] = 0;
    m.ref_poc[list] = poc;
    m.mv[list] = {mvx, mvy};
    return m;
}

HevcMotion bi(int32_t poc0, HevcMv mv0, int32_t poc1, HevcMv mv1) {
    HevcMotion m;
    m.ref_idx[0] = m.ref_idx[1] = 0;
    m.ref_poc[0] = poc0;
    m.ref_poc[1] = poc1;
    m.mv[0] = mv0;
    m.mv[1] = mv1;
    return m;
}

TEST(HevcDeblock, MotionStrengths) {
    struct Case {
        const char* name;
        HevcMotion p, q;
        uint8_t bs;
    };
    const Case cases[] = {
        {"same picture, vectors 3 apart", uni(0, 4, 0, 0), uni(0, 4, 3, -3), 0},
        {"same picture, 4 apart across", uni(0, 4, 0, 0), uni(0, 4, 4, 0), 1},
        {"same picture, 4 apart along", uni(0, 4, 0, 0), uni(0, 4, 0, -4), 1},
        {"one picture named through either list", uni(0, 4, 1, 1), uni(1, 4, 1, 1), 0},
        {"other pictures", uni(0, 4, 0, 0), uni(0, 8, 0, 0), 1},
        {"one list against two", uni(0, 4, 0, 0), bi(4, {}, 4, {}), 1},
        {"two pictures in swapped lists", bi(4, {1, 0}, 8, {5, 0}), bi(8, {5, 0}, 4, {1, 0}), 0},
        {"two pictures, one vector 4 apart", bi(4, {}, 8, {}), bi(4, {}, 8, {0, 4}), 1},
        {"a different pair of pictures", bi(4, {}, 8, {}), bi(4, {}, 12, {}), 1},
        {"one picture twice, crossed pairing near", bi(4, {0, 0}, 4, {8, 0}), bi(4, {8, 0}, 4, {0, 0}), 0},
        {"one picture twice, straight pairing near", bi(4, {0, 0}, 4, {8, 0}), bi(4, {0, 0}, 4, {8, 0}), 0},
        {"one picture twice, both pairings far", bi(4, {0, 0}, 4, {0, 0}), bi(4, {8, 0}, 4, {8, 0}), 1},
    };
    for (const Case& c : cases) {
        Scene s;
        // Both sides are made inter and given only a prediction edge, with no transform edge or
        // coded coefficients. The strength therefore depends on motion alone. The cases put the
        // limit at a difference of 4 in either vector component.
        for (uint32_t x : {4u, 8u}) s.block(x, 0).pred_mode = PredMode::Inter;
        s.edge(8, 0, block_flag::prediction_left);
        s.motion(4, 0) = c.p;
        s.motion(8, 0) = c.q;
        // Each case uses a fresh Scene, so no motion carries over from one case to the next.
        EXPECT_EQ(s.vertical_bs(8, 0), c.bs) << c.name;
    }
}

TEST(HevcDeblock, WhichEdgesAreFilteredAndHowStrongly) {
    struct Case {
        const char* name;
        uint32_t x;
        void (*setup)(Scene&);
        uint8_t bs;
    };
    // x 4 and 12 lie off the 8-sample edge grid and x 0 is the picture boundary, so all three
    // expect 0 even though they carry the edge flags.
    const Case cases[] = {
        {"intra on one side", 8, [](Scene&) {}, 2},
        {"inside an 8x8 cell", 4, [](Scene&) {}, 0},
        {"inside an 8x8 cell further right", 12, [](Scene&) {}, 0},
        {"the picture's left column", 0, [](Scene&) {}, 0},
        {"no edge flag", 8, [](Scene& s) { s.block(8, 0).flags = 0; }, 0},
        {"coefficients on a transform edge", 8,
         [](Scene& s) {
             s.block(4, 0).pred_mode = s.block(8, 0).pred_mode = PredMode::Inter;
             // With both sides inter, coded luma coefficients on a transform edge give strength 1.
             s.block(4, 0).flags |= block_flag::luma_cbf;
         },
         1},
        {"coefficients on a prediction edge only", 8,
         [](Scene& s) {
             s.block(4, 0).pred_mode = s.block(8, 0).pred_mode = PredMode::Inter;
             // Assigning rather than OR-ing clears transform_left. Coefficients on a prediction
             // edge alone then give 0.
             s.block(8, 0).flags = block_flag::prediction_left | block_flag::luma_cbf;
         },
         0},
        {"Q's slice filters across, P's does not", 16,
         [](Scene& s) {
             // CTB 1 covers x 16 to 31 of the top row, so the edge at x 16 separates slice 0 from
             // slice 1. Only the flag of Q's slice, slice 1, decides.
             s.second_slice(1);
             s.slices[1].slice_loop_filter_across_slices_enabled_flag = true;
         },
         2},
        {"Q's slice does not filter across", 16,
         [](Scene& s) {
             s.second_slice(1);
             s.slices[0].slice_loop_filter_across_slices_enabled_flag = true;
         },
         0},
        {"Q's slice has deblocking off", 16,
         [](Scene& s) {
             s.second_slice(1);
             s.slices[1].slice_loop_filter_across_slices_enabled_flag = true;
             s.slices[1].slice_deblocking_filter_disabled_flag = true;
         },
         0},
        {"only P's slice has deblocking off", 16,
         [](Scene& s) {
             s.second_slice(1);
             s.slices[1].slice_loop_filter_across_slices_enabled_flag = true;
             // P's slice having deblocking off does not stop the edge, since the edge is taken
             // from Q's block and Q's header.
             s.slices[0].slice_deblocking_filter_disabled_flag = true;
         },
         2},
        {"tiles not filtered across", 16,
         [](Scene& s) {
             // tile_id is indexed by CTB address, so this puts CTB 1, on the Q side, in another
             // tile.
             s.pic.tile_id[1] = 1;
             s.pps.loop_filter_across_tiles_enabled_flag = false;
         },
         0},
        {"tiles filtered across", 16, [](Scene& s) { s.pic.tile_id[1] = 1; }, 2},
    };
    for (const Case& c : cases) {
        Scene s;
        s.edge(c.x, 0);
        c.setup(s);
        EXPECT_EQ(s.vertical_bs(c.x, 0), c.bs) << c.name;
    }
}

TEST(HevcDeblock, KeptBlocksStayWhileTheirNeighboursAreFiltered) {
    Scene s;
    for (uint32_t y = 0; y < 4; ++y) s.fill_luma_row(y, {100, 100, 100, 100}, {110, 110, 110, 110}, 8);
    s.edge(8, 0);
    // The kept P block stays at 100 while Q moves. The unclipped delta is (9*10 - 3*10 + 8) >> 4 =
    // 4.
    s.block(4, 0).flags |= block_flag::pcm_unfiltered;
    s.deblock();
    // QP 30: beta 22 and tC 3 make the normal filter, its change clipped to 3.
    for (uint32_t y = 0; y < 4; ++y) {
        EXPECT_EQ(s.picture->luma.row(y)[7], 100);
        EXPECT_EQ(s.picture->luma.row(y)[8], 107);
    }
}

TEST(HevcDeblock, ChromaOnlyAtStrengthTwo) {
    for (const bool intra : {true, false}) {
        Scene s;
        for (uint32_t y = 0; y < 8; ++y) {
            s.fill_luma_row(y, {100, 100, 100, 100}, {110, 110, 110, 110}, 16);
            // In 4:2:0 chroma, luma x 16 is chroma x 8 and each chroma row covers two luma rows.
            // This builds a 100 to 110 step in Cb at x 8.
            std::fill_n(s.picture->cb.row(y / 2) + 4, 4, uint16_t{100});
            std::fill_n(s.picture->cb.row(y / 2) + 8, 4, uint16_t{110});
        }
        for (uint32_t y : {0u, 4u}) {
            // Edges at luma rows 0 and 4 give two 4-line luma segments, which together span chroma
            // rows 0 to 3.
            s.edge(16, y);
            s.block(12, y).flags |= block_flag::luma_cbf;
            // With both sides inter and coefficients on P, the strength is 1. That strength
            // filters luma but leaves chroma unchanged.
            if (!intra) s.block(12, y).pred_mode = s.block(16, y).pred_mode = PredMode::Inter;
        }
        s.deblock();
        EXPECT_NE(s.picture->luma.row(0)[16], 110) << intra;
        EXPECT_EQ(s.picture->cb.row(0)[8] != 110, intra) << intra;
    }
}

TEST(HevcDeblock, TenBitBetaIsClippedThenScaled) {
    Scene s(10);
    for (BlockInfo& b : s.pic.block_info) b.qp_y = 51;
    s.slices[0].slice_beta_offset_div2 = 6;
    // d = 120: above beta' 64 unscaled, below 256 once scaled by 4.
    for (uint32_t y = 0; y < 4; ++y) s.fill_luma_row(y, {500, 560, 500, 500}, {600, 600, 600, 600}, 8);
    s.edge(8, 0);
    s.deblock();
    // The normal delta is (9*100 - 3*100 + 8) >> 4 = 38.
    EXPECT_EQ(s.picture->luma.row(0)[8], 600 - 38);
}

// A context for reading one CTB's SAO syntax from CABAC-coded bins.
struct SaoReader : Scene {
    std::unique_ptr<CtuContext> ctx = std::make_unique<CtuContext>();
    // This keeps the bytes alive, because engine.data points into them.
    std::vector<uint8_t> data;

    explicit SaoReader(unsigned bit_depth = 8) : Scene(bit_depth) {
        ctx->sps = &sps;
        ctx->pps = &pps;
        ctx->header = &slices[0];
        ctx->pic = &pic;
        ctx->picture = picture.get();
        ctx->bit_depth = bit_depth;
        // Both SAO flags start on, and cases turn one off to narrow what is read.
        slices[0].slice_sao_luma_flag = slices[0].slice_sao_chroma_flag = true;
    }
    // Parses the CTB at (x, y) from the bins, then expects the end of the data.
    SaoParams parse(test::hevcw::CabacWriter& bins, uint32_t ctb_x, uint32_t ctb_y) {
        // The terminating bin lets the check after parsing confirm that parse_ctb read exactly the
        // written bins, no more and no fewer.
        bins.terminate(1);
        data = bins.finish();
        ctx->engine.data = data.data();
        ctx->engine.len = data.size();
        hevc_cabac::init_engine(ctx->engine, 0);
        // QP 26 matches the value the tests give CabacWriter, so writer and reader start from the
        // same context states.
        hevc_cabac::init_contexts(ctx->contexts, 2, false, 26);
        const uint32_t rs = ctb_y * pic.width_in_ctbs + ctb_x;
        hevc_sao::parse_ctb(*ctx, ctb_x, ctb_y, rs);
        EXPECT_TRUE(hevc_cabac::decode_terminate(ctx->engine));
        return pic.sao[rs];
    }
};

void unary(test::hevcw::CabacWriter& bins, unsigned value, unsigned c_max) {
    // This is truncated unary: value ones, then a zero unless value equals c_max. For example, 7
    // with c_max 7 is seven ones and no zero.
    for (unsigned i = 0; i < value; ++i) bins.bypass(1);
    if (value < c_max) bins.bypass(0);
}

TEST(HevcSao, LumaOnlySliceReadsOnlyLuma) {
    SaoReader r;
    r.slices[0].slice_sao_chroma_flag = false;
    test::hevcw::CabacWriter bins(26);
    bins.decision(ctx::sao_type_idx, 1);
    bins.bypass(0);  // band offset
    // The magnitudes are 1, 0, 7 and 2. Only nonzero magnitudes are followed by sign bits, so
    // three sign bits come next.
    for (unsigned v : {1u, 0u, 7u, 2u}) unary(bins, v, 7);
    bins.bypass(1);  // the first offset negative
    // The 7 is positive, and the 0 got no sign bit.
    bins.bypass(0);
    // The fourth offset, 2, is negative.
    bins.bypass(1);
    // The band position is written in five bits.
    bins.bypass_bits(5, 30);
    const SaoParams p = r.parse(bins, 0, 0);
    EXPECT_EQ(p.type[0], SaoType::Band);
    EXPECT_EQ(p.band_position[0], 30);
    EXPECT_EQ(std::vector<int16_t>(p.offsets[0], p.offsets[0] + 4), (std::vector<int16_t>{-1, 0, 7, -2}));
    EXPECT_EQ(p.type[1], SaoType::None);
    EXPECT_EQ(p.type[2], SaoType::None);
}

TEST(HevcSao, CrTakesTheTypeAndClassOfCb) {
    SaoReader r;
    r.slices[0].slice_sao_luma_flag = false;
    test::hevcw::CabacWriter bins(26);
    bins.decision(ctx::sao_type_idx, 1);
    bins.bypass(1);  // edge offset
    // Edge offsets carry no sign bits. The first two come out positive and the last two negative,
    // as the expected {1, 2, -3, -4} shows.
    for (unsigned v : {1u, 2u, 3u, 4u}) unary(bins, v, 7);
    // Cb's two-bit edge class is written once, and Cr takes it without reading its own.
    bins.bypass_bits(2, 3);
    // Cr's magnitudes follow with no type or class of their own.
    for (unsigned v : {0u, 0u, 1u, 5u}) unary(bins, v, 7);
    const SaoParams p = r.parse(bins, 0, 0);
    EXPECT_EQ(p.type[1], SaoType::Edge);
    EXPECT_EQ(p.type[2], SaoType::Edge);
    EXPECT_EQ(p.eo_class[2], 3);
    EXPECT_EQ(std::vector<int16_t>(p.offsets[1], p.offsets[1] + 4), (std::vector<int16_t>{1, 2, -3, -4}));
    EXPECT_EQ(std::vector<int16_t>(p.offsets[2], p.offsets[2] + 4), (std::vector<int16_t>{0, 0, -1, -5}));
}

TEST(HevcSao, OffsetMagnitudesStopAtTheBitDepthsLimit) {
    for (const unsigned depth : {8u, 10u}) {
        SaoReader r(depth);
        r.slices[0].slice_sao_chroma_flag = false;
        // The largest magnitude is 7 at 8 bits and 31 at 10 bits. At that largest value the unary
        // code has no closing zero.
        const unsigned c_max = depth == 8 ? 7 : 31;
        test::hevcw::CabacWriter bins(26);
        bins.decision(ctx::sao_type_idx, 1);
        bins.bypass(1);
        for (int i = 0; i < 4; ++i) unary(bins, c_max, c_max);
        // Edge class 0.
        bins.bypass_bits(2, 0);
        const SaoParams p = r.parse(bins, 0, 0);
        EXPECT_EQ(p.offsets[0][0], static_cast<int16_t>(c_max)) << depth;
        EXPECT_EQ(p.offsets[0][3], -static_cast<int16_t>(c_max)) << depth;
    }
}

TEST(HevcSao, MergesCopyTheWholeRecordOfAnAvailableNeighbour) {
    struct Case {
        const char* name;
        uint32_t ctb_x, ctb_y;
        void (*setup)(SaoReader&);
        bool offered;
    };
    const Case cases[] = {
        {"left, same slice and tile", 1, 0, [](SaoReader&) {}, true},
        {"up, same slice and tile", 0, 1, [](SaoReader&) {}, true},
        {"left in another slice", 1, 0, [](SaoReader& r) { r.pic.slice_addr[0] = 7; }, false},
        {"left in another tile", 1, 0, [](SaoReader& r) { r.pic.tile_id[1] = 1; }, false},
        {"up not yet decoded", 0, 1, [](SaoReader& r) { r.pic.slice_addr[0] = -1; }, false},
    };
    for (const Case& c : cases) {
        SaoReader r;
        SaoParams neighbour;
        neighbour.type[0] = SaoType::Band;
        neighbour.type[1] = neighbour.type[2] = SaoType::Edge;
        neighbour.eo_class[1] = neighbour.eo_class[2] = 2;
        neighbour.offsets[2][0] = 3;
        // The record to merge from sits at CTB 0. The left case parses CTB 1, and the up case
        // parses CTB 2, at (0, 1).
        r.pic.sao[0] = neighbour;
        c.setup(r);
        test::hevcw::CabacWriter bins(26);
        if (c.offered) {
            // One merge flag suffices in both offered cases. For (0, 1) there is no left
            // neighbour, so the flag read is the up flag. For (1, 0) the left flag is 1, so no up
            // flag follows.
            bins.decision(ctx::sao_merge, 1);
        } else {
            // With no merge offered, these bins read as a type of None for luma and then for
            // chroma.
            for (int i = 0; i < 2; ++i) bins.decision(ctx::sao_type_idx, 0);
        }
        const SaoParams p = r.parse(bins, c.ctb_x, c.ctb_y);
        if (c.offered) {
            EXPECT_EQ(p.type[2], SaoType::Edge) << c.name;
            EXPECT_EQ(p.eo_class[2], 2) << c.name;
            EXPECT_EQ(p.offsets[2][0], 3) << c.name;
        } else {
            EXPECT_EQ(p.type[0], SaoType::None) << c.name;
            EXPECT_EQ(p.type[1], SaoType::None) << c.name;
        }
    }
}

TEST(HevcSao, BandsWrapPastThirtyOne) {
    Scene s;
    s.pic.sao[0].type[0] = SaoType::Band;
    s.pic.sao[0].band_position[0] = 30;
    const int16_t offsets[4] = {1, 2, 3, 4};
    std::copy_n(offsets, 4, s.pic.sao[0].offsets[0]);
    // The offsets 1 to 4 go to bands 30, 31, 0 and 1. At 8 bits 240 is band 30 (+1), 248 is band
    // 31 (+2), 0 is band 0 (+3) and 8 is band 1 (+4). 16 is band 2 and stays.
    const uint16_t in[5] = {240, 248, 0, 8, 16};
    std::copy_n(in, 5, s.picture->luma.row(0));
    s.apply_sao();
    EXPECT_EQ(std::vector<uint16_t>(s.picture->luma.row(0), s.picture->luma.row(0) + 5),
              (std::vector<uint16_t>{241, 250, 3, 12, 16}));
}

// Rows alternating 10 and 20, edge class 1 with +5 at the local minima and
// -5 at the local maxima over the whole picture.
void stripe(Scene& s) {
    // Even rows are 10 and odd rows 20. Class 1 compares each sample with the samples above and
    // below, so every inner 10 is a local minimum and becomes 15.
    for (uint32_t y = 0; y < 32; ++y) std::fill_n(s.picture->luma.row(y), 32, uint16_t(y % 2 ? 20 : 10));
    for (SaoParams& p : s.pic.sao) {
        p.type[0] = SaoType::Edge;
        p.eo_class[0] = 1;
        p.offsets[0][0] = 5;
        p.offsets[0][3] = -5;
    }
}

TEST(HevcSao, EdgeOffsetLeavesSamplesWhoseNeighbourIsMissingOrBarred) {
    struct Case {
        const char* name;
        void (*setup)(Scene&);
        uint32_t x, y;
        uint16_t expected;
    };
    // Row 16 is the first row of CTB 2, so (3, 16) reads a neighbour across a CTB boundary.
    const Case cases[] = {
        {"inside", [](Scene&) {}, 3, 4, 15},
        {"the top row", [](Scene&) {}, 3, 0, 10},
        {"across CTBs of one slice", [](Scene&) {}, 3, 16, 15},
        {"a bypass block",
         [](Scene& s) {
             s.pps.transquant_bypass_enabled_flag = true;
             // The case expects this block to cover sample (3, 4), which then stays 10.
             s.block(0, 4).flags |= block_flag::transquant_bypass;
         },
         3, 4, 10},
        {"a PCM block",
         [](Scene& s) {
             s.sps.pcm_enabled_flag = s.sps.pcm_loop_filter_disabled_flag = true;
             s.block(0, 4).flags |= block_flag::pcm_unfiltered;
         },
         3, 4, 10},
        {"the later slice does not filter across", [](Scene& s) { s.second_slice(2); }, 3, 16, 10},
        {"the earlier slice's sample, later slice barred", [](Scene& s) { s.second_slice(2); }, 3, 15, 20},
        {"the later slice filters across",
         [](Scene& s) {
             s.second_slice(2);
             s.slices[1].slice_loop_filter_across_slices_enabled_flag = true;
         },
         3, 16, 15},
        {"tiles not filtered across",
         [](Scene& s) {
             // This puts CTB 2 in another tile. With the PPS flag off, (3, 16) cannot use its
             // neighbour in CTB 0.
             s.pic.tile_id[2] = 1;
             s.pps.loop_filter_across_tiles_enabled_flag = false;
         },
         3, 16, 10},
    };
    for (const Case& c : cases) {
        Scene s;
        stripe(s);
        c.setup(s);
        s.apply_sao();
        EXPECT_EQ(s.picture->luma.row(c.y)[c.x], c.expected) << c.name;
    }
}

using Samples = std::vector<uint16_t>;

// The planes SAO makes of the deblocked picture, worked out sample by sample
// over copies of them, every CTB in one slice and tile.
std::array<Samples, 3> sao_by_definition(const Scene& s) {
    std::array<Samples, 3> out;
    for (int c = 0; c < 3; ++c) {
        const HevcPlane& in = s.picture->plane(c);
        // Samples are read only from in, which is the unmodified picture, and written to the copy.
        // Every neighbour is therefore seen as deblocked.
        out[c].assign(in.samples.begin(), in.samples.end());
        // In 4:2:0 chroma coordinates are doubled to find the luma-based CTB and block.
        const unsigned shift = c ? 1 : 0;
        for (uint32_t y = 0; y < in.height; ++y)
            for (uint32_t x = 0; x < in.width; ++x) {
                const SaoParams& p = s.pic.sao[s.pic.ctb_addr_of(x << shift, y << shift)];
                // Bypass blocks are skipped whatever the PPS says. The test only sets the block
                // flag with the PPS flag on.
                if (s.pic.block(x << shift, y << shift).flags & block_flag::transquant_bypass) continue;
                const int sample = in.row(y)[x];
                int offset = 0;
                if (p.type[c] == SaoType::Band) {
                    // The band is sample >> 3, and the final clamp to 255, both fixed for 8 bits,
                    // which is the Scene default.
                    const int band = sample >> 3;
                    for (int k = 0; k < 4; ++k)
                        if (((p.band_position[c] + k) & 31) == band) offset = p.offsets[c][k];
                } else if (p.type[c] == SaoType::Edge) {
                    static constexpr int step[4][2] = {{1, 0}, {0, 1}, {1, 1}, {-1, 1}};
                    // The edge classes step by (1, 0), (0, 1), (1, 1) and (-1, 1).
                    const int dx = step[p.eo_class[c]][0], dy = step[p.eo_class[c]][1];
                    const int ax = int(x) - dx, ay = int(y) - dy, bx = int(x) + dx, by = int(y) + dy;
                    const auto inside = [&](int px, int py) {
                        return px >= 0 && py >= 0 && px < int(in.width) && py < int(in.height);
                    };
                    // A neighbour outside the picture leaves the sample as it is. There are no
                    // slice or tile limits, since every CTB shares one slice and tile.
                    if (!inside(ax, ay) || !inside(bx, by)) continue;
                    const auto sign = [](int v) { return (v > 0) - (v < 0); };
                    const int edge = sign(sample - in.row(ay)[ax]) + sign(sample - in.row(by)[bx]);
                    // This maps the sign sum -2..2 onto the four offsets, with 0 for a flat
                    // sample.
                    const int by_edge[5] = {p.offsets[c][0], p.offsets[c][1], 0, p.offsets[c][2], p.offsets[c][3]};
                    offset = by_edge[edge + 2];
                }
                out[c][y * in.stride + x] = static_cast<uint16_t>(std::clamp(sample + offset, 0, 255));
            }
    }
    return out;
}

// CTBs filtered in place must read their neighbours' samples as deblocked,
// whichever offsets those neighbours take before or after them.
TEST(HevcSao, MixedCtbsReadTheirNeighboursAsDeblocked) {
    struct Case {
        const char* name;
        SaoType types[4];
        bool bypass_block;
    };
    const Case cases[] = {
        {"band left of and above edge", {SaoType::Band, SaoType::Edge, SaoType::Edge, SaoType::Band}, false},
        {"edge left of and above band", {SaoType::Edge, SaoType::Band, SaoType::Band, SaoType::Edge}, false},
        {"edge everywhere", {SaoType::Edge, SaoType::Edge, SaoType::Edge, SaoType::Edge}, false},
        {"none beside edge", {SaoType::None, SaoType::Edge, SaoType::Edge, SaoType::None}, false},
        {"a bypass block in a band CTB", {SaoType::Band, SaoType::Edge, SaoType::Edge, SaoType::Band}, true},
    };
    for (const Case& c : cases)
        for (uint8_t eo_class = 0; eo_class < 4; ++eo_class) {
            Scene s;
            // A different seed for each class, so each class runs on a different picture.
            uint32_t seed = 12345u + eo_class;
            for (int comp = 0; comp < 3; ++comp) {
                HevcPlane& plane = s.picture->plane(comp);
                for (uint32_t y = 0; y < plane.height; ++y)
                    for (uint32_t x = 0; x < plane.width; ++x) {
                        seed = seed * 1664525u + 1013904223u;
                        // seed >> 28 is 0 to 15, so samples run from 96 to 111. With band position
                        // 12 every sample falls in band 12 or 13, and band CTBs change every
                        // sample.
                        plane.row(y)[x] = static_cast<uint16_t>(96 + (seed >> 28));
                    }
            }
            for (uint32_t rs = 0; rs < 4; ++rs) {
                SaoParams& p = s.pic.sao[rs];
                for (int comp = 0; comp < 3; ++comp) {
                    // Rotating the four types by component gives each plane a different layout of
                    // CTB types.
                    p.type[comp] = c.types[(rs + static_cast<uint32_t>(comp)) % 4];
                    p.eo_class[comp] = eo_class;
                    p.band_position[comp] = 12;
                    const int16_t offsets[4] = {7, 3, -3, -7};
                    std::copy_n(offsets, 4, p.offsets[comp]);
                }
            }
            if (c.bypass_block) {
                s.pps.transquant_bypass_enabled_flag = true;
                // Block (4, 4) lies in CTB 0, whose luma type is Band in this case.
                s.block(4, 4).flags |= block_flag::transquant_bypass;
            }
            // The reference is computed before apply_sao, which overwrites the planes in place.
            const std::array<Samples, 3> expected = sao_by_definition(s);
            s.apply_sao();
            for (int comp = 0; comp < 3; ++comp)
                EXPECT_EQ(Samples(s.picture->plane(comp).samples.begin(), s.picture->plane(comp).samples.end()),
                          expected[comp])
                    << c.name << ", class " << int(eo_class) << ", component " << comp;
        }
}

}  // namespace
}  // namespace slx::hevc
