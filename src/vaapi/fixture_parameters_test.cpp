// The libva parameters of real streams, checked against what each stream
// codes: every picture's parameter buffer against its own SPS and PPS, the
// slices' offsets against their headers and bytes, the scaling matrix
// against the coded lists.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>

#include "hevc/front_end.hpp"
#include "testing/fake_va/fake_va_session.hpp"
#include "testing/video_fixture.hpp"
#include "vaapi/decoder.hpp"

namespace slx::vaapi {
namespace {

// The pictures of a stream as the shared front end activates them, each
// with copies of its own parameter sets and slice segments.
std::vector<hevc::ActivePicture> activated_pictures(const test::VideoPackets& video) {
    // The front end here is separate from the decoder's, so the pictures it yields are an
    // independent record of what each stream codes.
    hevc::PictureFrontEnd front;
    std::vector<hevc::ActivePicture> out;
    EXPECT_TRUE(front.configure(video.track.extradata));
    // Each picture that is ready is reported decoded and only then moved into the result, while it
    // is still whole; a take with no picture ready does nothing.
    const auto take = [&]() -> MediaResult<void> {
        auto picture = front.take_picture();
        if (!picture) return std::unexpected(picture.error());
        if (*picture) {
            front.picture_decoded(**picture);
            out.push_back(std::move(**picture));
        }
        return {};
    };
    // take is handed to every packet, so each picture is collected as the packets complete it.
    for (const Packet& packet : video.packets) EXPECT_TRUE(front.send_packet(packet, take));
    // One last take after all packets collects a picture still held by the front end.
    EXPECT_TRUE(take());
    return out;
}

// The emulation-prevention bytes among the first `length` bytes of a NAL
// unit: a 0x03 after two zero bytes, the zero run starting again after it.
uint64_t emulation_bytes(std::span<const uint8_t> nal, uint64_t length) {
    // zeros counts the consecutive zero bytes just read; only bytes before length are scanned.
    uint64_t found = 0;
    unsigned zeros = 0;
    for (uint64_t i = 0; i < length && i < nal.size(); ++i) {
        // An escape resets the zero run, so 00 00 03 00 00 03 counts 2. A run of three zeros
        // before 03 also counts, since any run of two or more qualifies.
        if (zeros >= 2 && nal[i] == 0x03) {
            ++found;
            zeros = 0;
            continue;
        }
        zeros = nal[i] == 0 ? zeros + 1 : 0;
    }
    return found;
}

// One checked field: its name for the failure message, the value sent in the libva buffer, and the
// value worked out from the stream.
struct Field {
    const char* name;
    int64_t sent;
    int64_t coded;
};

// Every mismatch is reported under its field's name, and checking goes on past it.
void expect_fields(const std::vector<Field>& fields) {
    for (const Field& f : fields) EXPECT_EQ(f.sent, f.coded) << f.name;
}

bool every_slice_is(const hevc::ActivePicture& a, hevc::SliceType type) {
    return std::all_of(a.pending.headers.begin(), a.pending.headers.end(),
                       [&](const hevc::HevcSliceHeader& h) { return h.slice_type == type; });
}

// Decides NoBiPredFlag, which must be cleared as soon as one slice segment is a B slice.
bool some_slice_is(const hevc::ActivePicture& a, hevc::SliceType type) {
    return std::any_of(a.pending.headers.begin(), a.pending.headers.end(),
                       [&](const hevc::HevcSliceHeader& h) { return h.slice_type == type; });
}

// Checks one picture's parameter buffer against the SPS, PPS and first slice header that the front
// end activated for it. The first header must exist, since it is read without a check.
void expect_coded_parameters(const VAPictureParameterBufferHEVC& p, const hevc::ActivePicture& a) {
    const hevc::HevcSps& sps = a.sps;
    const hevc::HevcPps& pps = a.pps;
    const hevc::HevcSliceHeader& first = a.pending.headers.front();
    const auto& f = p.pic_fields.bits;
    const auto& s = p.slice_parsing_fields.bits;
    // Without PCM its sizes are 0, and the differences that would go below 0 are sent as 0.
    const auto pcm = [](int value) { return std::max(value, 0); };
    // Most fields are compared directly. Minus-style fields are checked by subtraction, so a bit
    // depth of 10 must be sent as 2. nal_unit_type 16 to 21 are HEVC's random access point types
    // and 19 and 20 its IDR types. The picture order count field follows from the maximum lsb: 256
    // gives bit_width 9, and 9 - 1 - 4 = 4.
    expect_fields({
        {"CurrPic.pic_order_cnt", p.CurrPic.pic_order_cnt, a.poc},
        {"pic_width_in_luma_samples", p.pic_width_in_luma_samples, sps.pic_width_in_luma_samples},
        {"pic_height_in_luma_samples", p.pic_height_in_luma_samples, sps.pic_height_in_luma_samples},
        {"chroma_format_idc", f.chroma_format_idc, sps.chroma_format_idc},
        {"separate_colour_plane_flag", f.separate_colour_plane_flag, 0},
        {"pcm_enabled_flag", f.pcm_enabled_flag, sps.pcm_enabled_flag},
        {"scaling_list_enabled_flag", f.scaling_list_enabled_flag, sps.scaling_list_enabled_flag},
        {"transform_skip_enabled_flag", f.transform_skip_enabled_flag, pps.transform_skip_enabled_flag},
        {"amp_enabled_flag", f.amp_enabled_flag, sps.amp_enabled_flag},
        {"strong_intra_smoothing_enabled_flag", f.strong_intra_smoothing_enabled_flag,
         sps.strong_intra_smoothing_enabled_flag},
        {"sign_data_hiding_enabled_flag", f.sign_data_hiding_enabled_flag, pps.sign_data_hiding_enabled_flag},
        {"constrained_intra_pred_flag", f.constrained_intra_pred_flag, pps.constrained_intra_pred_flag},
        {"cu_qp_delta_enabled_flag", f.cu_qp_delta_enabled_flag, pps.cu_qp_delta_enabled_flag},
        {"weighted_pred_flag", f.weighted_pred_flag, pps.weighted_pred_flag},
        {"weighted_bipred_flag", f.weighted_bipred_flag, pps.weighted_bipred_flag},
        {"transquant_bypass_enabled_flag", f.transquant_bypass_enabled_flag, pps.transquant_bypass_enabled_flag},
        {"tiles_enabled_flag", f.tiles_enabled_flag, pps.tiles_enabled_flag},
        {"entropy_coding_sync_enabled_flag", f.entropy_coding_sync_enabled_flag, pps.entropy_coding_sync_enabled_flag},
        {"pps_loop_filter_across_slices_enabled_flag", f.pps_loop_filter_across_slices_enabled_flag,
         pps.pps_loop_filter_across_slices_enabled_flag},
        {"loop_filter_across_tiles_enabled_flag", f.loop_filter_across_tiles_enabled_flag,
         pps.loop_filter_across_tiles_enabled_flag},
        {"pcm_loop_filter_disabled_flag", f.pcm_loop_filter_disabled_flag, sps.pcm_loop_filter_disabled_flag},
        {"NoPicReorderingFlag", f.NoPicReorderingFlag, sps.sps_max_num_reorder_pics == 0},
        {"NoBiPredFlag", f.NoBiPredFlag, !some_slice_is(a, hevc::SliceType::B)},
        {"sps_max_dec_pic_buffering_minus1", p.sps_max_dec_pic_buffering_minus1, sps.sps_max_dec_pic_buffering_minus1},
        {"bit_depth_luma_minus8", p.bit_depth_luma_minus8, sps.bit_depth_luma - 8},
        {"bit_depth_chroma_minus8", p.bit_depth_chroma_minus8, sps.bit_depth_chroma - 8},
        {"pcm_sample_bit_depth_luma_minus1", p.pcm_sample_bit_depth_luma_minus1, pcm(sps.pcm_bit_depth_luma - 1)},
        {"pcm_sample_bit_depth_chroma_minus1", p.pcm_sample_bit_depth_chroma_minus1, pcm(sps.pcm_bit_depth_chroma - 1)},
        {"log2_min_luma_coding_block_size_minus3", p.log2_min_luma_coding_block_size_minus3, sps.log2_min_cb_size - 3},
        {"log2_diff_max_min_luma_coding_block_size", p.log2_diff_max_min_luma_coding_block_size,
         sps.log2_ctb_size - sps.log2_min_cb_size},
        {"log2_min_transform_block_size_minus2", p.log2_min_transform_block_size_minus2, sps.log2_min_tb_size - 2},
        {"log2_diff_max_min_transform_block_size", p.log2_diff_max_min_transform_block_size,
         sps.log2_max_tb_size - sps.log2_min_tb_size},
        {"log2_min_pcm_luma_coding_block_size_minus3", p.log2_min_pcm_luma_coding_block_size_minus3,
         pcm(sps.log2_min_pcm_cb_size - 3)},
        {"log2_diff_max_min_pcm_luma_coding_block_size", p.log2_diff_max_min_pcm_luma_coding_block_size,
         pcm(sps.log2_max_pcm_cb_size - sps.log2_min_pcm_cb_size)},
        {"max_transform_hierarchy_depth_intra", p.max_transform_hierarchy_depth_intra,
         sps.max_transform_hierarchy_depth_intra},
        {"max_transform_hierarchy_depth_inter", p.max_transform_hierarchy_depth_inter,
         sps.max_transform_hierarchy_depth_inter},
        {"init_qp_minus26", p.init_qp_minus26, pps.init_qp_minus26},
        {"diff_cu_qp_delta_depth", p.diff_cu_qp_delta_depth, pps.diff_cu_qp_delta_depth},
        {"pps_cb_qp_offset", p.pps_cb_qp_offset, pps.pps_cb_qp_offset},
        {"pps_cr_qp_offset", p.pps_cr_qp_offset, pps.pps_cr_qp_offset},
        {"log2_parallel_merge_level_minus2", p.log2_parallel_merge_level_minus2, pps.log2_parallel_merge_level_minus2},
        {"num_tile_columns_minus1", p.num_tile_columns_minus1, pps.num_tile_columns_minus1},
        {"num_tile_rows_minus1", p.num_tile_rows_minus1, pps.num_tile_rows_minus1},
        {"lists_modification_present_flag", s.lists_modification_present_flag, pps.lists_modification_present_flag},
        {"long_term_ref_pics_present_flag", s.long_term_ref_pics_present_flag, sps.long_term_ref_pics_present_flag},
        {"sps_temporal_mvp_enabled_flag", s.sps_temporal_mvp_enabled_flag, sps.sps_temporal_mvp_enabled_flag},
        {"cabac_init_present_flag", s.cabac_init_present_flag, pps.cabac_init_present_flag},
        {"output_flag_present_flag", s.output_flag_present_flag, pps.output_flag_present_flag},
        {"dependent_slice_segments_enabled_flag", s.dependent_slice_segments_enabled_flag,
         pps.dependent_slice_segments_enabled_flag},
        {"pps_slice_chroma_qp_offsets_present_flag", s.pps_slice_chroma_qp_offsets_present_flag,
         pps.pps_slice_chroma_qp_offsets_present_flag},
        {"sample_adaptive_offset_enabled_flag", s.sample_adaptive_offset_enabled_flag,
         sps.sample_adaptive_offset_enabled_flag},
        {"deblocking_filter_override_enabled_flag", s.deblocking_filter_override_enabled_flag,
         pps.deblocking_filter_override_enabled_flag},
        {"pps_disable_deblocking_filter_flag", s.pps_disable_deblocking_filter_flag,
         pps.pps_deblocking_filter_disabled_flag},
        {"slice_segment_header_extension_present_flag", s.slice_segment_header_extension_present_flag,
         pps.slice_segment_header_extension_present_flag},
        {"RapPicFlag", s.RapPicFlag, first.nal_unit_type >= 16 && first.nal_unit_type <= 21},
        {"IdrPicFlag", s.IdrPicFlag, first.nal_unit_type == 19 || first.nal_unit_type == 20},
        {"IntraPicFlag", s.IntraPicFlag, every_slice_is(a, hevc::SliceType::I)},
        {"log2_max_pic_order_cnt_lsb_minus4", p.log2_max_pic_order_cnt_lsb_minus4,
         std::bit_width(sps.max_pic_order_cnt_lsb) - 1 - 4},
        {"num_short_term_ref_pic_sets", p.num_short_term_ref_pic_sets,
         static_cast<int64_t>(sps.st_ref_pic_sets.size())},
        {"num_long_term_ref_pic_sps", p.num_long_term_ref_pic_sps, static_cast<int64_t>(sps.lt_ref_pics_sps.size())},
        {"num_ref_idx_l0_default_active_minus1", p.num_ref_idx_l0_default_active_minus1,
         pps.num_ref_idx_l0_default_active_minus1},
        {"num_ref_idx_l1_default_active_minus1", p.num_ref_idx_l1_default_active_minus1,
         pps.num_ref_idx_l1_default_active_minus1},
        {"pps_beta_offset_div2", p.pps_beta_offset_div2, pps.pps_beta_offset_div2},
        {"pps_tc_offset_div2", p.pps_tc_offset_div2, pps.pps_tc_offset_div2},
        {"num_extra_slice_header_bits", p.num_extra_slice_header_bits, pps.num_extra_slice_header_bits},
        {"st_rps_bits", p.st_rps_bits, first.st_rps_bits},
    });

    // The tile grid, one column and one row over the picture without tiles.
    const hevc::TileGrid grid = hevc::hevc_ps::tile_grid(pps, sps);
    // libva keeps 19 column widths and 21 row heights, each minus one. Entries past the grid must
    // be 0; columns and rows sum the real sizes.
    uint32_t columns = 0;
    for (size_t i = 0; i < 19; ++i) {
        const int64_t coded = i < grid.column_widths.size() ? grid.column_widths[i] - 1 : 0;
        EXPECT_EQ(p.column_width_minus1[i], coded) << "column " << i;
        columns += i < grid.column_widths.size() ? grid.column_widths[i] : 0;
    }
    uint32_t rows = 0;
    for (size_t j = 0; j < 21; ++j) {
        const int64_t coded = j < grid.row_heights.size() ? grid.row_heights[j] - 1 : 0;
        EXPECT_EQ(p.row_height_minus1[j], coded) << "row " << j;
        rows += j < grid.row_heights.size() ? grid.row_heights[j] : 0;
    }
    // The widths and heights must cover the picture in CTBs: widths 4 and 3 are sent as 3, 2, 0, …
    // and must add up to a width of 7 CTBs.
    EXPECT_EQ(columns, sps.pic_width_in_ctbs());
    EXPECT_EQ(rows, sps.pic_height_in_ctbs());
}

// The coded lists are in diagonal scan order, and the libva buffer holds them in raster order.
// Each scan pair is read as (column, row): pair (1, 0) lands at 0 * 4 + 1 = 1 in a 4x4 list.
void expect_coded_matrix(const VAIQMatrixBufferHEVC& m, const hevc::HevcScalingLists& lists) {
    const auto scan4 = diagonal_scan(4);
    const auto scan8 = diagonal_scan(8);
    // There are 6 matrices for the 4x4, 8x8 and 16x16 lists and their 16x16 DC values, but only
    // the first 2 carry 32x32 lists and DC values.
    for (size_t matrix = 0; matrix < 6; ++matrix) {
        SCOPED_TRACE(matrix);
        for (size_t i = 0; i < 16; ++i)
            EXPECT_EQ(m.ScalingList4x4[matrix][scan4[i].second * 4 + scan4[i].first], lists.lists_4x4[matrix][i]);
        for (size_t i = 0; i < 64; ++i) {
            const size_t at = scan8[i].second * 8 + scan8[i].first;
            EXPECT_EQ(m.ScalingList8x8[matrix][at], lists.lists_8x8[matrix][i]);
            EXPECT_EQ(m.ScalingList16x16[matrix][at], lists.lists_16x16[matrix][i]);
            if (matrix < 2) {
                EXPECT_EQ(m.ScalingList32x32[matrix][at], lists.lists_32x32[matrix][i]);
            }
        }
        EXPECT_EQ(m.ScalingListDC16x16[matrix], lists.dc_16x16[matrix]);
        if (matrix < 2) {
            EXPECT_EQ(m.ScalingListDC32x32[matrix], lists.dc_32x32[matrix]);
        }
    }
}

void expect_coded_slices(const test::FakeVaBuffer& parameters, const test::FakeVaBuffer& data,
                         const hevc::ActivePicture& a) {
    // There must be one slice parameter element per slice segment, in the order the front end
    // collected them.
    const size_t count = a.pending.headers.size();
    ASSERT_EQ(parameters.elements, count);
    size_t offset = 0;
    for (size_t k = 0; k < count; ++k) {
        SCOPED_TRACE(k);
        VASliceParameterBufferHEVC s;
        std::memcpy(&s, parameters.bytes.data() + k * sizeof s, sizeof s);
        const hevc::HevcSliceHeader& header = a.pending.headers[k];
        const std::vector<uint8_t>& nal = a.pending.nal_units[k];
        // The slice data sit back to back in one buffer, so the second slice starts at the first
        // one's size, and so on.
        EXPECT_EQ(s.slice_data_offset, offset);
        ASSERT_EQ(s.slice_data_size, nal.size());
        ASSERT_LE(offset + nal.size(), data.bytes.size());
        // The driver must receive each NAL unit's bytes unchanged, escapes included.
        EXPECT_TRUE(std::equal(nal.begin(), nal.end(), data.bytes.begin() + static_cast<ptrdiff_t>(offset)));
        // The header's length as the slice-header parser measured it, and
        // the escapes in it counted afresh from the bytes the driver gets.
        const uint64_t escapes =
            emulation_bytes(std::span(data.bytes).subspan(offset, nal.size()), header.data_offset_nal);
        EXPECT_EQ(header.emulation_bytes_before_data, escapes);
        EXPECT_EQ(s.slice_data_num_emu_prevn_bytes, escapes);
        // The offset to the slice data is given without the escapes: a header measured at 20 bytes
        // with 1 escape in it gives 19.
        EXPECT_EQ(s.slice_data_byte_offset, header.data_offset_nal - escapes);
        EXPECT_EQ(s.slice_segment_address, header.slice_segment_address);
        EXPECT_EQ(s.LongSliceFlags.fields.dependent_slice_segment_flag, header.dependent_slice_segment_flag);
        // Only the last slice segment carries LastSliceOfPic.
        EXPECT_EQ(s.LongSliceFlags.fields.LastSliceOfPic, k + 1 == count);
        EXPECT_EQ(s.num_entry_point_offsets, header.entry_point_offsets.size());
        offset += nal.size();
    }
    // The data buffer holds the slices and nothing after them.
    EXPECT_EQ(offset, data.bytes.size());
}

class FixtureParametersTest : public ::testing::Test {
protected:
    // Every test in this fixture shares one display on node 128, taken from its own cache.
    FixtureParametersTest() {
        session.add_node(128);
        display = *VaDisplay::open(cache, session.paths());
    }

