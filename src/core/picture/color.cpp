/*
 * Converts decoded frames to packed RGBA, either by copying Rgba8 rows or by handing 4:2:0 rows to
 * the processor's kernel table with coefficients built from the frame's matrix and range.
 * frame_to_rgba checks the output size and the frame geometry and sends tone-mapped frames
 * elsewhere. It then converts in one pass or splits the output into bands on the worker pool.
 * convert_rows and convert_rows_scalar make the same checks for one caller-chosen band, which must
 * start on an even row so that it begins on a chroma row.
 */
#include "core/picture/color.hpp"

#include <algorithm>
#include <cstring>

#include "core/arith.hpp"
#include "core/panic.hpp"
#include "core/picture/band_runner.hpp"
#include "core/picture/color_impl.hpp"
#include "core/picture/frame_geometry.hpp"
#include "core/picture/hdr.hpp"

namespace slx {
namespace {

// Luma weights of red and blue; the green weight is derived as 1 - kr - kb.
struct MatrixConstants {
    double kr;
    double kb;
};

// Indexed by ColorMatrix.
constexpr MatrixConstants matrix_constants[] = {{0.299, 0.114}, {0.2126, 0.0722}, {0.2627, 0.0593}};

// Rows first..end-1 of a checked frame into band (row first at its start).
void convert_checked_rows(const VideoFrame& frame, uint8_t* band, uint32_t first, uint32_t end) {
    // Empty planes of an empty picture have no row to point into.
    if (frame.width == 0 || first == end) return;
    const size_t row_bytes = size_t{frame.width} * 4;
    if (frame.format == PixelFormat::Rgba8) {
        // Source rows lie pitch bytes apart, while output rows are packed exactly row_bytes apart.
        const size_t pitch = rgba_pitch(frame);
        for (uint32_t r = first; r < end; ++r)
            std::memcpy(band + (r - first) * row_bytes, frame.planes[0].data() + r * pitch, row_bytes);
        return;
    }
    // Coefficients are rebuilt for each band; they depend only on the frame, so every band gets
    // the same ones.
    color::detail::kernels().convert_rows(frame, YuvCoefficients::for_frame(frame), band, first, end);
}

void require_row_band(const VideoFrame& frame, std::span<uint8_t> band, uint32_t first, uint32_t end) {
    // Two luma rows share one chroma row in 4:2:0, so an odd first would start a band halfway
    // through a chroma pair.
    require(first % 2 == 0 && first <= end && end <= frame.height, "bad row band");
    require(band.size() == size_t{end - first} * frame.width * 4, "output band has the wrong size");
}

}  // namespace

YuvCoefficients YuvCoefficients::for_frame(const VideoFrame& frame) {
    // In this file it runs only after check_frame_geometry has passed.
    const auto [kr, kb] = matrix_constants[static_cast<size_t>(frame.matrix)];
    const double kg = (1 - kr) - kb;
    const bool narrow = !frame.full_range;
    // Narrow-range chroma spans 224 codes, so it is stretched by 255/224; full range leaves it
    // unscaled.
    const double s = narrow ? 1.1383928571428572 : 1.0;
    YuvCoefficients k;
    // Kernels shift 10-bit samples down by two bits, so the same factors serve both depths.
    k.bits = frame.format == PixelFormat::Yuv420p10 ? 10 : 8;
    k.y_offset = narrow ? 16 : 0;
    k.y_scale = narrow ? 76309 : 65536;
    // Example for narrow BT.601: 2 x 0.701 x 1.13839 x 65536 gives 104597.
    k.cr_to_r = sat_cast<int32_t>(2 * (1 - kr) * s * 65536);
    k.cb_to_b = sat_cast<int32_t>(2 * (1 - kb) * s * 65536);
    k.cb_to_g = sat_cast<int32_t>(2 * kb * (1 - kb) / kg * s * 65536);
    k.cr_to_g = sat_cast<int32_t>(2 * kr * (1 - kr) / kg * s * 65536);
    return k;
}

namespace color {

namespace detail {

// Example: 1080 rows on 4 workers gives per_band 8 and rows 135, which is rounded up to 136.
uint32_t band_rows(uint32_t height, size_t workers) {
    const uint64_t per_band = 2 * uint64_t{workers};
    uint64_t rows = (height + per_band - 1) / per_band;
    // Adds one to an odd count, so every band after the first also starts on an even row.
    rows += rows & 1;
    return static_cast<uint32_t>(std::max<uint64_t>(rows, 16));
}

}  // namespace detail

MediaResult<void> frame_to_rgba(const VideoFrame& frame, std::span<uint8_t> out) {
    const size_t row_bytes = size_t{frame.width} * 4;
    // checked_mul returns nothing on overflow, and require stops the program instead of returning
    // an error.
    const auto total = checked_mul(row_bytes, size_t{frame.height});
    require(total && out.size() >= *total, "output buffer too small");
    if (auto ok = check_frame_geometry(frame); !ok) return ok;
    // Tone-mapped frames skip the banding below.
    if (hdr::wants_tone_map(frame)) return hdr::tone_map_to_rgba(frame, hdr::transfer_code(frame.transfer), out);

    const auto image = out.first(*total);
    const size_t workers = par::workers();
    // Single workers and frames under 262,144 pixels are converted inline; a 512x512 frame is
    // exactly at the limit and is banded.
    if (workers < 2 || uint64_t{frame.width} * frame.height < detail::min_banded_pixels) {
        convert_checked_rows(frame, image.data(), 0, frame.height);
        return {};
    }
    const uint32_t rows = detail::band_rows(frame.height, workers);
    par::for_each_band(image, row_bytes * rows, [&](size_t i, std::span<uint8_t> band) {
        const auto first = static_cast<uint32_t>(i * rows);
        // The last band is cut at the frame height, so it may be shorter and odd-sized.
        const auto end = static_cast<uint32_t>(std::min<uint64_t>(frame.height, uint64_t{first} + rows));
        convert_checked_rows(frame, band.data(), first, end);
    });
    return {};
}

MediaResult<void> convert_rows(const VideoFrame& frame, std::span<uint8_t> band, uint32_t first, uint32_t end) {
    require_row_band(frame, band, first, end);
    if (auto ok = check_frame_geometry(frame); !ok) return ok;
    convert_checked_rows(frame, band.data(), first, end);
    return {};
}

MediaResult<void> convert_rows_scalar(const VideoFrame& frame, const YuvCoefficients& k, std::span<uint8_t> band,
                                      uint32_t first, uint32_t end, uint32_t first_column) {
    require(frame.format != PixelFormat::Rgba8, "the scalar kernel takes 4:2:0 frames");
    require_row_band(frame, band, first, end);
    if (auto ok = check_frame_geometry(frame); !ok) return ok;
    // Empty pictures write nothing, as in convert_checked_rows.
    if (frame.width == 0 || first == end) return {};
    detail::convert_columns_scalar(frame, k, band.data(), first, end, first_column);
    return {};
}

}  // namespace color
}  // namespace slx
