#include "hevc/decoder/sao.hpp"

#include <algorithm>
#include <array>

#include "hevc/cabac/contexts.hpp"
#include "hevc/decoder/ctu.hpp"
#include "hevc/decoder/kernels.hpp"
#include "hevc/decoder/pic_context.hpp"

namespace slx::hevc::hevc_sao {
namespace {

// H.265 8.7.3: the two neighbours of an edge class, the second mirroring
// the first.
constexpr int8_t edge_neighbour[4][2] = {{-1, 0}, {0, -1}, {-1, -1}, {1, -1}};

void parse_component(CtuContext& ctx, SaoParams& params, unsigned c) {
    CabacEngine& e = ctx.engine;
    if (c < 2) {
        if (!hevc_cabac::decode_decision(e, ctx.contexts[ctx::sao_type_idx])) return;
        params.type[c] = hevc_cabac::decode_bypass(e) ? SaoType::Edge : SaoType::Band;
    } else {
        params.type[2] = params.type[1];
    }
    if (params.type[c] == SaoType::None) return;
    const unsigned c_max = (1u << (std::min(ctx.bit_depth, 10u) - 5)) - 1;
    int16_t magnitude[4];
    for (int16_t& m : magnitude) {
        m = 0;
        while (m < static_cast<int16_t>(c_max) && hevc_cabac::decode_bypass(e)) ++m;
    }
    if (params.type[c] == SaoType::Band) {
        for (int i = 0; i < 4; ++i)
            params.offsets[c][i] =
                magnitude[i] != 0 && hevc_cabac::decode_bypass(e) ? static_cast<int16_t>(-magnitude[i]) : magnitude[i];
        params.band_position[c] = static_cast<uint8_t>(hevc_cabac::decode_bypass_bits(e, 5));
        return;
    }
    params.offsets[c][0] = magnitude[0];
    params.offsets[c][1] = magnitude[1];
    params.offsets[c][2] = static_cast<int16_t>(-magnitude[2]);
    params.offsets[c][3] = static_cast<int16_t>(-magnitude[3]);
    params.eo_class[c] = c < 2 ? static_cast<uint8_t>(hevc_cabac::decode_bypass_bits(e, 2)) : params.eo_class[1];
}

// Whether the edge offset of the sample at luma position (x, y) of the CTB
// at ctb_rs may read its neighbour at luma position (nx, ny), which lies in
// the picture but outside that CTB.
bool neighbour_usable(const HevcPicContext& pic, const HevcPps& pps, uint32_t ctb_rs, uint32_t x, uint32_t y,
                      uint32_t nx, uint32_t ny) {
    const uint32_t nb_rs = pic.ctb_addr_of(nx, ny);
    if (pic.slice_addr[nb_rs] != pic.slice_addr[ctb_rs]) {
        const unsigned shift = pic.min_tb_log2;
        const uint32_t zs = pic.min_tb_addr_zs[(y >> shift) * pic.width_in_min_tbs + (x >> shift)];
        const uint32_t nb_zs = pic.min_tb_addr_zs[(ny >> shift) * pic.width_in_min_tbs + (nx >> shift)];
        // The later of the two slices decides whether filtering crosses its edge.
        const uint32_t later = zs < nb_zs ? nb_rs : ctb_rs;
        if (pic.slice_addr[later] < 0 || !pic.slice_of(later).slice_loop_filter_across_slices_enabled_flag)
            return false;
    }
    return pps.loop_filter_across_tiles_enabled_flag || pic.tile_id[nb_rs] == pic.tile_id[ctb_rs];
}

struct Rect {
    uint32_t x, y, w, h;
};

// The deblocked samples one CTB's offsets read, addressed by plane
// position, with `origin` holding the sample at (x0, y0).
struct SourceRows {
    const uint16_t* origin;
    ptrdiff_t stride;
    uint32_t x0, y0;

