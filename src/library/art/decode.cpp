/*
 * Chooses the JPEG or PNG decoder from the leading bytes and hands it reserve, which checks the
 * header's size and allocates the sample buffer. The filled samples then become an opaque RGBA
 * picture, averaged down when the box is smaller than the longer side.
 */
#include <algorithm>
#include <cstring>

#include "library/art/art.hpp"
#include "library/art/decode_impl.hpp"

namespace slx::art {
namespace {

constexpr uint8_t png_signature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

struct Samples {
    std::vector<uint8_t> bytes;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t channels = 0;
};

// The size check comes before any pixel buffer exists.
uint8_t* reserve(void* context, uint32_t width, uint32_t height, uint32_t channels) {
    auto* s = static_cast<Samples*>(context);
    // A null answer makes the decoder stop and fail, so no buffer beyond max_pixels × 4 bytes is
    // allocated here.
    if (width == 0 || height == 0 || uint64_t(width) * height > max_pixels || channels < 1 || channels > 4)
        return nullptr;
    s->bytes.resize(size_t(width) * height * channels);
    s->width = width;
    s->height = height;
    s->channels = channels;
    return s->bytes.data();
}

}  // namespace

std::optional<Picture> decode_picture(std::span<const uint8_t> bytes, uint32_t box) {
    if (bytes.size() < 2) return std::nullopt;
    Samples samples;
    const SampleSink sink{reserve, &samples};
    // Stays 1 when neither signature matches, so unknown bytes give nothing.
    int failed = 1;
    if (bytes[0] == 0xFF && bytes[1] == 0xD8) failed = decode_jpeg(bytes.data(), bytes.size(), sink);
    else if (bytes.size() >= 8 && std::memcmp(bytes.data(), png_signature, 8) == 0)
        failed = decode_png(bytes.data(), bytes.size(), sink);
    if (failed) return std::nullopt;
    const uint32_t w = samples.width, h = samples.height, c = samples.channels;
    if (box != 0 && box < std::max(w, h)) return downscale_samples(samples.bytes, w, h, c, box);
    Picture p{std::vector<uint8_t>(size_t(w) * h * 4), w, h};
    for (size_t i = 0, n = size_t(w) * h; i < n; ++i) {
        opaque_pixel(&samples.bytes[i * c], c, &p.rgba[i * 4]);
        // opaque_pixel writes only R, G and B.
        p.rgba[i * 4 + 3] = 255;
    }
    return p;
}

}  // namespace slx::art
