/*
 * Parses a slice header from its RBSP and tells whether two slices belong to different pictures.
 * parse_slice_header reads fields in bitstream order, finding the PPS by id and then the SPS that
 * the PPS names, because later fields' presence and widths depend on both. Helpers read the
 * optional reference-list modification and marking syntax. Fields are range-checked as they are
 * read, and the first failure ends the parse with an error.
 */
#include "h264/params/slice_header.hpp"

#include "h264/rbsp.hpp"
#include "h264/try_read.hpp"

namespace slx::h264 {

namespace {

template <class T>
std::shared_ptr<const T> lookup(const std::vector<std::shared_ptr<const T>>& table, uint32_t id) {
    // Ids past the table's end give nullptr, as can empty slots; the caller treats both as a
    // missing set.
    return id < table.size() ? table[id] : nullptr;
}

H264Result<std::optional<RefPicListModification>> read_modification(RbspReader& r) {
    TRY_READ(flag, rbsp::read_flag(r));
    // A cleared flag yields an empty optional, which differs from a present but empty list (flag
    // set, then idc 3 at once).
    if (!flag) return std::optional<RefPicListModification>{};
    RefPicListModification list;
    for (;;) {
        TRY_READ(idc, rbsp::read_ue(r));
        // idc 3 ends the list and is not stored; 0..2 each carry one value.
        if (idc == 3) break;
        if (idc > 3) return fail_invalid("modification_of_pic_nums_idc out of range");
        TRY_READ(value, rbsp::read_ue(r));
        list.emplace_back(idc, value);
        // The cap bounds memory when a stream never sends the terminator.
        if (list.size() > max_header_operations) return fail_invalid("too many reference list modifications");
    }
    return std::optional<RefPicListModification>(std::move(list));
}

H264Result<DecRefPicMarking> read_marking(RbspReader& r, bool idr) {
    DecRefPicMarking m;
    // IDR slices carry only these two flags and never an operation list.
    if (idr) {
        TRY_READ(no_output, rbsp::read_flag(r));
        TRY_READ(long_term, rbsp::read_flag(r));
        m.no_output_of_prior_pics_flag = no_output;
        m.long_term_reference_flag = long_term;
        return m;
    }
    TRY_READ(adaptive, rbsp::read_flag(r));
    m.adaptive_ref_pic_marking_mode_flag = adaptive;
    if (!adaptive) return m;
    for (;;) {
        TRY_READ(op, rbsp::read_ue(r));
        // Operation 0 ends the list and is not stored; 5 carries no value, 3 carries two and the
        // rest one.
        if (op == 0) break;
        if (op > 6) return fail_invalid("memory_management_control_operation out of range");
        MmcoOp o;
        o.kind = static_cast<MmcoOp::Kind>(op);
        if (op != 5) {
            TRY_READ(v1, rbsp::read_ue(r));
            o.value1 = v1;
        }
        if (op == 3) {
            TRY_READ(v2, rbsp::read_ue(r));
            o.value2 = v2;
        }
        m.operations.push_back(o);
        if (m.operations.size() > max_header_operations) return fail_invalid("too many memory management operations");
    }
    return m;
}

}  // namespace

H264Result<ParsedSlice> parse_slice_header(std::span<const uint8_t> rbsp, bool idr_pic_flag, uint8_t nal_ref_idc,
                                           const SpsTable& sps_table, const PpsTable& pps_table) {
    RbspReader r(rbsp, 0);
    ParsedSlice out;
    H264SliceHeader& h = out.header;
    h.idr_pic_flag = idr_pic_flag;
    h.nal_ref_idc = nal_ref_idc;
    TRY_READ(first_mb, rbsp::read_ue(r));
    h.first_mb_in_slice = first_mb;
    TRY_READ(slice_type, rbsp::read_ue(r));
    if (slice_type > 9) return fail_invalid("slice_type out of range");
    // Types 5..9 repeat 0..4; e.g. 7 becomes 2 with slice_type_fixed set.
    h.slice_type = static_cast<uint8_t>(slice_type % 5);
    h.slice_type_fixed = slice_type >= 5;
    TRY_READ(pps_id, rbsp::read_ue(r));
    h.pic_parameter_set_id = pps_id;
    out.pps = lookup(pps_table, pps_id);
    if (!out.pps) return fail_invalid("slice refers to a missing PPS");
    // The SPS comes from the PPS's seq_parameter_set_id, so both tables must already hold the
    // referenced sets.
    out.sps = lookup(sps_table, out.pps->seq_parameter_set_id);
    if (!out.sps) return fail_invalid("slice refers to a missing SPS");
    const H264Sps& sps = *out.sps;
    const H264Pps& pps = *out.pps;
    if (sps.separate_colour_plane_flag) {
        TRY_READ(plane, rbsp::read_bits(r, 2));
        h.colour_plane_id = plane;
    }
    TRY_READ(frame_num, rbsp::read_bits(r, sps.log2_max_frame_num));
    h.frame_num = frame_num;
    if (!sps.frame_mbs_only_flag) {
        TRY_READ(field, rbsp::read_flag(r));
        h.field_pic_flag = field;
        if (field) {
            TRY_READ(bottom, rbsp::read_flag(r));
            h.bottom_field_flag = bottom;
        }
    }
    if (idr_pic_flag) {
        TRY_READ(idr_id, rbsp::read_ue(r));
        h.idr_pic_id = idr_id;
    }
    // The bottom deltas are present only in frame pictures, and only when the PPS enables them.
    const bool bottom_present = pps.bottom_field_pic_order_in_frame_present_flag && !h.field_pic_flag;
    if (sps.pic_order_cnt_type == 0) {
        TRY_READ(lsb, rbsp::read_bits(r, sps.log2_max_pic_order_cnt_lsb));
        h.pic_order_cnt_lsb = lsb;
        if (bottom_present) {
            TRY_READ(delta, rbsp::read_se(r));
            h.delta_pic_order_cnt_bottom = delta;
        }
    }
    if (sps.pic_order_cnt_type == 1 && !sps.delta_pic_order_always_zero_flag) {
        TRY_READ(d0, rbsp::read_se(r));
        h.delta_pic_order_cnt[0] = d0;
        if (bottom_present) {
            TRY_READ(d1, rbsp::read_se(r));
            h.delta_pic_order_cnt[1] = d1;
        }
    }
    if (pps.redundant_pic_cnt_present_flag) {
        TRY_READ(redundant, rbsp::read_ue(r));
        h.redundant_pic_cnt = redundant;
    }
    const uint8_t t = h.slice_type;
    if (t == SliceB) {
        TRY_READ(spatial, rbsp::read_flag(r));
        h.direct_spatial_mv_pred_flag = spatial;
    }
    if (t == SliceP || t == SliceSP || t == SliceB) {
        // Defaults come from the PPS; P and SP slices have no list 1, so l1 stays 0.
        uint64_t l0 = pps.num_ref_idx_l0_default_active, l1 = t == SliceB ? pps.num_ref_idx_l1_default_active : 0;
        TRY_READ(override_flag, rbsp::read_flag(r));
        h.num_ref_idx_active_override_flag = override_flag;
        if (override_flag) {
            TRY_READ(l0_minus1, rbsp::read_ue(r));
            // Adding 1 in 64 bits keeps a maximal ue value from wrapping to 0 and slipping past
            // the limit check.
            l0 = uint64_t{l0_minus1} + 1;
            if (t == SliceB) {
                TRY_READ(l1_minus1, rbsp::read_ue(r));
                l1 = uint64_t{l1_minus1} + 1;
            }
        }
        // e.g. l0_minus1 = 31 gives 32, accepted for a field slice but rejected for a frame.
        const uint64_t limit = h.field_pic_flag ? 32 : 16;
        if (l0 > limit || l1 > limit) return fail_invalid("num_ref_idx_active out of range");
        h.num_ref_idx_l0_active = static_cast<uint32_t>(l0);
        h.num_ref_idx_l1_active = static_cast<uint32_t>(l1);
        TRY_READ(mod_l0, read_modification(r));
        h.ref_pic_list_modification_l0 = std::move(mod_l0);
        if (t == SliceB) {
            TRY_READ(mod_l1, read_modification(r));
            h.ref_pic_list_modification_l1 = std::move(mod_l1);
        }
    }
    // The weight table is sized by the active counts settled above, so the override has to be read
    // first.
    if ((pps.weighted_pred_flag && (t == SliceP || t == SliceSP)) || (pps.weighted_bipred_idc == 1 && t == SliceB)) {
        TRY_READ(weights, sps::parse_pred_weight_table(r, sps.chroma_format_idc, sps.separate_colour_plane_flag, t,
                                                       h.num_ref_idx_l0_active, h.num_ref_idx_l1_active));
        h.pred_weight_table = std::move(weights);
    }
    // Only slices with nonzero nal_ref_idc carry dec_ref_pic_marking.
    if (nal_ref_idc != 0) {
        TRY_READ(marking, read_marking(r, idr_pic_flag));
        h.dec_ref_pic_marking = std::move(marking);
    }
    if (pps.entropy_coding_mode_flag && t != SliceI && t != SliceSI) {
        TRY_READ(init_idc, rbsp::read_ue(r));
        if (init_idc > 2) return fail_invalid("cabac_init_idc out of range");
        h.cabac_init_idc = init_idc;
    }
    TRY_READ(qp_delta, rbsp::read_se(r));
    // Example: pic_init_qp 26 with a delta of -27 gives -1 and is rejected; the sum is formed in
    // 64 bits.
    const int64_t slice_qp = int64_t{pps.pic_init_qp} + qp_delta;
    if (slice_qp < 0 || slice_qp > 51) return fail_invalid("slice QP out of range");
    h.slice_qp_delta = qp_delta;
    if (t == SliceSP || t == SliceSI) {
        if (t == SliceSP) {
            TRY_READ(sp_switch, rbsp::read_flag(r));
            h.sp_for_switch_flag = sp_switch;
        }
        TRY_READ(qs_delta, rbsp::read_se(r));
        h.slice_qs_delta = qs_delta;
    }
    if (pps.deblocking_filter_control_present_flag) {
        TRY_READ(idc, rbsp::read_ue(r));
        if (idc > 2) return fail_invalid("disable_deblocking_filter_idc out of range");
        h.disable_deblocking_filter_idc = idc;
        // idc 1 carries no offsets.
        if (idc != 1) {
            TRY_READ(alpha, rbsp::read_se(r));
            TRY_READ(beta, rbsp::read_se(r));
            if (alpha < -6 || alpha > 6 || beta < -6 || beta > 6) return fail_invalid("deblocking offset out of range");
            h.slice_alpha_c0_offset_div2 = alpha;
            h.slice_beta_offset_div2 = beta;
        }
    }
    // Slice groups are refused only after the rest is read, so header_bits is never set for them.
    if (pps.num_slice_groups > 1) return fail_unsupported("slice groups (FMO)");
    // header_bits holds the reader's position after the last header field.
    h.header_bits = r.position;
    return out;
}

// Reports a new picture at the first differing field; pic_order_cnt_type selects which POC fields
// are compared, since the header reads only that type's fields.
bool is_new_picture(const H264SliceHeader& a, const H264SliceHeader& b, uint32_t pic_order_cnt_type) {
    if (a.frame_num != b.frame_num || a.pic_parameter_set_id != b.pic_parameter_set_id) return true;
    if (a.field_pic_flag != b.field_pic_flag || a.bottom_field_flag != b.bottom_field_flag) return true;
    // A change in nal_ref_idc counts only when one side is zero; 1 against 3 is not a new picture.
    if (a.nal_ref_idc != b.nal_ref_idc && (a.nal_ref_idc == 0 || b.nal_ref_idc == 0)) return true;
    if (pic_order_cnt_type == 0 &&
        (a.pic_order_cnt_lsb != b.pic_order_cnt_lsb || a.delta_pic_order_cnt_bottom != b.delta_pic_order_cnt_bottom))
        return true;
    if (pic_order_cnt_type == 1 &&
        (a.delta_pic_order_cnt[0] != b.delta_pic_order_cnt[0] || a.delta_pic_order_cnt[1] != b.delta_pic_order_cnt[1]))
        return true;
    if (a.idr_pic_flag != b.idr_pic_flag) return true;
    // Two IDR slices split into separate pictures only when their idr_pic_id values differ.
    return a.idr_pic_flag && b.idr_pic_flag && a.idr_pic_id != b.idr_pic_id;
}

}  // namespace slx::h264