    const uint16_t* at(uint32_t x, uint32_t y) const {
        return origin + (static_cast<ptrdiff_t>(y) - y0) * stride + (static_cast<ptrdiff_t>(x) - x0);
    }
};

// Whether the samples of the CTB at rs may read those of each CTB around it,
// by row and column offset plus one. All samples of a CTB share slice and
// tile, and two CTBs' minimum transform blocks compare in z-scan as the CTBs
// do, so one answer holds for every pair of samples.
struct NeighbourCtbs {
    bool usable[3][3] = {};
};

NeighbourCtbs neighbour_ctbs(const HevcPicContext& pic, const HevcPps& pps, uint32_t rs) {
    NeighbourCtbs around;
    const int64_t ctb_x = rs % pic.width_in_ctbs;
    const int64_t ctb_y = rs / pic.width_in_ctbs;
    const unsigned log2 = pic.ctb_log2;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int64_t nx = ctb_x + dx, ny = ctb_y + dy;
            if (nx < 0 || ny < 0 || nx >= pic.width_in_ctbs || ny >= pic.height_in_ctbs) continue;
            around.usable[dy + 1][dx + 1] =
                (dx == 0 && dy == 0) ||
                neighbour_usable(pic, pps, rs, static_cast<uint32_t>(ctb_x << log2),
                                 static_cast<uint32_t>(ctb_y << log2), static_cast<uint32_t>(nx << log2),
                                 static_cast<uint32_t>(ny << log2));
        }
    return around;
}

// Edge offset of one component of one CTB. The CTB's samples fall into
// nine parts (its corners, its edges without them, its inside) whose two
// neighbours each lie in one CTB around it or in the CTB itself; a part
// whose neighbours may both be read takes its offsets through the kernel,
// any other part stays as it was. Picture sizes are multiples of 8 luma
// samples, so every part holds samples.
void apply_edge(const HevcPicContext& pic, const HevcPps& pps, uint32_t rs, const SourceRows& in, HevcPlane& out,
                const Rect& r, unsigned eo_class, const int16_t* offsets, unsigned bit_depth) {
    const int dx = edge_neighbour[eo_class][0];
    const int dy = edge_neighbour[eo_class][1];
    const ptrdiff_t neighbour = dy * in.stride + dx;
    const NeighbourCtbs around = neighbour_ctbs(pic, pps, rs);
    const HevcKernels& kernels = hevc_kernels();
    // Per part 0 (first line), 1 (inside), 2 (last line): where it starts,
    // its length, and the part of the neighbourhood an offset d reaches.
    const uint32_t x_start[3] = {r.x, r.x + 1, r.x + r.w - 1};
    const uint32_t x_len[3] = {1, r.w - 2, 1};
    const uint32_t y_start[3] = {r.y, r.y + 1, r.y + r.h - 1};
    const uint32_t y_len[3] = {1, r.h - 2, 1};
    auto reach = [](int part, int d) { return part == 0 && d < 0 ? 0 : part == 2 && d > 0 ? 2 : 1; };
    std::array<std::array<bool, 3>, 3> filtered;
    for (int py = 0; py < 3; ++py)
        for (int px = 0; px < 3; ++px)
            filtered[py][px] =
                around.usable[reach(py, dy)][reach(px, dx)] && around.usable[reach(py, -dy)][reach(px, -dx)];
    // Adjacent parts that are filtered alike go to the kernel as one
    // rectangle: mostly the whole CTB at once, in full vectors.
    for (int py = 0; py < 3;) {
        int py_end = py + 1;
        while (py_end < 3 && filtered[py_end] == filtered[py]) ++py_end;
        const uint32_t y = y_start[py];
        const uint32_t height = y_start[py_end - 1] + y_len[py_end - 1] - y;
        for (int px = 0; px < 3;) {
            int px_end = px + 1;
            while (px_end < 3 && filtered[py][px_end] == filtered[py][px]) ++px_end;
            if (filtered[py][px]) {
                const uint32_t x = x_start[px];
                kernels.sao_edge(out.row(y) + x, static_cast<ptrdiff_t>(out.stride), in.at(x, y), in.stride,
                                 x_start[px_end - 1] + x_len[px_end - 1] - x, height, neighbour, offsets, bit_depth);
            }
            px = px_end;
        }
        py = py_end;
    }
}

bool keeps_any(const HevcPicContext& pic, const Rect& r, unsigned shift) {
    const uint32_t block = 4 >> shift;
    for (uint32_t y = r.y; y < r.y + r.h; y += block)
        for (uint32_t x = r.x; x < r.x + r.w; x += block)
            if (pic.block(x << shift, y << shift).flags & (block_flag::transquant_bypass | block_flag::pcm_unfiltered))
                return true;
    return false;
}

// Puts back the samples of blocks the in-loop filters must leave alone.
void restore_kept(const HevcPicContext& pic, const SourceRows& in, HevcPlane& out, const Rect& r, unsigned shift) {
    const uint32_t block = 4 >> shift;
    for (uint32_t y = r.y; y < r.y + r.h; y += block)
        for (uint32_t x = r.x; x < r.x + r.w; x += block) {
            if (!(pic.block(x << shift, y << shift).flags &
                  (block_flag::transquant_bypass | block_flag::pcm_unfiltered)))
                continue;
            for (uint32_t row = y; row < std::min(y + block, r.y + r.h); ++row)
                std::copy_n(in.at(x, row), std::min(block, r.x + r.w - x), out.row(row) + x);
        }
}

bool any_offsets(const HevcPicContext& pic, unsigned c, uint32_t ctb_y) {
    const SaoParams* row = &pic.sao[size_t{ctb_y} * pic.width_in_ctbs];
    return std::any_of(row, row + pic.width_in_ctbs, [c](const SaoParams& p) { return p.type[c] != SaoType::None; });
}

// What one component's offsets keep of the deblocked samples while its CTBs
// are filtered in place, left to right and row by row: the last row of the
// CTB row above and of the current one (alternating by row), the last column
// of the CTB to the left, and a copy of the CTB with its border where the
// CTB's own samples are read after they are overwritten.
class LineBuffers {
public:
    LineBuffers(std::vector<uint16_t, OverwriteAllocator<uint16_t>>& storage, size_t width, uint32_t size)
        : width_(width), scratch_stride_(size + 2) {
        storage.resize(2 * width + size + size_t{scratch_stride_} * scratch_stride_);
        data_ = storage.data();
    }

