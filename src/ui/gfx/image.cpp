// Pictures onto the canvas: the opaque bilinear blit (rows spread over the
// worker pool when large), its rounded-corner form, and the blended square.

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "core/picture/band_runner.hpp"
#include "ui/gfx/canvas.hpp"
#include "ui/gfx/image_impl.hpp"
#include "ui/gfx/kernels.hpp"
#include "ui/gfx/pixel_math_impl.hpp"
#include "ui/theming/palette.hpp"

namespace slx {
namespace gfx {
namespace {

constexpr uint64_t parallel_area = 131072;
constexpr uint32_t min_chunk_rows = 8;

// A source coordinate: the destination pixel centre mapped back, clamped to
// the picture (NaN gives 0 through the float-to-integer rule).
float source_coord(float centre, float origin, float scale, uint32_t size) {
    const float v = (centre - origin) * scale - 0.5f;
    const float hi = float(size - 1);
    return v < 0.0f ? 0.0f : (v > hi ? hi : (v == v ? v : 0.0f));
}

// (x0, x1) clipped to the canvas, for the blit's rounding of the far edge.
struct Span {
    uint32_t begin = 0;
    uint32_t end = 0;
};

Span blit_span(float origin, float size, uint32_t limit) {
    const int64_t b = trunc_i32(std::fmax(origin, 0.0f));
    const int64_t e = std::min<int64_t>(trunc_i32(origin + size + 0.5f), limit);
    return e > b ? Span{uint32_t(b), uint32_t(e)} : Span{};
}

Span cover_span(float origin, float size, uint32_t limit) {
    const int64_t b = std::max<int64_t>(floor_i32(origin), 0);
    const int64_t e = std::min<int64_t>(ceil_i32(origin + size), limit);
    return e > b ? Span{uint32_t(b), uint32_t(e)} : Span{};
}

}  // namespace

RowChunks plan_row_chunks(uint32_t rows, uint64_t area, size_t workers) {
    if (workers < 2 || area < parallel_area) return {rows, rows > 0 ? 1u : 0u};
    const uint64_t per = std::max<uint64_t>((uint64_t(rows) + 2 * workers - 1) / (2 * workers), min_chunk_rows);
    return {uint32_t(per), uint32_t((rows + per - 1) / per)};
}

void fill_scale_columns(std::span<ScaleColumn> columns, uint32_t x0, float x, float sx, uint32_t width) {
    for (size_t k = 0; k < columns.size(); ++k) {
        const float fx = source_coord(float(x0 + k) + 0.5f, x, sx, width);
        const uint32_t left = uint32_t(fx);
        const uint32_t f = uint32_t(trunc_i32((fx - float(left)) * 256.0f));
        columns[k] = {left, std::min(left + 1, width - 1), f, f << 16 | (256 - f)};
    }
}

namespace {

// The dimmed source rows a chunk has made, two at a time: each is the top
// and then the bottom of the rows that blend them, so it is dimmed once.
// The buffers have the 4 bytes past the row's end the horizontal pass reads.
class DimmedRows {
public:
    explicit DimmedRows(const ScaleJob& job) : job_(job) {
        for (auto& row : rows_) row.resize(size_t(job.width) * 4 + 4);
    }