    test::FakeVaSession session;
    DisplayCache cache;
    std::shared_ptr<VaDisplay> display;
};

// Each stream is decoded through the fake driver, and every picture it submitted is then checked
// against the front end's pictures. The picture parameters, the slice parameters and data, and the
// scaling matrix, when one is sent, are all compared.
TEST_F(FixtureParametersTest, EveryPictureSendsWhatItsStreamCodes) {
    const char* files[] = {"intra_main.mp4", "b_pyramid.mp4", "weighted.mp4",
                           "open_gop.mp4",   "main10.mp4",    "odd_100x60.mp4",
                           "slices_wpp.mp4", "tiles.mp4",     "intra_scaling_custom.mp4"};
    for (const char* file : files) {
        SCOPED_TRACE(file);
        // Clearing the recorded calls keeps each stream's buffers and pictures apart; the display
        // itself stays open.
        session.control().reset();
        const test::VideoPackets video = test::read_video_packets(std::string(SLX_TESTDATA_DIR) + "/hevc/" + file);
        const std::vector<hevc::ActivePicture> coded = activated_pictures(video);
        ASSERT_FALSE(coded.empty());
        {
            // The decoder lives only in this block, so its teardown has run before the recorded
            // calls are read.
            auto decoder = VaapiHevcDecoder::create(display, video.track);
            ASSERT_TRUE(decoder);
            const test::Decoded decoded = test::decode_all(**decoder, video.packets);
            EXPECT_TRUE(decoded.errors.empty());
        }

        const test::FakeVaControl& fake = session.control();
        std::map<uint32_t, const test::FakeVaBuffer*> buffers;
        // The submitted pictures name their buffers by id, so all created buffers are indexed by
        // id first.
        for (const test::FakeVaBuffer& b : fake.created_buffers) buffers[b.id] = &b;
        // The decoder must submit one picture per activated picture, in the same order, so picture
        // n pairs with coded[n].
        ASSERT_EQ(fake.pictures.size(), coded.size());
        size_t matrices = 0;
        for (size_t n = 0; n < coded.size(); ++n) {
            SCOPED_TRACE("picture " + std::to_string(n));
            const hevc::ActivePicture& a = coded[n];
            std::map<int, const test::FakeVaBuffer*> sent;
            // Buffers are keyed by type, so a later buffer of the same type in one picture
            // replaces the earlier one.
            for (uint32_t id : fake.pictures[n].buffers) sent[buffers.at(id)->type] = buffers.at(id);
            ASSERT_TRUE(sent.count(VAPictureParameterBufferType));
            ASSERT_TRUE(sent.count(VASliceParameterBufferType));
            ASSERT_TRUE(sent.count(VASliceDataBufferType));

            VAPictureParameterBufferHEVC p;
            std::memcpy(&p, sent[VAPictureParameterBufferType]->bytes.data(), sizeof p);
            expect_coded_parameters(p, a);
            expect_coded_slices(*sent[VASliceParameterBufferType], *sent[VASliceDataBufferType], a);

            // The PPS's lists stand in for the SPS's.
            const auto& lists = a.pps.scaling_lists ? a.pps.scaling_lists : a.sps.scaling_lists;
            // A matrix is sent only when the SPS enables scaling lists and the PPS or SPS carries
            // lists; otherwise none may be sent.
            ASSERT_EQ(sent.count(VAIQMatrixBufferType), a.sps.scaling_list_enabled_flag && lists ? 1u : 0u);
            if (!sent.count(VAIQMatrixBufferType)) continue;
            VAIQMatrixBufferHEVC m;
            std::memcpy(&m, sent[VAIQMatrixBufferType]->bytes.data(), sizeof m);
            expect_coded_matrix(m, *lists);
            ++matrices;
        }
        // Only the stream with its own lists sends a matrix.
        EXPECT_EQ(matrices > 0, std::string(file) == "intra_scaling_custom.mp4");
    }
}

}  // namespace
}  // namespace slx::vaapi
