// The scalar edge kernels of the deblocking filter (clause 8.7.2): line by
// line, the luma lines of a vertical edge in a copy.

#include <algorithm>
#include <cstdlib>

#include "h264/dsp/kernels_impl.hpp"
#include "h264/tables.hpp"

namespace slx::h264::dsp {

namespace {

// Scalar deblocking of luma and chroma edges. filter_edge walks an edge line by line, takes each
// line's bS from the quarter of the edge it lies in, looks up tC0 and passes the line to
// filter_line, which runs the sample test and then the bS 4 or bS 1..3 formulas. Horizontal luma
// edges and all chroma edges are filtered in place with a stride. A vertical luma edge is copied
// into a 16x8 buffer, filtered there and written back. filter_vertical_edges_one_by_one runs any
// edge kernel over a macroblock's four vertical luma edges and is also used by the SSE2 and AVX2
// forms.
uint8_t clip1(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// One line across the edge: s[k * across] for k = -4..3 (p3..q3).
struct Line {
    // q0 is the first sample on the q side and step the distance between samples across the edge,
    // so at(-1) is p0 and at(3) is q3.
    uint8_t* q0;
    ptrdiff_t step;
    uint8_t& at(int k) { return q0[k * step]; }
};

// Chroma reads only p1..q1 and writes only p0 and q0; luma reads up to p3..q3 and writes at most
// three samples per side.
void filter_line(Line l, int bs, int alpha, int beta, int tc0, bool chroma) {
    const int p0 = l.at(-1), p1 = l.at(-2), q0 = l.at(0), q1 = l.at(1);
    // With alpha 40 and beta 10, p0 100 and q0 120 pass (|-20| < 40) only if p1 and q1 are each
    // within 9 of their neighbour.
    if (!(std::abs(p0 - q0) < alpha && std::abs(p1 - p0) < beta && std::abs(q1 - q0) < beta)) return;
    if (chroma) {
        if (bs == 4) {
            l.at(-1) = static_cast<uint8_t>((2 * p1 + p0 + q1 + 2) >> 2);
            l.at(0) = static_cast<uint8_t>((2 * q1 + q0 + p1 + 2) >> 2);
        } else {
            // Chroma always widens tC0 by 1; luma instead adds 1 for each side whose ap or aq
            // holds.
            const int tc = tc0 + 1;
            // With p1 98, p0 100, q0 120, q1 122: (80 - 24 + 4) >> 3 = 7, then clamped to ±tc.
            const int delta = std::clamp((((q0 - p0) << 2) + (p1 - q1) + 4) >> 3, -tc, tc);
            l.at(-1) = clip1(p0 + delta);
            l.at(0) = clip1(q0 - delta);
        }
        return;
    }
    const int p2 = l.at(-3), q2 = l.at(2);
    const bool ap = std::abs(p2 - p0) < beta, aq = std::abs(q2 - q0) < beta;
    if (bs == 4) {
        const int p3 = l.at(-4), q3 = l.at(3);
        // With alpha 40 the strong form needs |p0 - q0| < 12; otherwise only p0 or q0 changes.
        const bool strong = std::abs(p0 - q0) < ((alpha >> 2) + 2);
        if (ap && strong) {
            l.at(-1) = static_cast<uint8_t>((p2 + 2 * p1 + 2 * p0 + 2 * q0 + q1 + 4) >> 3);
            l.at(-2) = static_cast<uint8_t>((p2 + p1 + p0 + q0 + 2) >> 2);
            l.at(-3) = static_cast<uint8_t>((2 * p3 + 3 * p2 + p1 + p0 + q0 + 4) >> 3);
        } else {
            l.at(-1) = static_cast<uint8_t>((2 * p1 + p0 + q1 + 2) >> 2);
        }
        if (aq && strong) {
            l.at(0) = static_cast<uint8_t>((p1 + 2 * p0 + 2 * q0 + 2 * q1 + q2 + 4) >> 3);
            l.at(1) = static_cast<uint8_t>((p0 + q0 + q1 + q2 + 2) >> 2);
            l.at(2) = static_cast<uint8_t>((2 * q3 + 3 * q2 + q1 + q0 + p0 + 4) >> 3);
        } else {
            l.at(0) = static_cast<uint8_t>((2 * q1 + q0 + p1 + 2) >> 2);
        }
        return;
    }
    // tC0 2 with both ap and aq gives tc 4.
    const int tc = tc0 + (ap ? 1 : 0) + (aq ? 1 : 0);
    const int delta = std::clamp((((q0 - p0) << 2) + (p1 - q1) + 4) >> 3, -tc, tc);
    l.at(-1) = clip1(p0 + delta);
    l.at(0) = clip1(q0 - delta);
    // The p1 and q1 corrections are clamped to ±tC0, not to the widened tc.
    if (ap) l.at(-2) = static_cast<uint8_t>(p1 + std::clamp((p2 + ((p0 + q0 + 1) >> 1) - (p1 << 1)) >> 1, -tc0, tc0));
    if (aq) l.at(1) = static_cast<uint8_t>(q1 + std::clamp((q2 + ((p0 + q0 + 1) >> 1) - (q1 << 1)) >> 1, -tc0, tc0));
}

void filter_edge(std::span<uint8_t> plane, size_t offset, size_t across, size_t along, const std::array<uint8_t, 4>& bs,
                 int alpha, int beta, int index_a, int lines, bool chroma) {
    if ((bs[0] | bs[1] | bs[2] | bs[3]) == 0) return;
    // Only the first quarter is checked: an edge whose bS[0] is 4 is filtered as bS 4 with tC0 0
    // on every line whose own bS is not 0.
    const bool strong = bs[0] == 4;
    // 4 lines per quarter for luma, 2 for chroma.
    const int per_quarter = lines / 4;
    for (int i = 0; i < lines; ++i) {
        const int b = bs[static_cast<size_t>(i / per_quarter)];
        if (b == 0) continue;
        const int tc0 = strong ? 0 : tables::tc0_table[b - 1][index_a];
        // Line i starts along * i after the edge's first q0 sample.
        Line l{plane.data() + offset + static_cast<size_t>(i) * along, static_cast<ptrdiff_t>(across)};
        filter_line(l, strong ? 4 : b, alpha, beta, tc0, chroma);
    }
}

// Rows r..r+7 of the plane, 8 samples each from column c.
std::array<std::array<uint8_t, 8>, 8> gather_rows(std::span<const uint8_t> plane, size_t r, size_t c, size_t stride) {
    std::array<std::array<uint8_t, 8>, 8> rows{};
    for (size_t i = 0; i < 8; ++i) std::copy_n(plane.data() + (r + i) * stride + c, 8, rows[i].begin());
    return rows;
}

}  // namespace

void filter_luma_edge_scalar(std::span<uint8_t> plane, size_t offset, size_t across, size_t along,
                             const std::array<uint8_t, 4>& bs, int alpha, int beta, int index_a) {
    if (across != 1) {
        filter_edge(plane, offset, across, along, bs, alpha, beta, index_a, 16, false);
        return;
    }
    // A vertical edge: its 16 rows of 8 samples are filtered in a copy.
    const size_t row = offset / along, column = offset % along - 4;
    std::array<uint8_t, 128> lines;
    for (size_t half = 0; half < 2; ++half) {
        const auto rows = gather_rows(plane, row + 8 * half, column, along);
        for (size_t i = 0; i < 8; ++i) std::copy(rows[i].begin(), rows[i].end(), lines.begin() + 8 * (8 * half + i));
    }
    // In the copy q0 is at index 4, samples 1 apart and rows 8 apart.
    filter_edge(lines, 4, 1, 8, bs, alpha, beta, index_a, 16, false);
    // Only columns 1..6 (p2..q2) go back, since p3 and q3 are never changed.
    for (size_t i = 0; i < 16; ++i)
        std::copy_n(lines.begin() + 8 * i + 1, 6, plane.begin() + (row + i) * along + column + 1);
}

void filter_vertical_edges_one_by_one(EdgeKernel kernel, std::span<uint8_t> plane, size_t offset, size_t stride,
                                      const std::array<std::array<uint8_t, 4>, 4>& bs,
                                      const std::array<EdgeThresholds, 2>& thresholds) {
    for (size_t e = 0; e < 4; ++e) {
        // An edge not filtered has no samples to read: the macroblock edge may be the picture's.
        if ((bs[e][0] | bs[e][1] | bs[e][2] | bs[e][3]) == 0) continue;
        // Edge 0 is the macroblock edge with its own thresholds; the three inner edges share
        // thresholds[1].
        const EdgeThresholds& t = thresholds[e == 0 ? 0 : 1];
        kernel(plane, offset + 4 * e, 1, stride, bs[e], t.alpha, t.beta, t.index_a);
    }
}

void filter_luma_vertical_edges_scalar(std::span<uint8_t> plane, size_t offset, size_t stride,
                                       const std::array<std::array<uint8_t, 4>, 4>& bs,
                                       const std::array<EdgeThresholds, 2>& thresholds) {
    filter_vertical_edges_one_by_one(filter_luma_edge_scalar, plane, offset, stride, bs, thresholds);
}

void filter_chroma_edge_scalar(std::span<uint8_t> plane, size_t offset, size_t across, size_t along,
                               const std::array<uint8_t, 4>& bs, int alpha, int beta, int index_a) {
    filter_edge(plane, offset, across, along, bs, alpha, beta, index_a, 8, true);
}

// Cb and Cr share the bS and geometry but each plane uses its own alpha, beta and indexA.
void filter_chroma_edges_scalar(std::span<uint8_t> cb, std::span<uint8_t> cr, size_t offset, size_t across,
                                size_t along, const std::array<uint8_t, 4>& bs,
                                const std::array<EdgeThresholds, 2>& thresholds) {
    for (size_t i = 0; i < 2; ++i) {
        const EdgeThresholds& t = thresholds[i];
        filter_edge(i == 0 ? cb : cr, offset, across, along, bs, t.alpha, t.beta, t.index_a, 8, true);
    }
}

}  // namespace slx::h264::dsp
