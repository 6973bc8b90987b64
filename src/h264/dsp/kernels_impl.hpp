#pragma once

// The forms of the kernel table's entries, for the table's set-up and the
// kernel files only: every caller goes through the table.

#include "h264/dsp/kernels.hpp"

namespace slx::h264::dsp {

void add_dc_4x4_scalar(int32_t dc, uint8_t* dst, size_t stride);
// The scalar transforms alone, in place, for the adds and their tests.
void idct_4x4_scalar(std::span<int32_t, 16> block);
void idct_8x8_scalar(std::span<int32_t, 64> block);
void idct_add_4x4_scalar(const int32_t* coeffs, uint8_t* dst, size_t stride);
void idct_add_8x8_scalar(const int32_t* coeffs, uint8_t* dst, size_t stride);
void luma_qpel_scalar(const RefPlane& ref, int x, int y, int fx, int fy, int w, int h, uint8_t* dst, size_t dst_stride,
                      Store store);
void chroma_mc_scalar(const ChromaRef& ref, int x, int y, int fx, int fy, int w, int h, uint8_t* dst_cb,
                      uint8_t* dst_cr, size_t dst_stride, Store store);
void put_whole_scalar(const PlaneRows<const uint8_t>& src, const PlaneRows<uint8_t>& dst, int w, int h, Store store);
void average_whole_scalar(const PlaneRows<const uint8_t>& src0, const PlaneRows<const uint8_t>& src1,
                          const PlaneRows<uint8_t>& dst, int w, int h);
void weighted_scalar(const uint8_t* p0, const uint8_t* p1, size_t src_stride, const std::array<PredWeights, 2>& weights,
                     int w, int h, uint8_t* dst, size_t dst_stride);
void weight_single_scalar(const PredWeights& weights, int w, int h, uint8_t* dst, size_t dst_stride);
// Samples begin..end-1 of one row, for the vector form's tail.
void weight_single_row(const PredWeights& weights, int begin, int end, uint8_t* row);
void filter_luma_edge_scalar(std::span<uint8_t> plane, size_t offset, size_t across, size_t along,
                             const std::array<uint8_t, 4>& bs, int alpha, int beta, int index_a);
// The vertical luma edges of a macroblock through a kernel of one edge.
using EdgeKernel = void (*)(std::span<uint8_t> plane, size_t offset, size_t across, size_t along,
                            const std::array<uint8_t, 4>& bs, int alpha, int beta, int index_a);
void filter_vertical_edges_one_by_one(EdgeKernel kernel, std::span<uint8_t> plane, size_t offset, size_t stride,
                                      const std::array<std::array<uint8_t, 4>, 4>& bs,
                                      const std::array<EdgeThresholds, 2>& thresholds);
void filter_luma_vertical_edges_scalar(std::span<uint8_t> plane, size_t offset, size_t stride,
                                       const std::array<std::array<uint8_t, 4>, 4>& bs,
                                       const std::array<EdgeThresholds, 2>& thresholds);
void filter_chroma_edge_scalar(std::span<uint8_t> plane, size_t offset, size_t across, size_t along,
                               const std::array<uint8_t, 4>& bs, int alpha, int beta, int index_a);
void filter_chroma_edges_scalar(std::span<uint8_t> cb, std::span<uint8_t> cr, size_t offset, size_t across,
                                size_t along, const std::array<uint8_t, 4>& bs,
                                const std::array<EdgeThresholds, 2>& thresholds);
uint8_t inter_strengths_scalar(const StrengthInputs& in, EdgeStrengths& out);
void init_cabac_contexts_scalar(const int8_t* m, const int8_t* n, int qp, uint8_t* contexts);

#ifdef __SSE2__
void add_dc_4x4_sse2(int32_t dc, uint8_t* dst, size_t stride);
void idct_add_4x4_sse2(const int32_t* coeffs, uint8_t* dst, size_t stride);
void idct_add_8x8_sse2(const int32_t* coeffs, uint8_t* dst, size_t stride);
// Widths 4, 8 and 16, heights up to 16.
void luma_qpel_sse2(const RefPlane& ref, int x, int y, int fx, int fy, int w, int h, uint8_t* dst, size_t dst_stride,
                    Store store);
// Widths 4 and 8 as vectors; other widths go to the scalar form.
void chroma_mc_sse2(const ChromaRef& ref, int x, int y, int fx, int fy, int w, int h, uint8_t* dst_cb, uint8_t* dst_cr,
                    size_t dst_stride, Store store);
void put_whole_sse2(const PlaneRows<const uint8_t>& src, const PlaneRows<uint8_t>& dst, int w, int h, Store store);
void average_whole_sse2(const PlaneRows<const uint8_t>& src0, const PlaneRows<const uint8_t>& src1,
                        const PlaneRows<uint8_t>& dst, int w, int h);
// Widths 4, 8 and 16 as vectors, others sample by sample.
void weighted_sse2(const uint8_t* p0, const uint8_t* p1, size_t src_stride, const std::array<PredWeights, 2>& weights,
                   int w, int h, uint8_t* dst, size_t dst_stride);
// 16 samples per vector step, then 4, then one at a time.
void weight_single_sse2(const PredWeights& weights, int w, int h, uint8_t* dst, size_t dst_stride);
void filter_luma_edge_sse2(std::span<uint8_t> plane, size_t offset, size_t across, size_t along,
                           const std::array<uint8_t, 4>& bs, int alpha, int beta, int index_a);
void filter_luma_vertical_edges_sse2(std::span<uint8_t> plane, size_t offset, size_t stride,
                                     const std::array<std::array<uint8_t, 4>, 4>& bs,
                                     const std::array<EdgeThresholds, 2>& thresholds);
void filter_chroma_edge_sse2(std::span<uint8_t> plane, size_t offset, size_t across, size_t along,
                             const std::array<uint8_t, 4>& bs, int alpha, int beta, int index_a);
void filter_chroma_edges_sse2(std::span<uint8_t> cb, std::span<uint8_t> cr, size_t offset, size_t across, size_t along,
                              const std::array<uint8_t, 4>& bs, const std::array<EdgeThresholds, 2>& thresholds);
uint8_t inter_strengths_sse2(const StrengthInputs& in, EdgeStrengths& out);
void init_cabac_contexts_sse2(const int8_t* m, const int8_t* n, int qp, uint8_t* contexts);
#endif

#if defined(__SSE2__) && defined(SLX_HAVE_AVX2)
// 16- and 8-wide fractional blocks of even height inside the plane as
// vectors; the rest go to the SSE2 form.
void luma_qpel_avx2(const RefPlane& ref, int x, int y, int fx, int fy, int w, int h, uint8_t* dst, size_t dst_stride,
                    Store store);
// Fractional widths 4 and 8 inside the planes as vectors; the rest go to the SSE2 form.
void chroma_mc_avx2(const ChromaRef& ref, int x, int y, int fx, int fy, int w, int h, uint8_t* dst_cb, uint8_t* dst_cr,
                    size_t dst_stride, Store store);
// Widths 4, 8 and 16 with weights small enough for byte multiplies as
// vectors; the rest go to the SSE2 form.
// Two or more edges in one transposition of the macroblock, one edge alone
// as the SSE2 form.
void filter_luma_vertical_edges_avx2(std::span<uint8_t> plane, size_t offset, size_t stride,
                                     const std::array<std::array<uint8_t, 4>, 4>& bs,
                                     const std::array<EdgeThresholds, 2>& thresholds);
void weighted_avx2(const uint8_t* p0, const uint8_t* p1, size_t src_stride, const std::array<PredWeights, 2>& weights,
                   int w, int h, uint8_t* dst, size_t dst_stride);
#endif

}  // namespace slx::h264::dsp
