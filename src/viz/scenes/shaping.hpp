#pragma once

// The shaping curves the shader-like scenes share.

#include <algorithm>

namespace slx::viz::scenes {

inline float clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }
// v^2 (3 - 2v): an S-curve over 0..1.
inline float smooth(float v) { return v * v * (3.0f - 2.0f * v); }

}  // namespace slx::viz::scenes
