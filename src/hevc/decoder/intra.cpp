#include <algorithm>
#include <cstdlib>

#include "hevc/decoder/kernels.hpp"
#include "hevc/decoder/residual.hpp"

namespace slx::hevc::hevc_intra {
namespace {

constexpr int max_size = 32;

constexpr int intra_pred_angle[35] = {0,   0,   32,  26,  21,  17, 13, 9,  5, 2, 0, -2, -5, -9, -13, -17, -21, -26,
                                      -32, -26, -21, -17, -13, -9, -5, -2, 0, 2, 5, 9,  13, 17, 21,  26,  32};
constexpr int inv_angle[15] = {-4096, -1638, -910, -630, -482, -390,  -315, -256,
                               -315,  -390,  -482, -630, -910, -1638, -4096};

// The reference samples in one walk: index 0 is p[-1][2N-1], up the left
// column to index 2N-1 = p[-1][0], the corner at 2N, then p[0][-1] to
// p[2N-1][-1] at 2N+1 .. 4N.
struct References {
    uint16_t samples[4 * max_size + 1];
    int size;

    uint16_t left(int y) const { return samples[2 * size - 1 - y]; }
    uint16_t top(int x) const { return samples[2 * size + 1 + x]; }
    uint16_t corner() const { return samples[2 * size]; }
};

bool neighbour_usable(const CtuContext& ctx, int32_t x_curr, int32_t y_curr, int32_t x_nb, int32_t y_nb) {
    if (!hevc_pic::zscan_available(*ctx.pic, x_curr, y_curr, x_nb, y_nb)) return false;
    return !ctx.pps->constrained_intra_pred_flag ||
           ctx.pic->block(static_cast<uint32_t>(x_nb), static_cast<uint32_t>(y_nb)).pred_mode == PredMode::Intra;
}

// Gathers and substitutes the references (H.265 8.4.4.2.2).
void gather(const CtuContext& ctx, int c_idx, int x, int y, int size, References& refs) {
    const HevcPlane& plane = ctx.picture->plane(c_idx);
    const int shift = c_idx ? 1 : 0;
    const int unit = c_idx ? 2 : 4;
    const int x_luma = x << shift;
    const int y_luma = y << shift;
    const int count = 4 * size + 1;
    refs.size = size;
    bool available[4 * max_size + 1];
    bool any = false;
    // Left column, bottom first, in units of 4 luma samples.
    for (int i = 0; i < 2 * size; i += unit) {
        const int yy = 2 * size - unit - i;  // row offset of the unit's top sample
        const bool ok = neighbour_usable(ctx, x_luma, y_luma, x_luma - 1, (y + yy) << shift);
        for (int k = 0; k < unit; ++k) {
            const int index = i + k;
            available[index] = ok;
            if (ok) refs.samples[index] = plane.row(static_cast<size_t>(y + 2 * size - 1 - index))[x - 1];
        }
        any |= ok;
    }
    const bool corner_ok = neighbour_usable(ctx, x_luma, y_luma, x_luma - 1, y_luma - 1);
    available[2 * size] = corner_ok;
    if (corner_ok) refs.samples[2 * size] = plane.row(static_cast<size_t>(y - 1))[x - 1];
    any |= corner_ok;
    for (int i = 0; i < 2 * size; i += unit) {
        const bool ok = neighbour_usable(ctx, x_luma, y_luma, (x + i) << shift, y_luma - 1);
        const uint16_t* row = ok ? plane.row(static_cast<size_t>(y - 1)) : nullptr;
        for (int k = 0; k < unit; ++k) {
            const int index = 2 * size + 1 + i + k;
            available[index] = ok;
            if (ok) refs.samples[index] = row[x + i + k];
        }
        any |= ok;
    }
    if (!any) {
        std::fill_n(refs.samples, count, static_cast<uint16_t>(1u << (ctx.bit_depth - 1)));
        return;
    }
    if (!available[0]) {
        int first = 1;
        while (!available[first]) ++first;
        refs.samples[0] = refs.samples[first];
    }
    for (int i = 1; i < count; ++i)
        if (!available[i]) refs.samples[i] = refs.samples[i - 1];
}

// Smoothing of luma references (H.265 8.4.4.2.3).
void filter(const CtuContext& ctx, unsigned mode, References& refs) {
    const int size = refs.size;
    if (mode == 1 || size == 4) return;
    const int distance = std::min(std::abs(static_cast<int>(mode) - 26), std::abs(static_cast<int>(mode) - 10));
    const int threshold = size == 8 ? 7 : size == 16 ? 1 : 0;
    if (distance <= threshold) return;
    const int count = 4 * size + 1;
    const int last = count - 1;
    uint16_t* p = refs.samples;
    if (size == 32 && ctx.sps->strong_intra_smoothing_enabled_flag) {
        const int limit = 1 << (ctx.bit_depth - 5);
        const int corner = refs.corner();
        const int top_end = refs.top(63);
        const int left_end = refs.left(63);
        if (std::abs(corner + top_end - 2 * refs.top(31)) < limit &&
            std::abs(corner + left_end - 2 * refs.left(31)) < limit) {
            for (int i = 0; i < 63; ++i) {
                p[2 * size - 1 - i] = static_cast<uint16_t>(((63 - i) * corner + (i + 1) * left_end + 32) >> 6);
                p[2 * size + 1 + i] = static_cast<uint16_t>(((63 - i) * corner + (i + 1) * top_end + 32) >> 6);
            }
            return;
        }
    }
    uint16_t filtered[4 * max_size + 1];
    filtered[0] = p[0];
    filtered[last] = p[last];
    for (int i = 1; i < last; ++i) filtered[i] = static_cast<uint16_t>((p[i - 1] + 2 * p[i] + p[i + 1] + 2) >> 2);
    std::copy_n(filtered, count, p);
}

void predict_dc(const References& refs, uint16_t* out, size_t stride, unsigned log2_size, bool edge_filters) {
    const int size = refs.size;
    int sum = size;
    for (int i = 0; i < size; ++i) sum += refs.top(i) + refs.left(i);
    const int dc = sum >> (log2_size + 1);
    for (int y = 0; y < size; ++y) std::fill_n(out + y * stride, size, static_cast<uint16_t>(dc));
    if (!edge_filters) return;
    out[0] = static_cast<uint16_t>((refs.left(0) + 2 * dc + refs.top(0) + 2) >> 2);
    for (int x = 1; x < size; ++x) out[x] = static_cast<uint16_t>((refs.top(x) + 3 * dc + 2) >> 2);
    for (int y = 1; y < size; ++y) out[y * stride] = static_cast<uint16_t>((refs.left(y) + 3 * dc + 2) >> 2);
}

void predict_angular(const CtuContext& ctx, const References& refs, uint16_t* out, size_t stride, unsigned mode,
                     bool edge_filters) {
    const int size = refs.size;
    const int angle = intra_pred_angle[mode];
    const bool vertical = mode >= 18;
    auto main = [&](int i) { return vertical ? refs.top(i) : refs.left(i); };
    auto side = [&](int i) { return vertical ? refs.left(i) : refs.top(i); };
    uint16_t buffer[3 * max_size + 1];
    uint16_t* ref = buffer + max_size;
    for (int x = 0; x <= size; ++x) ref[x] = main(x - 1);
    if (angle < 0 && ((size * angle) >> 5) < -1) {
        const int inv = inv_angle[mode - 11];
        for (int x = (size * angle) >> 5; x <= -1; ++x) ref[x] = side(-1 + ((x * inv + 128) >> 8));
    } else {
        for (int x = size + 1; x <= 2 * size; ++x) ref[x] = main(x - 1);
    }
    hevc_kernels().predict_angular(out, stride, ref, static_cast<unsigned>(size), angle, !vertical);
    if (!edge_filters || (mode != 26 && mode != 10)) return;
    const int max = (1 << ctx.bit_depth) - 1;
    for (int i = 0; i < size; ++i) {
        const int value = std::clamp(main(0) + ((side(i) - refs.corner()) >> 1), 0, max);
        if (vertical) out[i * stride] = static_cast<uint16_t>(value);
        else out[i] = static_cast<uint16_t>(value);
    }
}

}  // namespace

void predict(CtuContext& ctx, int c_idx, uint32_t x, uint32_t y, unsigned log2_size, unsigned mode) {
    References refs;
    const int size = 1 << log2_size;
    gather(ctx, c_idx, static_cast<int>(x), static_cast<int>(y), size, refs);
    if (c_idx == 0) filter(ctx, mode, refs);
    HevcPlane& plane = ctx.picture->plane(c_idx);
    uint16_t* out = plane.row(y) + x;
    const bool edge_filters = c_idx == 0 && size < 32;
    if (mode == 0) {
        uint16_t top[max_size + 1], left[max_size + 1];
        for (int i = 0; i <= size; ++i) {
            top[i] = refs.top(i);
            left[i] = refs.left(i);
        }
        hevc_kernels().predict_planar(out, plane.stride, top, left, log2_size);
    } else if (mode == 1) {
        predict_dc(refs, out, plane.stride, log2_size, edge_filters);
    } else {
        predict_angular(ctx, refs, out, plane.stride, mode, edge_filters);
    }
}

}  // namespace slx::hevc::hevc_intra
