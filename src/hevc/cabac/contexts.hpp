/*
 * Base indices into CabacContexts; an element owns the indices up to the next constant, so
 * split_cu_flag has 2 to 4 and sig_coeff_flag 93 to 136. Callers add the context increment to the
 * base, as in ctx::sig_coeff_flag + 6.
 */
#pragma once

// The positions of the context variables of each syntax element.

namespace slx::hevc::ctx {

inline constexpr int sao_merge = 0;
inline constexpr int sao_type_idx = 1;
inline constexpr int split_cu_flag = 2;
inline constexpr int cu_transquant_bypass_flag = 5;
inline constexpr int cu_skip_flag = 6;
inline constexpr int cu_qp_delta_abs = 9;
inline constexpr int pred_mode_flag = 12;
inline constexpr int part_mode = 13;
inline constexpr int prev_intra_luma_pred_flag = 17;
inline constexpr int intra_chroma_pred_mode = 18;
inline constexpr int merge_flag = 20;
inline constexpr int merge_idx = 21;
inline constexpr int inter_pred_idc = 22;
inline constexpr int ref_idx = 27;
inline constexpr int abs_mvd_greater0_flag = 31;
inline constexpr int abs_mvd_greater1_flag = 32;
inline constexpr int mvp_flag = 35;
inline constexpr int rqt_root_cbf = 36;
inline constexpr int split_transform_flag = 37;
inline constexpr int cbf_luma = 40;
inline constexpr int cbf_chroma = 42;
inline constexpr int transform_skip_flag = 47;
// Eighteen indices, 53 to 70, as many as the y prefix has.
inline constexpr int last_sig_coeff_x_prefix = 53;
inline constexpr int last_sig_coeff_y_prefix = 71;
inline constexpr int coded_sub_block_flag = 89;
inline constexpr int sig_coeff_flag = 93;
inline constexpr int coeff_abs_level_greater1_flag = 137;
inline constexpr int coeff_abs_level_greater2_flag = 161;

}  // namespace slx::hevc::ctx
