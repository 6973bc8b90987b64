/*
 * Converts a 10-bit 4:2:0 frame with PQ or HLG transfer to 8-bit RGBA. tone_map_to_rgba checks the
 * frame and builds two lookup tables on its stack: non-linear code to linear light, and linear
 * light to sRGB bytes. It passes them in a ToneMapContext to par::for_each_band, which hands
 * output bands to tone_map_band. Each pixel is decoded to non-linear RGB, linearised, given the
 * HLG gamma if needed, highlight-compressed, mixed by a fixed matrix and then encoded.
 */
#include "core/picture/hdr.hpp"

#include <algorithm>
#include <cmath>

#include "core/arith.hpp"
#include "core/panic.hpp"
#include "core/picture/band_runner.hpp"
#include "core/picture/frame_geometry.hpp"

namespace slx::hdr {
namespace {

constexpr uint8_t transfer_pq = 16;
constexpr uint8_t transfer_hlg = 18;

// Inverse OETF of HLG (scene light 0..1) or the PQ EOTF, scaled so that 1.0
// is 203 cd/m2.
void build_linear(std::array<float, 1024>& table, bool hlg) {
    for (size_t k = 0; k < table.size(); ++k) {
        const float e = std::clamp(static_cast<float>(k) / 1023.0f, 0.0f, 1.0f);
        if (hlg) {
            table[k] = e <= 0.5f ? e * e / 3.0f : (std::exp((e - 0.5599107f) / 0.17883277f) + 0.28466892f) / 12.0f;
        } else {
            const float p = std::pow(e, 0.012683313f);
            const float n = std::max(p - 0.8359375f, 0.0f) / (18.851563f - 18.6875f * p);
            table[k] = std::pow(n, 6.2773948f) * 10000.0f / 203.0f;
        }
    }
}

void build_srgb(std::array<uint8_t, 4096>& table) {
    for (size_t i = 0; i < table.size(); ++i) {
        const float f = std::clamp(static_cast<float>(i) / 4095.0f, 0.0f, 1.0f);
        const float s = f <= 0.0031308f ? 12.92f * f : 1.055f * std::pow(f, 0.41666666f) - 0.055f;
        table[i] = static_cast<uint8_t>(std::min(std::max(s * 255.0f + 0.5f, 0.0f), 255.0f));
    }
}

// Index of v (clamped to 0..1) in a table of last + 1 entries.
inline size_t table_index(float v, int last) {
    const float clamped = std::clamp(v, 0.0f, 1.0f);
    // Rounds to the nearest entry: v = 0.5 with last = 1023 gives int(512.0) = 512. The min keeps
    // rounding from passing last.
    return static_cast<size_t>(std::min(static_cast<int>(clamped * static_cast<float>(last) + 0.5f), last));
}

// Reads a little-endian 16-bit sample and keeps its low 10 bits, so codes stay in 0..1023.
inline uint32_t word(const uint8_t* row, size_t column) { return (row[2 * column] | row[2 * column + 1] << 8) & 0x3FF; }

}  // namespace

MediaResult<void> tone_map_to_rgba(const VideoFrame& frame, uint8_t transfer, std::span<uint8_t> out) {
    require(frame.format == PixelFormat::Yuv420p10, "tone mapping takes 10-bit frames");
    const auto total = checked_mul(size_t{frame.width} * 4, size_t{frame.height});
    require(total && out.size() >= *total, "assertion failed: out.len() >= w * h * 4");
    // tone_map_band indexes the planes without bounds checks, so this must pass before any band
    // runs.
    if (auto ok = check_frame_geometry(frame); !ok) return ok;

    std::array<float, 1024> linear;
    std::array<uint8_t, 4096> srgb;
    const bool hlg = transfer == transfer_hlg;
    build_linear(linear, hlg);
    build_srgb(srgb);
    // The band size passed below is derived from band_rows, and tone_map_band derives each band's
    // first row from it too, so the two must agree.
    const ToneMapContext context{16, frame.width, &frame, &linear, &srgb, !frame.full_range, hlg};
    // Only the first width x height x 4 bytes of out are written.
    par::for_each_band(out.first(*total), size_t{frame.width} * context.band_rows * 4,
                       [&context](size_t i, std::span<uint8_t> band) { tone_map_band(context, i, band); });
    return {};
}

bool wants_tone_map(const VideoFrame& frame) {
    return frame.format == PixelFormat::Yuv420p10 && frame.matrix == ColorMatrix::Bt2020 &&
           frame.transfer != TransferCurve::Other;
}

uint8_t transfer_code(TransferCurve curve) { return curve == TransferCurve::Hlg ? transfer_hlg : transfer_pq; }

MediaResult<VideoFrame> tone_map_frame(const VideoFrame& frame) {
    require(wants_tone_map(frame), "the frame wants no tone map");
    // Checked before the allocation, which the planes' real size then bounds.
    if (auto ok = check_frame_geometry(frame); !ok) return std::unexpected(ok.error());
    VideoFrame rgba;
    rgba.planes[0].assign(size_t{frame.width} * 4 * frame.height, 0);
    if (auto ok = tone_map_to_rgba(frame, transfer_code(frame.transfer), rgba.planes[0].bytes()); !ok)
        return std::unexpected(ok.error());
    // Rows are packed with no padding, matching the buffer filled above.
    rgba.strides = {size_t{frame.width} * 4, 0, 0};
    rgba.pts = frame.pts;
    rgba.width = frame.width;
    rgba.height = frame.height;
    rgba.full_range = frame.full_range;
    rgba.format = PixelFormat::Rgba8;
    rgba.matrix = frame.matrix;
    return rgba;
}

void tone_map_band(const ToneMapContext& context, size_t i, std::span<uint8_t> band) {
    const VideoFrame& frame = *context.frame;
    const size_t row_bytes = size_t{context.width} * 4;
    // A zero width leaves nothing to write and avoids dividing by zero below.
    if (row_bytes == 0) return;
    const size_t first = i * context.band_rows;
    // The last band may hold fewer than band_rows rows.
    const size_t rows = band.size() / row_bytes;
    require(first + rows <= frame.height, "bad row band");
    const auto& linear = *context.linear;
    const auto& srgb = *context.srgb;

    for (size_t r = first; r < first + rows; ++r) {
        const uint8_t* y_row = frame.planes[0].data() + r * frame.strides[0];
        // Chroma comes from row r / 2 and column x / 2 without interpolation, so each chroma
        // sample serves a 2 x 2 block.
        const uint8_t* cb_row = frame.planes[1].data() + (r / 2) * frame.strides[1];
        const uint8_t* cr_row = frame.planes[2].data() + (r / 2) * frame.strides[2];
        uint8_t* out = band.data() + (r - first) * row_bytes;
        for (size_t x = 0; x < context.width; ++x) {
            const auto y_code = static_cast<float>(word(y_row, x));
            const auto cb_code = static_cast<float>(word(cb_row, x / 2));
            const auto cr_code = static_cast<float>(word(cr_row, x / 2));
            float y, cb, cr;
            if (context.narrow_range) {
                // Luma codes 64..940 map to 0..1 and chroma 512 ± 448 maps to ±0.5. Out-of-range
                // codes are clamped only at the table lookups.
                y = (y_code - 64.0f) / 876.0f;
                cb = (cb_code - 512.0f) / 896.0f;
                cr = (cr_code - 512.0f) / 896.0f;
            } else {
                y = y_code / 1023.0f;
                cb = (cb_code - 512.0f) / 1023.0f;
                cr = (cr_code - 512.0f) / 1023.0f;
            }
            // BT.2020 non-constant-luminance decoding.
            const float r_nl = y + 1.4746f * cr;
            const float b_nl = y + 1.8814f * cb;
            const float g_nl = (y - 0.2627f * r_nl - 0.0593f * b_nl) / 0.678f;
            // Negative components read entry 0, and those above 1 read entry 1023.
            float red = linear[table_index(r_nl, 1023)];
            float green = linear[table_index(g_nl, 1023)];
            float blue = linear[table_index(b_nl, 1023)];

            if (context.hlg) {
                // OOTF for a 1000 cd/m2 display, system gamma 1.2.
                const float ys = 0.2627f * red + 0.678f * green + 0.0593f * blue;
                // A luminance of zero or below gives black instead of taking pow of it.
                const float factor = ys > 0.0f ? std::pow(ys, 0.2f) * 4.9261084f : 0.0f;
                red *= factor;
                green *= factor;
                blue *= factor;
            }
            // Highlights above 0.7 (about 142 cd/m2) approach 1.0 without reaching it.
            const float l = 0.2627f * red + 0.678f * green + 0.0593f * blue;
            // Scaling all three channels by compressed / l keeps their ratios. For example, l =
            // 1.0 becomes 0.7 + 0.3 x (1 - e^-1), about 0.89.
            if (l > 0.000001f) {
                const float compressed = l <= 0.7f ? l : 0.7f + 0.3f * (1.0f - std::exp(-(l - 0.7f) / 0.3f));
                const float scale = compressed / l;
                red *= scale;
                green *= scale;
                blue *= scale;
            }
            // Results outside 0..1 are clamped by the sRGB lookup.
            const float r709 = 1.6605f * red - 0.5876f * green - 0.0728f * blue;
            const float g709 = -0.1246f * red + 1.1329f * green - 0.0083f * blue;
            const float b709 = -0.0182f * red - 0.1006f * green + 1.1187f * blue;
            uint8_t* px = out + 4 * x;
            px[0] = srgb[table_index(r709, 4095)];
            px[1] = srgb[table_index(g709, 4095)];
            px[2] = srgb[table_index(b709, 4095)];
            px[3] = 255;
        }
    }
}

}  // namespace slx::hdr
