#pragma once

// The drawing layer's kernel table: the inner loops of blending, gradients,
// shadows and picture draws, each a function pointer filled once from the
// processor's vector instructions. Every entry has a scalar form that is
// always built and gives the same bytes; the vector forms are tested
// against it.

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/cpu_features.hpp"
#include "ui/gfx/blend.hpp"
#include "ui/gfx/gradient_impl.hpp"
#include "ui/gfx/image_impl.hpp"
#include "ui/gfx/rounded_impl.hpp"
#include "ui/gfx/shadow_impl.hpp"

namespace slx::gfx {

struct Kernels {
    // blend_span's kernel; w is weight + (weight >> 7), 1..256.
    void (*blend_span)(std::span<uint8_t> run, uint32_t source, int32_t w);
    // blend_pixel over a run, pixel n with weights[n].
    void (*blend_pixels)(std::span<uint8_t> run, uint32_t source, std::span<const float> weights);
    // A blend layer's replay: each group's steps in turn over its pixels.
    void (*replay_groups)(uint8_t* pixels, std::span<const ReplayGroup> groups, const ReplayStep* steps);
    // blend_mask_block: a coverage block in one colour.
    void (*blend_mask_block)(const MaskBlock& block, uint32_t color, float opacity, float alpha);
    // out[i] = gradient.color_at(t[i]) for i < n.
    void (*gradient_colors)(const Gradient3& gradient, const float* t, uint32_t* out, size_t n);
    // The distances of pixels begin <= i < end of a row to a rounded shape.
    void (*rounded_distances)(const RoundedShape& shape, float py, int64_t begin, int64_t end, float* out);
    // The shadow weights of pixels u0 <= u < u1 of a row.
    void (*shadow_weights)(const ShadowRow& row, int64_t u0, int64_t u1, float* out);
    // The scaled blit's dimming of a source row, its vertical blend of two
    // rows and its horizontal pass.
    void (*dim_row)(const uint8_t* src, uint8_t* out, size_t n);
    void (*blend_rows)(const uint8_t* top, const uint8_t* bottom, uint32_t t, uint8_t* out, size_t n);
    void (*scale_row)(const uint8_t* src, std::span<const ScaleColumn> columns, uint8_t* out);
    // One destination row of the blended square.
    void (*square_row)(const uint8_t* upper, const uint8_t* lower, float ty, float opacity,
                       const SquareColumns& columns, uint8_t* out);
};

// The table for this processor, filled on first use.
const Kernels& kernels();

// The table of one level: the widest form of each entry that level has.
Kernels make_kernels(cpu::Level level);

}  // namespace slx::gfx
