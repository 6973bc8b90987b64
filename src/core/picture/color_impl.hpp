#pragma once

// Internals of colour conversion shared by its sources and tests.

#include <cstddef>
#include <cstdint>

#include "core/cpu_features.hpp"
#include "core/picture/color.hpp"

namespace slx::color::detail {

// Frames below this many pixels are not worth splitting.
inline constexpr uint64_t min_banded_pixels = 262'144;

// Rows per band: about two bands per worker, even so that every band starts
// on a chroma row, and at least 16.
uint32_t band_rows(uint32_t height, size_t workers);

// The scalar kernel on a frame that passed the geometry check, from column
// first_column on; rows start at band, row first first.
void convert_columns_scalar(const VideoFrame& frame, const YuvCoefficients& k, uint8_t* band, uint32_t first,
                            uint32_t end, uint32_t first_column);

// The kernel table of colour conversion.
struct Kernels {
    // Rows first..end-1 of a 4:2:0 frame that passed the geometry check into
    // band, row first at its start. The vector forms leave the columns and
    // coefficients they cannot take exactly to the scalar form.
    void (*convert_rows)(const VideoFrame& frame, const YuvCoefficients& k, uint8_t* band, uint32_t first,
                         uint32_t end);
};

// The table for this processor, filled on first use.
const Kernels& kernels();

// The table of one level: the widest form of each entry that level has.
Kernels make_kernels(cpu::Level level);

#ifdef SLX_HAVE_AVX2
// The AVX2 kernel: columns below width rounded down to 32 of rows
// first..end-1 of an 8-bit frame whose coefficients fit the vector kernel.
void convert_columns_avx2(const VideoFrame& frame, const YuvCoefficients& k, uint8_t* band, uint32_t first,
                          uint32_t end);
#endif

}  // namespace slx::color::detail
