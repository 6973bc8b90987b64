/*
 * Turns sequence and picture parameter set payloads into H264Sps and H264Pps values, failing with
 * invalid data when a bounded field is out of range and with unsupported for pictures above the
 * size limit. Each read goes through TRY_READ, which binds the value read. Parsed sets live in
 * tables indexed by their id as shared pointers to const, so a replaced entry stays alive for
 * anyone still holding it. parse_pps looks up its SPS only to count 4:4:4 scaling lists, so an SPS
 * should be stored before a PPS naming it.
 */
#include "h264/params/params.hpp"

#include <algorithm>

#include "h264/try_read.hpp"

namespace slx::h264::h264_params {

namespace {

// Profiles whose SPS carries chroma format, bit depth, transform bypass and scaling matrix fields;
// for other profiles these are not read and keep their H264Sps defaults.
bool has_high_syntax(uint8_t profile_idc) {
    switch (profile_idc) {
        case 100:
        case 110:
        case 122:
        case 244:
        case 44:
        case 83:
        case 86:
        case 118:
        case 128:
        case 138:
        case 139:
        case 134:
        case 135: return true;
        default: return false;
    }
}

// Grows the table to id + 1, leaving new lower slots empty, and replaces the entry at id: storing
// id 5 into an empty table gives six slots with only slot 5 filled.
template <class T>
void store(std::vector<std::shared_ptr<const T>>& table, size_t id, T set) {
    if (id >= table.size()) table.resize(id + 1);
    table[id] = std::make_shared<const T>(std::move(set));
}

}  // namespace

// Lists 0 to 5 have 16 entries, later ones 64. Each delta moves next modulo 256 from the previous
// value: last 8, delta -3 gives 5. Once next reaches 0, no more deltas are read and the remaining
// entries repeat the last value; a 0 at the very first entry marks the list UseDefault with no
// values.
H264Result<std::vector<ScalingListEntry>> parse_scaling_lists(RbspReader& r, size_t count) {
    std::vector<ScalingListEntry> lists(count);
    for (size_t i = 0; i < count; ++i) {
        TRY_READ(present, rbsp::read_flag(r));
        if (!present) continue;
        const size_t size = i < 6 ? 16 : 64;
        ScalingListEntry& e = lists[i];
        e.kind = ScalingListEntry::Kind::Explicit;
        e.values.resize(size);
        int last = 8, next = 8;
        for (size_t j = 0; j < size; ++j) {
            if (next != 0) {
                TRY_READ(delta, rbsp::read_se(r));
                // With delta in -128..127 and last at least 1, last + delta + 256 stays positive,
                // so the modulo never sees a negative operand.
                if (delta < -128 || delta > 127) return fail_invalid("delta_scale out of range");
                next = (last + delta + 256) % 256;
                if (j == 0 && next == 0) {
                    e.kind = ScalingListEntry::Kind::UseDefault;
                    e.values.clear();
                    break;
                }
            }
            e.values[j] = static_cast<uint8_t>(next == 0 ? last : next);
            last = e.values[j];
        }
    }
    return lists;
}

// The first three bytes are taken raw as profile, constraint flags and level, and the reader is
// given 24 so the coded fields start after them; fewer than three bytes counts as end of data.
H264Result<H264Sps> parse_sps(std::span<const uint8_t> data) {
    if (data.size() < 3) return fail_eof();
    H264Sps s;
    s.profile_idc = data[0];
    s.constraint_flags = data[1];
    s.level_idc = data[2];
    RbspReader r(data, 24);
    TRY_READ(sps_id, rbsp::read_ue(r));
    if (sps_id > 31) return fail_invalid("seq_parameter_set_id out of range");
    s.seq_parameter_set_id = sps_id;
    if (has_high_syntax(s.profile_idc)) {
        TRY_READ(chroma, rbsp::read_ue(r));
        if (chroma > 3) return fail_invalid("chroma_format_idc out of range");
        s.chroma_format_idc = chroma;
        if (chroma == 3) {
            TRY_READ(separate, rbsp::read_flag(r));
            s.separate_colour_plane_flag = separate;
        }
        TRY_READ(luma_minus8, rbsp::read_ue(r));
        TRY_READ(chroma_minus8, rbsp::read_ue(r));
        if (luma_minus8 > 6 || chroma_minus8 > 6) return fail_invalid("bit depth out of range");
        s.bit_depth_luma = luma_minus8 + 8;
        s.bit_depth_chroma = chroma_minus8 + 8;
        TRY_READ(bypass, rbsp::read_flag(r));
        s.qpprime_y_zero_transform_bypass_flag = bypass;
        TRY_READ(matrix_present, rbsp::read_flag(r));
        if (matrix_present) {
            // Six 4x4 lists plus six 8x8 lists for 4:4:4, otherwise six plus two.
            TRY_READ(lists, parse_scaling_lists(r, chroma == 3 ? 12 : 8));
            s.scaling_lists = std::move(lists);
        }
    }
    TRY_READ(frame_num_minus4, rbsp::read_ue(r));
    if (frame_num_minus4 > 12) return fail_invalid("log2_max_frame_num_minus4 out of range");
    s.log2_max_frame_num = frame_num_minus4 + 4;
    // Type 0 carries the LSB width, type 1 an offset cycle of at most 255 entries, type 2 no
    // fields; higher types are invalid.
    TRY_READ(poc_type, rbsp::read_ue(r));
    s.pic_order_cnt_type = poc_type;
    if (poc_type == 0) {
        TRY_READ(lsb_minus4, rbsp::read_ue(r));
        if (lsb_minus4 > 12) return fail_invalid("log2_max_pic_order_cnt_lsb_minus4 out of range");
        s.log2_max_pic_order_cnt_lsb = lsb_minus4 + 4;
    } else if (poc_type == 1) {
        TRY_READ(always_zero, rbsp::read_flag(r));
        TRY_READ(non_ref, rbsp::read_se(r));
        TRY_READ(top_to_bottom, rbsp::read_se(r));
        TRY_READ(cycle, rbsp::read_ue(r));
        if (cycle > 255) return fail_invalid("num_ref_frames_in_pic_order_cnt_cycle out of range");
        s.delta_pic_order_always_zero_flag = always_zero;
        s.offset_for_non_ref_pic = non_ref;
        s.offset_for_top_to_bottom_field = top_to_bottom;
        for (uint32_t i = 0; i < cycle; ++i) {
            TRY_READ(offset, rbsp::read_se(r));
            s.offset_for_ref_frame.push_back(offset);
        }
    } else if (poc_type > 2) {
        return fail_invalid("pic_order_cnt_type out of range");
    }
    TRY_READ(max_refs, rbsp::read_ue(r));
    if (max_refs > 16) return fail_invalid("max_num_ref_frames out of range");
    s.max_num_ref_frames = max_refs;
    TRY_READ(gaps, rbsp::read_flag(r));
    s.gaps_in_frame_num_value_allowed_flag = gaps;
    TRY_READ(width_minus1, rbsp::read_ue(r));
    TRY_READ(height_minus1, rbsp::read_ue(r));
    // Computed in 64 bits so adding 1 cannot wrap. Limits are in macroblocks and map units: 120 by
    // 68 is 8160 and passes, while 1024 by 1024 is 1048576, above 139264, and is reported
    // unsupported rather than invalid.
    const uint64_t width = uint64_t{width_minus1} + 1, height = uint64_t{height_minus1} + 1;
    if (width > 1024 || height > 1024 || width * height > 139264) return fail_unsupported("picture too large");
    s.pic_width_in_mbs = static_cast<uint32_t>(width);
    s.pic_height_in_map_units = static_cast<uint32_t>(height);
    TRY_READ(frame_mbs_only, rbsp::read_flag(r));
    s.frame_mbs_only_flag = frame_mbs_only;
    if (!frame_mbs_only) {
        TRY_READ(mbaff, rbsp::read_flag(r));
        s.mb_adaptive_frame_field_flag = mbaff;
    }
    TRY_READ(direct_8x8, rbsp::read_flag(r));
    s.direct_8x8_inference_flag = direct_8x8;
    TRY_READ(cropping, rbsp::read_flag(r));
    if (cropping) {
        std::array<uint32_t, 4> offsets{};
        for (uint32_t& o : offsets) {
            TRY_READ(v, rbsp::read_ue(r));
            o = v;
        }
        s.cropping = offsets;
    }
    TRY_READ(vui_present, rbsp::read_flag(r));
    // A VUI that fails to parse is dropped; the SPS is still returned, without vui.
    if (vui_present) {
        if (auto vui = sps::parse_vui(r)) s.vui = std::move(*vui);
    }
    return s;
}

// Unlike parse_sps, the reader starts at 0, with no raw header bytes to skip.
H264Result<H264Pps> parse_pps(std::span<const uint8_t> data, const SpsTable& sps_table) {
    H264Pps p;
    RbspReader r(data, 0);
    TRY_READ(pps_id, rbsp::read_ue(r));
    TRY_READ(sps_id, rbsp::read_ue(r));
    if (pps_id > 255 || sps_id > 31) return fail_invalid("parameter set id out of range");
    p.pic_parameter_set_id = pps_id;
    p.seq_parameter_set_id = sps_id;
    TRY_READ(cabac, rbsp::read_flag(r));
    TRY_READ(bottom_present, rbsp::read_flag(r));
    p.entropy_coding_mode_flag = cabac;
    p.bottom_field_pic_order_in_frame_present_flag = bottom_present;
    TRY_READ(groups_minus1, rbsp::read_ue(r));
    p.num_slice_groups = groups_minus1 + 1;
    // With more than one slice group the set is returned right after the count, every later field
    // keeping its default.
    if (groups_minus1 > 0) return p;
    TRY_READ(l0_minus1, rbsp::read_ue(r));
    TRY_READ(l1_minus1, rbsp::read_ue(r));
    if (l0_minus1 > 31 || l1_minus1 > 31) return fail_invalid("num_ref_idx_default out of range");
    p.num_ref_idx_l0_default_active = l0_minus1 + 1;
    p.num_ref_idx_l1_default_active = l1_minus1 + 1;
    TRY_READ(weighted, rbsp::read_flag(r));
    TRY_READ(bipred, rbsp::read_bits(r, 2));
    p.weighted_pred_flag = weighted;
    p.weighted_bipred_idc = bipred;
    TRY_READ(qp_minus26, rbsp::read_se(r));
    if (qp_minus26 < -26 || qp_minus26 > 25) return fail_invalid("pic_init_qp out of range");
    p.pic_init_qp = 26 + qp_minus26;
    TRY_READ(qs_minus26, rbsp::read_se(r));
    // Added as unsigned so an extreme value wraps instead of overflowing.
    p.pic_init_qs = static_cast<int32_t>(static_cast<uint32_t>(qs_minus26) + 26u);
    TRY_READ(chroma_offset, rbsp::read_se(r));
    if (chroma_offset < -12 || chroma_offset > 12) return fail_invalid("chroma_qp_index_offset out of range");
    // The second offset starts equal to the first and changes only when the extension below
    // supplies one.
    p.chroma_qp_index_offset = p.second_chroma_qp_index_offset = chroma_offset;
    TRY_READ(deblocking_present, rbsp::read_flag(r));
    TRY_READ(constrained, rbsp::read_flag(r));
    TRY_READ(redundant, rbsp::read_flag(r));
    p.deblocking_filter_control_present_flag = deblocking_present;
    p.constrained_intra_pred_flag = constrained;
    p.redundant_pic_cnt_present_flag = redundant;
    // More data here means the extension holding the 8x8 transform flag, scaling matrix and second
    // offset.
    if (r.more_data()) {
        p.has_extension = true;
        TRY_READ(transform_8x8, rbsp::read_flag(r));
        p.transform_8x8_mode_flag = transform_8x8;
        TRY_READ(matrix_present, rbsp::read_flag(r));
        if (matrix_present) {
            // Uses the stored SPS with that id; if none is stored it counts as not 4:4:4. Counts:
            // 6 without the 8x8 transform, 8 with it, 12 with it under 4:4:4.
            const bool chroma_444 =
                sps_id < sps_table.size() && sps_table[sps_id] && sps_table[sps_id]->chroma_format_idc == 3;
            const size_t count = 6 + (transform_8x8 ? (chroma_444 ? 6 : 2) : 0);
            TRY_READ(lists, parse_scaling_lists(r, count));
            p.scaling_lists = std::move(lists);
        }
        TRY_READ(second, rbsp::read_se(r));
        if (second < -12 || second > 12) return fail_invalid("second_chroma_qp_index_offset out of range");
        p.second_chroma_qp_index_offset = second;
    }
    return p;
}

// Keyed by the set's own id; parse_sps bounds it to 0..31, so sets from that parser keep the table
// at 32 slots or fewer.
void store_sps(SpsTable& table, H264Sps sps) {
    const size_t id = sps.seq_parameter_set_id;
    store(table, id, std::move(sps));
}

void store_pps(PpsTable& table, H264Pps pps) {
    const size_t id = pps.pic_parameter_set_id;
    store(table, id, std::move(pps));
}

// Divides the level's capacity in macroblocks by the frame size, floored at 1 to avoid dividing by
// zero, and caps the count at 16; a VUI max_dec_frame_buffering, when present, replaces it. The
// result is held between max_num_ref_frames (at least 1) and 16: level 31 with 80 by 45
// macroblocks gives 18000 / 3600 = 5, raised to 6 if max_num_ref_frames is 6.
size_t dpb_size(const H264Sps& s) {
    const uint64_t frame_size = std::max<uint64_t>(uint64_t{s.pic_width_in_mbs} * s.frame_height_in_mbs(), 1);
    uint64_t max_dpb_mbs;
    switch (s.level_idc) {
        case 9:
        case 10: max_dpb_mbs = 396; break;
        // Constraint bit 0x10 with profile 66, 77 or 88 selects the 396 capacity also used by
        // levels 9 and 10.
        case 11: {
            const bool level_1b =
                (s.constraint_flags & 0x10) != 0 && (s.profile_idc == 66 || s.profile_idc == 77 || s.profile_idc == 88);
            max_dpb_mbs = level_1b ? 396 : 900;
            break;
        }
        case 12:
        case 13:
        case 20: max_dpb_mbs = 2376; break;
        case 21: max_dpb_mbs = 4752; break;
        case 22:
        case 30: max_dpb_mbs = 8100; break;
        case 31: max_dpb_mbs = 18000; break;
        case 32: max_dpb_mbs = 20480; break;
        case 40:
        case 41: max_dpb_mbs = 32768; break;
        case 42: max_dpb_mbs = 34816; break;
        case 50: max_dpb_mbs = 110400; break;
        case 60:
        case 61:
        case 62: max_dpb_mbs = 696320; break;
        default: max_dpb_mbs = 184320; break;
    }
    uint64_t n = std::min<uint64_t>(max_dpb_mbs / frame_size, 16);
    if (s.vui && s.vui->max_dec_frame_buffering) n = *s.vui->max_dec_frame_buffering;
    const uint64_t low = std::max<uint32_t>(s.max_num_ref_frames, 1);
    return static_cast<size_t>(std::clamp<uint64_t>(n, low, 16));
}

}  // namespace slx::h264::h264_params
