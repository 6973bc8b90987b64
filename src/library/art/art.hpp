#pragma once

// Cover pictures: JPEG and PNG bytes decoded into opaque RGBA of a bounded
// size, and the box-average scalers behind it.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "library/thumbs/thumb.hpp"

namespace slx::art {

// An opaque picture: R, G, B, A bytes (A always 255), rows from the top.
struct Picture {
    std::vector<uint8_t> rgba;
    uint32_t width = 0;
    uint32_t height = 0;
};

// Larger pictures are refused after their header, before any pixel buffer.
inline constexpr uint64_t max_pixels = 36000000;
// Neither decoder takes a side longer than this.
inline constexpr uint32_t max_side = 16384;

// The longer side of a cover thumbnail.
inline constexpr uint32_t thumb_box = 144;

// Decodes JPEG (FF D8) or PNG bytes, composites them over black and shrinks
// them to fit a box x box square (0: no scaling); nothing on any failure.
std::optional<Picture> decode_picture(std::span<const uint8_t> bytes, uint32_t box);

// Area average of 8-bit samples with 1 to 4 channels (gray, gray + alpha,
// RGB, RGBA) into at most box pixels on the longer side. Nothing for other
// channel counts or too few samples.
std::optional<Picture> downscale_samples(std::span<const uint8_t> samples, uint32_t width, uint32_t height,
                                         uint32_t channels, uint32_t box);

// A picture shrunk to fit the box by the same averaging, or a copy when it
// fits already (or box is 0).
Picture fit_picture(const Picture& picture, uint32_t box);

// A library cover thumbnail: the picture decoded into the thumbnail box,
// without its alpha byte.
std::optional<Thumb> thumb_from_picture(std::span<const uint8_t> bytes);

}  // namespace slx::art
