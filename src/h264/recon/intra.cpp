/*
 * Writes intra predictions straight into dst at the given stride. The inputs are the neighbour
 * arrays top and left, the top_left sample, and an IntraNeighbours mask of which of them exist.
 * Each public predictor checks its mode and the neighbours that mode needs before writing, so a
 * refused call leaves dst unchanged. 4x4 and 8x8 share predict_nxn, while 16x16 and chroma share
 * the vertical, horizontal, DC and plane helpers. The 8x8 references are expected to go through
 * filter_8x8_references before predict_8x8.
 */
#include "h264/recon/intra.hpp"

#include <algorithm>

namespace slx::h264::intra {

namespace {

constexpr const char* unavailable_neighbours = "intra prediction mode uses unavailable neighbours";

// A need of 0 is always met.
bool has(uint8_t available, uint8_t need) { return (available & need) == need; }

// Prediction sums can leave 0..255; plane with all-255 sides reaches 335 before clipping.
uint8_t clip(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

void fill(uint8_t* dst, size_t stride, int size, uint8_t v) {
    for (int y = 0; y < size; ++y) std::fill_n(dst + y * stride, size, v);
}

void vertical(uint8_t* dst, size_t stride, int size, const uint8_t* top) {
    for (int y = 0; y < size; ++y) std::copy_n(top, size, dst + y * stride);
}

void horizontal(uint8_t* dst, size_t stride, int size, const uint8_t* left) {
    for (int y = 0; y < size; ++y) std::fill_n(dst + y * stride, size, left[y]);
}

int sum(const uint8_t* v, int n) {
    int s = 0;
    for (int i = 0; i < n; ++i) s += v[i];
    return s;
}

// DC of a size x size block from n = size samples per side.
uint8_t dc_value(const uint8_t* top, const uint8_t* left, int n, int log2n, uint8_t available) {
    const bool t = available & Top, l = available & Left;
    // Both sides average 2n samples, with rounding n and a shift by log2n + 1, and one side
    // averages n samples. Only the first n top samples are read, so an above-right part is never
    // used here. For 4x4, top sum 100 and left sum 120 give (220 + 4) >> 3 = 28.
    if (t && l) return static_cast<uint8_t>((sum(top, n) + sum(left, n) + n) >> (log2n + 1));
    if (t) return static_cast<uint8_t>((sum(top, n) + n / 2) >> log2n);
    if (l) return static_cast<uint8_t>((sum(left, n) + n / 2) >> log2n);
    return 128;
}

// The plane prediction of 16x16 (size 16, factor 5) and chroma (8, 34).
void plane(uint8_t* dst, size_t stride, int size, int factor, const uint8_t* top, const uint8_t* left,
           uint8_t top_left) {
    const int half = size / 2;
    // Index -1 maps to top_left, so the last term of each gradient sum reaches the corner: for
    // size 16, i 7 gives 8 * (top[15] - top_left).
    const auto t = [&](int x) { return x < 0 ? int{top_left} : int{top[x]}; };
    const auto l = [&](int y) { return y < 0 ? int{top_left} : int{left[y]}; };
    int h = 0, v = 0;
    for (int i = 0; i < half; ++i) {
        h += (i + 1) * (t(half + i) - t(half - 2 - i));
        v += (i + 1) * (l(half + i) - l(half - 2 - i));
    }
    // a is the corner value scaled by 16. b and c scale the gradients by factor with rounding >>
    // 6. With all-255 sides and top_left 0, h is 2040, b is (10200 + 32) >> 6 = 159, and dst(0, 0)
    // is (8160 - 2226 + 16) >> 5 = 185.
    const int a = 16 * (left[size - 1] + top[size - 1]);
    const int b = (factor * h + 32) >> 6, c = (factor * v + 32) >> 6;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            dst[y * stride + x] = clip((a + b * (x - (half - 1)) + c * (y - (half - 1)) + 16) >> 5);
}

}  // namespace

H264Result<void> predict_16x16(uint8_t* dst, size_t stride, int mode, const uint8_t* top, const uint8_t* left,
                               uint8_t top_left, uint8_t available) {
    switch (mode) {
        case 0:
            if (!has(available, Top)) return fail_invalid(unavailable_neighbours);
            vertical(dst, stride, 16, top);
            return {};
        case 1:
            if (!has(available, Left)) return fail_invalid(unavailable_neighbours);
            horizontal(dst, stride, 16, left);
            return {};
        case 2: fill(dst, stride, 16, dc_value(top, left, 16, 4, available)); return {};
        case 3:
            if (!has(available, Top | Left | TopLeft)) return fail_invalid(unavailable_neighbours);
            plane(dst, stride, 16, 5, top, left, top_left);
            return {};
        default: return fail_invalid("intra 16x16 prediction mode out of range");
    }
}

H264Result<void> predict_chroma(uint8_t* dst, size_t stride, int mode, const uint8_t* top, const uint8_t* left,
                                uint8_t top_left, uint8_t available) {
    switch (mode) {
        case 0: {
            // Each 4x4 quadrant averages its own four top and left samples. Diagonal quadrants use
            // both sides, the upper right prefers the top and the lower left prefers the left.
            // Each falls back to the other side, then to 128. The sums are taken either way but
            // used only when that side exists.
            const bool t = available & Top, l = available & Left;
            for (int qy = 0; qy < 2; ++qy) {
                for (int qx = 0; qx < 2; ++qx) {
                    const int st = sum(top + 4 * qx, 4), sl = sum(left + 4 * qy, 4);
                    int v = 128;
                    if (qx == qy) {
                        if (t && l) v = (st + sl + 4) >> 3;
                        else if (t) v = (st + 2) >> 2;
                        else if (l) v = (sl + 2) >> 2;
                    } else if (qx == 1) {  // upper right: top first
                        if (t) v = (st + 2) >> 2;
                        else if (l) v = (sl + 2) >> 2;
                    } else {  // lower left: left first
                        if (l) v = (sl + 2) >> 2;
                        else if (t) v = (st + 2) >> 2;
                    }
                    for (int y = 0; y < 4; ++y)
                        std::fill_n(dst + (4 * qy + y) * stride + 4 * qx, 4, static_cast<uint8_t>(v));
                }
            }
            return {};
        }
        case 1:
            if (!has(available, Left)) return fail_invalid(unavailable_neighbours);
            horizontal(dst, stride, 8, left);
            return {};
        case 2:
            if (!has(available, Top)) return fail_invalid(unavailable_neighbours);
            vertical(dst, stride, 8, top);
            return {};
        case 3:
            if (!has(available, Top | Left | TopLeft)) return fail_invalid(unavailable_neighbours);
            plane(dst, stride, 8, 34, top, left, top_left);
            return {};
        default: return fail_invalid("intra chroma prediction mode out of range");
    }
}

namespace {

// The nine directional modes of an n x n block (n 4 or 8); top holds 2n samples.
H264Result<void> predict_nxn(uint8_t* dst, size_t stride, int n, int mode, const uint8_t* top, const uint8_t* left,
                             uint8_t top_left, uint8_t available) {
    // Indexed by mode. DC needs nothing; modes 4 to 6 need the corner as well.
    static constexpr uint8_t needed_neighbours[9] = {
        Top, Left, 0, Top, Top | Left | TopLeft, Top | Left | TopLeft, Top | Left | TopLeft, Top, Left};
    if (mode < 0 || mode > 8) return fail_invalid("intra NxN prediction mode out of range");
    if (!has(available, needed_neighbours[mode])) return fail_invalid(unavailable_neighbours);
    // p(x, y) for x, y in -1..2n-1 as the standard names the neighbours.
    const auto p = [&](int x, int y) -> int {
        if (y < 0) return x < 0 ? top_left : top[x];
        return left[y];
    };
    const auto put = [&](int x, int y, int v) { dst[y * stride + x] = static_cast<uint8_t>(v); };
    const int last = n - 1;
    switch (mode) {
        case 0: vertical(dst, stride, n, top); break;
        case 1: horizontal(dst, stride, n, left); break;
        case 2: fill(dst, stride, n, dc_value(top, left, n, n == 4 ? 2 : 3, available)); break;
        // The last sample weights the final top sample three times, since there is no sample past
        // 2n - 1.
        case 3:  // diagonal down left
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x)
                    put(x, y,
                        x == last && y == last ? (p(2 * n - 2, -1) + 3 * p(2 * n - 1, -1) + 2) >> 2
                                               : (p(x + y, -1) + 2 * p(x + y + 1, -1) + p(x + y + 2, -1) + 2) >> 2);
            break;
        // Samples above the diagonal filter the top row, samples below it filter the left column,
        // and the diagonal filters around the corner.
        case 4:  // diagonal down right
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x) {
                    int v;
                    if (x > y) v = (p(x - y - 2, -1) + 2 * p(x - y - 1, -1) + p(x - y, -1) + 2) >> 2;
                    else if (x < y) v = (p(-1, y - x - 2) + 2 * p(-1, y - x - 1) + p(-1, y - x) + 2) >> 2;
                    else v = (p(0, -1) + 2 * p(-1, -1) + p(-1, 0) + 2) >> 2;
                    put(x, y, v);
                }
            break;
        case 5:  // vertical right
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x) {
                    // Even non-negative z takes a two-tap average of the top row, odd z a
                    // three-tap one, z -1 the corner, and lower values the left column.
                    const int z = 2 * x - y;
                    int v;
                    if (z >= 0 && z % 2 == 0) v = (p(x - (y >> 1) - 1, -1) + p(x - (y >> 1), -1) + 1) >> 1;
                    else if (z >= 0)
                        v = (p(x - (y >> 1) - 2, -1) + 2 * p(x - (y >> 1) - 1, -1) + p(x - (y >> 1), -1) + 2) >> 2;
                    else if (z == -1) v = (p(-1, 0) + 2 * p(-1, -1) + p(0, -1) + 2) >> 2;
                    else v = (p(-1, y - 2 * x - 1) + 2 * p(-1, y - 2 * x - 2) + p(-1, y - 2 * x - 3) + 2) >> 2;
                    put(x, y, v);
                }
            break;
        case 6:  // horizontal down
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x) {
                    // The mirror of vertical right: even z averages two left samples, and negative
                    // z below -1 runs along the top row.
                    const int z = 2 * y - x;
                    int v;
                    if (z >= 0 && z % 2 == 0) v = (p(-1, y - (x >> 1) - 1) + p(-1, y - (x >> 1)) + 1) >> 1;
                    else if (z >= 0)
                        v = (p(-1, y - (x >> 1) - 2) + 2 * p(-1, y - (x >> 1) - 1) + p(-1, y - (x >> 1)) + 2) >> 2;
                    else if (z == -1) v = (p(-1, 0) + 2 * p(-1, -1) + p(0, -1) + 2) >> 2;
                    else v = (p(x - 2 * y - 1, -1) + 2 * p(x - 2 * y - 2, -1) + p(x - 2 * y - 3, -1) + 2) >> 2;
                    put(x, y, v);
                }
            break;
        case 7:  // vertical left
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x) {
                    // Uses only the top row, including its above-right part; even rows take
                    // two-tap and odd rows three-tap averages.
                    const int i = x + (y >> 1);
                    put(x, y,
                        y % 2 == 0 ? (p(i, -1) + p(i + 1, -1) + 1) >> 1
                                   : (p(i, -1) + 2 * p(i + 1, -1) + p(i + 2, -1) + 2) >> 2);
                }
            break;
        case 8:  // horizontal up
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x) {
                    // end is 5 for 4x4 and 13 for 8x8. Past it, every sample repeats the last left
                    // sample, so only the left column is read.
                    const int z = x + 2 * y, end = 2 * n - 3;
                    int v;
                    if (z > end) v = p(-1, last);
                    else if (z == end) v = (p(-1, last - 1) + 3 * p(-1, last) + 2) >> 2;
                    else if (z % 2 == 0) v = (p(-1, y + (x >> 1)) + p(-1, y + (x >> 1) + 1) + 1) >> 1;
                    else v = (p(-1, y + (x >> 1)) + 2 * p(-1, y + (x >> 1) + 1) + p(-1, y + (x >> 1) + 2) + 2) >> 2;
                    put(x, y, v);
                }
            break;
    }
    return {};
}

}  // namespace

