/*
 * Holds a parsed HEVC sequence parameter set as plain values with defaults, plus CTB geometry
 * derived from the stored picture size and CTB size. parse_sps fills the record from an RBSP. The
 * short-term RPS, VUI and HRD readers are declared separately and take a shared HevcBitReader
 * already positioned at their syntax. parse_st_ref_pic_set has to be called in index order, each
 * call given the sets parsed before it, because a predicted set is derived from an earlier one.
 */
#pragma once

// The sequence parameter set: the record, its parser and the short-term
// reference picture sets it shares with slice headers.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/error.hpp"
#include "hevc/bits.hpp"
#include "hevc/params/scaling.hpp"

namespace slx::hevc {

// A short-term reference picture set as derived: S0 deltas decreasing and
// negative, S1 deltas increasing and positive.
struct StRefPicSet {
    std::vector<int32_t> delta_poc_s0;
    // One flag per entry of delta_poc_s0, kept at the same length and order; the same pairing
    // holds for the S1 vectors.
    std::vector<bool> used_by_curr_pic_s0;
    std::vector<int32_t> delta_poc_s1;
    std::vector<bool> used_by_curr_pic_s1;

    // Counts S0 and S1 together. A predicted set reads count + 1 flags from this value, one per
    // shifted delta and one for deltaRps.
    size_t num_delta_pocs() const { return delta_poc_s0.size() + delta_poc_s1.size(); }
};

// One long-term candidate coded in the SPS: a picture order count LSB value and whether the
// current picture uses it.
struct LtRefPicSps {
    uint32_t lt_ref_pic_poc_lsb_sps = 0;
    bool used_by_curr_pic_lt_sps_flag = false;
};

// The colour description of the VUI; 2 means unspecified.
struct HevcVideoSignal {
    bool video_full_range_flag = false;
    uint8_t colour_primaries = 2;
    uint8_t transfer_characteristics = 2;
    uint8_t matrix_coeffs = 2;
};

struct HevcSps {
    uint8_t sps_seq_parameter_set_id = 0;
    uint8_t sps_max_sub_layers_minus1 = 0;
    uint8_t general_profile_idc = 0;
    bool general_tier_flag = false;
    uint8_t general_level_idc = 0;
    // The default 1 is the only chroma format parse_sps accepts; the tests refuse 2.
    uint8_t chroma_format_idc = 1;
    uint32_t pic_width_in_luma_samples = 0;
    uint32_t pic_height_in_luma_samples = 0;
    uint32_t conf_win_left_offset = 0;
    uint32_t conf_win_right_offset = 0;
    uint32_t conf_win_top_offset = 0;
    uint32_t conf_win_bottom_offset = 0;
    // Luma and chroma depths are accepted only when both are 8 or both are 10.
    uint8_t bit_depth_luma = 8;
    uint8_t bit_depth_chroma = 8;
    // Stored as the count, not its log2: the tests read 256 here. poc_lsb_bits recovers the
    // exponent with a trailing-zero count, so 256 gives 8 and the default 16 gives 4.
    uint32_t max_pic_order_cnt_lsb = 16;
    uint8_t sps_max_dec_pic_buffering_minus1 = 0;
    uint8_t sps_max_num_reorder_pics = 0;
    uint32_t sps_max_latency_increase_plus1 = 0;
    uint8_t log2_min_cb_size = 3;
    uint8_t log2_ctb_size = 4;
    uint8_t log2_min_tb_size = 2;
    uint8_t log2_max_tb_size = 5;
    uint8_t max_transform_hierarchy_depth_inter = 0;
    uint8_t max_transform_hierarchy_depth_intra = 0;
    bool scaling_list_enabled_flag = false;
    // Empty unless scaling lists are coded.
    std::optional<HevcScalingLists> scaling_lists;
    bool amp_enabled_flag = false;
    bool sample_adaptive_offset_enabled_flag = false;
    bool pcm_enabled_flag = false;
    uint8_t pcm_bit_depth_luma = 0;
    uint8_t pcm_bit_depth_chroma = 0;
    uint8_t log2_min_pcm_cb_size = 0;
    uint8_t log2_max_pcm_cb_size = 0;
    bool pcm_loop_filter_disabled_flag = false;
    // Every set coded in the SPS, in index order, so a slice header can pick one or predict from
    // the last.
    std::vector<StRefPicSet> st_ref_pic_sets;
    bool long_term_ref_pics_present_flag = false;
    std::vector<LtRefPicSps> lt_ref_pics_sps;
    bool sps_temporal_mvp_enabled_flag = false;
    bool strong_intra_smoothing_enabled_flag = false;
    HevcVideoSignal video_signal;

    uint32_t ctb_size() const { return 1u << log2_ctb_size; }
    // Ceiling division by the CTB size: 1920 samples with 16-sample CTBs give (1920 + 15) >> 4 =
    // 120, and 1930 gives 121.
    uint32_t pic_width_in_ctbs() const { return (pic_width_in_luma_samples + ctb_size() - 1) >> log2_ctb_size; }
    uint32_t pic_height_in_ctbs() const { return (pic_height_in_luma_samples + ctb_size() - 1) >> log2_ctb_size; }
    // 1920x1088 with 16-sample CTBs gives 120 * 68 = 8160; the slice address width is derived from
    // this count.
    uint32_t pic_size_in_ctbs() const { return pic_width_in_ctbs() * pic_height_in_ctbs(); }
    // log2_max_pic_order_cnt_lsb.
    unsigned poc_lsb_bits() const { return static_cast<unsigned>(__builtin_ctz(max_pic_order_cnt_lsb)); }
};

namespace hevc_ps {

// Takes the RBSP after the two-byte NAL header with emulation-prevention bytes removed, as the
// robustness test unescapes before calling it.
MediaResult<HevcSps> parse_sps(std::span<const uint8_t> rbsp);
// st_ref_pic_set(stRpsIdx) given num_short_term_ref_pic_sets and the sets
// read before it.
MediaResult<StRefPicSet> parse_st_ref_pic_set(HevcBitReader& reader, size_t st_rps_idx, size_t num_sets,
                                              std::span<const StRefPicSet> sets);
// Only the video signal fields are returned; the rest of the VUI is consumed so the reader ends
// after it.
MediaResult<HevcVideoSignal> parse_vui(HevcBitReader& reader, unsigned sps_max_sub_layers_minus1);
// Produces no value on success: it only moves the reader past the HRD syntax or returns the first
// read error.
MediaResult<void> parse_hrd(HevcBitReader& reader, unsigned sps_max_sub_layers_minus1);
// Returns a plain copy of the vectors.
StRefPicSet clone_st_rps(const StRefPicSet& set);
HevcSps clone_sps(const HevcSps& sps);

}  // namespace hevc_ps
}  // namespace slx::hevc
