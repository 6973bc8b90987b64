// The pixel rule (samples over black, opaque) and the box-average scaler.

#include <algorithm>

#include "library/art/art.hpp"
#include "library/art/decode_impl.hpp"

namespace slx::art {
namespace {

struct Size {
    uint32_t width = 0;
    uint32_t height = 0;
};

// Scales both sides by box over the longer side, rounding down and never below 1: 100 × 50 at box
// 80 gives 80 × 40.
Size fitted_size(uint32_t w, uint32_t h, uint32_t box) {
    const uint64_t m = std::max(w, h);
    return {uint32_t(std::max<uint64_t>(uint64_t(w) * box / m, 1)),
            uint32_t(std::max<uint64_t>(uint64_t(h) * box / m, 1))};
}

// Source range [begin, end) of output index i of n over size source samples.
std::pair<uint32_t, uint32_t> source_range(uint32_t size, uint32_t i, uint32_t n) {
    // begin rounds down and end rounds up, so neighbouring outputs may share a source sample: 3
    // samples over 2 outputs give [0, 2) and [1, 3). end is at least begin + 1, so every range
    // holds a sample.
    const uint64_t begin = uint64_t(size) * i / n;
    const uint64_t end = std::min<uint64_t>(size, (uint64_t(size) * (i + 1) + n - 1) / n);
    return {uint32_t(begin), uint32_t(std::max(end, begin + 1))};
}

// Averages every output pixel's source rectangle of the pixels that
// `rgb(x, y, out)` gives.
template <typename Rgb>
Picture average(uint32_t w, uint32_t h, uint32_t box, Rgb rgb) {
    const Size out = fitted_size(w, h, box);
    Picture p{std::vector<uint8_t>(size_t(out.width) * out.height * 4), out.width, out.height};
    uint8_t* dst = p.rgba.data();
    for (uint32_t y = 0; y < out.height; ++y) {
        const auto [y0, y1] = source_range(h, y, out.height);
        for (uint32_t x = 0; x < out.width; ++x) {
            const auto [x0, x1] = source_range(w, x, out.width);
            uint32_t sum[3] = {0, 0, 0};
            for (uint32_t sy = y0; sy < y1; ++sy)
                for (uint32_t sx = x0; sx < x1; ++sx) {
                    uint8_t c[3];
                    rgb(sx, sy, c);
                    sum[0] += c[0];
                    sum[1] += c[1];
                    sum[2] += c[2];
                }
            // Never 0, since both ranges hold at least one sample; the integer division rounds the
            // average down.
            const uint32_t n = (x1 - x0) * (y1 - y0);
            *dst++ = uint8_t(sum[0] / n);
            *dst++ = uint8_t(sum[1] / n);
            *dst++ = uint8_t(sum[2] / n);
            *dst++ = 255;
        }
    }
    return p;
}

}  // namespace

// Gray for 1 or 2 channels, alpha from the second or fourth sample or else 255; each colour is
// multiplied by alpha / 255 with rounding, which composites over black: white at alpha 128 gives
// (255 × 128 + 127) / 255 = 128.
void opaque_pixel(const uint8_t* s, uint32_t channels, uint8_t* out) {
    const bool gray = channels <= 2;
    const uint32_t alpha = channels == 2 ? s[1] : (channels == 4 ? s[3] : 255);
    for (size_t c = 0; c < 3; ++c) out[c] = uint8_t((uint32_t(gray ? s[0] : s[c]) * alpha + 127) / 255);
}

std::optional<Picture> downscale_samples(std::span<const uint8_t> samples, uint32_t width, uint32_t height,
                                         uint32_t channels, uint32_t box) {
    if (channels < 1 || channels > 4 || width == 0 || height == 0 || box == 0) return std::nullopt;
    // Checks that samples hold width × height × channels bytes by dividing, without forming the
    // product.
    if (samples.size() / channels / width < height) return std::nullopt;
    const size_t stride = size_t(width) * channels;
    return average(width, height, box, [&](uint32_t x, uint32_t y, uint8_t* c) {
        opaque_pixel(&samples[size_t(y) * stride + size_t(x) * channels], channels, c);
    });
}

Picture fit_picture(const Picture& picture, uint32_t box) {
    if (box == 0 || box >= std::max(picture.width, picture.height)) return picture;
    // A picture without pixels, or not a whole one, has nothing to average.
    if (picture.width == 0 || picture.height == 0) return picture;
    if (picture.rgba.size() / 4 / picture.width < picture.height) return picture;
    const size_t stride = size_t(picture.width) * 4;
    // Alpha is ignored because every Picture is opaque.
    return average(picture.width, picture.height, box, [&](uint32_t x, uint32_t y, uint8_t* c) {
        const uint8_t* s = &picture.rgba[size_t(y) * stride + size_t(x) * 4];
        c[0] = s[0];
        c[1] = s[1];
        c[2] = s[2];
    });
}

}  // namespace slx::art
