/*
 * Checks parse_sps by building SPS RBSPs from a struct of writer fields, changing one or two of
 * them and expecting either acceptance or one exact MediaError. The remaining tests check values
 * as stored, the derived CTB count and slice address width, a short-term RPS predicted from an
 * earlier set and scaling-list parsing. The bit-level tests feed hand-written bit strings straight
 * to the sub-parsers through HevcBitReader.
 */
#include "hevc/params/sps.hpp"

#include <gtest/gtest.h>

#include "hevc/params/slice_header.hpp"
#include "testing/hevc_writer.hpp"

namespace slx::hevc {
namespace {

namespace w = test::hevcw;

// Serialises the fields with the test writer and parses the result, so every case runs through the
// real bit layout.
MediaResult<HevcSps> parse(const w::SpsFields& f) { return hevc_ps::parse_sps(w::sps_rbsp(f)); }

struct SpsCase {
    const char* name;
    // Applied to default-constructed fields, so each case differs from the defaults only in what
    // it sets.
    void (*change)(w::SpsFields&);
    std::optional<MediaError> error;  // none: accepted
};

class SpsChecks : public testing::TestWithParam<SpsCase> {};

// A refused case has to match the expected error exactly; an accepted case prints the unexpected
// error on failure.
TEST_P(SpsChecks, RefusesOrAccepts) {
    w::SpsFields f;
    GetParam().change(f);
    const auto sps = parse(f);
    if (GetParam().error) EXPECT_EQ(sps.error(), *GetParam().error);
    else EXPECT_TRUE(sps) << sps.error().to_string();
}

// Shared by every case that expects the picture size to be refused.
const MediaError picture_size = MediaError::invalid("picture size");

// Several accepted cases mark limits parse_sps leaves alone: 6000x6000 passes although it is named
// above level 6.2, transform hierarchy depth 300 passes, and a PCM size range that reaches past
// the CTB passes. A profile_idc of 0 is resolved from the compatibility flags, so the flag for
// profile 2 is accepted and the one for 5 is refused. Luma and chroma depths have to match, 9 bits
// are refused, a conformance window as wide as the picture is refused, and 17 POC LSB bits are one
// too many.
INSTANTIATE_TEST_SUITE_P(
    Hevc, SpsChecks,
    testing::Values(
        SpsCase{"width_16384", [](w::SpsFields& f) { f.width = 16384, f.height = 16; }, {}},
        SpsCase{"width_16385", [](w::SpsFields& f) { f.width = 16385; }, picture_size},
        SpsCase{"width_0", [](w::SpsFields& f) { f.width = 0; }, picture_size},
        SpsCase{"width_100_min_cb_8", [](w::SpsFields& f) { f.width = 100; }, picture_size},
        SpsCase{"uhd_8192x4320", [](w::SpsFields& f) { f.width = 8192, f.height = 4320; }, {}},
        SpsCase{"above_level_6_2", [](w::SpsFields& f) { f.width = 6000, f.height = 6000; }, {}},
        SpsCase{"profile_space", [](w::SpsFields& f) { f.profile_idc = 0; },
                MediaError::unsupported("HEVC profile other than Main and Main 10")},
        SpsCase{"profile_from_flag_2", [](w::SpsFields& f) { f.profile_idc = 0, f.compatibility = 0x20000000; }, {}},
        SpsCase{"profile_from_flag_5", [](w::SpsFields& f) { f.profile_idc = 0, f.compatibility = 0x04000000; },
                MediaError::unsupported("HEVC profile other than Main and Main 10")},
        SpsCase{"profile_5", [](w::SpsFields& f) { f.profile_idc = 5; },
                MediaError::unsupported("HEVC profile other than Main and Main 10")},
        SpsCase{"profile_4_main10",
                [](w::SpsFields& f) { f.profile_idc = 4, f.bit_depth_luma_minus8 = f.bit_depth_chroma_minus8 = 2; },
                {}},
        SpsCase{"chroma_422", [](w::SpsFields& f) { f.chroma_format_idc = 2; },
                MediaError::unsupported("chroma format other than 4:2:0")},
        SpsCase{"depth_10_8", [](w::SpsFields& f) { f.bit_depth_luma_minus8 = 2; },
                MediaError::unsupported("bit depth other than 8 or 10")},
        SpsCase{"depth_9", [](w::SpsFields& f) { f.bit_depth_luma_minus8 = f.bit_depth_chroma_minus8 = 1; },
                MediaError::unsupported("bit depth other than 8 or 10")},
        SpsCase{"window_whole_width",
                [](w::SpsFields& f) { f.window = true, f.window_offsets[0] = 16, f.window_offsets[1] = 16; },
                MediaError::invalid("conformance window")},
        SpsCase{"poc_lsb_16_bits", [](w::SpsFields& f) { f.log2_max_poc_lsb_minus4 = 12; }, {}},
        SpsCase{"poc_lsb_17_bits", [](w::SpsFields& f) { f.log2_max_poc_lsb_minus4 = 13; },
                MediaError::invalid("log2_max_pic_order_cnt_lsb")},
        SpsCase{"reorder_above_buffering", [](w::SpsFields& f) { f.max_num_reorder = 1; },
                MediaError::invalid("decoded picture buffer sizes")},
        SpsCase{"buffering_16", [](w::SpsFields& f) { f.max_dec_pic_buffering_minus1 = 16; },
                MediaError::invalid("decoded picture buffer sizes")},
        SpsCase{
            "ctb_64_tb_4_to_32", [](w::SpsFields& f) { f.log2_diff_max_min_cb = 3, f.log2_diff_max_min_tb = 3; }, {}},
        SpsCase{"min_tb_equals_min_cb", [](w::SpsFields& f) { f.log2_min_tb_minus2 = 1, f.log2_diff_max_min_tb = 0; },
                MediaError::invalid("coding or transform block sizes")},
        SpsCase{"ctb_128", [](w::SpsFields& f) { f.log2_diff_max_min_cb = 4; },
                MediaError::invalid("coding or transform block sizes")},
        SpsCase{"hierarchy_depth_past_the_block_sizes",
                [](w::SpsFields& f) { f.depth_intra = 3, f.depth_inter = 300; },
                {}},
        SpsCase{"hierarchy_depth_2", [](w::SpsFields& f) { f.depth_intra = 2, f.depth_inter = 2; }, {}},
        SpsCase{"pcm_deeper_than_video", [](w::SpsFields& f) { f.pcm = true, f.pcm_depth_luma_minus1 = 8; },
                MediaError::invalid("pcm sample bit depth")},
        SpsCase{"pcm_larger_than_ctb", [](w::SpsFields& f) { f.pcm = true, f.pcm_log2_diff = 2; }, {}},
        SpsCase{"pcm_32_min_cb_64",
                [](w::SpsFields& f) {
                    // log2_min_cb_minus3 = 3 makes the minimum coding block 64, and a zero
                    // difference makes the CTB 64 as well; the 128x128 picture is a whole number
                    // of those blocks.
                    f.width = f.height = 128, f.log2_min_cb_minus3 = 3, f.log2_diff_max_min_cb = 0;
                    // pcm_log2_min_minus3 = 2 gives 32-sample PCM blocks, smaller than the
                    // 64-sample minimum coding block, and the case expects this to be accepted.
                    f.pcm = true, f.pcm_log2_min_minus3 = 2;
                },
                {}},
        SpsCase{"pcm_8_to_16", [](w::SpsFields& f) { f.pcm = true, f.pcm_log2_diff = 1; }, {}},
        SpsCase{"range_extension_neutral", [](w::SpsFields& f) { f.range_extension = true; }, {}},
        SpsCase{"range_extension_tools", [](w::SpsFields& f) { f.range_extension = true, f.range_tools = 4; },
                MediaError::unsupported("range extension coding tools")},
        SpsCase{"rps_17_pictures",
                [](w::SpsFields& f) {
                    // Nine negative and eight positive deltas: each count alone is within the
                    // limit of 16, so only the check on their sum of 17 refuses the set.
                    f.st_rps = {{-1, -2, -3, -4, -5, -6, -7, -8, -9, 1, 2, 3, 4, 5, 6, 7, 8}};
                },
                MediaError::invalid("too many pictures in a short-term RPS")}),
    [](const auto& info) { return std::string(info.param.name); });

// Checks that values are stored in their derived form rather than as coded, and that the VUI
// colour fields reach the record.
TEST(HevcSps, FieldsAsStored) {
    w::SpsFields f;
    f.width = 1920, f.height = 1088;
    f.window = true;
    f.window_offsets[3] = 4;
    f.vui = true;
    f.matrix_coeffs = 6;
    f.full_range = true;
    const auto sps = parse(f);
    ASSERT_TRUE(sps);
    // The offset is coded as 4 and stored as 8, which means it is kept in luma samples, two per
    // chroma row for 4:2:0.
    EXPECT_EQ(sps->conf_win_bottom_offset, 8u);
    EXPECT_EQ(sps->max_pic_order_cnt_lsb, 256u);
    EXPECT_EQ(sps->video_signal.matrix_coeffs, 6);
    EXPECT_TRUE(sps->video_signal.video_full_range_flag);
    // 1920 / 16 = 120 columns, and 1088 / 16 = 68 rows exactly, with the default 16-sample CTB.
    EXPECT_EQ(sps->pic_size_in_ctbs(), 120u * 68u);

    // A VUI cut short.
    std::vector<uint8_t> rbsp = w::sps_rbsp(f);
    // Dropping the last three bytes ends the stream inside the VUI, which has to be reported as
    // end of data, not as invalid syntax.
    rbsp.resize(rbsp.size() - 3);
    EXPECT_EQ(hevc_ps::parse_sps(rbsp).error(), MediaError::eof());
}

// The slice address takes Ceil(Log2(CTB count)) bits. log2_diff_max_min_cb = 1 makes 16-sample
// CTBs, so 16x16 is one CTB and 0 bits, 32x16 is two CTBs and 1 bit, 1920x16 is 120 CTBs and 7
// bits (up to 128), and 2064x16 is 129 CTBs and 8 bits.
TEST(HevcSps, AddressBits) {
    w::SpsFields f;
    for (auto [width, height, bits] :
         {std::tuple{16u, 16u, 0u}, {32u, 16u, 1u}, {16u * 120, 16u, 7u}, {16u * 129, 16u, 8u}}) {
        f.width = width, f.height = height;
        f.log2_diff_max_min_cb = 1;
        const auto sps = parse(f);
        ASSERT_TRUE(sps);
        EXPECT_EQ(hevc_slice::address_bits(*sps), bits) << width;
    }
}

TEST(HevcSps, ShortTermSetPredictedFromAnother) {
    // Set 0: -1 and +2; set 1 of two, predicted from it with deltaRps -1:
    // the candidates are -1 - 1, +2 - 1 and deltaRps itself.
    test::BitWriter w;
    // Set 0 has index 0, so no prediction flag comes first. The bits are one negative and one
    // positive picture, then delta_poc_s0_minus1 = 0 giving -1, and delta_poc_s1_minus1 = 1 giving
    // +2, each marked as used.
    w.ue(1).ue(1).ue(0).flag(true).ue(1).flag(true);  // set 0: {-1 used}, {+2 used}
    // Index 1 differs from the set count 2, so no delta_idx is coded and set 0 becomes the
    // reference.
    w.flag(true).flag(true).ue(0);                    // predicted, delta_rps_sign 1, abs_delta_rps_minus1 0
    // The reference holds two deltas, so count + 1 = 3 flags are read. Each is true, so no
    // use_delta_flag follows.
    for (int j = 0; j < 3; ++j) w.flag(true);         // used_by_curr_pic_flag for -1, +2 and deltaRps
    HevcBitReader r(w.data());
    std::vector<StRefPicSet> sets;
    auto first = hevc_ps::parse_st_ref_pic_set(r, 0, 2, sets);
    ASSERT_TRUE(first);
    sets.push_back(*first);
    auto second = hevc_ps::parse_st_ref_pic_set(r, 1, 2, sets);
    ASSERT_TRUE(second) << second.error().to_string();
    // Traced through the derivation: +2 - 1 = +1 is not negative and is skipped for S0, deltaRps
    // -1 is kept, and -1 - 1 = -2 is kept, giving {-1, -2}. For S1 only +2 - 1 = +1 is positive.
    EXPECT_EQ(second->delta_poc_s0, (std::vector<int32_t>{-1, -2}));
    EXPECT_EQ(second->delta_poc_s1, (std::vector<int32_t>{1}));

    // A slice's set (index = count) naming a set beyond the first.
    test::BitWriter bad;
    // Index 1 equals the count 1, which is the slice-header case, so delta_idx_minus1 = 1 is read.
    // The reference index 1 - 2 = -1 is then refused.
    bad.flag(true).ue(1);
    HevcBitReader rb(bad.data());
    EXPECT_EQ(hevc_ps::parse_st_ref_pic_set(rb, 1, 1, sets).error(),
              MediaError::invalid("short-term RPS predicts from a set that does not exist"));
}

// Scaling-list coefficients are built from signed deltas and wrap modulo 256 rather than being
// refused.
TEST(HevcSps, ScalingListCoefficientsWrap) {
    test::BitWriter w;
    // 4x4 matrix 0 coded explicitly: 8 + 242 = 250, then + 10 = 4 (mod 256).
    w.flag(true).se(242).se(10);
    // Zero deltas repeat the last coefficient, so entries 2 to 15 stay at 4.
    for (int i = 2; i < 16; ++i) w.se(0);
    // The other five 4x4 matrices are predicted with delta 0; the 32x32 expectations below show
    // delta 0 giving the default list.
    for (int m = 1; m < 6; ++m) w.flag(false).ue(0);
    // All six 8x8 and all six 16x16 matrices take the same default path.
    for (int size = 1; size < 3; ++size)
        for (int m = 0; m < 6; ++m) w.flag(false).ue(0);
    w.flag(false).ue(0).flag(false).ue(1);  // 32x32: default, then a copy of it
    HevcBitReader r(w.data());
    const auto lists = hevc_ps::parse_scaling_list_data(r);
    ASSERT_TRUE(lists) << lists.error().to_string();
    EXPECT_EQ(lists->lists_4x4[0][0], 250);
    EXPECT_EQ(lists->lists_4x4[0][1], 4);
    EXPECT_EQ(lists->lists_32x32[1], lists->lists_32x32[0]);
    // The copied matrix also takes its DC value from the source default, 16.
    EXPECT_EQ(lists->dc_32x32[1], 16);

    test::BitWriter before;
    // Matrix 0 predicting with delta 1 would name a matrix before the first one.
    before.flag(false).ue(1);
    HevcBitReader rb(before.data());
    EXPECT_EQ(hevc_ps::parse_scaling_list_data(rb).error(),
              MediaError::invalid("scaling list refers to a matrix before the first"));
}

}  // namespace
}  // namespace slx::hevc