    uint16_t* last_row(uint32_t ctb_y) { return data_ + (ctb_y % 2) * width_; }
    uint16_t* left_column() { return data_ + 2 * width_; }
    uint16_t* scratch() { return left_column() + scratch_stride_ - 2; }
    ptrdiff_t scratch_stride() const { return scratch_stride_; }

private:
    uint16_t* data_ = nullptr;
    size_t width_;
    uint32_t scratch_stride_;
};

// Copies the deblocked samples around r into the scratch: the row above from
// the kept last row of the CTB row above, the column on the left from the kept
// column, the rest from the plane, where no offsets reached them yet.
SourceRows gather_source(LineBuffers& lines, const HevcPlane& plane, uint32_t ctb_y, const Rect& r) {
    uint16_t* scratch = lines.scratch();
    const ptrdiff_t stride = lines.scratch_stride();
    const uint32_t left = r.x > 0 ? 1 : 0;
    const uint32_t right = r.x + r.w < plane.width ? 1 : 0;
    const uint32_t span = left + r.w + right;
    if (r.y > 0) std::copy_n(lines.last_row(ctb_y - 1) + r.x - left, span, scratch + 1 - left);
    const uint16_t* column = lines.left_column();
    for (uint32_t row = 0; row < r.h; ++row) {
        uint16_t* line = scratch + (row + 1) * stride;
        if (left) line[0] = column[row];
        std::copy_n(plane.row(r.y + row) + r.x, r.w + right, line + 1);
    }
    if (r.y + r.h < plane.height)
        std::copy_n(plane.row(r.y + r.h) + r.x - left, span, scratch + (r.h + 1) * stride + 1 - left);
    return {scratch + stride + 1, stride, r.x, r.y};
}

// The offsets of component c in one CTB row, in place. Band offsets read
// only the sample they change; edge offsets and blocks kept unfiltered read
// the deblocked samples from a copy.
void apply_component_row(HevcPicContext& pic, const HevcPps& pps, unsigned bit_depth, bool may_keep, unsigned c,
                         uint32_t ctb_y, HevcPlane& out, const HevcKernels& kernels) {
    const unsigned shift = c ? 1 : 0;
    const uint32_t size = (1u << pic.ctb_log2) >> shift;
    const size_t y0 = size_t{ctb_y} * size;
    if (y0 >= out.height) return;
    LineBuffers lines(pic.sao_bands[c], out.width, size);
    const size_t rows = std::min<size_t>(size, out.height - y0);
    std::copy_n(out.row(y0 + rows - 1), out.width, lines.last_row(ctb_y));
    if (!any_offsets(pic, c, ctb_y)) return;
    const SaoParams* params_row = &pic.sao[size_t{ctb_y} * pic.width_in_ctbs];
    for (uint32_t ctb_x = 0; ctb_x < pic.width_in_ctbs; ++ctb_x) {
        const SaoParams& params = params_row[ctb_x];
        const uint32_t x = ctb_x * size;
        const Rect r{x, static_cast<uint32_t>(y0), std::min<uint32_t>(size, static_cast<uint32_t>(out.width) - x),
                     static_cast<uint32_t>(rows)};
        const SaoType type = params.type[c];
        const bool gathered = type == SaoType::Edge || (type == SaoType::Band && may_keep && keeps_any(pic, r, shift));
        const SourceRows in = gathered ? gather_source(lines, out, ctb_y, r)
                                       : SourceRows{out.row(r.y) + r.x, static_cast<ptrdiff_t>(out.stride), r.x, r.y};
        // The CTB on the right reads this one's last column as it was.
        if (ctb_x + 1 < pic.width_in_ctbs && params_row[ctb_x + 1].type[c] == SaoType::Edge)
            for (uint32_t row = 0; row < r.h; ++row) lines.left_column()[row] = out.row(r.y + row)[r.x + r.w - 1];
        if (type == SaoType::None) continue;
        const int16_t* offsets = params.offsets[c];
        if (type == SaoType::Band) {
            int16_t table[32] = {};
            for (unsigned k = 0; k < 4; ++k) table[(params.band_position[c] + k) & 31] = offsets[k];
            kernels.sao_band(out.row(r.y) + r.x, static_cast<ptrdiff_t>(out.stride), in.at(r.x, r.y), in.stride, r.w,
                             r.h, table, bit_depth);
        } else {
            // Categories 0 to 4 of 2 + Sign + Sign: local minimum, edge, flat, edge, local maximum.
            const int16_t by_category[5] = {offsets[0], offsets[1], 0, offsets[2], offsets[3]};
            apply_edge(pic, pps, ctb_y * pic.width_in_ctbs + ctb_x, in, out, r, params.eo_class[c], by_category,
                       bit_depth);
        }
        if (gathered) restore_kept(pic, in, out, r, shift);
    }
}

}  // namespace

