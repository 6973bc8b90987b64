#pragma once

// Inter prediction kernels: fractional sample interpolation of luma (quarter
// samples) and chroma (eighth samples), and weighting of predictions.

#include <array>
#include <cstddef>
#include <cstdint>

namespace slx::h264 {

// A reference plane; samples outside it repeat the nearest edge sample.
struct RefPlane {
    const uint8_t* data = nullptr;
    size_t stride = 0;
    int width = 0;
    int height = 0;
};

// Explicit weights of one list: sample · weight, rounded down by log_wd, plus offset.
struct PredWeights {
    int log_wd = 0;
    int weight = 1;
    int offset = 0;
};

namespace inter {

// Largest block the kernels predict.
inline constexpr int kMaxBlock = 16;

// The scalar twins of the vector kernels in inter_simd.hpp.
// The w x h luma prediction whose top-left integer sample is (x, y) with the
// quarter-sample fraction (fx, fy).
void luma_qpel_scalar(const RefPlane& ref, int x, int y, int fx, int fy, int w, int h, uint8_t* dst, size_t dst_stride);
// The w x h chroma prediction at (x, y) with the eighth-sample fraction (fx, fy).
void mc_chroma_scalar(const RefPlane& ref, int x, int y, int fx, int fy, int w, int h, uint8_t* dst, size_t dst_stride);
// Single-list explicit weighting of a w x h prediction in place: 16 samples
// per vector step, then 4, then one at a time; the scalar twin for the tests.
void combine_predictions(const PredWeights& weights, int w, int h, uint8_t* dst, size_t dst_stride);
void combine_predictions_scalar(const PredWeights& weights, int w, int h, uint8_t* dst, size_t dst_stride);
// Two list predictions (both with src_stride) combined into dst; the scalar
// twin of inter_simd::average_sse2 and weighted_sse2: the rounded
// average, or weighted with the weights of each list (log_wd taken from the first).
void combine_bi(const uint8_t* p0, const uint8_t* p1, size_t src_stride, const std::array<PredWeights, 2>* weights, int w,
                int h, uint8_t* dst, size_t dst_stride);

}  // namespace inter
}  // namespace slx::h264
