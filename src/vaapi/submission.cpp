/*
 * Turns one decoded-picture description into libva HEVC buffers and submits them to the driver.
 * submit_picture calls render, which first refuses a picture it cannot describe: no context, no
 * slices, a list position past the 15 reference slots, or an empty tile. Only then does it create
 * the picture-parameter buffer, an optional scaling matrix, one slice-parameter array and one
 * buffer holding every slice's bytes, recording each buffer id in `made`. Begin, render and end
 * follow. submit_picture then destroys every recorded buffer, whatever the outcome.
 * picture_parameters, iq_matrix and slice_parameters only fill structures and can be called on
 * their own.
 */
#include "vaapi/submission.hpp"

#include <algorithm>
#include <cstring>

#include "vaapi/status.hpp"

namespace slx::vaapi {

namespace {

// The number of entries in libva's ReferenceFrames array and in each RefPicList row. lists_fit and
// every copy loop below are bounded by it.
constexpr size_t max_references = 15;
// Marks an unused RefPicList slot; the memset in slice_parameters writes it into every byte before
// the real positions are copied in.
constexpr uint8_t no_reference = 0xff;

// Clamps negatives before narrowing, so a field derived from an absent feature becomes 0 rather
// than wrapping to 255. For example, PCM bit depth 0 minus 1 gives -1, which becomes 0.
uint8_t at_least_zero(int value) { return static_cast<uint8_t>(std::max(value, 0)); }

// Linear search; the lists hold at most a few dozen positions, and i is compared after conversion
// to the element type.
bool contains(const std::vector<uint32_t>& positions, size_t i) {
    return std::find(positions.begin(), positions.end(), i) != positions.end();
}

// Always writes all 15 slots. Slots past the last reference get an invalid surface, POC 0 and the
// INVALID flag. Each real slot i gets its lease's surface and POC, plus one flag for long-term and
// one for each of curr_before, curr_after and curr_lt that lists i. For example, a long-term
// reference at position 2 listed in curr_lt gets LONG_TERM | LT_CURR. References past the
// fifteenth are not described.
void fill_references(const PictureSubmission& p, VAPictureParameterBufferHEVC& out) {
    for (size_t i = 0; i < max_references; ++i) {
        VAPictureHEVC& entry = out.ReferenceFrames[i];
        if (i >= p.references.size()) {
            entry.picture_id = VA_INVALID_SURFACE;
            entry.pic_order_cnt = 0;
            entry.flags = VA_PICTURE_HEVC_INVALID;
            continue;
        }
        const ReferenceEntry& ref = p.references[i];
        entry.picture_id = ref.lease->surface();
        entry.pic_order_cnt = ref.poc;
        entry.flags = (ref.long_term ? VA_PICTURE_HEVC_LONG_TERM_REFERENCE : 0) |
                      (contains(p.curr_before, i) ? VA_PICTURE_HEVC_RPS_ST_CURR_BEFORE : 0) |
                      (contains(p.curr_after, i) ? VA_PICTURE_HEVC_RPS_ST_CURR_AFTER : 0) |
                      (contains(p.curr_lt, i) ? VA_PICTURE_HEVC_RPS_LT_CURR : 0);
    }
}

// The caps 19 and 21 keep the writes inside libva's column and row arrays. Extra columns or rows
// are dropped while num_tile_*_minus1 still counts them: with 22 rows, only the first 21 heights
// are written. Each size goes out minus one; a 64-wide picture of 16-sample CTBs with tiles off is
// one column of 4, sent as 3.
void fill_tiles(const hevc::HevcSps& sps, const hevc::HevcPps& pps, VAPictureParameterBufferHEVC& out) {
    // No size is 0 here: render refuses grids with an empty tile first.
    const hevc::TileGrid grid = hevc::hevc_ps::tile_grid(pps, sps);
    for (size_t i = 0; i < std::min<size_t>(grid.column_widths.size(), 19); ++i)
        out.column_width_minus1[i] = static_cast<uint16_t>(grid.column_widths[i] - 1);
    for (size_t j = 0; j < std::min<size_t>(grid.row_heights.size(), 21); ++j)
        out.row_height_minus1[j] = static_cast<uint16_t>(grid.row_heights[j] - 1);
}

// True for an empty slice list, as std::all_of is. IntraPicFlag is therefore set only when no
// slice is P or B.
bool every_slice(const PictureSubmission& p, hevc::SliceType type) {
    return std::all_of(p.slices.begin(), p.slices.end(),
                       [&](const SliceRecord& s) { return s.header.slice_type == type; });
}

// NoBiPredFlag comes from this: it is set as soon as no slice is B, even if P slices predict.
bool no_slice(const PictureSubmission& p, hevc::SliceType type) {
    return std::none_of(p.slices.begin(), p.slices.end(),
                        [&](const SliceRecord& s) { return s.header.slice_type == type; });
}

// libva takes weights as deltas from the default weight 1 << denom, so each weight has the default
// subtracted. For example, with denominator 6 a weight of 64 becomes 0 and 70 becomes 6. Offsets
// are copied as they are. Entries past the fifteenth are ignored, and each value is narrowed to
// int8_t.
void fill_weights(const std::vector<hevc::HevcWeightEntry>& table, const hevc::HevcPredWeights& w,
                  int8_t (&luma_weight)[15], int8_t (&luma_offset)[15], int8_t (&chroma_weight)[15][2],
                  int8_t (&chroma_offset)[15][2]) {
    for (size_t i = 0; i < std::min<size_t>(table.size(), 15); ++i) {
        const hevc::HevcWeightEntry& e = table[i];
        luma_weight[i] = static_cast<int8_t>(e.luma_weight - (1 << w.luma_log2_weight_denom));
        luma_offset[i] = static_cast<int8_t>(e.luma_offset);
        for (int c = 0; c < 2; ++c) {
            chroma_weight[i][c] = static_cast<int8_t>(e.chroma_weight[c] - (1 << w.chroma_log2_weight_denom));
            chroma_offset[i][c] = static_cast<int8_t>(e.chroma_offset[c]);
        }
    }
}

// Whether every list entry names one of the 15 references the driver sees:
// a hostile stream can name more, which the driver would look for past them.
bool lists_fit(const PictureSubmission& p) {
    for (const SliceRecord& s : p.slices)
        for (const auto* list : {&s.list0, &s.list1})
            if (std::any_of(list->begin(), list->end(), [](uint32_t position) { return position >= max_references; }))
                return false;
    return true;
}

// Whether every tile column and row holds a CTB. The driver takes each size
// minus one and cannot be told of an empty one (explicit sizes that use up
// the picture before the last, more uniform tiles than CTBs): sent as one
// CTB, it would make the grid larger than the picture.
bool tiles_fit(const PictureSubmission& p) {
    const hevc::TileGrid grid = hevc::hevc_ps::tile_grid(*p.pps, *p.sps);
    return !contains(grid.column_widths, 0) && !contains(grid.row_heights, 0);
}

// The data pointer loses const only because vaCreateBuffer takes void*. The id is appended only
// after a successful call, so `made` holds exactly the buffers that exist and that submit_picture
// must destroy.
MediaResult<void> create_buffer(const VaDecoderState& state, VABufferType type, size_t size, size_t elements,
                                const void* data, std::vector<VABufferID>& made) {
    const VaEntryPoints& va = state.display().va();
    VABufferID id = VA_INVALID_ID;
    HEVC_CHECK(
        check_status(va, "vaCreateBuffer",
                     va.vaCreateBuffer(state.display().handle(), state.context(), type, static_cast<unsigned>(size),
                                       static_cast<unsigned>(elements), const_cast<void*>(data), &id)));
    made.push_back(id);
    return {};
}

MediaResult<void> render(VaDecoderState& state, const PictureSubmission& p, std::vector<VABufferID>& made) {
    // Every check runs before any buffer is created, so a refused picture leaves nothing to
    // destroy. The empty-slices check also keeps picture_parameters' front() call valid.
    if (!state.has_context() || p.slices.empty() || !lists_fit(p) || !tiles_fit(p))
        return fail_invalid("not submittable");
    const VAPictureParameterBufferHEVC picture = picture_parameters(p);
    HEVC_CHECK(create_buffer(state, VAPictureParameterBufferType, sizeof picture, 1, &picture, made));
    // Lists in the PPS take precedence over those in the SPS; with neither present, no matrix is
    // sent.
    const hevc::HevcScalingLists* lists = p.pps->scaling_lists   ? &*p.pps->scaling_lists
                                          : p.sps->scaling_lists ? &*p.sps->scaling_lists
                                                                 : nullptr;
    // Both conditions are needed: enabled without any lists, or lists while disabled, sends no
    // matrix buffer at all.
    if (p.sps->scaling_list_enabled_flag && lists) {
        const VAIQMatrixBufferHEVC matrix = iq_matrix(*lists);
        HEVC_CHECK(create_buffer(state, VAIQMatrixBufferType, sizeof matrix, 1, &matrix, made));
    }
    // One buffer carries all slice parameters as slices.size() elements of the struct's size.
    const std::vector<VASliceParameterBufferHEVC> slices = slice_parameters(p);
    HEVC_CHECK(create_buffer(state, VASliceParameterBufferType, sizeof(VASliceParameterBufferHEVC), slices.size(),
                             slices.data(), made));
    std::vector<uint8_t> data;
    // The slices' NAL bytes are joined in slice order, the same order in which slice_parameters
    // accumulates slice_data_offset.
    for (const SliceRecord& s : p.slices) data.insert(data.end(), s.nal.begin(), s.nal.end());
    // Zero elements are passed if every NAL is empty.
    HEVC_CHECK(create_buffer(state, VASliceDataBufferType, data.size(), data.empty() ? 0 : 1, data.data(), made));

    const VaEntryPoints& va = state.display().va();
    VADisplay dpy = state.display().handle();
    // The picture is decoded into the surface held by the submission's own lease.
    HEVC_CHECK(check_status(va, "vaBeginPicture", va.vaBeginPicture(dpy, state.context(), p.lease->surface())));
    // Every created buffer goes to the driver in one call, in creation order.
    const VAStatus rendered = va.vaRenderPicture(dpy, state.context(), made.data(), static_cast<int>(made.size()));
    // End is called even when render failed, so a begun picture is always ended. Both statuses are
    // checked only afterwards, the render status first.
    const VAStatus ended = va.vaEndPicture(dpy, state.context());
    HEVC_CHECK(check_status(va, "vaRenderPicture", rendered));
    return check_status(va, "vaEndPicture", ended);
}

}  // namespace

// Walks anti-diagonals d = x + y from 0 upward. Within each diagonal, x rises from 0 while y = d −
// x falls, and pairs outside the n×n block are skipped. The walk stops once n*n pairs are
// collected. For n = 4 the order begins (0,0), (0,1), (1,0), (0,2). For n = 0 the result is empty
// without entering the loop.
std::vector<std::pair<uint8_t, uint8_t>> diagonal_scan(uint8_t n) {
    std::vector<std::pair<uint8_t, uint8_t>> scan;
    const size_t total = size_t{n} * n;
    for (unsigned d = 0; scan.size() < total; ++d)
        for (unsigned k = 0; k <= d; ++k)
            if (k < n && d - k < n) scan.emplace_back(static_cast<uint8_t>(k), static_cast<uint8_t>(d - k));
    return scan;
}

// Requires non-null sps and pps and at least one slice. The memset leaves every field not written
// below, and every array tail, at zero.
VAPictureParameterBufferHEVC picture_parameters(const PictureSubmission& p) {
    const hevc::HevcSps& sps = *p.sps;
    const hevc::HevcPps& pps = *p.pps;
    const hevc::HevcSliceHeader& first = p.slices.front().header;
    VAPictureParameterBufferHEVC out;
    std::memset(&out, 0, sizeof out);
    out.CurrPic.picture_id = p.lease->surface();
    out.CurrPic.pic_order_cnt = p.poc;
    fill_references(p, out);
    out.pic_width_in_luma_samples = static_cast<uint16_t>(sps.pic_width_in_luma_samples);
    out.pic_height_in_luma_samples = static_cast<uint16_t>(sps.pic_height_in_luma_samples);

    auto& f = out.pic_fields.bits;
    // The chroma format is always sent as 1, whatever the SPS holds.
    f.chroma_format_idc = 1;
    f.pcm_enabled_flag = sps.pcm_enabled_flag;
    f.scaling_list_enabled_flag = sps.scaling_list_enabled_flag;
    f.amp_enabled_flag = sps.amp_enabled_flag;
    f.strong_intra_smoothing_enabled_flag = sps.strong_intra_smoothing_enabled_flag;
    f.pcm_loop_filter_disabled_flag = sps.pcm_loop_filter_disabled_flag;
    f.transform_skip_enabled_flag = pps.transform_skip_enabled_flag;
    f.sign_data_hiding_enabled_flag = pps.sign_data_hiding_enabled_flag;
    f.constrained_intra_pred_flag = pps.constrained_intra_pred_flag;
    f.cu_qp_delta_enabled_flag = pps.cu_qp_delta_enabled_flag;
    f.weighted_pred_flag = pps.weighted_pred_flag;
    f.weighted_bipred_flag = pps.weighted_bipred_flag;
    f.transquant_bypass_enabled_flag = pps.transquant_bypass_enabled_flag;
    f.tiles_enabled_flag = pps.tiles_enabled_flag;
    f.entropy_coding_sync_enabled_flag = pps.entropy_coding_sync_enabled_flag;
    f.pps_loop_filter_across_slices_enabled_flag = pps.pps_loop_filter_across_slices_enabled_flag;
    f.loop_filter_across_tiles_enabled_flag = pps.loop_filter_across_tiles_enabled_flag;
    // Set only when the SPS allows no reordering at all.
    f.NoPicReorderingFlag = sps.sps_max_num_reorder_pics == 0;
    f.NoBiPredFlag = no_slice(p, hevc::SliceType::B);

    out.sps_max_dec_pic_buffering_minus1 = sps.sps_max_dec_pic_buffering_minus1;
    out.bit_depth_luma_minus8 = static_cast<uint8_t>(sps.bit_depth_luma - 8);
    out.bit_depth_chroma_minus8 = static_cast<uint8_t>(sps.bit_depth_chroma - 8);
    // With PCM off, the PCM depths and sizes would go negative; at_least_zero sends them as 0.
    out.pcm_sample_bit_depth_luma_minus1 = at_least_zero(sps.pcm_bit_depth_luma - 1);
    out.pcm_sample_bit_depth_chroma_minus1 = at_least_zero(sps.pcm_bit_depth_chroma - 1);
    out.log2_min_luma_coding_block_size_minus3 = static_cast<uint8_t>(sps.log2_min_cb_size - 3);
    out.log2_diff_max_min_luma_coding_block_size = static_cast<uint8_t>(sps.log2_ctb_size - sps.log2_min_cb_size);
    out.log2_min_transform_block_size_minus2 = static_cast<uint8_t>(sps.log2_min_tb_size - 2);
    out.log2_diff_max_min_transform_block_size = static_cast<uint8_t>(sps.log2_max_tb_size - sps.log2_min_tb_size);
    out.log2_min_pcm_luma_coding_block_size_minus3 = at_least_zero(sps.log2_min_pcm_cb_size - 3);
    out.log2_diff_max_min_pcm_luma_coding_block_size =
        at_least_zero(sps.log2_max_pcm_cb_size - sps.log2_min_pcm_cb_size);
    out.max_transform_hierarchy_depth_intra = sps.max_transform_hierarchy_depth_intra;
    out.max_transform_hierarchy_depth_inter = sps.max_transform_hierarchy_depth_inter;
    out.init_qp_minus26 = pps.init_qp_minus26;
    out.diff_cu_qp_delta_depth = pps.diff_cu_qp_delta_depth;
    out.pps_cb_qp_offset = pps.pps_cb_qp_offset;
    out.pps_cr_qp_offset = pps.pps_cr_qp_offset;
    out.log2_parallel_merge_level_minus2 = pps.log2_parallel_merge_level_minus2;
    out.num_tile_columns_minus1 = pps.num_tile_columns_minus1;
    out.num_tile_rows_minus1 = pps.num_tile_rows_minus1;
    fill_tiles(sps, pps, out);

    auto& s = out.slice_parsing_fields.bits;
    s.lists_modification_present_flag = pps.lists_modification_present_flag;
    s.long_term_ref_pics_present_flag = sps.long_term_ref_pics_present_flag;
    s.sps_temporal_mvp_enabled_flag = sps.sps_temporal_mvp_enabled_flag;
    s.cabac_init_present_flag = pps.cabac_init_present_flag;
    s.output_flag_present_flag = pps.output_flag_present_flag;
    s.dependent_slice_segments_enabled_flag = pps.dependent_slice_segments_enabled_flag;
    s.pps_slice_chroma_qp_offsets_present_flag = pps.pps_slice_chroma_qp_offsets_present_flag;
    s.sample_adaptive_offset_enabled_flag = sps.sample_adaptive_offset_enabled_flag;
    s.deblocking_filter_override_enabled_flag = pps.deblocking_filter_override_enabled_flag;
    s.pps_disable_deblocking_filter_flag = pps.pps_deblocking_filter_disabled_flag;
    s.slice_segment_header_extension_present_flag = pps.slice_segment_header_extension_present_flag;
    // RAP and IDR are judged from the first slice's NAL type alone.
    s.RapPicFlag = hevc::is_irap(first.nal_unit_type);
    s.IdrPicFlag = hevc::is_idr(first.nal_unit_type);
    s.IntraPicFlag = every_slice(p, hevc::SliceType::I);

    out.log2_max_pic_order_cnt_lsb_minus4 = static_cast<uint8_t>(sps.poc_lsb_bits() - 4);
    // The counts are the sizes of the parsed SPS vectors, narrowed to 8 bits.
    out.num_short_term_ref_pic_sets = static_cast<uint8_t>(sps.st_ref_pic_sets.size());
    out.num_long_term_ref_pic_sps = static_cast<uint8_t>(sps.lt_ref_pics_sps.size());
    out.num_ref_idx_l0_default_active_minus1 = pps.num_ref_idx_l0_default_active_minus1;
    out.num_ref_idx_l1_default_active_minus1 = pps.num_ref_idx_l1_default_active_minus1;
    out.pps_beta_offset_div2 = pps.pps_beta_offset_div2;
    out.pps_tc_offset_div2 = pps.pps_tc_offset_div2;
    out.num_extra_slice_header_bits = pps.num_extra_slice_header_bits;
    // Taken from the first slice only.
    out.st_rps_bits = first.st_rps_bits;
    return out;
}

// The parsed lists hold coefficients in up-right diagonal scan order, while libva wants raster
// order, so coefficient i goes to index y * n + x of its scan position. For example, coefficient 1
// of a 4x4 list is (x 0, y 1) and lands at index 4. The 16x16 and 32x32 lists are 8x8 and use the
// 8x8 scan; only the first two 32x32 matrices and DC values are written.
VAIQMatrixBufferHEVC iq_matrix(const hevc::HevcScalingLists& lists) {
    VAIQMatrixBufferHEVC out;
    std::memset(&out, 0, sizeof out);
    const auto scan4 = diagonal_scan(4);
    const auto scan8 = diagonal_scan(8);
    for (size_t m = 0; m < 6; ++m) {
        for (size_t i = 0; i < 16; ++i)
            out.ScalingList4x4[m][scan4[i].second * 4 + scan4[i].first] = lists.lists_4x4[m][i];
        for (size_t i = 0; i < 64; ++i) {
            const size_t at = scan8[i].second * 8 + scan8[i].first;
            out.ScalingList8x8[m][at] = lists.lists_8x8[m][i];
            out.ScalingList16x16[m][at] = lists.lists_16x16[m][i];
            if (m < 2) out.ScalingList32x32[m][at] = lists.lists_32x32[m][i];
        }
        out.ScalingListDC16x16[m] = lists.dc_16x16[m];
        if (m < 2) out.ScalingListDC32x32[m] = lists.dc_32x32[m];
    }
    return out;
}

// slice_data_offset is a running sum of NAL sizes in the order render joins them. For slices of 4
// and 5 bytes, the second starts at 4 with size 5.
std::vector<VASliceParameterBufferHEVC> slice_parameters(const PictureSubmission& p) {
    std::vector<VASliceParameterBufferHEVC> out(p.slices.size());
    uint32_t offset = 0;
    for (size_t k = 0; k < p.slices.size(); ++k) {
        const SliceRecord& record = p.slices[k];
        const hevc::HevcSliceHeader& h = record.header;
        VASliceParameterBufferHEVC& s = out[k];
        std::memset(&s, 0, sizeof s);
        s.slice_data_size = static_cast<uint32_t>(record.nal.size());
        s.slice_data_offset = offset;
        offset += s.slice_data_size;
        s.slice_data_flag = VA_SLICE_DATA_FLAG_ALL;
        // The header's data offset less the emulation-prevention bytes before it. For example, an
        // offset of 6 with one such byte gives 5.
        s.slice_data_byte_offset = static_cast<uint32_t>(h.data_offset_nal - h.emulation_bytes_before_data);
        s.slice_segment_address = h.slice_segment_address;
        // Fills both lists with no_reference so that slots past a list's end, and every slot of an
        // empty list, read as no reference.
        std::memset(s.RefPicList, no_reference, sizeof s.RefPicList);
        // Positions are below 15 because lists_fit refused the rest, so the cast keeps them. Lists
        // longer than 15 are cut to 15.
        for (size_t i = 0; i < std::min<size_t>(record.list0.size(), max_references); ++i)
            s.RefPicList[0][i] = static_cast<uint8_t>(record.list0[i]);
        for (size_t i = 0; i < std::min<size_t>(record.list1.size(), max_references); ++i)
            s.RefPicList[1][i] = static_cast<uint8_t>(record.list1[i]);
        auto& f = s.LongSliceFlags.fields;
        // Only the final slice is flagged.
        f.LastSliceOfPic = k + 1 == p.slices.size();
        f.dependent_slice_segment_flag = h.dependent_slice_segment_flag;
        f.slice_type = static_cast<uint32_t>(h.slice_type);
        f.slice_sao_luma_flag = h.slice_sao_luma_flag;
        f.slice_sao_chroma_flag = h.slice_sao_chroma_flag;
        f.mvd_l1_zero_flag = h.mvd_l1_zero_flag;
        f.cabac_init_flag = h.cabac_init_flag;
        f.slice_temporal_mvp_enabled_flag = h.slice_temporal_mvp_enabled_flag;
        f.slice_deblocking_filter_disabled_flag = h.slice_deblocking_filter_disabled_flag;
        f.collocated_from_l0_flag = h.collocated_from_l0_flag;
        f.slice_loop_filter_across_slices_enabled_flag = h.slice_loop_filter_across_slices_enabled_flag;
        s.collocated_ref_idx = h.collocated_ref_idx;
        s.slice_qp_delta = h.slice_qp_delta;
        s.slice_cb_qp_offset = h.slice_cb_qp_offset;
        s.slice_cr_qp_offset = h.slice_cr_qp_offset;
        s.slice_beta_offset_div2 = h.slice_beta_offset_div2;
        s.slice_tc_offset_div2 = h.slice_tc_offset_div2;
        s.five_minus_max_num_merge_cand = h.five_minus_max_num_merge_cand;
        s.num_ref_idx_l0_active_minus1 = at_least_zero(h.num_ref_idx_l0_active - 1);
        s.num_ref_idx_l1_active_minus1 = at_least_zero(h.num_ref_idx_l1_active - 1);
        // Without weights, every weight field stays zero from the memset.
        if (h.pred_weights) {
            const hevc::HevcPredWeights& w = *h.pred_weights;
            s.luma_log2_weight_denom = w.luma_log2_weight_denom;
            s.delta_chroma_log2_weight_denom =
                static_cast<int8_t>(w.chroma_log2_weight_denom - w.luma_log2_weight_denom);
            fill_weights(w.l0, w, s.delta_luma_weight_l0, s.luma_offset_l0, s.delta_chroma_weight_l0, s.ChromaOffsetL0);
            fill_weights(w.l1, w, s.delta_luma_weight_l1, s.luma_offset_l1, s.delta_chroma_weight_l1, s.ChromaOffsetL1);
        }
        // Capped so the count fits the 16-bit field.
        s.num_entry_point_offsets = static_cast<uint16_t>(std::min<size_t>(h.entry_point_offsets.size(), 65535));
        s.entry_offset_to_subset_array = 0;
        s.slice_data_num_emu_prevn_bytes = static_cast<uint16_t>(h.emulation_bytes_before_data);
    }
    return out;
}

// Buffers are destroyed after render returns, whether or not it succeeded and even when it failed
// halfway, in the order they were created. Destroy statuses are not checked. Any error from render
// is replaced by the one fixed message.
MediaResult<void> submit_picture(VaDecoderState& state, const PictureSubmission& picture) {
    std::vector<VABufferID> made;
    auto rendered = render(state, picture, made);
    if (!made.empty()) {
        const VaEntryPoints& va = state.display().va();
        for (VABufferID id : made) va.vaDestroyBuffer(state.display().handle(), id);
    }
    if (!rendered) return fail_invalid("the GPU decoder rejected a picture");
    return {};
}

}  // namespace slx::vaapi
