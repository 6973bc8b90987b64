#include <algorithm>
#include <bit>
#include <cstdlib>
#include <utility>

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

// Left of a block or above it inside its own CTB, a neighbour was decoded
// before it in the same slice and tile.
bool same_ctb(const HevcPicContext& pic, int32_t x_curr, int32_t y_curr, int32_t x_nb, int32_t y_nb) {
    return (x_nb >> pic.ctb_log2) == (x_curr >> pic.ctb_log2) && (y_nb >> pic.ctb_log2) == (y_curr >> pic.ctb_log2);
}

// The usable units of one run of references as bits, unit u at bit u: the
// column left of the block or the row above it, each as the part beside the
// block and the part beyond it, unit_luma luma samples a unit. A block is
// aligned to its size, so each part lies in one aligned block of the same
// size inside one CTB, decoded as a whole before the current block or not at
// all: one check of its first unit answers for every unit inside the
// picture, which make a prefix of the part. Only constrained intra
// prediction, which asks each unit's prediction mode, checks them one by one.
uint32_t usable_units(const CtuContext& ctx, int x_luma, int y_luma, int units, bool column, int limit, int unit_luma) {
    const bool each = ctx.pps->constrained_intra_pred_flag;
    auto position = [&](int u) {
        return column ? std::pair{x_luma - 1, y_luma + u * unit_luma} : std::pair{x_luma + u * unit_luma, y_luma - 1};
    };
    const int half = units / 2;
    uint32_t usable = 0;
    for (int part = 0; part < 2; ++part) {
        const int first = part * half;
        if (each) {
            for (int u = first; u < first + half; ++u) {
                const auto [xu, yu] = position(u);
                if (neighbour_usable(ctx, x_luma, y_luma, xu, yu)) usable |= 1u << u;
            }
            continue;
        }
        const auto [x0, y0] = position(first);
        if (!(part == 0 && same_ctb(*ctx.pic, x_luma, y_luma, x0, y0)) &&
            !neighbour_usable(ctx, x_luma, y_luma, x0, y0))
            continue;
        const int inside = std::min(half, (limit - (column ? y0 : x0) + unit_luma - 1) / unit_luma);
        usable |= ((1u << inside) - 1) << first;
    }
    return usable;
}

// Gathers and substitutes the references (H.265 8.4.4.2.2).
void gather(const CtuContext& ctx, int c_idx, int x, int y, int size, References& refs) {
    const HevcPlane& plane = ctx.picture->plane(c_idx);
    const int shift = c_idx ? 1 : 0;
    const int unit = c_idx ? 2 : 4;
    const int x_luma = x << shift;
    const int y_luma = y << shift;
    const int count = 4 * size + 1;
    const int units = 2 * size / unit;
    refs.size = size;
    // Units of the left column from the top down, of the top row from the left.
    const int height = static_cast<int>(ctx.pic->height);
    const int width = static_cast<int>(ctx.pic->width);
    const int unit_luma = unit << shift;
    const uint32_t left_ok = usable_units(ctx, x_luma, y_luma, units, true, height, unit_luma);
    const uint32_t top_ok = usable_units(ctx, x_luma, y_luma, units, false, width, unit_luma);
    auto has = [](uint32_t bits, int u) { return ((bits >> u) & 1) != 0; };
    int usable = std::popcount(left_ok) + std::popcount(top_ok);
    const bool corner_ok =
        (!ctx.pps->constrained_intra_pred_flag && same_ctb(*ctx.pic, x_luma, y_luma, x_luma - 1, y_luma - 1)) ||
        neighbour_usable(ctx, x_luma, y_luma, x_luma - 1, y_luma - 1);
    usable += corner_ok;
    if (!usable) {
        std::fill_n(refs.samples, count, static_cast<uint16_t>(1u << (ctx.bit_depth - 1)));
        return;
    }
    // Usable samples first, each unit where the walk puts it; the row above
    // in runs of usable units.
    for (int u = 0; u < units; ++u) {
        if (!has(left_ok, u)) continue;
        const uint16_t* from = plane.row(static_cast<size_t>(y + u * unit)) + x - 1;
        uint16_t* to = refs.samples + 2 * size - 1 - u * unit;
        for (int i = 0; i < unit; ++i, from += plane.stride) to[-i] = *from;
    }
    if (corner_ok) refs.samples[2 * size] = plane.row(static_cast<size_t>(y - 1))[x - 1];
    for (int u = 0; u < units;) {
        if (!has(top_ok, u)) {
            ++u;
            continue;
        }
        int end = u + 1;
        while (end < units && has(top_ok, end)) ++end;
        std::copy_n(plane.row(static_cast<size_t>(y - 1)) + x + u * unit, (end - u) * unit,
                    refs.samples + 2 * size + 1 + u * unit);
        u = end;
    }
    if (usable == 2 * units + 1) return;
    // Then the others, stretch by stretch along the walk: each takes the
    // sample before it, and one at the start takes the first usable sample.
    int stretch = -1;  // start of the unusable stretch being walked
    auto visit = [&](int start, bool ok) {
        if (!ok) {
            if (stretch < 0) stretch = start;
            return;
        }
        if (stretch < 0) return;
        const uint16_t value = refs.samples[stretch == 0 ? start : stretch - 1];
        std::fill(refs.samples + stretch, refs.samples + start, value);
        stretch = -1;
    };
    for (int u = units - 1; u >= 0; --u) visit(2 * size - (u + 1) * unit, has(left_ok, u));
    visit(2 * size, corner_ok);
    for (int u = 0; u < units; ++u) visit(2 * size + 1 + u * unit, has(top_ok, u));
    if (stretch >= 0) std::fill(refs.samples + stretch, refs.samples + count, refs.samples[stretch - 1]);
}

// Smoothing of luma references (H.265 8.4.4.2.3).
void filter(const CtuContext& ctx, unsigned mode, References& refs) {
    const int size = refs.size;
    if (mode == 1 || size == 4) return;
    const int distance = std::min(std::abs(static_cast<int>(mode) - 26), std::abs(static_cast<int>(mode) - 10));
    const int threshold = size == 8 ? 7 : size == 16 ? 1 : 0;
    if (distance <= threshold) return;
    const int count = 4 * size + 1;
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
    hevc_kernels().smooth_references(filtered, p, static_cast<unsigned>(count));
    std::copy_n(filtered, count, p);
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
        hevc_kernels().predict_dc(out, plane.stride, refs.samples + 2 * size, log2_size, edge_filters);
    } else {
        predict_angular(ctx, refs, out, plane.stride, mode, edge_filters);
    }
}

}  // namespace slx::hevc::hevc_intra
