#pragma once

// Reconstruction of one parsed macroblock into the picture: prediction and
// residual.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "h264/dsp/kernels.hpp"
#include "h264/error.hpp"
#include "h264/records.hpp"

namespace slx::h264 {

// A reference list position resolved to a stored picture.
struct ResolvedRef {
    size_t store_index = 0;
    int32_t poc = 0;
    int32_t id = no_picture;
    bool long_term = false;
    const PictureBuffer* picture = nullptr;  // never null once resolved
    // The picture's planes as the prediction kernels read them.
    RefPlane luma;
    ChromaRef chroma;
};

// The weighting of each plane of an inter block: with both lists their
// weights, with one list its weights (first entry), or none (`weighted`
// false) where the plain average or the prediction as it is results.
struct BlockWeights {
    bool weighted[3] = {};
    std::array<PredWeights, 2> weights[3];
};

// The weighting found for the last reference indices of a slice, which the
// next blocks mostly repeat. Without a slice there are no weights.
struct WeightMemo {
    const SliceEntry* slice = nullptr;
    int ref_idx[2] = {};
    BlockWeights weights;
};

// What reconstruction works in: a band of rows of the picture (or all of it).
struct ReconContext {
    std::array<uint8_t*, 3> planes{};  // first sample of the band's first row
    std::array<size_t, 3> strides{};
    size_t first_row = 0;  // macroblock row of planes[.][0]
    size_t first_mb = 0;   // address of mb_info[0]
    MbInfo* mb_info = nullptr;
    size_t mb_count = 0;
    size_t width_mbs = 0;
    size_t height_mbs = 0;
    const std::vector<int16_t>* coefficients = nullptr;
    const std::vector<uint8_t>* pcm = nullptr;
    const MotionField* motion = nullptr;
    int32_t* scratch = nullptr;  // 384 values, zero between macroblocks
    const SliceEntry* slice = nullptr;
    uint16_t slice_number = 0;
    std::array<std::vector<ResolvedRef>, 2> refs;
    uint32_t coded_mask = 0;  // of the current macroblock
    WeightMemo weight_memo;
    // The last macroblock reconstructed and its position: the next one is
    // mostly its neighbour, found without dividing.
    size_t last_address = SIZE_MAX;
    size_t mb_x = 0, mb_y = 0;

    MbInfo& mb(size_t address) { return mb_info[address - first_mb]; }
};

namespace recon {

// A list entry resolved to the stored picture it predicts from.
ResolvedRef resolve_ref(size_t store_index, const RefListEntry& entry, const PictureBuffer& picture);
H264Result<void> reconstruct_mb(ReconContext& ctx, size_t address);
// The implicit bi-prediction weights of a pair of references for a picture.
std::array<PredWeights, 2> implicit_weights(int32_t poc, const ResolvedRef& ref0, const ResolvedRef& ref1);
// Adds the residual of luma 4x4 block b (raster) at picture sample (x, y).
void add_residual_4x4(ReconContext& ctx, unsigned block, size_t x, size_t y);
void add_residual_8x8(ReconContext& ctx, unsigned block, size_t x, size_t y);
// Adds the residual of both chroma planes of the macroblock.
void add_chroma_residual(ReconContext& ctx, size_t mb_x, size_t mb_y);

}  // namespace recon
}  // namespace slx::h264
