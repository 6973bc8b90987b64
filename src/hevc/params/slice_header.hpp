/*
 * Declares the parsed HEVC slice segment header, the lookup that gives the parser copies of a PPS
 * and its SPS by PPS id, and NAL unit type tests. parse_slice_segment_header reads one whole NAL
 * unit, header bytes included. It takes the previous segment's header so that a dependent segment
 * can inherit what it does not code. parse_pred_weight_table sizes its lists from a header whose
 * slice_type and active reference counts are already set.
 */
#pragma once

// The slice segment header.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "core/error.hpp"
#include "hevc/bits.hpp"
#include "hevc/params/pps.hpp"
#include "hevc/params/sps.hpp"

namespace slx::hevc {

struct HevcLongTermEntry {
    uint32_t poc_lsb = 0;
    uint32_t delta_poc_msb_cycle = 0;
    bool used_by_curr = false;
    bool msb_present = false;
};

// Holds derived weights and offsets for one reference index, not the coded deltas: a luma weight
// left uncoded under denominator 6 reads 64, which is 1 << 6.
struct HevcWeightEntry {
    int32_t chroma_weight[2] = {};
    int32_t chroma_offset[2] = {};
    int32_t luma_weight = 0;
    int32_t luma_offset = 0;
};

struct HevcPredWeights {
    std::vector<HevcWeightEntry> l0;
    std::vector<HevcWeightEntry> l1;
    uint8_t luma_log2_weight_denom = 0;
    uint8_t chroma_log2_weight_denom = 0;
};

enum class SliceType : uint8_t { B = 0, P = 1, I = 2 };

struct HevcSliceHeader {
    StRefPicSet short_term_rps;
    std::vector<HevcLongTermEntry> long_term;
    // entry_point_offset_minus1 + 1 each, which can pass 32 bits.
    std::vector<uint64_t> entry_point_offsets;
    std::optional<std::vector<uint32_t>> list_entry_l0;
    std::optional<std::vector<uint32_t>> list_entry_l1;
    std::optional<HevcPredWeights> pred_weights;
    // Byte offsets of the slice data, counted from the NAL header's first byte, in the NAL as
    // received and in the RBSP with emulation-prevention bytes removed; when no such byte comes
    // before the data the two are equal and emulation_bytes_before_data is 0.
    uint64_t data_offset_nal = 0;
    uint64_t data_offset_rbsp = 0;
    uint64_t emulation_bytes_before_data = 0;
    uint32_t slice_segment_address = 0;
    uint32_t slice_pic_order_cnt_lsb = 0;
    uint32_t short_term_ref_pic_set_idx = 0;
    uint32_t st_rps_bits = 0;
    // Counts of active reference indices, not minus1 values; a coded minus1 of 15 is refused.
    uint8_t num_ref_idx_l0_active = 0;
    uint8_t num_ref_idx_l1_active = 0;
    bool first_slice_segment_in_pic_flag = false;
    bool no_output_of_prior_pics_flag = false;
    bool dependent_slice_segment_flag = false;
    bool pic_output_flag = true;
    bool short_term_ref_pic_set_sps_flag = false;
    bool slice_temporal_mvp_enabled_flag = false;
    bool slice_sao_luma_flag = false;
    bool slice_sao_chroma_flag = false;
    bool mvd_l1_zero_flag = false;
    bool cabac_init_flag = false;
    bool collocated_from_l0_flag = true;
    bool slice_deblocking_filter_disabled_flag = false;
    bool slice_loop_filter_across_slices_enabled_flag = false;
    SliceType slice_type = SliceType::I;
    uint8_t nal_unit_type = 0;
    uint8_t nuh_layer_id = 0;
    uint8_t temporal_id = 0;
    uint8_t slice_pic_parameter_set_id = 0;
    uint8_t collocated_ref_idx = 0;
    // The parser refuses a coded 5, which would leave no merge candidate.
    uint8_t five_minus_max_num_merge_cand = 0;
    int8_t slice_qp_delta = 0;
    int8_t slice_cb_qp_offset = 0;
    int8_t slice_cr_qp_offset = 0;
    int8_t slice_beta_offset_div2 = 0;
    int8_t slice_tc_offset_div2 = 0;
};

// Copies of a PPS and of the SPS it names.
struct ParameterSets {
    HevcPps pps;
    HevcSps sps;
};
using ParameterSetLookup = std::function<std::optional<ParameterSets>(uint32_t pps_id)>;

inline bool is_irap(uint8_t nal_unit_type) { return nal_unit_type >= 16 && nal_unit_type <= 21; }
inline bool is_idr(uint8_t nal_unit_type) { return nal_unit_type == 19 || nal_unit_type == 20; }
// Slice NAL types are 0 to 9 and the IRAP range 16 to 21; the parser refuses 10 to 15 and 22 up as
// not a slice.
inline bool is_slice_nal(uint8_t nal_unit_type) { return nal_unit_type <= 9 || is_irap(nal_unit_type); }
inline bool is_rasl(uint8_t nal_unit_type) { return nal_unit_type == 8 || nal_unit_type == 9; }
// Sub-layer non-reference pictures and leading pictures do not anchor the POC.
inline bool anchors_poc(const HevcSliceHeader& header) {
    const uint8_t type = header.nal_unit_type;
    if (header.temporal_id != 0) return false;
    if (type >= 6 && type <= 9) return false;
    // Worked cases: type 1 at temporal_id 0 anchors; type 0 does not, being even and below 16;
    // type 19 anchors because IRAP types are 16 or more.
    return !(type < 16 && type % 2 == 0);
}

namespace hevc_slice {

MediaResult<HevcSliceHeader> parse_slice_segment_header(std::span<const uint8_t> nal, const ParameterSetLookup& lookup,
                                                        const HevcSliceHeader* previous);
MediaResult<HevcPredWeights> parse_pred_weight_table(HevcBitReader& reader, const HevcSliceHeader& header);
uint64_t num_pic_total_curr(const HevcSliceHeader& header);
// In the tests a 64x32 picture of 16-sample CTBs (8 CTBs) needs 3 address bits, and a 64x48 one
// (12 CTBs) needs 4.
unsigned address_bits(const HevcSps& sps);

}  // namespace hevc_slice

namespace hevc_ps {
HevcSliceHeader clone_slice_header(const HevcSliceHeader& header);
}

}  // namespace slx::hevc
