#pragma once

// Inter prediction units: their syntax, their motion (merge candidates and
// motion vector prediction) and their samples (motion compensation).

#include <cstdint>
#include <optional>

#include "core/error.hpp"
#include "hevc/decoder/ctu.hpp"

namespace slx::hevc {

// A prediction block of a coding unit, luma positions.
struct PredictionBlock {
    int32_t x_cb = 0, y_cb = 0, n_cb_s = 0;
    int32_t x = 0, y = 0, width = 0, height = 0;
    unsigned part_idx = 0;
    PartMode part_mode = PartMode::Part2Nx2N;
};

// Explicit weights of one list for one component; the offset is already
// scaled to the bit depth.
struct PredWeight {
    unsigned log2_denom = 0;
    int32_t weight = 1;
    int32_t offset = 0;
};

namespace hevc_inter {

// Reads the prediction unit, derives and stores its motion and writes its
// prediction samples; gives merge_flag.
MediaResult<bool> predict_unit(CtuContext& ctx, const PredictionBlock& pb, bool merge_implied);
// One mvd component after its greater0 and greater1 flags; may exceed 16 bits.
int64_t read_mvd_component(CabacEngine& engine, bool greater0, bool greater1);
// Makes the samples of a block whose motion is known (H.265 8.5.3.3).
MediaResult<void> predict_samples(CtuContext& ctx, const PredictionBlock& pb, const HevcMotion& motion);
// Rounds one list's intermediate samples (less intermediate_offset) into the
// plane, with or without explicit weights.
void write_prediction(HevcPlane& plane, uint32_t x, uint32_t y, uint32_t width, uint32_t height, const int16_t* samples,
                      unsigned bit_depth, const std::optional<PredWeight>& weight);

}  // namespace hevc_inter

namespace hevc_mv {

// The merge candidate merge_idx of the block (H.265 8.5.3.2.2 to 8.5.3.2.5).
HevcMotion merge_motion(const CtuContext& ctx, const PredictionBlock& pb, unsigned merge_idx);
// The predictor mvp_flag of list X for reference ref_idx (H.265 8.5.3.2.6 to 8.5.3.2.8).
HevcMv predict_mv(const CtuContext& ctx, const PredictionBlock& pb, int list, int ref_idx, unsigned mvp_flag);

std::optional<HevcMv> amvp_unscaled(const CtuContext& ctx, const HevcMotion& nb, int list, int ref_idx);
std::optional<HevcMv> amvp_scaled(const CtuContext& ctx, const HevcMotion& nb, int list, int ref_idx);
std::optional<HevcMv> temporal_mv(const CtuContext& ctx, const PredictionBlock& pb, int list, int ref_idx);
std::optional<HevcMv> collocated_mv(const CtuContext& ctx, int32_t x, int32_t y, int list, int ref_idx);
// A vector scaled by the ratio of two POC distances.
HevcMv scale_mv(HevcMv mv, int64_t td, int64_t tb);

}  // namespace hevc_mv
}  // namespace slx::hevc
