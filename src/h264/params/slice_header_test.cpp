/*
 * Exercises slice-header parsing, picture order count derivation and the new-picture test against
 * small hand-built bitstreams. Tables supplies one SPS and one PPS, and start writes the leading
 * fields every case shares. Each test then appends the rest of the syntax bit by bit before
 * calling parse, which hands the bytes and the NAL-level flags to parse_slice_header. Expectations
 * compare error_of with exact H264Error values, so the wording of each parser message is part of
 * what is checked. The POC tests skip parsing: they fill PocState and a header directly and call
 * poc::compute.
 */
#include <gtest/gtest.h>

#include "h264/params/params.hpp"
#include "h264/params/slice_header.hpp"
#include "h264/picture/poc.hpp"
#include "testing/h264_writer.hpp"

namespace slx::h264 {
namespace {

using test::BitWriter;

// Parameter-set tables with SPS 0 (POC type 0, lsb 4 bits) and PPS 0, whose
// defaults have 17 list-0 references so that the count check can fire.
struct Tables {
    SpsTable sps;
    PpsTable pps;
    // The SPS keeps the default frame_mbs_only_flag and 4-bit frame_num and POC lsb, which is why
    // start writes both as u(4) with no field flags between them; l0_default sets the PPS list-0
    // default and deblocking decides whether headers carry the deblocking fields.
    Tables(uint32_t l0_default = 1, bool deblocking = true) {
        H264Sps s;
        s.pic_order_cnt_type = 0;
        s.pic_width_in_mbs = s.pic_height_in_map_units = 2;
        h264_params::store_sps(sps, s);
        H264Pps p;
        p.num_ref_idx_l0_default_active = l0_default;
        p.deblocking_filter_control_present_flag = deblocking;
        h264_params::store_pps(pps, p);
    }
};

H264Result<ParsedSlice> parse(const BitWriter& w, const Tables& t, bool idr = false, uint8_t ref_idc = 1) {
    return parse_slice_header(w.data(), idr, ref_idc, t.sps, t.pps);
}

// first_mb, slice_type, pps id, frame_num (4 bits), pic_order_cnt_lsb (4 bits).
BitWriter start(unsigned slice_type, unsigned pps_id = 0) {
    BitWriter w;
    // Ends right after pic_order_cnt_lsb, since a non-IDR slice has no idr_pic_id and this PPS
    // adds no POC delta.
    w.ue(0).ue(slice_type).ue(pps_id).u(4, 0).u(4, 0);
    return w;
}

TEST(SliceHeader, TypesAndParameterSets) {
    const Tables t;
    // 9 is above 4, so besides mapping to SI the type is expected to be marked fixed; ue(0) and
    // se(0) both write a single 1 bit, standing for slice_qp_delta and slice_qs_delta, and ue(1)
    // turns deblocking off.
    BitWriter si = start(9);
    si.ue(0).se(0).ue(1).trailing();  // no marking flag: nal_ref_idc 0
    auto parsed = parse(si, t, false, 0);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->header.slice_type, SliceSI);
    EXPECT_TRUE(parsed->header.slice_type_fixed);
    // 10 is one past the largest coded slice_type, 9.
    EXPECT_EQ(error_of(parse(start(10), t)), H264Error::invalid("slice_type out of range"));
    // PPS id 1 is asked for while only id 0 is stored.
    EXPECT_EQ(error_of(parse(start(7, 1), t)), H264Error::invalid("slice refers to a missing PPS"));
    // A second PPS with the default id 0 points at SPS 5; the expected error relies on the lookup
    // finding this one rather than the first.
    Tables orphan;
    H264Pps p;
    p.seq_parameter_set_id = 5;
    h264_params::store_pps(orphan.pps, p);
    EXPECT_EQ(error_of(parse(start(7), orphan)), H264Error::invalid("slice refers to a missing SPS"));
}

TEST(SliceHeader, ActiveReferenceCounts) {
    const Tables many(17);
    BitWriter p = start(5);
    // Override flag 0, list-0 modification flag 0, adaptive marking flag 0, then QP delta and
    // deblocking; the PPS default of 17 is then used and rejected.
    p.flag(false).flag(false).flag(false).se(0).ue(1).trailing();
    EXPECT_EQ(error_of(parse(p, many)), H264Error::invalid("num_ref_idx_active out of range"));
    BitWriter overridden = start(5);
    overridden.flag(true).ue(15).flag(false).flag(false).se(0).ue(1).trailing();
    auto ok = parse(overridden, many);
    ASSERT_TRUE(ok);
    // ue(15) is the count minus 1, so 16 is accepted when coded explicitly.
    EXPECT_EQ(ok->header.num_ref_idx_l0_active, 16u);
    // A P slice reads no list-1 count, so it stays 0.
    EXPECT_EQ(ok->header.num_ref_idx_l1_active, 0u);
    BitWriter intra = start(7);
    intra.flag(false).se(0).ue(1).trailing();
    auto i = parse(intra, many);
    ASSERT_TRUE(i);
    EXPECT_EQ(i->header.num_ref_idx_l0_active, 0u);
    EXPECT_FALSE(i->header.ref_pic_list_modification_l0);
}

TEST(SliceHeader, OperationLists) {
    const Tables t;
    // Writes list-0 commands as pairs (idc 0, difference 0) and then last_idc, where 3 ends the
    // list; 66 pairs pass and 67 fail, so the closing 3 is not counted against
    // max_header_operations.
    const auto modifications = [&](int pairs, unsigned last_idc) {
        BitWriter w = start(5);
        w.flag(false).flag(true);
        for (int i = 0; i < pairs; ++i) w.ue(0).ue(0);
        w.ue(last_idc).flag(false).se(0).ue(1).trailing();
        return parse(w, t);
    };
    EXPECT_TRUE(modifications(66, 3));
    EXPECT_EQ(error_of(modifications(67, 3)), H264Error::invalid("too many reference list modifications"));
    // 4 is above 3, the highest idc, and fails on the first command.
    EXPECT_EQ(error_of(modifications(0, 4)), H264Error::invalid("modification_of_pic_nums_idc out of range"));
    // Writes adaptive marking as repeated MMCO 1 with difference 0, then last, where 0 ends the
    // list; 7 is above 6, the highest operation.
    const auto marking = [&](int ops, unsigned last) {
        BitWriter w = start(5);
        w.flag(false).flag(false).flag(true);
        for (int i = 0; i < ops; ++i) w.ue(1).ue(0);
        w.ue(last).se(0).ue(1).trailing();
        return parse(w, t);
    };
    EXPECT_TRUE(marking(66, 0));
    EXPECT_EQ(error_of(marking(67, 0)), H264Error::invalid("too many memory management operations"));
    EXPECT_EQ(error_of(marking(0, 7)), H264Error::invalid("memory_management_control_operation out of range"));
}

TEST(SliceHeader, QpAndDeblocking) {
    const Tables t;
    // pic_init_qp defaults to 26, so slice QP is 26 + qp_delta; idc 1 turns the filter off and no
    // offsets follow, so they are written only for other idc values.
    const auto with = [&](int qp_delta, unsigned idc, int alpha) {
        BitWriter w = start(7);
        w.flag(false).se(qp_delta).ue(idc);
        if (idc != 1) w.se(alpha).se(0);
        w.trailing();
        return parse(w, t);
    };
    // 26 + 25 = 51 passes, while 26 + 26 = 52 and 26 − 27 = −1 are rejected; alpha −6 passes and
    // −7 fails; idc 3 is above 2.
    EXPECT_TRUE(with(25, 0, 0));
    EXPECT_EQ(error_of(with(26, 0, 0)), H264Error::invalid("slice QP out of range"));
    EXPECT_EQ(error_of(with(-27, 0, 0)), H264Error::invalid("slice QP out of range"));
    EXPECT_TRUE(with(0, 0, -6));
    EXPECT_EQ(error_of(with(0, 0, -7)), H264Error::invalid("deblocking offset out of range"));
    EXPECT_EQ(error_of(with(0, 3, 0)), H264Error::invalid("disable_deblocking_filter_idc out of range"));
    // With the filter off no offset is read, so the field keeps its default 0.
    auto off = with(0, 1, 0);
    ASSERT_TRUE(off);
    EXPECT_EQ(off->header.slice_alpha_c0_offset_div2, 0);
    // Two faults: the earlier step reports.
    BitWriter two = start(7);
    // QP delta 40 gives 66, and idc 5 is out of range as well.
    two.flag(false).se(40).ue(5).trailing();
    EXPECT_EQ(error_of(parse(two, t)), H264Error::invalid("slice QP out of range"));
    // A header cut short.
    BitWriter cut = start(7);
    // Nothing follows pic_order_cnt_lsb, so reading the next field runs out of bits.
    EXPECT_EQ(error_of(parse(cut, t)), H264Error::eof());
}

TEST(SliceHeader, MarkingPresence) {
    const Tables t;
    BitWriter idr;
    // In an IDR slice idr_pic_id (3) sits between frame_num and pic_order_cnt_lsb, and the marking
    // is two flags, no_output_of_prior_pics_flag 0 and long_term_reference_flag 1, with no
    // operation list.
    idr.ue(0).ue(7).ue(0).u(4, 0).ue(3).u(4, 0).flag(false).flag(true).se(0).ue(1).trailing();
    auto parsed = parse(idr, t, true, 3);
    ASSERT_TRUE(parsed);
    ASSERT_TRUE(parsed->header.dec_ref_pic_marking);
    EXPECT_TRUE(parsed->header.dec_ref_pic_marking->long_term_reference_flag);
    EXPECT_TRUE(parsed->header.dec_ref_pic_marking->operations.empty());
    EXPECT_EQ(parsed->header.idr_pic_id, 3u);
    BitWriter non_ref = start(7);
    // With nal_ref_idc 0 no marking syntax exists, so only QP delta and deblocking follow and the
    // optional stays empty.
    non_ref.se(0).ue(1).trailing();
    auto nr = parse(non_ref, t, false, 0);
    ASSERT_TRUE(nr);
    EXPECT_FALSE(nr->header.dec_ref_pic_marking);
}

TEST(SliceHeader, FmoIsUnsupportedAfterTheOtherChecks) {
    Tables t;
    H264Pps p;
    p.num_slice_groups = 2;
    // The replacing PPS 0 has deblocking_filter_control_present_flag false by default, so the
    // header ends after the QP delta and, being otherwise valid, reaches the slice-group check.
    h264_params::store_pps(t.pps, p);
    BitWriter w = start(7);
    w.flag(false).se(0).trailing();
    EXPECT_EQ(error_of(parse(w, t)), H264Error::unsupported("slice groups (FMO)"));
}

// POC.

H264Sps poc_sps(uint32_t type) {
    // 4-bit lsb and frame_num give MaxPicOrderCntLsb and MaxFrameNum of 16.
    H264Sps s;
    s.pic_order_cnt_type = type;
    s.log2_max_pic_order_cnt_lsb = 4;
    s.log2_max_frame_num = 4;
    return s;
}

TEST(Poc, Type0LsbWrap) {
    const H264Sps s = poc_sps(0);
    const struct {
        int32_t prev_msb, prev_lsb;
        uint32_t lsb;
        int32_t top;
    } cases[] = {{0, 14, 2, 18}, {0, 2, 14, -2}, {0, 0, 8, 8}, {2147483632, 14, 2, INT32_MIN + 2}};
    for (const auto& c : cases) {
        PocState st;
        st.prev_pic_order_cnt_msb = c.prev_msb;
        st.prev_pic_order_cnt_lsb = c.prev_lsb;
        H264SliceHeader h;
        h.nal_ref_idc = 1;
        h.pic_order_cnt_lsb = c.lsb;
        EXPECT_EQ(poc::compute(st, s, h).top_field_order_cnt, c.top) << c.prev_lsb << " " << c.lsb;
    }
}

TEST(Poc, Type2FrameNumWrap) {
    const H264Sps s = poc_sps(2);
    PocState st;
    st.prev_frame_num = 2;
    H264SliceHeader h;
    h.frame_num = 3;
    h.nal_ref_idc = 1;
    // frame_num 3 after 2 keeps offset 0, so a reference picture gets 2 × 3 = 6 and a
    // non-reference one 6 − 1 = 5.
    EXPECT_EQ(poc::compute(st, s, h).pic_order_cnt, 6);
    h.nal_ref_idc = 0;
    EXPECT_EQ(poc::compute(st, s, h).pic_order_cnt, 5);
    // frame_num falling from 15 to 0 adds MaxFrameNum to the offset: 2 × (16 + 0) = 32.
    st.prev_frame_num = 15;
    h.frame_num = 0;
    h.nal_ref_idc = 1;
    const PocValues v = poc::compute(st, s, h);
    EXPECT_EQ(v.frame_num_offset, 16);
    EXPECT_EQ(v.pic_order_cnt, 32);
    // An IDR picture gets 0 whatever the offset.
    h.idr_pic_flag = true;
    EXPECT_EQ(poc::compute(st, s, h).pic_order_cnt, 0);
}

TEST(Poc, Type1Cycles) {
    H264Sps s = poc_sps(1);
    s.offset_for_non_ref_pic = -5;
    H264SliceHeader h;
    h.frame_num = 3;
    h.nal_ref_idc = 0;
    PocState st;
    // With no cycle entries the expected count is 0, and the non-reference offset −5 is added.
    EXPECT_EQ(poc::compute(st, s, h).pic_order_cnt, -5);  // empty cycle
    s.offset_for_ref_frame = {2, 4};
    h.nal_ref_idc = 1;
    // absFrameNum 3: one whole cycle (6) and entry 0 (2).
    EXPECT_EQ(poc::compute(st, s, h).pic_order_cnt, 8);
    // Offsets near the 32-bit limit wrap instead of overflowing.
    s.offset_for_ref_frame = {INT32_MAX, INT32_MAX};
    // frame_num 15 gives seven whole cycles of 2 × INT32_MAX; the result is discarded, so the call
    // only has to finish.
    h.frame_num = 15;
    (void)poc::compute(st, s, h);
}

TEST(IsNewPicture, FirstSliceTest) {
    H264SliceHeader a;
    a.nal_ref_idc = 1;
    H264SliceHeader b = a;
    b.first_mb_in_slice = 5;
    b.slice_qp_delta = 3;
    // first_mb_in_slice and slice_qp_delta differ without starting a new picture, and nal_ref_idc
    // 1 against 3 counts as the same.
    EXPECT_FALSE(is_new_picture(a, b, 0));
    b.nal_ref_idc = 3;
    EXPECT_FALSE(is_new_picture(a, b, 0));
    // nal_ref_idc matters only when exactly one side is 0.
    b.nal_ref_idc = 0;
    EXPECT_TRUE(is_new_picture(a, b, 0));
    b = a;
    // pic_order_cnt_lsb is compared under POC type 0 but not under type 2.
    b.pic_order_cnt_lsb = 2;
    EXPECT_TRUE(is_new_picture(a, b, 0));
    EXPECT_FALSE(is_new_picture(a, b, 2));
    b = a;
    // Two IDR slices with different idr_pic_id start a new picture.
    a.idr_pic_flag = b.idr_pic_flag = true;
    b.idr_pic_id = 1;
    EXPECT_TRUE(is_new_picture(a, b, 2));
    b = a;
    // A different frame_num starts a new picture.
    b.frame_num = 1;
    EXPECT_TRUE(is_new_picture(a, b, 2));
}

}  // namespace
}  // namespace slx::h264
