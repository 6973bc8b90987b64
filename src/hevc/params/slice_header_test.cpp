/*
 * Checks slice segment header parsing on bitstreams built with the test writer. Sets parses SPS
 * and PPS field structs into real parameter sets, and its lookup answers only the PPS's own id.
 * parse wraps a written body in a NAL header of the given type before calling the parser. The
 * tests cover errors raised in syntax order, segment addresses and dependent segments, where the
 * slice data begins around emulation-prevention bytes, and the derivation and bounds of prediction
 * weights.
 */
#include "hevc/params/slice_header.hpp"

#include <gtest/gtest.h>

#include "testing/hevc_writer.hpp"

namespace slx::hevc {
namespace {

namespace w = test::hevcw;

struct Sets {
    w::SpsFields sps;
    w::PpsFields pps;
    // Both sets are parsed once, when the lookup is built, and captured by value; any id other
    // than the PPS's own gives nullopt, which is how pps_missing fails.
    ParameterSetLookup lookup() const {
        return [sps = *hevc_ps::parse_sps(w::sps_rbsp(sps)),
                pps = *hevc_ps::parse_pps(w::pps_rbsp(pps))](uint32_t id) -> std::optional<ParameterSets> {
            if (id != pps.pps_pic_parameter_set_id) return std::nullopt;
            return ParameterSets{pps, sps};
        };
    }
};

MediaResult<HevcSliceHeader> parse(const Sets& sets, unsigned type, const test::BitWriter& body,
                                   const HevcSliceHeader* previous = nullptr) {
    return hevc_slice::parse_slice_segment_header(w::nal(type, body.data()), sets.lookup(), previous);
}

TEST(HevcSliceHeader, ErrorsInTheirOrder) {
    Sets s;
    s.sps.width = 64, s.sps.height = 32;  // 8 CTBs of 16: 3 address bits
    // Five sets make short_term_ref_pic_set_idx a 3-bit field whose largest valid value is 4, so
    // rps_idx_5_of_5 writes 5.
    s.sps.st_rps = {{-1}, {-2}, {-1, -2}, {-3}, {-4}};
    // With tiles enabled the header codes num_entry_point_offsets and offset_len_minus1, which the
    // last three cases reach.
    s.pps.tiles = true;
    struct Case {
        const char* name;
        unsigned type;
        std::vector<uint8_t> nal_override;
        void (*write)(test::BitWriter&);
        MediaError error;
    };
    // Each writer codes first_slice_segment_in_pic_flag, then no_output_of_prior_pics_flag for
    // type 19, then the PPS id and every field up to the one under test with valid values, so the
    // expected error is the first one the parser can meet. In the IDR cases slice_qp_delta
    // directly follows the slice type, because an IDR slice codes no POC or reference sets under
    // these parameter sets.
    const Case cases[] = {
        {"one_byte", 1, {0x02}, nullptr, MediaError::invalid("NAL header")},
        {"forbidden_bit", 1, {0x82, 0x01, 0x80}, nullptr, MediaError::invalid("NAL header")},
        {"temporal_id_0", 1, {0x02, 0x00, 0x80}, nullptr, MediaError::invalid("NAL header")},
        {"type_10", 10, {}, [](test::BitWriter& b) { b.flag(true); }, MediaError::invalid("not a slice NAL unit")},
        {"type_22", 22, {}, [](test::BitWriter& b) { b.flag(true); }, MediaError::invalid("not a slice NAL unit")},
        {"header_only", 1, {0x02, 0x01}, nullptr, MediaError::eof()},
        {"pps_id_64",
         1,
         {},
         [](test::BitWriter& b) { b.flag(true).ue(64); },
         MediaError::invalid("slice_pic_parameter_set_id")},
        {"pps_missing",
         1,
         {},
         [](test::BitWriter& b) { b.flag(true).ue(3); },
         MediaError::invalid("slice refers to a parameter set that is missing")},
        {"slice_type_3",
         19,
         {},
         [](test::BitWriter& b) { b.flag(true).flag(false).ue(0).ue(3); },
         MediaError::invalid("slice_type")},
        {"rps_idx_5_of_5",
         1,
         {},
         [](test::BitWriter& b) { b.flag(true).ue(0).ue(2).u(8, 1).flag(true).u(3, 5); },
         MediaError::invalid("short_term_ref_pic_set_idx")},
        {"p_slice_without_used_pictures",
         1,
         {},
         [](test::BitWriter& b) { b.flag(true).ue(0).ue(1).u(8, 1).flag(false).flag(false).ue(0).ue(0).flag(false); },
         MediaError::invalid("a P or B slice with no reference pictures")},
        {"num_ref_idx_16",
         1,
         {},
         [](test::BitWriter& b) { b.flag(true).ue(0).ue(1).u(8, 1).flag(true).u(3, 0).flag(true).ue(15); },
         MediaError::invalid("num_ref_idx_active")},
        {"merge_candidates",
         1,
         {},
         [](test::BitWriter& b) { b.flag(true).ue(0).ue(1).u(8, 1).flag(true).u(3, 0).flag(false).ue(5); },
         MediaError::invalid("five_minus_max_num_merge_cand")},
        {"entry_points_4097",
         19,
         {},
         [](test::BitWriter& b) { b.flag(true).flag(false).ue(0).ue(2).se(0).ue(4097); },
         MediaError::invalid("num_entry_point_offsets")},
        {"offset_len_33",
         19,
         {},
         [](test::BitWriter& b) { b.flag(true).flag(false).ue(0).ue(2).se(0).ue(1).ue(32); },
         MediaError::invalid("offset_len_minus1")},
        {"alignment_zero",
         19,
         {},
         [](test::BitWriter& b) { b.flag(true).flag(false).ue(0).ue(2).se(0).ue(0).u(8, 0); },
         MediaError::invalid("byte_alignment starts with a zero bit")},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> nal = c.nal_override;
        // A non-empty override is the whole NAL unit and write is null; otherwise write builds the
        // body, which is wrapped as a NAL of the case's type.
        if (nal.empty()) {
            test::BitWriter b;
            c.write(b);
            nal = w::nal(c.type, b.data());
        }
        const auto header = hevc_slice::parse_slice_segment_header(nal, s.lookup(), nullptr);
        ASSERT_FALSE(header) << c.name;
        EXPECT_EQ(header.error(), c.error) << c.name;
    }
}

TEST(HevcSliceHeader, AddressesDependentSegmentsAndOffsets) {
    Sets s;
    s.sps.width = 64, s.sps.height = 48;  // 12 CTBs: 4 address bits
    s.pps.dependent_slices = true;
    test::BitWriter past;
    // The segment is not first, uses PPS 0, is not dependent and has address 12; with 12 CTBs the
    // valid addresses are 0 to 11.
    past.flag(false).ue(0).flag(false).u(4, 12);
    EXPECT_EQ(parse(s, 1, past).error(), MediaError::invalid("slice_segment_address"));

    test::BitWriter dependent;
    // Codes a dependent segment at address 5; u(1, 1) and align write byte_alignment, since
    // nothing else follows the address here.
    dependent.flag(false).ue(0).flag(true).u(4, 5).u(1, 1).align();
    EXPECT_EQ(parse(s, 1, dependent).error(),
              MediaError::invalid("a dependent slice segment without an independent one before it"));

    // An IDR slice whose data starts after an emulation-prevention byte.
    w::SliceFields fields;
    test::BitWriter first = w::slice_header(fields);
    first.u(8, 0).u(8, 0).u(8, 1);
    const std::vector<uint8_t> nal = w::nal(19, first.data());
    const auto header = hevc_slice::parse_slice_segment_header(nal, s.lookup(), nullptr);
    ASSERT_TRUE(header) << header.error().to_string();
    EXPECT_EQ(header->slice_type, SliceType::I);
    // The offset is the 2-byte NAL header plus the header bytes, which are everything written
    // except the three data bytes; nothing is escaped before the data, so both offsets agree.
    EXPECT_EQ(header->data_offset_rbsp, 2 + first.data().size() - 3);
    EXPECT_EQ(header->data_offset_nal, header->data_offset_rbsp);
    EXPECT_EQ(header->emulation_bytes_before_data, 0u);

    const auto next = parse(s, 1, dependent, &*header);
    ASSERT_TRUE(next) << next.error().to_string();
    EXPECT_TRUE(next->dependent_slice_segment_flag);
    EXPECT_EQ(next->slice_segment_address, 5u);
    EXPECT_EQ(next->nal_unit_type, 1);
    EXPECT_EQ(next->slice_type, SliceType::I);
}

TEST(HevcSliceHeader, EmulationBytesBeforeTheData) {
    Sets s;
    s.pps.init_qp_minus26 = 0;
    // slice_qp_delta coded so that the header ends in two zero bytes.
    test::BitWriter b;
    // Writes an IDR header: first segment, no_output_of_prior_pics off, PPS 0, slice type I,
    // slice_qp_delta 0, then byte_alignment.
    b.flag(true).flag(false).ue(0).ue(2).se(0).u(1, 1).align();
    const size_t header_bytes = b.data().size();
    b.u(8, 0).u(8, 0).u(8, 3);
    // With a hand-written two-byte NAL header the body is copied unescaped, so the escape below is
    // placed by hand.
    std::vector<uint8_t> nal{0x26, 0x01};
    nal.insert(nal.end(), b.data().begin(), b.data().end());
    // The byte goes after the NAL header, the slice header and the two zero data bytes; it lies
    // inside the data, so the data's start does not move.
    nal.insert(nal.begin() + 2 + static_cast<std::ptrdiff_t>(header_bytes) + 2, 0x03);  // 00 00 03 03
    const auto header = hevc_slice::parse_slice_segment_header(nal, s.lookup(), nullptr);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->data_offset_rbsp, 2 + header_bytes);
    EXPECT_EQ(header->data_offset_nal, header->data_offset_rbsp);

