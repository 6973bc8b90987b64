#pragma once

// The parsed slice header with its reference list modifications and
// reference marking operations.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "h264/error.hpp"
#include "h264/params/sps.hpp"

namespace slx::h264 {

// (modification_of_pic_nums_idc 0..2, abs_diff_pic_num_minus1 or long_term_pic_num)
using RefPicListModification = std::vector<std::pair<uint32_t, uint32_t>>;

// One memory_management_control_operation; kind 1..6 as coded.
struct MmcoOp {
    enum Kind : uint8_t {
        ShortTermUnused = 1,
        LongTermUnused = 2,
        ShortTermToLongTerm = 3,
        MaxLongTermFrameIdx = 4,
        AllUnused = 5,
        CurrentToLongTerm = 6,
    };
    Kind kind = ShortTermUnused;
    uint32_t value1 = 0;
    uint32_t value2 = 0;
    bool operator==(const MmcoOp&) const = default;
};

struct DecRefPicMarking {
    bool no_output_of_prior_pics_flag = false;
    bool long_term_reference_flag = false;
    bool adaptive_ref_pic_marking_mode_flag = false;
    std::vector<MmcoOp> operations;
};

enum SliceType : uint8_t { SliceP = 0, SliceB = 1, SliceI = 2, SliceSP = 3, SliceSI = 4 };

// Most modifications or marking operations one header may carry.
inline constexpr size_t max_header_operations = 66;

struct H264SliceHeader {
    uint32_t first_mb_in_slice = 0;
    uint8_t slice_type = 0;  // modulo 5
    bool slice_type_fixed = false;
    uint32_t pic_parameter_set_id = 0;
    uint32_t colour_plane_id = 0;
    uint32_t frame_num = 0;
    bool field_pic_flag = false;
    bool bottom_field_flag = false;
    bool idr_pic_flag = false;
    uint8_t nal_ref_idc = 0;
    uint32_t idr_pic_id = 0;
    uint32_t pic_order_cnt_lsb = 0;
    int32_t delta_pic_order_cnt_bottom = 0;
    int32_t delta_pic_order_cnt[2] = {0, 0};
    uint32_t redundant_pic_cnt = 0;
    bool direct_spatial_mv_pred_flag = true;
    bool num_ref_idx_active_override_flag = false;
    uint32_t num_ref_idx_l0_active = 0;
    uint32_t num_ref_idx_l1_active = 0;
    std::optional<RefPicListModification> ref_pic_list_modification_l0;
    std::optional<RefPicListModification> ref_pic_list_modification_l1;
    std::optional<PredWeightTable> pred_weight_table;
    std::optional<DecRefPicMarking> dec_ref_pic_marking;
    uint32_t cabac_init_idc = 0;
    int32_t slice_qp_delta = 0;
    bool sp_for_switch_flag = false;
    int32_t slice_qs_delta = 0;
    uint32_t disable_deblocking_filter_idc = 0;
    int32_t slice_alpha_c0_offset_div2 = 0;
    int32_t slice_beta_offset_div2 = 0;
    size_t header_bits = 0;
};

// A slice header with the parameter sets it refers to.
struct ParsedSlice {
    H264SliceHeader header;
    std::shared_ptr<const H264Pps> pps;
    std::shared_ptr<const H264Sps> sps;
};

// Parses the slice header at the start of a slice NAL unit's RBSP.
H264Result<ParsedSlice> parse_slice_header(std::span<const uint8_t> rbsp, bool idr_pic_flag, uint8_t nal_ref_idc,
                                           const SpsTable& sps_table, const PpsTable& pps_table);
// Whether `next` starts a new picture after `first` (clause 7.4.1.2.4).
bool is_new_picture(const H264SliceHeader& first, const H264SliceHeader& next, uint32_t pic_order_cnt_type);

}  // namespace slx::h264
