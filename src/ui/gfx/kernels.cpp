/*
 * Builds the table of kernel function pointers. Every entry starts at its scalar function. Then,
 * within what the build compiled in, the SSE2 forms and after them the AVX2 forms overwrite
 * entries as far as the given level allows. kernels() keeps one table for the running processor.
 */
#include "ui/gfx/kernels.hpp"

#include "ui/gfx/blend_impl.hpp"

namespace slx::gfx {

Kernels make_kernels(cpu::Level level) {
    Kernels k{
        .blend_span = blend_span_scalar,
        .blend_pixels = blend_pixels_scalar,
        .replay_groups = replay_groups_scalar,
        .blend_mask_block = blend_mask_block_scalar,
        .gradient_colors = gradient_colors_scalar,
        .rounded_distances = rounded_distances_scalar,
        .shadow_weights = shadow_weights_scalar,
        .dim_row = dim_row_scalar,
        .blend_rows = blend_rows_scalar,
        .scale_row = scale_row_scalar,
        .square_row = square_row_scalar,
    };
#ifdef __SSE2__
    if (level >= cpu::Level::Sse2) {
        k.blend_span = blend_span_sse2;
        k.blend_pixels = blend_pixels_sse2;
        k.replay_groups = replay_groups_sse2;
        k.blend_mask_block = blend_mask_block_sse2;
        k.gradient_colors = gradient_colors_sse2;
        k.rounded_distances = rounded_distances_sse2;
        k.shadow_weights = shadow_weights_sse2;
        k.dim_row = dim_row_sse2;
        k.blend_rows = blend_rows_sse2;
        k.scale_row = scale_row_sse2;
        k.square_row = square_row_sse2;
    }
#ifdef SLX_HAVE_AVX2
    // This block runs after the SSE2 block. So gradient_colors and shadow_weights, which it leaves
    // alone, keep their SSE2 forms at this level.
    if (level >= cpu::Level::Avx2) {
        k.blend_span = blend_span_avx2;
        k.blend_pixels = blend_pixels_avx2;
        k.replay_groups = replay_groups_avx2;
        k.blend_mask_block = blend_mask_block_avx2;
        k.square_row = square_row_avx2;
        k.dim_row = dim_row_avx2;
        k.blend_rows = blend_rows_avx2;
        k.scale_row = scale_row_avx2;
        k.rounded_distances = rounded_distances_avx2;
    }
#endif
#else
    (void)level;
#endif
    return k;
}

const Kernels& kernels() {
    // A function-local static, so make_kernels runs once, on the first call, and the language
    // guarantees a single initialisation even when threads race. Every later call returns the same
    // table.
    static const Kernels table = make_kernels(cpu::level());
    return table;
}

}  // namespace slx::gfx
