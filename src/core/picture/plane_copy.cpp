/*
 * Copies strided picture rows into packed vectors and tunes glibc's allocator for the large
 * per-frame blocks. pack_rows copies any strided layout, including bottom-up ones. pack_planes
 * works out each plane's row size from the format and aborts on a plane shorter than its geometry.
 */
#include "core/picture/plane_copy.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace slx {

void keep_plane_blocks_in_heap() {
#ifdef __GLIBC__
    // Both settings take effect only under glibc; elsewhere the call does nothing.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

std::vector<uint8_t> pack_rows(const uint8_t* src, ptrdiff_t stride, size_t row_bytes, size_t rows) {
    std::vector<uint8_t> out;
    // Rows without padding between them are one block: one copy.
    if (stride == static_cast<ptrdiff_t>(row_bytes)) {
        // A negative stride never reaches this single copy, since a row size is never negative.
        out.assign(src, src + row_bytes * rows);
        return out;
    }
    out.reserve(row_bytes * rows);
    for (size_t y = 0; y < rows; ++y) {
        // Signed arithmetic lets a negative stride walk rows upward through memory.
        const uint8_t* row = src + static_cast<ptrdiff_t>(y) * stride;
        out.insert(out.end(), row, row + row_bytes);
    }
    return out;
}

std::vector<uint8_t> pack_planes(const VideoFrame& frame) {
    // Bytes per sample: 2 for 10-bit YUV, 4 per pixel for Rgba8, 1 otherwise.
    const size_t bytes = frame.format == PixelFormat::Yuv420p10 ? 2 : (frame.format == PixelFormat::Rgba8 ? 4 : 1);
    const size_t w = frame.width, h = frame.height;
    // Chroma rounds up: a 5x3 frame has 3x2 chroma planes.
    const size_t cw = (w + 1) / 2, ch = (h + 1) / 2;
    const size_t plane_count = frame.format == PixelFormat::Rgba8 ? 1 : 3;
    std::vector<uint8_t> out;
    // Sized for three planes, of which Rgba8 uses only the first.
    out.reserve(w * h * bytes + 2 * cw * ch * bytes);
    for (size_t p = 0; p < plane_count; ++p) {
        const size_t row = (p == 0 ? w : cw) * bytes;
        const size_t rows = p == 0 ? h : ch;
        const auto& plane = frame.planes[p];
        const size_t stride = frame.strides[p];
        // A plane shorter than its stated geometry is a caller's fault.
        if (rows > 0 && (stride < row || plane.size() < (rows - 1) * stride + row)) {
            std::fputs("plane smaller than the frame\n", stderr);
            std::abort();
        }
        for (size_t y = 0; y < rows; ++y) out.insert(out.end(), &plane[y * stride], &plane[y * stride] + row);
    }
    return out;
}

}  // namespace slx
