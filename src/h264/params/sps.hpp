/*
 * Declares the parsed sequence and picture parameter sets, the VUI fields kept from an SPS,
 * scaling-list entries and the prediction-weight table, together with the sps-namespace parsers
 * that fill Vui and PredWeightTable from an RbspReader. Members start at defaults, so a parameter
 * set can also be built directly in code, as the tests do, and only the fields that matter set.
 * SpsTable and PpsTable hold the sets through shared pointers to const, and ParsedSlice keeps such
 * pointers to the sets one slice uses.
 */
#pragma once

// Sequence and picture parameter sets, with the optional structures read
// inside them (VUI, HRD) and the prediction-weight table of slice headers.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "h264/rbsp.hpp"

namespace slx::h264 {

// One scaling list of a parameter set as coded.
struct ScalingListEntry {
    enum class Kind : uint8_t { NotPresent, UseDefault, Explicit };
    Kind kind = Kind::NotPresent;
    std::vector<uint8_t> values;  // Explicit: 16 or 64 values in zig-zag order
    bool operator==(const ScalingListEntry&) const = default;
};

// What the decoder keeps of vui_parameters().
struct Vui {
    // Optional so that an absent restriction block can be told apart from a coded zero.
    std::optional<uint32_t> max_num_reorder_frames;
    std::optional<uint32_t> max_dec_frame_buffering;
    struct AspectRatio {
        uint8_t idc = 0;
        // Both stay 0 unless idc is 255.
        uint16_t sar_width = 0, sar_height = 0;
        bool operator==(const AspectRatio&) const = default;
    };
    std::optional<AspectRatio> aspect_ratio;
    struct ColourDescription {
        uint8_t colour_primaries = 0, transfer_characteristics = 0, matrix_coefficients = 0;
        bool operator==(const ColourDescription&) const = default;
    };
    std::optional<ColourDescription> colour_description;
    // Both stay 0 when no timing info is present.
    uint32_t num_units_in_tick = 0;
    uint32_t time_scale = 0;
    std::optional<bool> fixed_frame_rate_flag;
    bool video_full_range_flag = false;
    // Left at 5 when video_signal_type_present_flag is 0.
    uint8_t video_format = 5;

    bool eq(const Vui& other) const;
};

struct H264Sps {
    uint8_t profile_idc = 0;
    uint8_t constraint_flags = 0;
    uint8_t level_idc = 0;
    uint32_t seq_parameter_set_id = 0;
    uint32_t chroma_format_idc = 1;
    bool separate_colour_plane_flag = false;
    uint32_t bit_depth_luma = 8;
    uint32_t bit_depth_chroma = 8;
    bool qpprime_y_zero_transform_bypass_flag = false;
    std::optional<std::vector<ScalingListEntry>> scaling_lists;
    uint32_t log2_max_frame_num = 4;
    uint32_t pic_order_cnt_type = 0;
    uint32_t log2_max_pic_order_cnt_lsb = 4;
    bool delta_pic_order_always_zero_flag = false;
    int32_t offset_for_non_ref_pic = 0;
    int32_t offset_for_top_to_bottom_field = 0;
    // One entry per frame of the POC type 1 cycle; with two entries {2, 4} a reference frame with
    // absFrameNum 3 gets one whole cycle (6) plus entry 0 (2) = 8, and an empty vector gives
    // expected count 0.
    std::vector<int32_t> offset_for_ref_frame;
    uint32_t max_num_ref_frames = 0;
    bool gaps_in_frame_num_value_allowed_flag = false;
    uint32_t pic_width_in_mbs = 0;
    uint32_t pic_height_in_map_units = 0;
    // When false, pictures may be field pairs and frame_height_in_mbs doubles
    // pic_height_in_map_units, e.g. 2 map units give 4 macroblock rows.
    bool frame_mbs_only_flag = true;
    bool mb_adaptive_frame_field_flag = false;
    bool direct_8x8_inference_flag = false;
    std::optional<std::array<uint32_t, 4>> cropping;  // left, right, top, bottom
    std::optional<Vui> vui;

    // FrameHeightInMbs
    uint32_t frame_height_in_mbs() const { return (2 - (frame_mbs_only_flag ? 1 : 0)) * pic_height_in_map_units; }
};

struct H264Pps {
    uint32_t pic_parameter_set_id = 0;
    uint32_t seq_parameter_set_id = 0;
    bool entropy_coding_mode_flag = false;
    bool bottom_field_pic_order_in_frame_present_flag = false;
    // Values above 1 are refused by the slice parser as unsupported slice groups.
    uint32_t num_slice_groups = 1;
    // Used when a slice header has no override; such a default still goes through the slice
    // parser's range check.
    uint32_t num_ref_idx_l0_default_active = 1;
    uint32_t num_ref_idx_l1_default_active = 1;
    bool weighted_pred_flag = false;
    uint32_t weighted_bipred_idc = 0;
    // Slice QP is this plus slice_qp_delta, e.g. 26 + 25 = 51 is accepted and 52 is not.
    int32_t pic_init_qp = 26;
    int32_t pic_init_qs = 26;
    int32_t chroma_qp_index_offset = 0;
    bool deblocking_filter_control_present_flag = false;
    bool constrained_intra_pred_flag = false;
    bool redundant_pic_cnt_present_flag = false;
    bool transform_8x8_mode_flag = false;
    std::optional<std::vector<ScalingListEntry>> scaling_lists;
    int32_t second_chroma_qp_index_offset = 0;
    bool has_extension = false;
};

using SpsTable = std::vector<std::shared_ptr<const H264Sps>>;
using PpsTable = std::vector<std::shared_ptr<const H264Pps>>;

// One entry of a prediction-weight list.
struct PredWeight {
    // read_weights replaces the default weight 1 with 1 << denominator for each entry it builds.
    int32_t cb_weight = 1, cr_weight = 1, cb_offset = 0, cr_offset = 0, luma_weight = 1, luma_offset = 0;
    bool luma_weight_flag = false, chroma_weight_flag = false;
    bool operator==(const PredWeight&) const = default;
};

struct PredWeightTable {
    // l1 is filled only for B slices.
    std::vector<PredWeight> l0, l1;
    // Both denominators lie in 0..7 once parsed.
    uint32_t luma_log2_weight_denom = 0;
    uint32_t chroma_log2_weight_denom = 0;

    PredWeightTable clone() const { return *this; }
    bool operator==(const PredWeightTable&) const = default;
};

namespace sps {

// vui_parameters() from the bit after vui_parameters_present_flag.
H264Result<Vui> parse_vui(RbspReader& r);
// hrd_parameters(), read only to be skipped.
H264Result<void> parse_hrd(RbspReader& r);
// pred_weight_table() for a slice of the given type (0 P, 1 B, 3 SP) and active counts.
H264Result<PredWeightTable> parse_pred_weight_table(RbspReader& r, uint32_t chroma_format_idc,
                                                    bool separate_colour_plane_flag, uint8_t slice_type,
                                                    uint32_t num_ref_idx_l0_active, uint32_t num_ref_idx_l1_active);

}  // namespace sps
}  // namespace slx::h264
