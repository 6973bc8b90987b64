#pragma once

// The scaled blit's pieces: the per-column table, the row job that chunks of
// destination rows run (on the caller's thread or as pool items), its
// SSE2 kernels with scalar twins, and the chunking rule.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "ui/gfx/canvas.hpp"

namespace slx::gfx {

// One destination column: the two source columns, the fraction in 1/256ths
// and the weights packed for a 16-bit multiply-add, f << 16 | (256 - f).
struct ScaleColumn {
    uint32_t left = 0;
    uint32_t right = 0;
    uint32_t f = 0;
    uint32_t weights = 0;
};

// What every chunk of one scaled blit reads; shared read-only.
struct ScaleJob {
    Canvas* canvas = nullptr;
    const uint8_t* data = nullptr;
    size_t len = 0;
    uint32_t width = 0;  // source size
    uint32_t height = 0;
    float y = 0.0f;  // destination rectangle's top
    float sy = 0.0f;
    uint32_t x0 = 0;  // destination columns [x0, x1), rows [y0, y1)
    uint32_t y0 = 0;
    uint32_t y1 = 0;
    std::span<const ScaleColumn> columns;
    uint32_t rows_per_chunk = 0;
    PictureTone tone = PictureTone::AsIs;
};

struct RowChunks {
    uint32_t rows_per_chunk = 0;
    uint32_t count = 0;
};

// Pool-sized chunks for blits of at least 131,072 pixels with 2 or more
// workers: max(ceil(rows / 2W), 8) rows each; otherwise one chunk.
RowChunks plan_row_chunks(uint32_t rows, uint64_t area, size_t workers);

// The table for destination columns [x0, x1) of a rectangle at x with scale sx.
void fill_scale_columns(std::span<ScaleColumn> columns, uint32_t x0, float x, float sx, uint32_t width);

// Scales one chunk of destination rows.
void scale_rows_job(const ScaleJob& job, size_t chunk);

// Vertical pass: out = (top x (256 - t) + bottom x t) >> 8 per colour byte,
// alpha 255, for n pixels.
void blend_rows_scalar(const uint8_t* top, const uint8_t* bottom, uint32_t t, uint8_t* out, size_t n);
// 0.42 x v for each colour byte of n pixels, alpha 255: (v x 27526) >> 16,
// which equals (v x 220206) >> 19 for every byte.
void dim_row_scalar(const uint8_t* src, uint8_t* out, size_t n);
// Horizontal pass over a source row readable 4 bytes past its end.
void scale_row_scalar(const uint8_t* src, std::span<const ScaleColumn> columns, uint8_t* out);
// The destination columns of the blended square, one entry each: the
// source column of the left of the two neighbouring pixels mixed and the
// fraction t towards the right one, with 1 - t beside it. The arrays are
// padded to whole steps of eight with column 0 at fraction 0, so vector
// kernels may read past `count`.
struct SquareColumns {
    explicit SquareColumns(size_t count);
    void set(size_t k, uint32_t left, float t);

    size_t count = 0;
    std::vector<uint32_t> left;
    std::vector<float> t, rest;
};

// One destination row of the blended square: the bilinear mix of two source
// rows (`ty` towards `lower`), premultiplied, laid over `out` at `opacity`;
// pixels whose alpha comes to 0.002 or less are left alone. The kernels give
// the same bytes; square_row picks the widest the processor has.
void square_row(const uint8_t* upper, const uint8_t* lower, float ty, float opacity, const SquareColumns& columns,
                uint8_t* out);
void square_row_scalar(const uint8_t* upper, const uint8_t* lower, float ty, float opacity,
                       const SquareColumns& columns, uint8_t* out);

#ifdef __SSE2__
void square_row_sse2(const uint8_t* upper, const uint8_t* lower, float ty, float opacity, const SquareColumns& columns,
                     uint8_t* out);
// Eight pixels a step; for processors with AVX2 only.
void square_row_avx2(const uint8_t* upper, const uint8_t* lower, float ty, float opacity, const SquareColumns& columns,
                     uint8_t* out);
void dim_row_sse2(const uint8_t* src, uint8_t* out, size_t n);
// Eight pixels a step; for processors with AVX2 only.
void dim_row_avx2(const uint8_t* src, uint8_t* out, size_t n);
void blend_rows_sse2(const uint8_t* top, const uint8_t* bottom, uint32_t t, uint8_t* out, size_t n);
// Eight pixels a step; for processors with AVX2 only.
void blend_rows_avx2(const uint8_t* top, const uint8_t* bottom, uint32_t t, uint8_t* out, size_t n);
void scale_row_sse2(const uint8_t* src, std::span<const ScaleColumn> columns, uint8_t* out);
// Eight pixels a step; for processors with AVX2 only.
void scale_row_avx2(const uint8_t* src, std::span<const ScaleColumn> columns, uint8_t* out);
#endif

}  // namespace slx::gfx