    // Source row y dimmed, keeping the row `keep` if it is held.
    const uint8_t* row(uint32_t y, uint32_t keep) {
        for (size_t k = 0; k < 2; ++k)
            if (held_[k] == y) return rows_[k].data();
        const size_t k = held_[0] == keep ? 1 : 0;
        kernels().dim_row(job_.data + size_t(y) * job_.width * 4, rows_[k].data(), job_.width);
        held_[k] = y;
        return rows_[k].data();
    }

private:
    const ScaleJob& job_;
    std::array<std::vector<uint8_t>, 2> rows_;
    std::array<uint32_t, 2> held_{UINT32_MAX, UINT32_MAX};
};

}  // namespace

void scale_rows_job(const ScaleJob& job, size_t chunk) {
    const size_t row_bytes = size_t(job.width) * 4;
    std::vector<uint8_t> blended(row_bytes + 4), last(row_bytes + 4);
    std::optional<DimmedRows> dimmed;
    if (job.tone == PictureTone::Dimmed) dimmed.emplace(job);
    const uint32_t first = job.y0 + uint32_t(chunk) * job.rows_per_chunk;
    const uint32_t end = std::min(job.y1, first + job.rows_per_chunk);
    for (uint32_t j = first; j < end; ++j) {
        const float fy = source_coord(float(j) + 0.5f, job.y, job.sy, job.height);
        const uint32_t top = uint32_t(fy);
        const uint32_t bottom = std::min(top + 1, job.height - 1);
        const uint32_t t = uint32_t(trunc_i32((fy - float(top)) * 256.0f));
        const bool blend = top != bottom && t != 0;
        const uint8_t* top_row = dimmed ? dimmed->row(top, bottom) : job.data + size_t(top) * row_bytes;
        const uint8_t* src = top_row;
        if (blend) {
            const uint8_t* bottom_row = dimmed ? dimmed->row(bottom, top) : job.data + size_t(bottom) * row_bytes;
            kernels().blend_rows(top_row, bottom_row, t, blended.data(), job.width);
            src = blended.data();
        } else if (!dimmed && job.len - size_t(top) * row_bytes < row_bytes + 4) {
            // The kernel may read 4 bytes past the row's end.
            std::copy(top_row, top_row + row_bytes, last.begin());
            src = last.data();
        }
        uint8_t* out = job.canvas->pixel(job.x0, j);
        kernels().scale_row(src, job.columns, out);
    }
}

}  // namespace gfx

PixelBox Canvas::image_scaled_box(const Rect& rect, std::span<const uint8_t> data, uint32_t width,
                                  uint32_t height) const {
    if (width == 0 || height == 0 || !(rect.width >= 1.0f) || !(rect.height >= 1.0f)) return {};
    if (data.size() / 4 / width < height) return {};  // fewer than width x height x 4 bytes
    const gfx::Span cols = gfx::blit_span(rect.x, rect.width, width_);
    const gfx::Span rows = gfx::blit_span(rect.y, rect.height, height_);
    if (cols.end <= cols.begin || rows.end <= rows.begin) return {};
    return {cols.begin, rows.begin, cols.end, rows.end};
}

void Canvas::draw_image_scaled(const Rect& rect, std::span<const uint8_t> data, uint32_t width, uint32_t height,
                               PictureTone tone) {
    const PixelBox box = image_scaled_box(rect, data, width, height);
    if (box.empty()) return;
    const auto x0 = uint32_t(box.x0), x1 = uint32_t(box.x1);
    const auto y0 = uint32_t(box.y0), y1 = uint32_t(box.y1);
    std::vector<gfx::ScaleColumn> columns(x1 - x0);
    gfx::fill_scale_columns(columns, x0, rect.x, float(width) / rect.width, width);

    const uint32_t row_count = y1 - y0;
    const gfx::RowChunks chunks = gfx::plan_row_chunks(row_count, uint64_t(columns.size()) * row_count, par::workers());
    const gfx::ScaleJob job{
        this, data.data(), data.size(),           width, height, rect.y, float(height) / rect.height, x0, y0,
        y1,   columns,     chunks.rows_per_chunk, tone};
    if (chunks.count > 1 && par::workers() >= 2) {
        par::for_each_item(chunks.count, [&](size_t chunk) { gfx::scale_rows_job(job, chunk); });
    } else {
        for (uint32_t chunk = 0; chunk < chunks.count; ++chunk) gfx::scale_rows_job(job, chunk);
    }
}

void Canvas::draw_image_rounded(const Rect& rect, std::span<const uint8_t> data, uint32_t width, uint32_t height,
                                float radius) {
    const float m = gfx::corner_radius(radius * theme::radius_scale(), rect.width, rect.height);
    if (!(m >= 0.75f)) {
        draw_image_scaled(rect, data, width, height);
        return;
    }
    const gfx::Span cols = gfx::cover_span(rect.x, rect.width, width_);
    const gfx::Span rows = gfx::cover_span(rect.y, rect.height, height_);
    if (cols.end <= cols.begin || rows.end <= rows.begin) return;

    // The corner boxes are the products of two column and two row ranges;
    // ranges that overlap are merged so each pixel is saved once.
    const uint32_t corner = uint32_t(std::ceil(m)) + 1;
    auto ranges = [corner](gfx::Span s) {
        const gfx::Span a{s.begin, std::min(s.end, s.begin + corner)};
        const gfx::Span b{std::max(s.begin, s.end > corner ? s.end - corner : 0u), s.end};
        return b.begin <= a.end ? std::vector<gfx::Span>{{a.begin, b.end}} : std::vector<gfx::Span>{a, b};
    };
    struct Saved {
        uint32_t x, y;
        uint8_t r, g, b;
    };
    std::vector<Saved> saved;
    for (const gfx::Span& rs : ranges(rows))
        for (uint32_t j = rs.begin; j < rs.end; ++j)
            for (const gfx::Span& cs : ranges(cols))
                for (uint32_t i = cs.begin; i < cs.end; ++i) {
                    const uint8_t* p = pixel(i, j);
                    saved.push_back({i, j, p[0], p[1], p[2]});
                }

    draw_image_scaled(rect, data, width, height);

    const float cx = rect.x + rect.width / 2.0f, cy = rect.y + rect.height / 2.0f;
    for (const Saved& s : saved) {
        const float d = gfx::rounded_distance(float(s.x) + 0.5f, float(s.y) + 0.5f, cx, cy, rect.width / 2.0f,
                                              rect.height / 2.0f, m);
        const float w = std::fmin(std::fmax(m - d + 0.5f, 0.0f), 1.0f);
        if (w >= 1.0f) continue;
        uint8_t* p = pixel(s.x, s.y);
        const uint8_t before[3] = {s.r, s.g, s.b};
        for (int c = 0; c < 3; ++c) p[c] = gfx::channel(float(before[c]) + (float(p[c]) - float(before[c])) * w + 0.5f);
    }
}

void Canvas::draw_square_image(const Rect& rect, std::span<const uint8_t> data, uint32_t side, float opacity) {
    if (side <= 1 || !(rect.width >= 1.0f) || !(rect.height >= 1.0f)) return;
    if (data.size() / 4 / side < side) return;
    const gfx::Span cols = gfx::cover_span(rect.x, rect.width, width_);
    const gfx::Span rows = gfx::cover_span(rect.y, rect.height, height_);
    if (cols.end <= cols.begin || rows.end <= rows.begin) return;
    const float sx = float(side) / rect.width, sy = float(side) / rect.height;
    const size_t stride = size_t(side) * 4;
    // Per column, once: the left source column and the fraction. The last
    // column (fraction 0, no right neighbour) is taken as the right of the
    // pair before it at fraction 1: p x 0 + q x 1 is q, exactly as q x 1 +
    // q x 0, and every pair is two neighbouring pixels.
    gfx::SquareColumns columns(cols.end - cols.begin);
    for (uint32_t i = cols.begin; i < cols.end; ++i) {
        const float fx = gfx::source_coord(float(i) + 0.5f, rect.x, sx, side);
        const uint32_t x0 = uint32_t(fx);
        if (x0 + 1 < side) columns.set(i - cols.begin, x0, fx - float(x0));
        else columns.set(i - cols.begin, side - 2, 1.0f);
    }
    for (uint32_t j = rows.begin; j < rows.end; ++j) {
        const float fy = gfx::source_coord(float(j) + 0.5f, rect.y, sy, side);
        const uint32_t y0 = uint32_t(fy), y1 = std::min(y0 + 1, side - 1);
        gfx::square_row(data.data() + size_t(y0) * stride, data.data() + size_t(y1) * stride, fy - float(y0), opacity,
                        columns, pixel(cols.begin, j));
    }
}

}  // namespace slx
