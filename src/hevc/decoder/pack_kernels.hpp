#pragma once

// The forms of the kernel table's output packing entry.

#include <cstddef>
#include <cstdint>

#include "core/cpu_features.hpp"

namespace slx::hevc {

void narrow_row_scalar(uint8_t* dst, const uint16_t* src, size_t width);

#ifdef __SSE2__
void narrow_row_sse2(uint8_t* dst, const uint16_t* src, size_t width);
#ifdef SLX_HAVE_AVX2
void narrow_row_avx2(uint8_t* dst, const uint16_t* src, size_t width);
#endif
#endif

}  // namespace slx::hevc
