#pragma once

// The H.264 decoder's kernel table: the sample operations the decoder spends
// its time in, each a function pointer filled once from the processor's
// vector instructions. Every entry has a scalar form that is always built and
// is the reference the vector forms are tested against.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/cpu_features.hpp"

namespace slx::h264 {

struct MotionField;

// A reference plane; samples outside it repeat the nearest edge sample.
struct RefPlane {
    const uint8_t* data = nullptr;
    size_t stride = 0;
    int width = 0;
    int height = 0;
};

// Both chroma planes of a reference picture, which share size and stride.
struct ChromaRef {
    const uint8_t* cb = nullptr;
    const uint8_t* cr = nullptr;
    size_t stride = 0;
    int width = 0;
    int height = 0;
};

// How an interpolation kernel writes its prediction: over the destination,
// or averaged into the prediction already there, (d + p + 1) >> 1, which is
// the second list of a bi-prediction without weights.
enum class Store : uint8_t { Put, Average };

// A block of the three planes: where its luma and chroma rows begin, and the
// strides of luma and of chroma (both chroma planes share one).
template <class Sample>
struct PlaneRows {
    Sample* luma = nullptr;
    Sample* cb = nullptr;
    Sample* cr = nullptr;
    size_t luma_stride = 0;
    size_t chroma_stride = 0;
};

// Explicit weights of one list: sample · weight, rounded down by log_wd, plus offset.
struct PredWeights {
    int log_wd = 0;
    int weight = 1;
    int offset = 0;
};

// What decides the boundary strengths of an inter macroblock's luma edges:
// the picture's motion and the 4x4 blocks with coefficients (bit x + 4y) of
// the macroblock and of the neighbours whose edge is compared with it.
struct StrengthInputs {
    const MotionField* motion = nullptr;
    size_t mb_x = 0;
    size_t mb_y = 0;
    uint16_t nonzero = 0;
    uint16_t left_nonzero = 0;
    uint16_t top_nonzero = 0;
    bool left = false;  // the left macroblock edge is compared (an inter neighbour)
    bool top = false;
    bool transform_8x8 = false;  // only the middle internal edges
    bool uniform = false;        // one motion for every block: internal edges by coefficients only
};

// bS of a macroblock's edges by direction, byte 4 · edge + segment: edge 0
// the left or top macroblock edge, 1..3 the internal edges 4, 8 and 12
// samples in; segments top to bottom or left to right.
struct EdgeStrengths {
    std::array<uint8_t, 16> vertical;
    std::array<uint8_t, 16> horizontal;
};

// alpha, beta and indexA of one plane's side of a chroma edge pair.
struct EdgeThresholds {
    int alpha = 0;
    int beta = 0;
    int index_a = 0;
};

// Largest block the prediction kernels predict.
inline constexpr int max_block = 16;

struct Kernels {
    // Inverse transforms (rows first, including the final (x + 32) >> 6) of
    // a block's coefficients, whose residual is added to the samples,
    // clipped to 0..255, in one pass: the residual never goes to memory.
    // Adds the residual of a 4x4 block whose only coefficient is its DC.
    void (*add_dc_4x4)(int32_t dc, uint8_t* dst, size_t stride);
    void (*idct_add_4x4)(const int32_t* coeffs, uint8_t* dst, size_t stride);
    void (*idct_add_8x8)(const int32_t* coeffs, uint8_t* dst, size_t stride);

    // Fractional sample interpolation. The w x h luma prediction (w 4, 8 or
    // 16) whose top-left integer sample is (x, y) with the quarter-sample
    // fraction (fx, fy); the w x h prediction of both chroma planes at (x, y)
    // with the eighth-sample fraction (fx, fy), into dst_cb and dst_cr of one
    // stride. Both up to max_block square.
    void (*luma_qpel)(const RefPlane& ref, int x, int y, int fx, int fy, int w, int h, uint8_t* dst, size_t dst_stride,
                      Store store);
    void (*chroma_mc)(const ChromaRef& ref, int x, int y, int fx, int fy, int w, int h, uint8_t* dst_cb,
                      uint8_t* dst_cr, size_t dst_stride, Store store);
    // Whole-sample prediction of a block that lies inside its reference: the
    // w x h luma rows (w 8 or 16) and the w/2 x h/2 rows of both chroma planes
    // in one call, the commonest motion of all.
    void (*put_whole)(const PlaneRows<const uint8_t>& src, const PlaneRows<uint8_t>& dst, int w, int h, Store store);
    // The same for a block predicted from both lists without weights: the
    // rounded average (a + b + 1) >> 1 of the two reference blocks, written
    // in one pass rather than a copy and then an average over it.
    void (*average_whole)(const PlaneRows<const uint8_t>& src0, const PlaneRows<const uint8_t>& src1,
                          const PlaneRows<uint8_t>& dst, int w, int h);

    // Weighting. Two predictions with src_stride, each weighted with its
    // list's weight and the mean of the offsets, log_wd taken from the first
    // list; single-list explicit weighting of a prediction in place.
    void (*weighted)(const uint8_t* p0, const uint8_t* p1, size_t src_stride, const std::array<PredWeights, 2>& weights,
                     int w, int h, uint8_t* dst, size_t dst_stride);
    void (*weight_single)(const PredWeights& weights, int w, int h, uint8_t* dst, size_t dst_stride);

    // Deblocking of one 16-line luma edge or one 8-line chroma edge.
    // offset: the first q0 sample; across: 1 for a vertical edge, the stride
    // for a horizontal one; along: the other. bs[k] covers a quarter of the edge.
    void (*filter_luma_edge)(std::span<uint8_t> plane, size_t offset, size_t across, size_t along,
                             const std::array<uint8_t, 4>& bs, int alpha, int beta, int index_a);
    void (*filter_chroma_edge)(std::span<uint8_t> plane, size_t offset, size_t across, size_t along,
                               const std::array<uint8_t, 4>& bs, int alpha, int beta, int index_a);
    // The four vertical luma edges of a macroblock whose top-left sample is
    // at offset, left to right: edge e with bs[e] (all 0: not filtered) and
    // thresholds[0] for the macroblock edge, thresholds[1] inside.
    void (*filter_luma_vertical_edges)(std::span<uint8_t> plane, size_t offset, size_t stride,
                                       const std::array<std::array<uint8_t, 4>, 4>& bs,
                                       const std::array<EdgeThresholds, 2>& thresholds);
    // The chroma edge at the same place of both chroma planes (one stride),
    // each plane with its own thresholds.
    void (*filter_chroma_edges)(std::span<uint8_t> cb, std::span<uint8_t> cr, size_t offset, size_t across,
                                size_t along, const std::array<uint8_t, 4>& bs,
                                const std::array<EdgeThresholds, 2>& thresholds);

    // bS 0, 1 or 2 of every edge of an inter macroblock (0 on an edge not
    // compared); returns bit e for each vertical edge e with a non-zero bS,
    // bit 4 + e for each horizontal one.
    uint8_t (*inter_strengths)(const StrengthInputs& in, EdgeStrengths& out);

    // The 1,024 CABAC context states of a slice from the (m, n) pairs of its
    // table column, given as two rows of 1,024 values, and SliceQPY.
    void (*init_cabac_contexts)(const int8_t* m, const int8_t* n, int qp, uint8_t* contexts);
};

// The table for this processor, filled on first use.
const Kernels& kernels();

// The table of one level: the widest form of each entry that level has.
Kernels make_kernels(cpu::Level level);

}  // namespace slx::h264
