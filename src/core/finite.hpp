#pragma once

#include <cmath>

namespace slx {

// A NaN or infinite sample (a damaged float file can carry any bit pattern)
// is taken as silence, so it never reaches filter state that would keep it.
inline float finite_or_zero(float x) { return std::isfinite(x) ? x : 0.0f; }

}  // namespace slx
