#pragma once

// Internals of colour conversion shared by its sources and tests.

#include <cstddef>
#include <cstdint>

#include "core/picture/color.hpp"

namespace slx::color::detail {

// Frames below this many pixels are not worth splitting.
inline constexpr uint64_t min_banded_pixels = 262'144;

// Rows per band: about two bands per worker, even so that every band starts
// on a chroma row, and at least 16.
uint32_t band_rows(uint32_t height, size_t workers);

// The scalar kernel on a frame that passed the geometry check; rows start
// at band, row first first.
void convert_rows_scalar(const VideoFrame& frame, const YuvCoefficients& k, uint8_t* band, uint32_t first,
                         uint32_t end, uint32_t first_column);

// Which vector kernel 8-bit frames get: the widest the processor runs
// (AVX2 where present, chosen at run time), or SSE2 alone.
enum class VectorKernel : uint8_t { Widest, Sse2 };

// Converts rows first..end-1 of a 4:2:0 frame with the vector kernel where
// there is one, the scalar kernel for the rest; rows start at band, row first
// first. Unchecked.
void convert_rows_vector(const VideoFrame& frame, const YuvCoefficients& k, uint8_t* band, uint32_t first,
                         uint32_t end, VectorKernel kernel = VectorKernel::Widest);

// Whether this build and processor have the AVX2 kernel.
bool avx2_supported();

// The AVX2 kernel: columns below width rounded down to 32 of rows
// first..end-1 of an 8-bit frame whose coefficients fit the vector kernel.
void convert_rows_avx2(const VideoFrame& frame, const YuvCoefficients& k, uint8_t* band, uint32_t first,
                       uint32_t end);

}  // namespace slx::color::detail
