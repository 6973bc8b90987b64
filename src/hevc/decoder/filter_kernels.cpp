#include "hevc/decoder/filter_kernels.hpp"

#include <algorithm>
#include <cstdlib>

namespace slx::hevc {
namespace {

// Returns -1, 0 or 1.
inline int sign(int v) { return (v > 0) - (v < 0); }

// Clamps to [0, max] before narrowing, so negative sums never wrap.
inline uint16_t clip_sample(int v, int max) { return static_cast<uint16_t>(std::clamp(v, 0, max)); }

// The strong filter of one line: three samples a side, each kept within
// 2 tC of its input.
void strong_line(uint16_t* q, ptrdiff_t s, int tc, bool keep_p, bool keep_q) {
    // All eight inputs are read before any write, so each output below uses the unfiltered samples
    // even after q[-s] has changed. Four samples must exist on each side of the edge.
    const int p3 = q[-4 * s], p2 = q[-3 * s], p1 = q[-2 * s], p0 = q[-s];
    const int q0 = q[0], q1 = q[s], q2 = q[2 * s], q3 = q[3 * s];
    // Each strong output may move at most 2 tC from its input. This clamp is the only limit on
    // these outputs; max is not used.
    const int tc2 = 2 * tc;
    auto near = [tc2](int original, int value) {
        return static_cast<uint16_t>(std::clamp(value, original - tc2, original + tc2));
    };
    if (!keep_p) {
        q[-s] = near(p0, (p2 + 2 * p1 + 2 * p0 + 2 * q0 + q1 + 4) >> 3);
        q[-2 * s] = near(p1, (p2 + p1 + p0 + q0 + 2) >> 2);
        q[-3 * s] = near(p2, (2 * p3 + 3 * p2 + p1 + p0 + q0 + 4) >> 3);
    }
    if (!keep_q) {
        q[0] = near(q0, (p1 + 2 * p0 + 2 * q0 + 2 * q1 + q2 + 4) >> 3);
        q[s] = near(q1, (p0 + q0 + q1 + q2 + 2) >> 2);
        q[2 * s] = near(q2, (p0 + q0 + q1 + 3 * q2 + 2 * q3 + 4) >> 3);
    }
}

// The normal filter of one line: one sample a side, and the second where
// that side is smooth.
void normal_line(uint16_t* q, ptrdiff_t s, int tc, bool second_p, bool second_q, bool keep_p, bool keep_q, int max) {
    // Three samples are read on each side, but at most two are written on each side.
    const int p2 = q[-3 * s], p1 = q[-2 * s], p0 = q[-s];
    const int q0 = q[0], q1 = q[s], q2 = q[2 * s];
    // For a flat step from 100 to 110: (9*10 - 3*10 + 8) >> 4 = 4, which tC 3 then cuts to 3, so
    // q0 becomes 107.
    int delta = (9 * (q0 - p0) - 3 * (q1 - p1) + 8) >> 4;
    // A delta of ten tC or more leaves this line untouched. Only this line is skipped; the caller
    // still filters the other lines.
    if (std::abs(delta) >= tc * 10) return;
    delta = std::clamp(delta, -tc, tc);
    // The change to a second sample is limited to half of tC, rounded down.
    const int half = tc >> 1;
    if (!keep_p) {
        q[-s] = clip_sample(p0 + delta, max);
        if (second_p)
            q[-2 * s] = clip_sample(p1 + std::clamp((((p2 + p0 + 1) >> 1) - p1 + delta) >> 1, -half, half), max);
    }
    if (!keep_q) {
        q[0] = clip_sample(q0 - delta, max);
        if (second_q) q[s] = clip_sample(q1 + std::clamp((((q2 + q0 + 1) >> 1) - q1 - delta) >> 1, -half, half), max);
    }
}

}  // namespace

// For side -1, x0 is p0 and d is -s, so the lambda gives |p2 - 2p1 + p0|. For side +1 it gives |q2
// - 2q1 + q0|.
LumaEdge decide_luma_edge(const uint16_t* q0, ptrdiff_t step, ptrdiff_t pitch, int beta, int tc) {
    const ptrdiff_t s = step;
    auto second_difference = [s](const uint16_t* q, int side) {
        const ptrdiff_t d = side * s;
        const uint16_t* x0 = side < 0 ? q - s : q;
        return std::abs(x0[2 * d] - 2 * x0[d] + x0[0]);
    };
    const uint16_t* line0 = q0;
    const uint16_t* line3 = q0 + 3 * pitch;
    const int dp0 = second_difference(line0, -1), dq0 = second_difference(line0, 1);
    const int dp3 = second_difference(line3, -1), dq3 = second_difference(line3, 1);
    const int dpq0 = dp0 + dq0;
    const int dpq3 = dp3 + dq3;
    // If the combined activity of both lines reaches beta, the default LumaEdge is returned, with
    // Filter::None and both second flags false.
    if (dpq0 + dpq3 >= beta) return {};
    auto strong_decision = [&](const uint16_t* q, int dpq) {
        // A line passes if three conditions hold: twice its activity is under beta/4; |p3 - p0| +
        // |q0 - q3| is under beta/8; and the step |p0 - q0| is under (5 tC + 1) / 2.
        return 2 * dpq < (beta >> 2) && std::abs(q[-4 * s] - q[-s]) + std::abs(q[0] - q[3 * s]) < (beta >> 3) &&
               std::abs(q[-s] - q[0]) < ((5 * tc + 1) >> 1);
    };
    const bool strong = strong_decision(line0, dpq0) && strong_decision(line3, dpq3);
    // This is 3/16 of beta. For beta 22: (22 + 11) >> 3 = 4.
    const int side_threshold = (beta + (beta >> 1)) >> 3;
    return {strong ? LumaEdge::Filter::Strong : LumaEdge::Filter::Normal, dp0 + dp3 < side_threshold,
            dq0 + dq3 < side_threshold};
}

// The caller picks the segment. Nothing is written when the decision is None.
void deblock_luma_scalar(uint16_t* q0, ptrdiff_t step, ptrdiff_t pitch, int beta, int tc, bool keep_p, bool keep_q,
                         unsigned bit_depth) {
    const LumaEdge edge = decide_luma_edge(q0, step, pitch, beta, tc);
    if (edge.filter == LumaEdge::Filter::None) return;
    const int max = (1 << bit_depth) - 1;
    for (int line = 0; line < 4; ++line) {
        uint16_t* q = q0 + line * pitch;
        if (edge.filter == LumaEdge::Filter::Strong) strong_line(q, step, tc, keep_p, keep_q);
        else normal_line(q, step, tc, edge.second_p, edge.second_q, keep_p, keep_q, max);
    }
}

// This makes no decision of its own and filters all four lines. Whether chroma is filtered at all
// is left to the caller.
void deblock_chroma_scalar(uint16_t* q0, ptrdiff_t step, ptrdiff_t pitch, int tc, bool keep_p, bool keep_q,
                           unsigned bit_depth) {
    const int max = (1 << bit_depth) - 1;
    for (int line = 0; line < 4; ++line) {
        uint16_t* q = q0 + line * pitch;
        const int p1 = q[-2 * step], p0 = q[-step], q0v = q[0], q1 = q[step];
        // For p 100, 100 and q 110, 110: (40 + 0 + 4) >> 3 = 5, then clamped to ±tC. q0v is named
        // apart from the pointer parameter q0.
        const int delta = std::clamp((((q0v - p0) << 2) + p1 - q1 + 4) >> 3, -tc, tc);
        if (!keep_p) q[-step] = clip_sample(p0 + delta, max);
        if (!keep_q) q[0] = clip_sample(q0v - delta, max);
    }
}

void sao_band_scalar(uint16_t* dst, ptrdiff_t dst_stride, const uint16_t* src, ptrdiff_t src_stride, unsigned width,
                     unsigned height, const int16_t* table, unsigned bit_depth) {
    // This gives 32 bands, so table needs an entry for each of the indices 0 to 31. At 8 bits the
    // shift is 3, and sample 240 falls in band 30.
    const unsigned shift = bit_depth - 5;
    const int max = (1 << bit_depth) - 1;
    for (unsigned y = 0; y < height; ++y, dst += dst_stride, src += src_stride)
        for (unsigned x = 0; x < width; ++x) dst[x] = clip_sample(src[x] + table[src[x] >> shift], max);
}

void sao_edge_scalar(uint16_t* dst, ptrdiff_t dst_stride, const uint16_t* src, ptrdiff_t src_stride, unsigned width,
                     unsigned height, ptrdiff_t neighbour, const int16_t* offsets, unsigned bit_depth) {
    const int max = (1 << bit_depth) - 1;
    for (unsigned y = 0; y < height; ++y, dst += dst_stride, src += src_stride)
        for (unsigned x = 0; x < width; ++x) {
            const int sample = src[x];
            // The category runs from 0 (below both neighbours) to 4 (above both), so offsets must
            // hold five entries. src must also be readable at x ± neighbour for every x, including
            // the first and last columns.
            const int category = 2 + sign(sample - src[x + neighbour]) + sign(sample - src[x - neighbour]);
            dst[x] = clip_sample(sample + offsets[category], max);
        }
}

}  // namespace slx::hevc
