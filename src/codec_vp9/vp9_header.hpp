#pragma once

// What the VP9 adapter reads of a frame itself before the decoder sees it.

#include <cstdint>
#include <span>
#include <vector>

#include "core/error.hpp"

namespace slx {

// The fields of one frame's uncompressed header that decide whether the
// player decodes it and how its colours are read.
struct Vp9FrameHeader {
    bool size_present = false;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t color_space = 0;
    uint8_t color_range = 2;  // 2: the header has no colour description
    bool show_existing = false;
    bool key_frame = false;
    bool unsupported = false;  // profile 1 or 3, 12-bit, or RGB
};

namespace vp9 {

MediaResult<Vp9FrameHeader> peek_header(std::span<const uint8_t> frame);

// The frames of a packet: the parts a superframe index names, or the whole
// packet when it has no usable index.
std::vector<std::span<const uint8_t>> split_superframe(std::span<const uint8_t> packet);

}  // namespace vp9
}  // namespace slx
