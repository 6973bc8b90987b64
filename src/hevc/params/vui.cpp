/*
 * Reads VUI and HRD syntax bit by bit and keeps only the full-range flag and the colour
 * description. Every other field is read or skipped only to keep the reader aligned with the SPS
 * syntax that follows. parse_vui calls parse_hrd when the timing info says HRD parameters are
 * present. The first read failure is returned at once through the HEVC_TRY and HEVC_CHECK macros.
 */
#include "hevc/params/sps.hpp"

namespace slx::hevc::hevc_ps {
namespace {

// Reads and discards count Exp-Golomb values; a value cannot be skipped by a fixed width because
// each has its own length.
MediaResult<void> skip_ue(HevcBitReader& reader, int count) {
    for (int i = 0; i < count; ++i) HEVC_CHECK(hevc_bits::read_ue(reader));
    return {};
}

// For each CPB this skips the bit rate and CPB size values, plus their sub-picture variants when
// those parameters are present (4 values instead of 2), then cbr_flag.
MediaResult<void> parse_sub_layer_hrd(HevcBitReader& reader, uint32_t cpb_cnt, bool sub_pic_params) {
    for (uint32_t i = 0; i < cpb_cnt; ++i) {
        HEVC_CHECK(skip_ue(reader, sub_pic_params ? 4 : 2));
        HEVC_CHECK(hevc_bits::read_flag(reader));  // cbr_flag
    }
    return {};
}

}  // namespace

// Always reads the common part of the HRD syntax first, then one block per sub-layer from 0
// through sps_max_sub_layers_minus1.
MediaResult<void> parse_hrd(HevcBitReader& reader, unsigned sps_max_sub_layers_minus1) {
    HEVC_TRY(nal_hrd, hevc_bits::read_flag(reader));
    HEVC_TRY(vcl_hrd, hevc_bits::read_flag(reader));
    bool sub_pic_params = false;
    if (nal_hrd || vcl_hrd) {
        HEVC_TRY(sub_pic, hevc_bits::read_flag(reader));
        sub_pic_params = sub_pic;
        // These fixed-width sub-picture fields add up to 19 bits.
        if (sub_pic_params) HEVC_CHECK(hevc_bits::skip_bits(reader, 8 + 5 + 1 + 5));
        // Bit-rate and CPB-size scales, 4 bits each.
        HEVC_CHECK(hevc_bits::skip_bits(reader, 4 + 4));
        if (sub_pic_params) HEVC_CHECK(hevc_bits::skip_bits(reader, 4));
        // Three 5-bit length fields close the common part.
        HEVC_CHECK(hevc_bits::skip_bits(reader, 5 + 5 + 5));
    }
    for (unsigned i = 0; i <= sps_max_sub_layers_minus1; ++i) {
        HEVC_TRY(fixed_general, hevc_bits::read_flag(reader));
        // When the general flag is set, the within-CVS flag is not coded and counts as set.
        bool fixed_within_cvs = true;
        if (!fixed_general) {
            HEVC_TRY(fixed, hevc_bits::read_flag(reader));
            fixed_within_cvs = fixed;
        }
        // low_delay can be read only when the picture rate is not fixed; otherwise it stays false
        // and a CPB count always follows.
        bool low_delay = false;
        if (fixed_within_cvs) {
            HEVC_CHECK(hevc_bits::read_ue(reader));  // elemental_duration_in_tc_minus1
        } else {
            HEVC_TRY(flag, hevc_bits::read_flag(reader));
            low_delay = flag;
        }
        uint32_t cpb_cnt_minus1 = 0;
        if (!low_delay) {
            HEVC_TRY(value, hevc_bits::read_ue(reader));
            // 31 is the largest accepted value, so a loop below runs at most 32 times per HRD
            // kind.
            if (value > 31) return fail_invalid("cpb_cnt_minus1");
            cpb_cnt_minus1 = value;
        }
        // NAL and VCL HRD each have their own block for the same sub-layer, in that order.
        if (nal_hrd) HEVC_CHECK(parse_sub_layer_hrd(reader, cpb_cnt_minus1 + 1, sub_pic_params));
        if (vcl_hrd) HEVC_CHECK(parse_sub_layer_hrd(reader, cpb_cnt_minus1 + 1, sub_pic_params));
    }
    return {};
}

MediaResult<HevcVideoSignal> parse_vui(HevcBitReader& reader, unsigned sps_max_sub_layers_minus1) {
    HevcVideoSignal signal;
    HEVC_TRY(aspect_ratio_info, hevc_bits::read_flag(reader));
    if (aspect_ratio_info) {
        // 255 is followed by an explicit 16-bit width and 16-bit height, skipped as 32 bits.
        HEVC_TRY(aspect_ratio_idc, hevc_bits::read_bits(reader, 8));
        if (aspect_ratio_idc == 255) HEVC_CHECK(hevc_bits::skip_bits(reader, 32));
    }
    HEVC_TRY(overscan_info, hevc_bits::read_flag(reader));
    // overscan_appropriate_flag, read only when present.
    if (overscan_info) HEVC_CHECK(hevc_bits::read_flag(reader));
    HEVC_TRY(video_signal_type, hevc_bits::read_flag(reader));
    if (video_signal_type) {
        HEVC_CHECK(hevc_bits::skip_bits(reader, 3));  // video_format
        HEVC_TRY(full_range, hevc_bits::read_flag(reader));
        signal.video_full_range_flag = full_range;
        HEVC_TRY(colour_description, hevc_bits::read_flag(reader));
        if (colour_description) {
            HEVC_TRY(primaries, hevc_bits::read_bits(reader, 8));
            HEVC_TRY(transfer, hevc_bits::read_bits(reader, 8));
            HEVC_TRY(matrix, hevc_bits::read_bits(reader, 8));
            // Eight-bit reads always fit, so the casts keep every value.
            signal.colour_primaries = static_cast<uint8_t>(primaries);
            signal.transfer_characteristics = static_cast<uint8_t>(transfer);
            signal.matrix_coeffs = static_cast<uint8_t>(matrix);
        }
    }
    HEVC_TRY(chroma_loc_info, hevc_bits::read_flag(reader));
    // Top and bottom chroma sample locations.
    if (chroma_loc_info) HEVC_CHECK(skip_ue(reader, 2));
    // neutral_chroma_indication_flag, field_seq_flag, frame_field_info_present_flag
    HEVC_CHECK(hevc_bits::skip_bits(reader, 3));
    HEVC_TRY(default_display_window, hevc_bits::read_flag(reader));
    // Four display-window offsets.
    if (default_display_window) HEVC_CHECK(skip_ue(reader, 4));
    HEVC_TRY(timing_info, hevc_bits::read_flag(reader));
    if (timing_info) {
        // num_units_in_tick and time_scale, 32 bits each.
        HEVC_CHECK(hevc_bits::skip_bits(reader, 64));
        HEVC_TRY(poc_proportional, hevc_bits::read_flag(reader));
        // num_ticks_poc_diff_one_minus1.
        if (poc_proportional) HEVC_CHECK(hevc_bits::read_ue(reader));
        HEVC_TRY(hrd_present, hevc_bits::read_flag(reader));
        if (hrd_present) HEVC_CHECK(parse_hrd(reader, sps_max_sub_layers_minus1));
    }
    HEVC_TRY(bitstream_restriction, hevc_bits::read_flag(reader));
    if (bitstream_restriction) {
        // Three restriction flags, then five Exp-Golomb limits.
        HEVC_CHECK(hevc_bits::skip_bits(reader, 3));
        HEVC_CHECK(skip_ue(reader, 5));
    }
    return signal;
}

}  // namespace slx::hevc::hevc_ps
