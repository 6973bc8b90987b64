/*
 * Checks that each plane of a frame is long enough for the rows its size, format and strides
 * describe, so pixel loops can index the planes unchecked. check_frame_geometry picks rows, pitch
 * and row bytes for each plane: one packed plane for Rgba8, otherwise a full luma plane and two
 * half-size chroma planes. check_plane compares each plane's size with what plane_bytes computes
 * and fails with a message that names the plane.
 */
#include "core/picture/frame_geometry.hpp"

#include <algorithm>
#include <string>

#include "core/arith.hpp"

namespace slx {
namespace {

// Bytes needed to read rows of row_bytes each, pitch apart; nullopt on overflow.
std::optional<size_t> plane_bytes(size_t rows, size_t pitch, size_t row_bytes) {
    // The last row need not span a whole pitch. For example, 3 rows with a pitch of 100 and rows
    // of 80 bytes need 2 x 100 + 80 = 280 bytes. An empty plane needs nothing.
    if (rows == 0 || row_bytes == 0) return 0;
    const auto before_last = checked_mul(rows - 1, pitch);
    return before_last ? checked_add(*before_last, row_bytes) : std::nullopt;
}

MediaResult<void> check_plane(const VideoFrame& frame, size_t plane, size_t rows, size_t pitch, size_t row_bytes) {
    const auto needed = plane_bytes(rows, pitch, row_bytes);
    if (!needed || frame.planes[plane].size() < *needed) {
        return fail_invalid("video frame plane " + std::to_string(plane) + " is too small for a " +
                            std::to_string(frame.width) + "x" + std::to_string(frame.height) + " picture");
    }
    return {};
}

}  // namespace

size_t bytes_per_sample(PixelFormat format) {
    switch (format) {
        case PixelFormat::Yuv420p8: return 1;
        case PixelFormat::Yuv420p10: return 2;
        case PixelFormat::Rgba8: return 4;
    }
    return 0;
}

// A stride of 0, or one shorter than a row, falls back to width x 4.
size_t rgba_pitch(const VideoFrame& frame) { return std::max(frame.strides[0], size_t{frame.width} * 4); }

MediaResult<void> check_frame_geometry(const VideoFrame& frame) {
    const size_t bps = bytes_per_sample(frame.format);
    if (bps == 0) return fail_invalid("unknown pixel format");
    if (frame.matrix > ColorMatrix::Bt2020) return fail_invalid("unknown colour matrix");
    const size_t w = frame.width;
    const size_t h = frame.height;
    if (frame.format == PixelFormat::Rgba8) return check_plane(frame, 0, h, rgba_pitch(frame), w * 4);

    if (auto ok = check_plane(frame, 0, h, frame.strides[0], w * bps); !ok) return ok;
    for (size_t plane = 1; plane < 3; ++plane) {
        // Chroma sizes round up: a 5 x 3 picture has 2 chroma rows of 3 samples each.
        if (auto ok = check_plane(frame, plane, (h + 1) / 2, frame.strides[plane], (w + 1) / 2 * bps); !ok) return ok;
    }
    return {};
}

}  // namespace slx
