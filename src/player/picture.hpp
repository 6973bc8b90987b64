#pragma once

#include <cstdint>
#include <vector>

namespace slx {

// The current video picture as straight RGBA, rows top to bottom. The session
// fills it, the host state holds it and the window presents it.
struct Picture {
    std::vector<uint8_t> rgba;
    int64_t pts_us = 0;
    // One more for every picture written, so readers can tell a new one.
    uint64_t serial = 0;
    // Decoded frames converted into it; emptying the picture (a new item)
    // bumps `serial` but converts nothing.
    uint64_t frames_converted = 0;
    // A width of 0 means there is no picture.
    uint32_t width = 0;
    uint32_t height = 0;
};

}  // namespace slx
