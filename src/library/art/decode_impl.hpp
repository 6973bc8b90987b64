#pragma once

// The decoders behind art::decode_picture. libjpeg and libpng report errors
// by longjmp, so the functions that call them keep no C++ object with a
// destructor in their frames; they ask the caller, through `reserve`, for
// the sample buffer once the header is known.

#include <cstddef>
#include <cstdint>

namespace slx::art {

struct SampleSink {
    // Called once with the picture's size and channel count; answers a
    // buffer of width x height x channels bytes, or null to stop.
    uint8_t* (*reserve)(void* context, uint32_t width, uint32_t height, uint32_t channels);
    void* context;
};

// Progressive JPEGs with more scans than this give no picture.
inline constexpr int max_jpeg_scans = 256;
// The most memory one PNG chunk (text, profiles) may take.
inline constexpr size_t max_png_chunk = size_t(8) << 20;

// 0 when the buffer was filled; non-zero for any failure.
int decode_jpeg(const uint8_t* data, size_t size, SampleSink sink);
int decode_png(const uint8_t* data, size_t size, SampleSink sink);

// One sample pixel (1 to 4 channels) composited over black as R, G, B.
void opaque_pixel(const uint8_t* samples, uint32_t channels, uint8_t* rgb);

}  // namespace slx::art
