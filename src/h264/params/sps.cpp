/*
 * Parses the optional VUI and HRD parts of a sequence parameter set and the prediction-weight
 * table of a slice header from an RbspReader. Reads are wrapped in TRY or TRY_READ, out-of-range
 * values go to fail_invalid, and a failed parse_hrd is passed on with fail(h.error()). parse_vui
 * keeps only the fields Vui declares and reads the others just to move past them, calling
 * parse_hrd for each HRD block present. parse_pred_weight_table checks the denominators and hands
 * each list to read_weights, which fills default weights for entries without explicit values.
 */
#include "h264/params/sps.hpp"

#include "h264/try_read.hpp"

namespace slx::h264 {

// Covers all nine fields Vui declares; the optional ones compare equal only when both are empty or
// both hold equal values.
bool Vui::eq(const Vui& o) const {
    return max_num_reorder_frames == o.max_num_reorder_frames && max_dec_frame_buffering == o.max_dec_frame_buffering &&
           aspect_ratio == o.aspect_ratio && colour_description == o.colour_description &&
           num_units_in_tick == o.num_units_in_tick && time_scale == o.time_scale &&
           fixed_frame_rate_flag == o.fixed_frame_rate_flag && video_full_range_flag == o.video_full_range_flag &&
           video_format == o.video_format;
}

namespace sps {

H264Result<void> parse_hrd(RbspReader& r) {
    TRY_READ(cpb_cnt_minus1, rbsp::read_ue(r));
    // Up to 31, so at most 32 CPB entries of two ue values and a flag are read, all discarded.
    if (cpb_cnt_minus1 >= 32) return fail_invalid("cpb_cnt_minus1 out of range");
    TRY(rbsp::read_bits(r, 8));  // bit_rate_scale, cpb_size_scale
    for (uint32_t i = 0; i <= cpb_cnt_minus1; ++i) {
        TRY(rbsp::read_ue(r));    // bit_rate_value_minus1
        TRY(rbsp::read_ue(r));    // cpb_size_value_minus1
        TRY(rbsp::read_flag(r));  // cbr_flag
    }
    // 4 × 5 bits.
    TRY(rbsp::read_bits(r, 20));  // four delay and offset lengths
    return {};
}

H264Result<Vui> parse_vui(RbspReader& r) {
    Vui vui;
    TRY_READ(aspect_present, rbsp::read_flag(r));
    if (aspect_present) {
        TRY_READ(idc, rbsp::read_bits(r, 8));
        Vui::AspectRatio ar;
        ar.idc = static_cast<uint8_t>(idc);
        // 255 means an explicit sample aspect ratio follows as two 16-bit values; for other idc
        // values width and height stay 0.
        if (idc == 255) {
            TRY_READ(w, rbsp::read_bits(r, 16));
            TRY_READ(h, rbsp::read_bits(r, 16));
            ar.sar_width = static_cast<uint16_t>(w);
            ar.sar_height = static_cast<uint16_t>(h);
        }
        vui.aspect_ratio = ar;
    }
    TRY_READ(overscan_present, rbsp::read_flag(r));
    if (overscan_present) TRY(rbsp::read_flag(r));  // overscan_appropriate_flag
    TRY_READ(signal_present, rbsp::read_flag(r));
    if (signal_present) {
        // video_format keeps its default 5 when this block is absent.
        TRY_READ(format, rbsp::read_bits(r, 3));
        TRY_READ(full_range, rbsp::read_flag(r));
        TRY_READ(colour_present, rbsp::read_flag(r));
        vui.video_format = static_cast<uint8_t>(format);
        vui.video_full_range_flag = full_range;
        if (colour_present) {
            // The three bytes, high to low, become colour_primaries, transfer_characteristics and
            // matrix_coefficients.
            TRY_READ(colour, rbsp::read_bits(r, 24));
            vui.colour_description = Vui::ColourDescription{
                static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8), static_cast<uint8_t>(colour)};
        }
    }
    TRY_READ(chroma_loc_present, rbsp::read_flag(r));
    if (chroma_loc_present) {
        TRY(rbsp::read_ue(r));  // chroma_sample_loc_type_top_field
        TRY(rbsp::read_ue(r));  // chroma_sample_loc_type_bottom_field
    }
    TRY_READ(timing_present, rbsp::read_flag(r));
    if (timing_present) {
        // fixed_frame_rate_flag is set only here, so it stays empty when timing info is absent.
        TRY_READ(units, rbsp::read_bits(r, 32));
        TRY_READ(scale, rbsp::read_bits(r, 32));
        TRY_READ(fixed, rbsp::read_flag(r));
        vui.num_units_in_tick = units;
        vui.time_scale = scale;
        vui.fixed_frame_rate_flag = fixed;
    }
    TRY_READ(nal_hrd, rbsp::read_flag(r));
    if (nal_hrd) {
        if (auto h = parse_hrd(r); !h) return fail(h.error());
    }
    TRY_READ(vcl_hrd, rbsp::read_flag(r));
    if (vcl_hrd) {
        if (auto h = parse_hrd(r); !h) return fail(h.error());
    }
    // low_delay_hrd_flag exists only when either HRD block was present.
    if (nal_hrd || vcl_hrd) TRY(rbsp::read_flag(r));  // low_delay_hrd_flag
    TRY(rbsp::read_flag(r));                          // pic_struct_present_flag
    TRY_READ(restriction, rbsp::read_flag(r));
    if (restriction) {
        TRY(rbsp::read_flag(r));  // motion_vectors_over_pic_boundaries_flag
        // max_bytes_per_pic_denom, max_bits_per_mb_denom, log2_max_mv_length_horizontal and _vertical
        for (int i = 0; i < 4; ++i) TRY(rbsp::read_ue(r));
        // Only these two restriction values are kept; without the restriction block both optionals
        // stay empty.
        TRY_READ(reorder, rbsp::read_ue(r));
        TRY_READ(buffering, rbsp::read_ue(r));
        vui.max_num_reorder_frames = reorder;
        vui.max_dec_frame_buffering = buffering;
    }
    return vui;
}

namespace {

// Builds count entries in list order; an entry without explicit luma values gets weight 1 <<
// luma_denom, e.g. 32 for denom 5, and offset 0, and chroma uses chroma_denom the same way;
// explicit weights and offsets must lie in −128..127.
H264Result<std::vector<PredWeight>> read_weights(RbspReader& r, uint32_t count, uint32_t luma_denom,
                                                 uint32_t chroma_denom, bool chroma) {
    std::vector<PredWeight> list;
    list.reserve(count);
    const auto in_range = [](int32_t v) { return v >= -128 && v <= 127; };
    for (uint32_t i = 0; i < count; ++i) {
        PredWeight w;
        w.luma_weight = 1 << luma_denom;
        w.cb_weight = w.cr_weight = 1 << chroma_denom;
        TRY_READ(luma_flag, rbsp::read_flag(r));
        w.luma_weight_flag = luma_flag;
        if (luma_flag) {
            TRY_READ(weight, rbsp::read_se(r));
            TRY_READ(offset, rbsp::read_se(r));
            if (!in_range(weight) || !in_range(offset)) return fail_invalid("luma weight out of range");
            w.luma_weight = weight;
            w.luma_offset = offset;
        }
        // With chroma false the chroma weights keep their defaults and chroma_weight_flag stays
        // false.
        if (chroma) {
            TRY_READ(chroma_flag, rbsp::read_flag(r));
            w.chroma_weight_flag = chroma_flag;
            if (chroma_flag) {
                // Bitstream order: Cb weight, Cb offset, Cr weight, Cr offset.
                int32_t v[4];
                for (int32_t& x : v) {
                    TRY_READ(value, rbsp::read_se(r));
                    if (!in_range(value)) return fail_invalid("chroma weight out of range");
                    x = value;
                }
                w.cb_weight = v[0], w.cb_offset = v[1], w.cr_weight = v[2], w.cr_offset = v[3];
            }
        }
        list.push_back(w);
    }
    return list;
}

}  // namespace

H264Result<PredWeightTable> parse_pred_weight_table(RbspReader& r, uint32_t chroma_format_idc,
                                                    bool separate_colour_plane_flag, uint8_t slice_type,
                                                    uint32_t num_ref_idx_l0_active, uint32_t num_ref_idx_l1_active) {
    PredWeightTable t;
    TRY_READ(luma_denom, rbsp::read_ue(r));
    // Denominators 0..7; at 7 the default weight is 128.
    if (luma_denom >= 8) return fail_invalid("log2_weight_denom out of range");
    t.luma_log2_weight_denom = luma_denom;
    // Monochrome (chroma_format_idc 0) or separate colour planes carry no chroma weights, and
    // chroma_log2_weight_denom then stays 0.
    const bool chroma = chroma_format_idc != 0 && !separate_colour_plane_flag;
    if (chroma) {
        TRY_READ(chroma_denom, rbsp::read_ue(r));
        if (chroma_denom >= 8) return fail_invalid("log2_weight_denom out of range");
        t.chroma_log2_weight_denom = chroma_denom;
    }
    auto l0 = read_weights(r, num_ref_idx_l0_active, t.luma_log2_weight_denom, t.chroma_log2_weight_denom, chroma);
    if (!l0) return fail(l0.error());
    t.l0 = std::move(*l0);
    // Only slice_type 1 (B) reads a list-1 table, so l1 stays empty for P and SP.
    if (slice_type == 1) {
        auto l1 = read_weights(r, num_ref_idx_l1_active, t.luma_log2_weight_denom, t.chroma_log2_weight_denom, chroma);
        if (!l1) return fail(l1.error());
        t.l1 = std::move(*l1);
    }
    return t;
}

}  // namespace sps
}  // namespace slx::h264