void parse_ctb(CtuContext& ctx, uint32_t ctb_x, uint32_t ctb_y, uint32_t rs) {
    HevcPicContext& pic = *ctx.pic;
    SaoParams& params = pic.sao[rs];
    params = {};
    const HevcSliceHeader& header = *ctx.header;
    if (!header.slice_sao_luma_flag && !header.slice_sao_chroma_flag) return;
    const auto x = static_cast<int32_t>(ctb_x << pic.ctb_log2);
    const auto y = static_cast<int32_t>(ctb_y << pic.ctb_log2);
    const int32_t size = 1 << pic.ctb_log2;
    if (ctb_x > 0 && hevc_pic::zscan_available(pic, x, y, x - 1, y) &&
        hevc_cabac::decode_decision(ctx.engine, ctx.contexts[ctx::sao_merge])) {
        params = pic.sao[rs - 1];
        return;
    }
    if (ctb_y > 0 && hevc_pic::zscan_available(pic, x, y, x, y - size) &&
        hevc_cabac::decode_decision(ctx.engine, ctx.contexts[ctx::sao_merge])) {
        params = pic.sao[rs - pic.width_in_ctbs];
        return;
    }
    if (header.slice_sao_luma_flag) parse_component(ctx, params, 0);
    if (header.slice_sao_chroma_flag) {
        parse_component(ctx, params, 1);
        parse_component(ctx, params, 2);
    }
}

void apply_ctb_row(HevcPicContext& pic, const HevcSps& sps, const HevcPps& pps, uint32_t ctb_y, HevcPicture& picture) {
    const HevcKernels& kernels = hevc_kernels();
    // Blocks are kept unfiltered only where the parameter sets allow it.
    const bool may_keep =
        pps.transquant_bypass_enabled_flag || (sps.pcm_enabled_flag && sps.pcm_loop_filter_disabled_flag);
    for (unsigned c = 0; c < 3; ++c)
        apply_component_row(pic, pps, sps.bit_depth_luma, may_keep, c, ctb_y, picture.plane(static_cast<int>(c)),
                            kernels);
}

}  // namespace slx::hevc::hevc_sao