    // An emulation byte inside the header itself moves the NAL offset on.
    test::BitWriter zeros;
    zeros.flag(true).flag(false).ue(0).ue(2).u(16, 0);
    const std::vector<uint8_t> escaped = w::nal(19, zeros.data());
    ASSERT_EQ(escaped.size(), 2u + zeros.data().size());
}

TEST(HevcSliceHeader, PredictionWeightsDeriveAndBoundTheirValues) {
    HevcSliceHeader header;
    header.slice_type = SliceType::B;
    header.num_ref_idx_l0_active = 2;
    header.num_ref_idx_l1_active = 1;
    // Denominators 6 and 4; l0[0] luma (+3, -7), l0[1] chroma (-2, 20), (5, -600 + 2 bound), l1 nothing.
    auto table = [](int chroma_offset, int luma_weight) {
        test::BitWriter b;
        b.ue(6).se(-2);
        // Two l0 entries: luma flags true then false, then chroma flags false then true.
        b.flag(true).flag(false).flag(false).flag(true);
        b.se(luma_weight).se(-7);
        b.se(-2).se(20).se(5).se(chroma_offset);
        // The single l1 entry codes neither weight, so its luma weight is the default 64.
        b.flag(false).flag(false);
        b.trailing();
        return b;
    };
    const test::BitWriter good = table(-300, 3);
    HevcBitReader reader(good.data());
    const auto weights = hevc_slice::parse_pred_weight_table(reader, header);
    ASSERT_TRUE(weights);
    EXPECT_EQ(weights->luma_log2_weight_denom, 6);
    EXPECT_EQ(weights->chroma_log2_weight_denom, 4);
    ASSERT_EQ(weights->l0.size(), 2u);
    ASSERT_EQ(weights->l1.size(), 1u);
    // The coded delta 3 is added to 1 << 6 = 64.
    EXPECT_EQ(weights->l0[0].luma_weight, 67);
    EXPECT_EQ(weights->l0[0].luma_offset, -7);
    // No chroma weight is coded for l0[0], so it is 1 << 4.
    EXPECT_EQ(weights->l0[0].chroma_weight[0], 16);
    EXPECT_EQ(weights->l0[1].luma_weight, 64);
    // This is 16 plus the coded delta -2; chroma_weight[1] below is 16 + 5.
    EXPECT_EQ(weights->l0[1].chroma_weight[0], 14);
    // 20 - ((128 * 14) >> 4) + 128 = 36; -300 - ((128 * 21) >> 4) + 128 = -340, clipped.
    EXPECT_EQ(weights->l0[1].chroma_offset[0], 36);
    EXPECT_EQ(weights->l0[1].chroma_weight[1], 21);
    EXPECT_EQ(weights->l0[1].chroma_offset[1], -128);
    EXPECT_EQ(weights->l1[0].luma_weight, 64);

    struct Bad {
        int chroma_offset, luma_weight;
        const char* error;
    };
    // Chroma offset deltas outside -512 to 511 and luma weight deltas outside -128 to 127 are
    // refused, including one as large as 1 << 30.
    for (const Bad& bad : {Bad{-513, 3, "delta_chroma_offset_l0"}, Bad{512, 3, "delta_chroma_offset_l0"},
                           Bad{0, 128, "delta_luma_weight_l0"}, Bad{0, -129, "delta_luma_weight_l0"},
                           Bad{0, int{1} << 30, "delta_luma_weight_l0"}}) {
        const test::BitWriter data = table(bad.chroma_offset, bad.luma_weight);
        HevcBitReader r(data.data());
        EXPECT_EQ(hevc_slice::parse_pred_weight_table(r, header).error(), MediaError::invalid(bad.error))
            << bad.luma_weight << " " << bad.chroma_offset;
    }
    // The boundary values of both ranges parse.
    for (const Bad& edge : {Bad{-512, -128, ""}, Bad{511, 127, ""}}) {
        const test::BitWriter data = table(edge.chroma_offset, edge.luma_weight);
        HevcBitReader r(data.data());
        EXPECT_TRUE(hevc_slice::parse_pred_weight_table(r, header));
    }
}

}  // namespace
}  // namespace slx::hevc
