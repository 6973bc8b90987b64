/*
 * Writes HEVC syntax structures for tests: NAL units, an hvcC record, parameter sets and slice
 * headers, and a CABAC encoder for slice data. The field-struct writers (sps_rbsp, vps_rbsp,
 * pps_rbsp, slice_header) fix most syntax elements to constants. write_sps, write_pps and
 * write_slice_header instead follow parsed decoder records, so a test can parse, edit and rewrite
 * a real stream. Each RBSP writer ends with trailing bits, and nal() escapes the result and puts
 * the two-byte header in front. CabacWriter keeps low, range and outstanding-bit state across
 * decision, bypass and terminate calls; pcm_start and pcm_end bracket raw PCM samples, and finish
 * follows a terminate bin of 1.
 */
#include "testing/hevc_writer.hpp"

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "core/decoder/cabac_tables.hpp"
#include "hevc/bits.hpp"
#include "hevc/cabac/contexts.hpp"
#include "hevc/cabac/engine.hpp"
#include "hevc/tables.hpp"

namespace slx::test::hevcw {

// The first header byte is type << 1, so forbidden_zero_bit and the high bit of the layer id are
// 0. The second byte carries temporal_id_plus1 in its low bits. For example, an SPS (type 33) gets
// 0x42 0x01. Only the RBSP is escaped, never the header.
std::vector<uint8_t> nal(unsigned type, std::span<const uint8_t> rbsp, unsigned temporal_id_plus1) {
    std::vector<uint8_t> out{static_cast<uint8_t>(type << 1), static_cast<uint8_t>(temporal_id_plus1)};
    const auto escaped = h264w::escape(rbsp);
    out.insert(out.end(), escaped.begin(), escaped.end());
    return out;
}

// The 23-byte fixed part is zero except configurationVersion 1, byte 21 (reserved ones with
// lengthSizeMinusOne, e.g. 4 gives 0xFF) and numOfArrays. Each NAL unit forms its own array:
// completeness bit plus NAL type, a 16-bit count of 1, then the 16-bit length and the bytes.
std::vector<uint8_t> hvcc(const std::vector<std::vector<uint8_t>>& nals, size_t length_size) {
    std::vector<uint8_t> out(23, 0);
    out[0] = 1;
    out[21] = static_cast<uint8_t>(0xFC | (length_size - 1));
    out[22] = static_cast<uint8_t>(nals.size());
    for (const auto& unit : nals) {
        out.push_back(static_cast<uint8_t>(0x80 | (unit.empty() ? 0 : unit[0] >> 1)));
        out.push_back(0);
        out.push_back(1);
        out.push_back(static_cast<uint8_t>(unit.size() >> 8));
        out.push_back(static_cast<uint8_t>(unit.size()));
        out.insert(out.end(), unit.begin(), unit.end());
    }
    return out;
}

// The profile_tier_level is written with profile space 0, tier 0, all 48 constraint bits zero and
// a fixed level_idc.
std::vector<uint8_t> sps_rbsp(const SpsFields& f) {
    BitWriter w;
    w.u(4, 0).u(3, f.max_sub_layers_minus1).u(1, 1);
    w.u(2, 0).u(1, 0).u(5, f.profile_idc).u(32, f.compatibility).u(48, 0).u(8, 93);
    // Each sub-layer gets its profile-present and level-present flags, both 0. When there are
    // sub-layers, reserved pairs pad the list to 8; with max_sub_layers_minus1 2, that is 2 pairs
    // then 6 pads.
    for (unsigned i = 0; i < f.max_sub_layers_minus1; ++i) w.u(2, 0);
    if (f.max_sub_layers_minus1 > 0)
        for (unsigned i = f.max_sub_layers_minus1; i < 8; ++i) w.u(2, 0);
    w.ue(f.id).ue(f.chroma_format_idc);
    // This is separate_colour_plane_flag, always 0 for 4:4:4.
    if (f.chroma_format_idc == 3) w.flag(false);
    w.ue(f.width).ue(f.height).flag(f.window);
    if (f.window)
        for (unsigned offset : f.window_offsets) w.ue(offset);
    w.ue(f.bit_depth_luma_minus8).ue(f.bit_depth_chroma_minus8).ue(f.log2_max_poc_lsb_minus4);
    // sub_layer_ordering_info_present_flag is 0, so one set of DPB values is written.
    w.flag(false).ue(f.max_dec_pic_buffering_minus1).ue(f.max_num_reorder).ue(f.max_latency_plus1);
    w.ue(f.log2_min_cb_minus3).ue(f.log2_diff_max_min_cb).ue(f.log2_min_tb_minus2).ue(f.log2_diff_max_min_tb);
    w.ue(f.depth_inter).ue(f.depth_intra).flag(f.scaling_list);
    // sps_scaling_list_data_present_flag is 0, so the default lists apply.
    if (f.scaling_list) w.flag(false);
    w.flag(f.amp).flag(f.sao).flag(f.pcm);
    if (f.pcm) {
        w.u(4, f.pcm_depth_luma_minus1).u(4, f.pcm_depth_chroma_minus1);
        w.ue(f.pcm_log2_min_minus3).ue(f.pcm_log2_diff).flag(f.pcm_loop_filter_disabled);
    }
    // Every set after the first gets inter_ref_pic_set_prediction_flag 0. Negatives are sorted
    // closest first and positives ascending, each coded as a gap minus 1 with used flag 1. For
    // {-1, -3, 2}, negatives give 0 then 1, and the positive gives 1.
    w.ue(f.st_rps.size());
    for (size_t i = 0; i < f.st_rps.size(); ++i) {
        if (i > 0) w.flag(false);
        std::vector<int> negative, positive;
        for (int d : f.st_rps[i]) (d < 0 ? negative : positive).push_back(d);
        std::sort(negative.rbegin(), negative.rend());
        std::sort(positive.begin(), positive.end());
        w.ue(negative.size()).ue(positive.size());
        int previous = 0;
        for (int d : negative) w.ue(previous - d - 1).flag(true), previous = d;
        previous = 0;
        for (int d : positive) w.ue(d - previous - 1).flag(true), previous = d;
    }
    // long_term_ref_pics_present_flag is 0, followed by temporal MVP, strong smoothing and
    // vui_parameters_present_flag.
    w.flag(false).flag(f.temporal_mvp).flag(f.strong_smoothing).flag(f.vui);
    if (f.vui) {
        // No aspect ratio or overscan info. The signal type is present with video_format 5, the
        // range flag, and colour description present.
        w.flag(false).flag(false).flag(true).u(3, 5).flag(f.full_range).flag(true);
        w.u(8, 1).u(8, 1).u(8, f.matrix_coeffs);
        // Seven zero bits: no chroma location, neutral chroma, field sequence, frame-field info,
        // default window, timing or bitstream restriction.
        w.flag(false).u(3, 0).flag(false).flag(false).flag(false);
    }
    w.flag(f.range_extension);
    // The range extension flag is 1 and the multilayer, 3D, SCC and 4-bit extension flags are 0.
    // Then the nine range extension flags follow, first flag in the high bit, so range_tools 1
    // sets only the last.
    if (f.range_extension) w.flag(true).flag(false).flag(false).flag(false).u(4, 0).u(9, f.range_tools);
    return w.trailing().data();
}

// One layer and one sub-layer with temporal id nesting and the 0xffff reserved field. The
// compatibility flag set is the profile's own: profile 1 gives 0x40000000.
std::vector<uint8_t> vps_rbsp(unsigned profile_idc) {
    BitWriter w;
    w.u(4, 0).u(1, 1).u(1, 1).u(6, 0).u(3, 0).u(1, 1).u(16, 0xffff);
    w.u(2, 0).u(1, 0).u(5, profile_idc).u(32, 1u << (31 - profile_idc)).u(48, 0).u(8, 93);
    // Sub-layer ordering info is present, with buffering, reorder and latency all 0.
    w.flag(true).ue(0).ue(0).ue(0);
    // vps_max_layer_id 0, one layer set, no timing info and no extension.
    w.u(6, 0).ue(0).flag(false).flag(false);
    return w.trailing().data();
}

std::vector<uint8_t> pps_rbsp(const PpsFields& f) {
    BitWriter w;
    // Output flag, extra slice header bits and cabac_init_present_flag are all fixed at zero.
    w.ue(f.id).ue(f.sps_id).flag(f.dependent_slices).flag(false).u(3, 0).flag(f.sign_hiding).flag(false);
    w.ue(0).ue(0).se(f.init_qp_minus26).flag(f.constrained_intra).flag(f.transform_skip).flag(f.cu_qp_delta);
    if (f.cu_qp_delta) w.ue(f.diff_cu_qp_delta_depth);
    w.se(f.cb_qp_offset).se(f.cr_qp_offset).flag(f.slice_chroma_qp_offsets).flag(false).flag(false);
    w.flag(f.transquant_bypass).flag(f.tiles).flag(f.entropy_sync);
    if (f.tiles) {
        w.ue(f.tile_columns_minus1).ue(f.tile_rows_minus1).flag(f.uniform);
        // Explicit sizes are written only when not uniform; the caller's vectors must then hold
        // exactly tile_columns_minus1 and tile_rows_minus1 entries.
        if (!f.uniform) {
            for (unsigned v : f.column_widths_minus1) w.ue(v);
            for (unsigned v : f.row_heights_minus1) w.ue(v);
        }
        w.flag(f.loop_filter_across_tiles);
    }
    // Loop filtering across slices is off and deblocking control is present without override, so
    // slices never carry deblocking syntax.
    w.flag(false).flag(true).flag(false).flag(f.deblocking_disabled);
    if (!f.deblocking_disabled) w.se(0).se(0);
    // No scaling list data, no list modification, no slice header extension and no PPS extension.
    w.flag(false).flag(false).ue(f.log2_parallel_merge_level_minus2).flag(false).flag(false);
    return w.trailing().data();
}

BitWriter slice_header(const SliceFields& f) {
    BitWriter w;
    w.flag(f.first);
    // NAL types 16 to 23 are IRAP, which carries no_output_of_prior_pics_flag, written as 0.
    if (f.nal_type >= 16 && f.nal_type <= 23) w.flag(false);
    w.ue(f.pps_id);
    if (!f.first) {
        if (f.dependent_slices) w.flag(f.dependent);
        w.u(f.address_bits, f.address);
    }
    if (!f.dependent) {
        w.ue(f.slice_type);
        // IDR types 19 and 20 have no POC LSB or reference set.
        if (f.nal_type != 19 && f.nal_type != 20) {
            // short_term_ref_pic_set_sps_flag is 0, so the slice codes its own set. No prediction
            // flag precedes it because the SPS is assumed to have no sets.
            w.u(f.poc_lsb_bits, f.poc_lsb).flag(false);
            const auto negative = std::count_if(f.st_rps.begin(), f.st_rps.end(), [](int d) { return d < 0; });
            w.ue(static_cast<uint64_t>(negative)).ue(f.st_rps.size() - static_cast<size_t>(negative));
            int previous = 0;
            for (int delta : f.st_rps) {
                // When the list passes from negatives to positives, previous restarts at 0. For
                // {-1, -3, 2} the codes are 0, 1, then 1, the same as sps_rbsp.
                if (delta > 0 && previous < 0) previous = 0;
                w.ue(static_cast<uint64_t>(std::abs(delta - previous) - 1)).flag(true);
                previous = delta;
            }
        }
        w.se(f.qp_delta);
    }
    if (f.entry_point_count) {
        w.ue(f.entry_points.size());
        // offset_len_minus1 is fixed at 15, so each offset minus 1 takes 16 bits. No length is
        // written when the list is empty.
        if (!f.entry_points.empty()) w.ue(15);
        for (uint32_t offset : f.entry_points) w.u(16, offset - 1);
    }
    // The final 1 and the zero padding are byte_alignment().
    w.u(1, 1).align();
    return w;
}

namespace {

// bit_width(n - 1) counts the bits an index below n needs: 5 gives 3, while 0 and 1 give 0.
unsigned ceil_log2(uint64_t n) { return n <= 1 ? 0 : static_cast<unsigned>(std::bit_width(n - 1)); }

// Delta values come from the parsed lists in order, s0 decreasing and s1 increasing. Each is coded
// as the gap to the previous one minus 1; the prediction flag, when present, is always 0.
void st_ref_pic_set(BitWriter& w, const hevc::StRefPicSet& set, bool prediction_flag_present) {
    if (prediction_flag_present) w.flag(false);
    w.ue(set.delta_poc_s0.size()).ue(set.delta_poc_s1.size());
    int32_t previous = 0;
    for (size_t i = 0; i < set.delta_poc_s0.size(); ++i) {
        w.ue(static_cast<uint64_t>(previous - set.delta_poc_s0[i] - 1)).flag(set.used_by_curr_pic_s0[i]);
        previous = set.delta_poc_s0[i];
    }
    previous = 0;
    for (size_t i = 0; i < set.delta_poc_s1.size(); ++i) {
        w.ue(static_cast<uint64_t>(set.delta_poc_s1[i] - previous - 1)).flag(set.used_by_curr_pic_s1[i]);
        previous = set.delta_poc_s1[i];
    }
}

}  // namespace

std::vector<uint8_t> write_sps(const hevc::HevcSps& s) {
    BitWriter w;
    w.u(4, 0).u(3, 0).u(1, 1);
    w.u(2, 0).flag(s.general_tier_flag).u(5, s.general_profile_idc).u(32, 0x80000000u >> s.general_profile_idc);
    w.u(48, 0).u(8, s.general_level_idc);
    // chroma_format_idc is fixed at 1 (4:2:0), so no separate_colour_plane_flag follows.
    w.ue(s.sps_seq_parameter_set_id).ue(1).ue(s.pic_width_in_luma_samples).ue(s.pic_height_in_luma_samples);
    const bool window =
        s.conf_win_left_offset || s.conf_win_right_offset || s.conf_win_top_offset || s.conf_win_bottom_offset;
    w.flag(window);
    if (window)
        w.ue(s.conf_win_left_offset / 2)
            .ue(s.conf_win_right_offset / 2)
            .ue(s.conf_win_top_offset / 2)
            .ue(s.conf_win_bottom_offset / 2);
    w.ue(s.bit_depth_luma - 8u).ue(s.bit_depth_chroma - 8u).ue(s.poc_lsb_bits() - 4);
    w.flag(false).ue(s.sps_max_dec_pic_buffering_minus1).ue(s.sps_max_num_reorder_pics);
    w.ue(s.sps_max_latency_increase_plus1);
    w.ue(s.log2_min_cb_size - 3u).ue(s.log2_ctb_size - s.log2_min_cb_size).ue(s.log2_min_tb_size - 2u);
    w.ue(s.log2_max_tb_size - s.log2_min_tb_size);
    w.ue(s.max_transform_hierarchy_depth_inter).ue(s.max_transform_hierarchy_depth_intra);
    w.flag(s.scaling_list_enabled_flag);
    if (s.scaling_list_enabled_flag) w.flag(false);
    w.flag(s.amp_enabled_flag).flag(s.sample_adaptive_offset_enabled_flag).flag(s.pcm_enabled_flag);
    if (s.pcm_enabled_flag) {
        w.u(4, s.pcm_bit_depth_luma - 1u).u(4, s.pcm_bit_depth_chroma - 1u).ue(s.log2_min_pcm_cb_size - 3u);
        w.ue(s.log2_max_pcm_cb_size - s.log2_min_pcm_cb_size).flag(s.pcm_loop_filter_disabled_flag);
    }
    w.ue(s.st_ref_pic_sets.size());
    // Only sets after the first carry the prediction flag.
    for (size_t i = 0; i < s.st_ref_pic_sets.size(); ++i) st_ref_pic_set(w, s.st_ref_pic_sets[i], i > 0);
    w.flag(s.long_term_ref_pics_present_flag);
    if (s.long_term_ref_pics_present_flag) {
        w.ue(s.lt_ref_pics_sps.size());
        for (const auto& lt : s.lt_ref_pics_sps)
            w.u(s.poc_lsb_bits(), lt.lt_ref_pic_poc_lsb_sps).flag(lt.used_by_curr_pic_lt_sps_flag);
    }
    // The last two zeros are vui_parameters_present_flag and sps_extension_present_flag.
    w.flag(s.sps_temporal_mvp_enabled_flag).flag(s.strong_intra_smoothing_enabled_flag).flag(false).flag(false);
    return w.trailing().data();
}

std::vector<uint8_t> write_pps(const hevc::HevcPps& p) {
    BitWriter w;
    w.ue(p.pps_pic_parameter_set_id).ue(p.pps_seq_parameter_set_id).flag(p.dependent_slice_segments_enabled_flag);
    w.flag(p.output_flag_present_flag).u(3, p.num_extra_slice_header_bits).flag(p.sign_data_hiding_enabled_flag);
    w.flag(p.cabac_init_present_flag).ue(p.num_ref_idx_l0_default_active_minus1);
    w.ue(p.num_ref_idx_l1_default_active_minus1).se(p.init_qp_minus26).flag(p.constrained_intra_pred_flag);
    w.flag(p.transform_skip_enabled_flag).flag(p.cu_qp_delta_enabled_flag);
    if (p.cu_qp_delta_enabled_flag) w.ue(p.diff_cu_qp_delta_depth);
    w.se(p.pps_cb_qp_offset).se(p.pps_cr_qp_offset).flag(p.pps_slice_chroma_qp_offsets_present_flag);
    w.flag(p.weighted_pred_flag).flag(p.weighted_bipred_flag).flag(p.transquant_bypass_enabled_flag);
    w.flag(p.tiles_enabled_flag).flag(p.entropy_coding_sync_enabled_flag);
    if (p.tiles_enabled_flag) {
        w.ue(p.num_tile_columns_minus1).ue(p.num_tile_rows_minus1).flag(p.uniform_spacing_flag);
        if (!p.uniform_spacing_flag) {
            for (uint32_t v : p.column_width_minus1) w.ue(v);
            for (uint32_t v : p.row_height_minus1) w.ue(v);
        }
        w.flag(p.loop_filter_across_tiles_enabled_flag);
    }
    w.flag(p.pps_loop_filter_across_slices_enabled_flag).flag(p.deblocking_filter_control_present_flag);
    if (p.deblocking_filter_control_present_flag) {
        w.flag(p.deblocking_filter_override_enabled_flag).flag(p.pps_deblocking_filter_disabled_flag);
        if (!p.pps_deblocking_filter_disabled_flag) w.se(p.pps_beta_offset_div2).se(p.pps_tc_offset_div2);
    }
    // pps_scaling_list_data_present_flag is 0. The trailing zero on the next line is
    // pps_extension_present_flag.
    w.flag(false).flag(p.lists_modification_present_flag).ue(p.log2_parallel_merge_level_minus2);
    w.flag(p.slice_segment_header_extension_present_flag).flag(false);
    return w.trailing().data();
}

// The two header bytes are skipped and the rest unescaped before parsing. The result is written
// back as type 34 with the default temporal_id_plus1.
std::vector<uint8_t> rewrite_pps(std::span<const uint8_t> pps_nal, const std::function<void(hevc::HevcPps&)>& edit) {
    std::vector<uint8_t> rbsp;
    std::vector<size_t> removed;
    hevc::hevc_bits::unescape(pps_nal.subspan(2), rbsp, removed);
    auto pps = hevc::hevc_ps::parse_pps(rbsp);
    // A PPS the parser rejects ends the test process.
    if (!pps) std::abort();
    edit(*pps);
    return nal(34, write_pps(*pps));
}

BitWriter write_slice_header(const hevc::HevcSliceHeader& h, const hevc::HevcSps& sps, const hevc::HevcPps& pps) {
    BitWriter w;
    w.flag(h.first_slice_segment_in_pic_flag);
    if (hevc::is_irap(h.nal_unit_type)) w.flag(h.no_output_of_prior_pics_flag);
    w.ue(h.slice_pic_parameter_set_id);
    if (!h.first_slice_segment_in_pic_flag) {
        if (pps.dependent_slice_segments_enabled_flag) w.flag(h.dependent_slice_segment_flag);
        w.u(hevc::hevc_slice::address_bits(sps), h.slice_segment_address);
    }
    if (!h.dependent_slice_segment_flag) {
        // Extra slice header bits are written as zeros, whatever the record held.
        w.u(pps.num_extra_slice_header_bits, 0).ue(static_cast<unsigned>(h.slice_type));
        if (pps.output_flag_present_flag) w.flag(h.pic_output_flag);
        if (!hevc::is_idr(h.nal_unit_type)) {
            w.u(sps.poc_lsb_bits(), h.slice_pic_order_cnt_lsb).flag(h.short_term_ref_pic_set_sps_flag);
            const size_t sets = sps.st_ref_pic_sets.size();
            // An index into the SPS sets takes ceil_log2(count) bits: 5 sets give 3 bits, 1 set
            // gives none.
            if (!h.short_term_ref_pic_set_sps_flag) st_ref_pic_set(w, h.short_term_rps, sets > 0);
            else w.u(ceil_log2(sets), h.short_term_ref_pic_set_idx);
            if (sps.long_term_ref_pics_present_flag) {
                // num_long_term_sps is 0, so every long-term entry is coded in the header.
                if (!sps.lt_ref_pics_sps.empty()) w.ue(0);
                w.ue(h.long_term.size());
                uint32_t previous_cycle = 0;
                for (const hevc::HevcLongTermEntry& lt : h.long_term) {
                    w.u(sps.poc_lsb_bits(), lt.poc_lsb).flag(lt.used_by_curr).flag(lt.msb_present);
                    // The record's cycles are cumulative and each is coded as the rise from the
                    // previous entry: 1 and 3 become 1 and 2.
                    if (lt.msb_present) w.ue(lt.delta_poc_msb_cycle - previous_cycle);
                    previous_cycle = lt.delta_poc_msb_cycle;
                }
            }
            if (sps.sps_temporal_mvp_enabled_flag) w.flag(h.slice_temporal_mvp_enabled_flag);
        }
        if (sps.sample_adaptive_offset_enabled_flag) w.flag(h.slice_sao_luma_flag).flag(h.slice_sao_chroma_flag);
        if (h.slice_type != hevc::SliceType::I) {
            const bool b = h.slice_type == hevc::SliceType::B;
            // num_ref_idx_active_override_flag is always 1, so the active counts are written
            // explicitly.
            w.flag(true).ue(h.num_ref_idx_l0_active - 1u);
            if (b) w.ue(h.num_ref_idx_l1_active - 1u);
            if (pps.lists_modification_present_flag && hevc::hevc_slice::num_pic_total_curr(h) > 1) {
                // Both ref_pic_lists_modification flags are 0.
                w.flag(false);
                if (b) w.flag(false);
            }
            if (b) w.flag(h.mvd_l1_zero_flag);
            if (pps.cabac_init_present_flag) w.flag(h.cabac_init_flag);
            if (h.slice_temporal_mvp_enabled_flag) {
                if (b) w.flag(h.collocated_from_l0_flag);
                if ((h.collocated_from_l0_flag ? h.num_ref_idx_l0_active : h.num_ref_idx_l1_active) > 1)
                    w.ue(h.collocated_ref_idx);
            }
            w.ue(h.five_minus_max_num_merge_cand);
        }
        w.se(h.slice_qp_delta);
        if (pps.pps_slice_chroma_qp_offsets_present_flag) w.se(h.slice_cb_qp_offset).se(h.slice_cr_qp_offset);
        // deblocking_filter_override_flag is 0, so the PPS deblocking settings apply.
        if (pps.deblocking_filter_override_enabled_flag) w.flag(false);
        if (pps.pps_loop_filter_across_slices_enabled_flag &&
            (h.slice_sao_luma_flag || h.slice_sao_chroma_flag || !h.slice_deblocking_filter_disabled_flag))
            w.flag(h.slice_loop_filter_across_slices_enabled_flag);
    }
    // The offset length comes from the largest offset. For offsets {300, 5}, bit_width(299) is 9,
    // so offset_len_minus1 is 8 and each offset minus 1 takes 9 bits; at least 1 bit is used.
    if (pps.tiles_enabled_flag || pps.entropy_coding_sync_enabled_flag) {
        const auto& offsets = h.entry_point_offsets;
        w.ue(offsets.size());
        uint64_t largest = 1;
        for (uint64_t offset : offsets) largest = std::max(largest, offset);
        const auto bits = std::max(1u, static_cast<unsigned>(std::bit_width(largest - 1)));
        if (!offsets.empty()) w.ue(bits - 1);
        for (uint64_t offset : offsets) w.u(bits, offset - 1);
    }
    if (pps.slice_segment_header_extension_present_flag) w.ue(0);
    w.u(1, 1).align();
    return w;
}

// Contexts are initialised by the decoder's own routine for slice_qp and copied, so encoder and
// decoder start from the same states.
CabacWriter::CabacWriter(int slice_qp) {
    hevc::CabacContexts contexts;
    hevc::hevc_cabac::init_contexts(contexts, 2, false, slice_qp);
    std::copy(contexts.begin(), contexts.end(), states_);
}

// The first bit after a start or pcm_end is dropped. The bits held back by renormalise are written
// afterwards as the complement of this one.
void CabacWriter::put_bit(unsigned bit) {
    if (first_bit_) {
        first_bit_ = false;
    } else {
        raw_.u(1, bit);
    }
    for (; outstanding_ > 0; --outstanding_) raw_.u(1, 1 - bit);
}

// Low holds 10 bits. Below 256 or from 512 up, the top bit is settled; in between it waits on
// later bins and is counted as outstanding.
void CabacWriter::renormalise() {
    while (range_ < 256) {
        if (low_ < 256) {
            put_bit(0);
        } else if (low_ >= 512) {
            low_ -= 512;
            put_bit(1);
        } else {
            low_ -= 256;
            ++outstanding_;
        }
        range_ <<= 1;
        low_ <<= 1;
    }
}

// The LPS range comes from pStateIdx (s >> 1) and range bits 7..6; at range 510 the column is 3.
// The low bit of the state is the MPS. On an LPS, low skips the MPS part and range becomes the LPS
// range.
void CabacWriter::decision(int context, unsigned bin) {
    uint8_t& s = states_[context];
    const uint32_t lps = cabac::range_tab_lps[s >> 1][(range_ >> 6) & 3];
    range_ -= lps;
    if (bin != (s & 1u)) {
        low_ += range_;
        range_ = lps;
        s = cabac::lps_next[s];
    } else {
        s = cabac::mps_next[s];
    }
    renormalise();
}

// Low gains a bit before the test, so the thresholds are doubled: 1024 settles a 1, below 512
// settles a 0.
void CabacWriter::bypass(unsigned bin) {
    low_ <<= 1;
    if (bin) low_ += range_;
    if (low_ >= 1024) {
        put_bit(1);
        low_ -= 1024;
    } else if (low_ < 512) {
        put_bit(0);
    } else {
        low_ -= 512;
        ++outstanding_;
    }
}

void CabacWriter::bypass_bits(unsigned n, uint32_t value) {
    // Bits go out most significant first: n 3 and value 5 give 1, 0, 1.
    for (unsigned i = n; i-- > 0;) bypass((value >> i) & 1);
}

void CabacWriter::terminate(unsigned bin) {
    range_ -= 2;
    if (bin) {
        low_ += range_;
        // EncodeFlush: the final bits of low, then the stop bit.
        range_ = 2;
        renormalise();
        // After renormalising from range 2, bit 9 of low goes out, then bits 8..7 with the low bit
        // forced to 1. That is the stop bit.
        put_bit((low_ >> 9) & 1);
        raw_.u(2, ((low_ >> 7) & 3) | 1);
    } else {
        renormalise();
    }
}

// The stop bit was already written by terminate(1), so only zero padding remains.
std::vector<uint8_t> CabacWriter::finish() { return raw_.align().data(); }

// pcm_flag is a terminate bin of 1, which flushes the engine. The zero bits up to a byte boundary
// are pcm_alignment_zero_bits; the samples then go through raw().
void CabacWriter::pcm_start() {
    terminate(1);
    raw_.align();
}

// Carrying states lets a later substream or dependent segment start from saved contexts.
std::array<uint8_t, 167> CabacWriter::contexts() const {
    std::array<uint8_t, 167> states;
    std::copy(std::begin(states_), std::end(states_), states.begin());
    return states;
}

void CabacWriter::set_contexts(const std::array<uint8_t, 167>& states) {
    std::copy(states.begin(), states.end(), states_);
}

// Bins follow coding_unit order for an unsplit intra CU: split_cu_flag in context 0 with no
// neighbours, prev_intra_luma_pred_flag, mpm_idx as truncated unary "10", chroma mode 4, then
// cbf_cb and cbf_cr. cbf_luma uses context 1 at transform depth 0.
void grey_cu(CabacWriter& c) {
    namespace ctx = hevc::ctx;
    c.decision(ctx::split_cu_flag, 0);
    c.decision(ctx::prev_intra_luma_pred_flag, 1);
    c.bypass(1), c.bypass(0);                    // mpm_idx 1: DC
    c.decision(ctx::intra_chroma_pred_mode, 0);  // chroma as luma
    c.decision(ctx::cbf_chroma, 0), c.decision(ctx::cbf_chroma, 0);
    c.decision(ctx::cbf_luma + 1, 0);
}

// This returns the engine to its starting state after the PCM samples, as the decoder
// re-initialises its own. Context states are kept.
void CabacWriter::pcm_end() {
    low_ = 0;
    range_ = 510;
    outstanding_ = 0;
    first_bit_ = true;
}

void prepend_range_extension_sps(Packet& packet) {
    SpsFields sps;
    sps.profile_idc = 4;
    sps.range_extension = true;
    sps.range_tools = 1;
    const std::vector<uint8_t> unit = nal(33, sps_rbsp(sps));
    // The big-endian length prefix sets only its low byte, so the unit must stay under 256 bytes.
    std::vector<uint8_t> data{0, 0, 0, static_cast<uint8_t>(unit.size())};
    data.insert(data.end(), unit.begin(), unit.end());
    packet.data.insert(packet.data.begin(), data.begin(), data.end());
}

}  // namespace slx::test::hevcw
