// The scalar inter prediction kernels: fractional sample interpolation of
// luma (quarter samples) and chroma (eighth samples), written over the
// destination or averaged into it, and weighting of predictions.

#include <algorithm>

#include "h264/dsp/kernels_impl.hpp"

namespace slx::h264::dsp {

namespace {

// Saturates a filtered value into the 0..255 sample range.
uint8_t clip(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// Copies the rows y0..y0+h-1 and columns x0..x0+w-1 of the plane, each
// coordinate clamped into the plane, to win (stride w).
void copy_window(const RefPlane& ref, int x0, int y0, int w, int h, uint8_t* win) {
    for (int y = 0; y < h; ++y) {
        // Clamping repeats the border rows and columns for a footprint outside the plane, e.g. y0
        // = -3 reads row 0 three times. The 64-bit sum keeps y0 + y from overflowing.
        const int64_t sy = std::clamp<int64_t>(int64_t{y0} + y, 0, ref.height - 1);
        const uint8_t* row = ref.data + static_cast<size_t>(sy) * ref.stride;
        for (int x = 0; x < w; ++x) win[y * w + x] = row[std::clamp<int64_t>(int64_t{x0} + x, 0, ref.width - 1)];
    }
}

// Six taps 1, -5, 20, 20, -5, 1, which sum to 32, hence the later +16 >> 5 rounding.
int tap6(int a, int b, int c, int d, int e, int f) { return a - 5 * b + 20 * c + 20 * d - 5 * e + f; }

// Put writes v. Average takes the mean with the stored sample, rounded up, e.g. 10 and 13 give 12.
void store_sample(uint8_t& d, int v, Store store) {
    d = static_cast<uint8_t>(store == Store::Put ? v : (d + v + 1) >> 1);
}

void chroma_plane(const RefPlane& ref, int x, int y, int fx, int fy, int w, int h, uint8_t* dst, size_t dst_stride,
                  Store store) {
    // The window holds one more row and column than the block, so w and h must not exceed
    // max_block.
    constexpr int window_size = max_block + 1;
    uint8_t win[window_size * window_size];
    const int ww = w + 1;
    copy_window(ref, x, y, ww, h + 1, win);
    // The four weights always sum to 64, e.g. fx = 2, fy = 3 gives 30, 10, 18 and 6. The +32 >> 6
    // then rounds to nearest.
    const int wa = (8 - fx) * (8 - fy), wb = fx * (8 - fy), wc = (8 - fx) * fy, wd = fx * fy;
    for (int j = 0; j < h; ++j) {
        const uint8_t* top = win + j * ww;
        const uint8_t* bottom = top + ww;
        for (int i = 0; i < w; ++i)
            store_sample(dst[static_cast<size_t>(j) * dst_stride + static_cast<size_t>(i)],
                         (wa * top[i] + wb * top[i + 1] + wc * bottom[i] + wd * bottom[i + 1] + 32) >> 6, store);
    }
}

}  // namespace

// Reads a window from 2 samples before to 3 after the block in each direction, the reach of the
// six taps.
void luma_qpel_scalar(const RefPlane& ref, int x, int y, int fx, int fy, int w, int h, uint8_t* dst, size_t dst_stride,
                      Store store) {
    constexpr int window_size = max_block + 5;
    uint8_t win[window_size * window_size];
    const int ww = w + 5;
    copy_window(ref, x - 2, y - 2, ww, h + 5, win);
    // Sample (i, j) of the block's integer grid, i and j from -2.
    const auto g = [&](int i, int j) { return int{win[(j + 2) * ww + i + 2]}; };
    // b1 is the unrounded horizontal half sample between columns i and i + 1; h1 is the vertical
    // one between rows j and j + 1.
    const auto b1 = [&](int i, int j) {
        return tap6(g(i - 2, j), g(i - 1, j), g(i, j), g(i + 1, j), g(i + 2, j), g(i + 3, j));
    };
    const auto h1 = [&](int i, int j) {
        return tap6(g(i, j - 2), g(i, j - 1), g(i, j), g(i, j + 1), g(i, j + 2), g(i, j + 3));
    };
    const auto b = [&](int i, int j) { return int{clip((b1(i, j) + 16) >> 5)}; };
    const auto hh = [&](int i, int j) { return int{clip((h1(i, j) + 16) >> 5)}; };
    // The centre sample filters the unrounded b1 values vertically, a total weight of 32·32 =
    // 1024, hence +512 >> 10.
    const auto jj = [&](int i, int j) {
        return int{
            clip((tap6(b1(i, j - 2), b1(i, j - 1), b1(i, j), b1(i, j + 1), b1(i, j + 2), b1(i, j + 3)) + 512) >> 10)};
    };
    const auto avg = [](int p, int q) { return (p + q + 1) >> 1; };
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            int v;
            // Selects one of the 16 quarter positions. For example fx = 3, fy = 0 gives case 3,
            // the half sample averaged with the integer sample to its right. fx = 1, fy = 2 gives
            // case 9, the vertical half sample averaged with the centre.
            switch (fx + 4 * fy) {
                case 0: v = g(i, j); break;
                case 1: v = avg(g(i, j), b(i, j)); break;
                case 2: v = b(i, j); break;
                case 3: v = avg(g(i + 1, j), b(i, j)); break;
                case 4: v = avg(g(i, j), hh(i, j)); break;
                case 5: v = avg(b(i, j), hh(i, j)); break;
                case 6: v = avg(b(i, j), jj(i, j)); break;
                case 7: v = avg(b(i, j), hh(i + 1, j)); break;
                case 8: v = hh(i, j); break;
                case 9: v = avg(hh(i, j), jj(i, j)); break;
                case 10: v = jj(i, j); break;
                case 11: v = avg(jj(i, j), hh(i + 1, j)); break;
                case 12: v = avg(g(i, j + 1), hh(i, j)); break;
                case 13: v = avg(hh(i, j), b(i, j + 1)); break;
                case 14: v = avg(jj(i, j), b(i, j + 1)); break;
                default: v = avg(hh(i + 1, j), b(i, j + 1)); break;
            }
            store_sample(dst[static_cast<size_t>(j) * dst_stride + static_cast<size_t>(i)], v, store);
        }
    }
}

