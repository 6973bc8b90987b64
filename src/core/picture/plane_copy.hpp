#pragma once

// Copies between strided picture planes and packed byte vectors.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/media_types.hpp"

namespace slx {

// `rows` rows of `row_bytes` bytes each, read `stride` bytes apart from `src`,
// packed back to back.
std::vector<uint8_t> pack_rows(const uint8_t* src, ptrdiff_t stride, size_t row_bytes, size_t rows);

// The frame's Y, Cb and Cr samples packed without row padding, in that order.
// Chroma planes of the 4:2:0 formats are ceil(width/2) x ceil(height/2).
std::vector<uint8_t> pack_planes(const VideoFrame& frame);

// Packed planes are blocks of megabytes, made and freed once per frame. By
// default glibc maps such blocks afresh and hands freed heap tops back to the
// kernel, so every frame would pay about a thousand page faults and the TLB
// flushes of unmapping. This keeps blocks up to 32 MiB in the heap and up to
// 64 MiB of free heap top, so a freed frame's planes serve the next one. It is
// a process-wide setting: programs make it once at start-up.
void keep_plane_blocks_in_heap();

}  // namespace slx
