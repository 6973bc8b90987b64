/*
 * Unit tests for the parameter-set parsers: SPS and PPS range edges, scaling-list syntax and its
 * resolution into matrices and LevelScale tables, DPB sizing, and VUI parsing with equality. Input
 * comes from the test writer's field structs or is written bit by bit with BitWriter, and each
 * case pins one rule or range edge.
 */
#include "h264/params/params.hpp"

#include <gtest/gtest.h>

#include "testing/h264_writer.hpp"

namespace slx::h264 {
namespace {

using test::BitWriter;
using test::h264w::SpsFields;

TEST(Sps, BaselineLeavesHighFieldsAtTheirDefaults) {
    auto sps = h264_params::parse_sps(test::h264w::sps_rbsp(SpsFields{}));
    ASSERT_TRUE(sps);
    EXPECT_EQ(sps->chroma_format_idc, 1u);
    EXPECT_EQ(sps->bit_depth_luma, 8u);
    EXPECT_FALSE(sps->scaling_lists);
    EXPECT_EQ(sps->pic_width_in_mbs, 2u);
}

TEST(Sps, RangeChecks) {
    const auto parse = [](SpsFields f) { return h264_params::parse_sps(test::h264w::sps_rbsp(f)); };
    SpsFields id31;
    id31.id = 31;
    EXPECT_TRUE(parse(id31));
    SpsFields id32;
    id32.id = 32;
    EXPECT_EQ(error_of(parse(id32)), H264Error::invalid("seq_parameter_set_id out of range"));
    SpsFields ten_bit;
    // profile_idc 100 lets the bit depth fields be read, so bit_depth_luma_minus8 = 2 gives 8 + 2
    // = 10.
    ten_bit.profile_idc = 100;
    ten_bit.bit_depth_luma_minus8 = 2;
    auto stored = parse(ten_bit);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->bit_depth_luma, 10u);
    SpsFields bad_depth = ten_bit;
    bad_depth.bit_depth_chroma_minus8 = 7;
    EXPECT_EQ(error_of(parse(bad_depth)), H264Error::invalid("bit depth out of range"));
    // Sizes in macroblocks: 1024 x 136 = 139264 passes while 512 x 273 = 139776 fails, so an area
    // limit lies between them; 1025 x 1 fails despite its tiny area, so width is bounded on its
    // own.
    const struct {
        unsigned w, h;
        bool ok;
    } sizes[] = {{1024, 136, true}, {1025, 1, false}, {512, 273, false}};
    for (const auto& s : sizes) {
        SpsFields f;
        f.width_mbs = s.w;
        f.height_map_units = s.h;
        auto r = parse(f);
        EXPECT_EQ(r.has_value(), s.ok) << s.w << "x" << s.h;
        if (!s.ok) {
            EXPECT_EQ(error_of(r), H264Error::unsupported("picture too large"));
        }
    }
    // Two bytes run out before the SPS ends, which must report end of data rather than a range
    // error.
    EXPECT_EQ(error_of(h264_params::parse_sps(std::vector<uint8_t>{66, 0})), H264Error::eof());
}

TEST(Pps, RangesAndAbsentTail) {
    test::h264w::PpsFields f;
    // An empty SPS table is enough for this PPS to parse; without an extension the second chroma
    // offset copies the first.
    auto pps = h264_params::parse_pps(test::h264w::pps_rbsp(f), {});
    ASSERT_TRUE(pps);
    EXPECT_FALSE(pps->has_extension);
    EXPECT_FALSE(pps->transform_8x8_mode_flag);
    EXPECT_EQ(pps->second_chroma_qp_index_offset, pps->chroma_qp_index_offset);
    f.id = 255;
    EXPECT_TRUE(h264_params::parse_pps(test::h264w::pps_rbsp(f), {}));
    f.id = 256;
    EXPECT_EQ(error_of(h264_params::parse_pps(test::h264w::pps_rbsp(f), {})),
              H264Error::invalid("parameter set id out of range"));
    f.id = 0;
    f.chroma_qp_index_offset = 13;
    EXPECT_EQ(error_of(h264_params::parse_pps(test::h264w::pps_rbsp(f), {})),
              H264Error::invalid("chroma_qp_index_offset out of range"));
    // Slice groups end the parse; the garbage after it is never read.
    BitWriter fmo;
    // pps id 0, sps id 0, two flags, then num_slice_groups_minus1 = 1, which gives the two groups
    // checked below.
    fmo.ue(0).ue(0).flag(false).flag(false).ue(1).u(3, 0);
    auto groups = h264_params::parse_pps(fmo.data(), {});
    ASSERT_TRUE(groups);
    EXPECT_EQ(groups->num_slice_groups, 2u);
}

TEST(ScalingLists, ParseDefaultsAndRepeats) {
    BitWriter w;
    // From the starting value 8, a delta of -8 makes the first next scale 0, which marks the list
    // as UseDefault.
    w.flag(true).se(-8);                                 // list 0: UseDefault
    w.flag(true).se(1).se(1).se(1).se(1).se(1).se(-13);  // list 1: 9..13, then 0 at j = 5
    for (int i = 2; i < 6; ++i) w.flag(false);
    w.u(8, 0xFF);
    RbspReader r(w.data(), 0);
    auto lists = h264_params::parse_scaling_lists(r, 6);
    ASSERT_TRUE(lists);
    EXPECT_EQ((*lists)[0].kind, ScalingListEntry::Kind::UseDefault);
    ASSERT_EQ((*lists)[1].kind, ScalingListEntry::Kind::Explicit);
    EXPECT_EQ((*lists)[1].values[4], 13);
    EXPECT_EQ((*lists)[1].values[15], 13);
    EXPECT_EQ((*lists)[2].kind, ScalingListEntry::Kind::NotPresent);

    BitWriter bad;
    bad.flag(true).se(128).u(8, 0xFF);
    RbspReader rb(bad.data(), 0);
    EXPECT_EQ(error_of(h264_params::parse_scaling_lists(rb, 1)), H264Error::invalid("delta_scale out of range"));
}

TEST(ScalingLists, FallBackRules) {
    auto explicit_list = [](size_t n, uint8_t v) {
        return ScalingListEntry{ScalingListEntry::Kind::Explicit, std::vector<uint8_t>(n, v)};
    };
    // Only lists 0 and 6 are explicit; lists 8..11 lie past the end of the set and count as
    // absent.
    std::vector<ScalingListEntry> sps(8);
    sps[0] = explicit_list(16, 20);
    sps[6] = explicit_list(64, 30);
    const ScalingMatrices m = h264_scaling::build_matrices(sps, std::nullopt);
    const auto list = [&](const ScalingMatrices& x, size_t i) {
        const size_t n = i < 6 ? 16 : 64;
        return std::vector<uint8_t>(x.begin() + h264_scaling::matrix_offset(i),
                                    x.begin() + h264_scaling::matrix_offset(i) + n);
    };
    // Lists 3 and 7 have no earlier list of their kind and no PPS fallback, so they take the
    // default tables.
    EXPECT_EQ(list(m, 1), list(m, 0));  // rule A: i - 1
    EXPECT_EQ(list(m, 2), list(m, 0));
    EXPECT_EQ(list(m, 3)[0], 10);  // Default_4x4_Inter
    EXPECT_EQ(list(m, 5), list(m, 3));
    EXPECT_EQ(list(m, 7)[0], 9);  // Default_8x8_Inter
    // Rule B: a PPS without list 0 takes the SPS's matrix 0.
    std::vector<ScalingListEntry> pps(6);
    pps[3] = explicit_list(16, 40);
    const ScalingMatrices p = h264_scaling::build_matrices(sps, pps);
    EXPECT_EQ(list(p, 0), std::vector<uint8_t>(16, 20));
    EXPECT_EQ(list(p, 3), std::vector<uint8_t>(16, 40));
    // Without any lists every weight is 16: LevelScale4x4 is 16 · normAdjust.
    const LevelScaleTables flat =
        h264_params::build_level_scale(h264_scaling::build_matrices(std::nullopt, std::nullopt));
    // Tables are indexed [list][qP % 6][raster position]; in scale4x4[0][5][5], raster 5 is column
    // 1, row 1.
    EXPECT_EQ(flat.scale4x4[0][0][0], 160);
    EXPECT_EQ(flat.scale4x4[0][5][5], 16 * 29);
    EXPECT_EQ(flat.scale8x8[1][0][1], 16 * 19);
}

TEST(DpbSize, LevelsLevel1bAndVui) {
    // 120 x 68 macroblocks is 1920 x 1088. The 0x10 constraint bit at level 11 yields 4 frames
    // under profile 66 but 9 under profile 100, max_num_ref_frames 5 raises the level 40 result
    // from 4 to 5, and a VUI max_dec_frame_buffering of 2 replaces the level result.
    const struct {
        uint8_t profile, level, constraints;
        unsigned w, h, refs;
        std::optional<uint32_t> buffering;
        size_t expected;
    } cases[] = {
        {100, 40, 0, 120, 68, 1, {}, 4},  {100, 51, 0, 120, 68, 1, {}, 16}, {66, 11, 0x10, 11, 9, 1, {}, 4},
        {100, 11, 0x10, 11, 9, 1, {}, 9}, {100, 7, 0, 11, 9, 1, {}, 16},    {100, 40, 0, 120, 68, 5, {}, 5},
        {100, 40, 0, 120, 68, 1, 2, 2},
    };
    for (const auto& c : cases) {
        H264Sps s;
        s.profile_idc = c.profile;
        s.level_idc = c.level;
        s.constraint_flags = c.constraints;
        s.pic_width_in_mbs = c.w;
        s.pic_height_in_map_units = c.h;
        s.max_num_ref_frames = c.refs;
        if (c.buffering) {
            s.vui = Vui{};
            s.vui->max_dec_frame_buffering = c.buffering;
        }
        EXPECT_EQ(h264_params::dpb_size(s), c.expected) << int(c.level);
    }
}

TEST(Vui, ParsedFieldsAndEquality) {
    BitWriter w;
    w.flag(true).u(8, 255).u(16, 4).u(16, 3);  // aspect ratio
    w.flag(false);                             // overscan
    w.flag(true).u(3, 5).flag(true).flag(true).u(8, 1).u(8, 1).u(8, 1);
    w.flag(false).flag(false).flag(false).flag(false).flag(false);
    // The last two values are max_num_reorder_frames = 2 and max_dec_frame_buffering = 3.
    w.flag(true).flag(true).ue(0).ue(0).ue(16).ue(16).ue(2).ue(3);
    RbspReader r(w.data(), 0);
    auto vui = sps::parse_vui(r);
    ASSERT_TRUE(vui);
    EXPECT_EQ(vui->aspect_ratio->sar_width, 4);
    EXPECT_TRUE(vui->video_full_range_flag);
    EXPECT_EQ(vui->colour_description->matrix_coefficients, 1);
    EXPECT_EQ(vui->max_num_reorder_frames, 2u);
    EXPECT_EQ(vui->max_dec_frame_buffering, 3u);
    EXPECT_TRUE(vui->eq(*vui));
    // Dropping only the colour description is enough for eq to report a difference.
    Vui other = *vui;
    other.colour_description.reset();
    EXPECT_FALSE(vui->eq(other));
}

}  // namespace
}  // namespace slx::h264