// Both chroma planes share the position, fraction and block size.
void chroma_mc_scalar(const ChromaRef& ref, int x, int y, int fx, int fy, int w, int h, uint8_t* dst_cb,
                      uint8_t* dst_cr, size_t dst_stride, Store store) {
    chroma_plane({ref.cb, ref.stride, ref.width, ref.height}, x, y, fx, fy, w, h, dst_cb, dst_stride, store);
    chroma_plane({ref.cr, ref.stride, ref.width, ref.height}, x, y, fx, fy, w, h, dst_cr, dst_stride, store);
}

// Copies or averages whole samples of all three planes. Chroma is taken at half the width and
// height, so an odd w or h loses its last chroma column or row.
void put_whole_scalar(const PlaneRows<const uint8_t>& src, const PlaneRows<uint8_t>& dst, int w, int h, Store store) {
    const auto put = [store](const uint8_t* from, size_t from_stride, int cols, int rows, uint8_t* to,
                             size_t to_stride) {
        for (int j = 0; j < rows; ++j, from += from_stride, to += to_stride)
            for (int i = 0; i < cols; ++i) store_sample(to[i], from[i], store);
    };
    put(src.luma, src.luma_stride, w, h, dst.luma, dst.luma_stride);
    put(src.cb, src.chroma_stride, w / 2, h / 2, dst.cb, dst.chroma_stride);
    put(src.cr, src.chroma_stride, w / 2, h / 2, dst.cr, dst.chroma_stride);
}

// Writes the rounded-up mean of two predictions, sample by sample, over all three planes.
void average_whole_scalar(const PlaneRows<const uint8_t>& src0, const PlaneRows<const uint8_t>& src1,
                          const PlaneRows<uint8_t>& dst, int w, int h) {
    const auto average = [](const uint8_t* a, size_t a_stride, const uint8_t* b, size_t b_stride, int cols, int rows,
                            uint8_t* to, size_t to_stride) {
        for (int j = 0; j < rows; ++j, a += a_stride, b += b_stride, to += to_stride)
            for (int i = 0; i < cols; ++i) to[i] = static_cast<uint8_t>((a[i] + b[i] + 1) >> 1);
    };
    average(src0.luma, src0.luma_stride, src1.luma, src1.luma_stride, w, h, dst.luma, dst.luma_stride);
    average(src0.cb, src0.chroma_stride, src1.cb, src1.chroma_stride, w / 2, h / 2, dst.cb, dst.chroma_stride);
    average(src0.cr, src0.chroma_stride, src1.cr, src1.chroma_stride, w / 2, h / 2, dst.cr, dst.chroma_stride);
}

void weight_single_row(const PredWeights& p, int begin, int end, uint8_t* row) {
    for (int i = begin; i < end; ++i) {
        const int v = row[i] * p.weight;
        // With log_wd ≥ 1 the product is rounded before the shift, e.g. sample 100, weight 3,
        // log_wd 1, offset 2 gives (300 + 1) >> 1 = 150, plus 2 is 152.
        row[i] = p.log_wd >= 1 ? clip(((v + (1 << (p.log_wd - 1))) >> p.log_wd) + p.offset) : clip(v + p.offset);
    }
}

void weight_single_scalar(const PredWeights& p, int w, int h, uint8_t* dst, size_t dst_stride) {
    for (int j = 0; j < h; ++j) weight_single_row(p, 0, w, dst + static_cast<size_t>(j) * dst_stride);
}

void weighted_scalar(const uint8_t* p0, const uint8_t* p1, size_t src_stride, const std::array<PredWeights, 2>& weights,
                     int w, int h, uint8_t* dst, size_t dst_stride) {
    const PredWeights& w0 = weights[0];
    const PredWeights& w1 = weights[1];
    // Only list 0's log_wd is used. The offset is the two offsets' mean rounded up, so weights 1
    // and 1 with log_wd 0 reduce to (a + b + 1) >> 1.
    const int log_wd = w0.log_wd, offset = (w0.offset + w1.offset + 1) >> 1;
    for (int j = 0; j < h; ++j) {
        const uint8_t* a = p0 + static_cast<size_t>(j) * src_stride;
        const uint8_t* b = p1 + static_cast<size_t>(j) * src_stride;
        uint8_t* row = dst + static_cast<size_t>(j) * dst_stride;
        for (int i = 0; i < w; ++i)
            row[i] = clip(((a[i] * w0.weight + b[i] * w1.weight + (1 << log_wd)) >> (log_wd + 1)) + offset);
    }
}

}  // namespace slx::h264::dsp