H264Result<void> predict_4x4(uint8_t* dst, size_t stride, int mode, const uint8_t* top, const uint8_t* left,
                             uint8_t top_left, uint8_t available) {
    return predict_nxn(dst, stride, 4, mode, top, left, top_left, available);
}

H264Result<void> predict_8x8(uint8_t* dst, size_t stride, int mode, const uint8_t* top, const uint8_t* left,
                             uint8_t top_left, uint8_t available) {
    return predict_nxn(dst, stride, 8, mode, top, left, top_left, available);
}

// Applies a 1-2-1 filter along the 16 top and 8 left samples. Each row end uses the corner when it
// exists and otherwise repeats its own first sample, as in (3 * top[0] + top[1] + 2) >> 2. The
// corner is filtered from whichever sides exist.
void filter_8x8_references(uint8_t* top, uint8_t* left, uint8_t& top_left, uint8_t available) {
    const bool t = available & Top, l = available & Left, tl = available & TopLeft;
    // Results go into ft and fl and are copied back last, because the filters read unfiltered
    // neighbours: top[x - 1] in the loop and top[0] and left[0] in the corner filter.
    uint8_t ft[16], fl[8];
    if (t) {
        ft[0] = static_cast<uint8_t>(tl ? (top_left + 2 * top[0] + top[1] + 2) >> 2 : (3 * top[0] + top[1] + 2) >> 2);
        for (int x = 1; x < 15; ++x) ft[x] = static_cast<uint8_t>((top[x - 1] + 2 * top[x] + top[x + 1] + 2) >> 2);
        ft[15] = static_cast<uint8_t>((top[14] + 3 * top[15] + 2) >> 2);
    }
    if (l) {
        fl[0] =
            static_cast<uint8_t>(tl ? (top_left + 2 * left[0] + left[1] + 2) >> 2 : (3 * left[0] + left[1] + 2) >> 2);
        for (int y = 1; y < 7; ++y) fl[y] = static_cast<uint8_t>((left[y - 1] + 2 * left[y] + left[y + 1] + 2) >> 2);
        fl[7] = static_cast<uint8_t>((left[6] + 3 * left[7] + 2) >> 2);
    }
    if (tl) {
        if (t && l) top_left = static_cast<uint8_t>((top[0] + 2 * top_left + left[0] + 2) >> 2);
        else if (t) top_left = static_cast<uint8_t>((3 * top_left + top[0] + 2) >> 2);
        else if (l) top_left = static_cast<uint8_t>((3 * top_left + left[0] + 2) >> 2);
    }
    if (t) std::copy_n(ft, 16, top);
    if (l) std::copy_n(fl, 8, left);
}

}  // namespace slx::h264::intra
