#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "ui/gfx/blend.hpp"

namespace slx::gfx {

// The portable form of blend_span's kernel; w is weight + (weight >> 7), 1..256.
void blend_span_scalar(std::span<uint8_t> run, uint32_t source, int32_t w);

// The portable form of blend_mask_block, one blend_pixel at a time.
void blend_mask_block_scalar(const MaskBlock& block, uint32_t color, float opacity, float alpha);

// The portable form of blend_pixels.
void blend_pixels_scalar(std::span<uint8_t> run, uint32_t source, std::span<const float> weights);

// Each group's steps in turn over its pixels, lane by lane with blend_pixel.
void replay_groups_scalar(uint8_t* pixels, std::span<const ReplayGroup> groups, const ReplayStep* steps);

#ifdef __SSE2__
// blend_span's kernel with SSE2, byte for byte; the tail is left to the
// scalar kernel.
void blend_span_sse2(std::span<uint8_t> run, uint32_t source, int32_t w);
// The same eight pixels a step, for processors with AVX2 only.
void blend_span_avx2(std::span<uint8_t> run, uint32_t source, int32_t w);
// blend_mask_block four pixels a step without branches, byte for byte.
void blend_mask_block_sse2(const MaskBlock& block, uint32_t color, float opacity, float alpha);
// The same eight pixels a step, for processors with AVX2 only.
void blend_mask_block_avx2(const MaskBlock& block, uint32_t color, float opacity, float alpha);
// blend_pixels four pixels at a time, byte for byte.
void blend_pixels_sse2(std::span<uint8_t> run, uint32_t source, std::span<const float> weights);
// replay_groups with each channel of the lanes kept in float lanes between
// the steps, byte for byte.
void replay_groups_sse2(uint8_t* pixels, std::span<const ReplayGroup> groups, const ReplayStep* steps);
// The same eight pixels a step, for processors with AVX2 only.
void blend_pixels_avx2(std::span<uint8_t> run, uint32_t source, std::span<const float> weights);
// replay_groups_sse2 with all eight lanes in one register.
void replay_groups_avx2(uint8_t* pixels, std::span<const ReplayGroup> groups, const ReplayStep* steps);
#endif

}  // namespace slx::gfx
