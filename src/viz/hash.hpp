#pragma once

#include <cstdint>

namespace slx::viz {

// The scenes' number hash: a stable value in 0..1 for each element number,
// so positions and flares stay put from frame to frame.
inline float hash16(uint32_t n) {
    uint32_t x = n ^ (n >> 15);
    x *= 0x2c1b3c6du;
    x ^= x >> 12;
    return static_cast<float>(x & 0xffffu) / 65535.0f;
}

// Steps a xorshift32 generator (shifts 13, 17, 5) and answers its new value.
inline uint32_t xorshift32(uint32_t& x) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// Element numbers are spread by this constant before they are hashed.
inline constexpr uint32_t golden = 0x9e3779b1u;

}  // namespace slx::viz
