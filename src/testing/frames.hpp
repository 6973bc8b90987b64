#pragma once

// Building decoded pictures for tests.

#include <cstdint>
#include <random>

#include "core/media_types.hpp"

namespace slx::test {

// A zeroed 4:2:0 frame whose strides are the row bytes plus padding.
inline VideoFrame yuv_frame(uint32_t width, uint32_t height, PixelFormat format, size_t padding = 0) {
    const size_t sample = format == PixelFormat::Yuv420p10 ? 2 : 1;
    VideoFrame frame;
    frame.width = width;
    frame.height = height;
    frame.format = format;
    for (size_t plane = 0; plane < 3; ++plane) {
        const size_t w = plane == 0 ? width : (width + 1) / 2;
        const size_t h = plane == 0 ? height : (height + 1) / 2;
        frame.strides[plane] = w * sample + padding;
        frame.planes[plane].assign(frame.strides[plane] * h, 0);
    }
    return frame;
}

// Stores one sample (a 16-bit little-endian word in 10-bit frames).
inline void set_sample(VideoFrame& frame, size_t plane, size_t row, size_t column, uint16_t value) {
    uint8_t* p = frame.planes[plane].bytes().data() + row * frame.strides[plane];
    if (frame.format == PixelFormat::Yuv420p10) {
        p[2 * column] = static_cast<uint8_t>(value);
        p[2 * column + 1] = static_cast<uint8_t>(value >> 8);
    } else {
        p[column] = static_cast<uint8_t>(value);
    }
}

// Every byte of every plane random, padding and unused high bits included.
inline void fill_random(VideoFrame& frame, std::mt19937& rng) {
    for (auto& plane : frame.planes)
        for (auto& b : plane.bytes()) b = static_cast<uint8_t>(rng());
}

}  // namespace slx::test
