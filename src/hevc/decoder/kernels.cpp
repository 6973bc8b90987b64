/*
 * Builds the decoder's table of kernel function pointers for a CPU level, and keeps one such table
 * for the running processor. make_hevc_kernels first fills every entry with its scalar form. In
 * builds compiled with SSE2, a level of SSE2 or above then overwrites every entry with its SSE2
 * form. In builds that also define SLX_HAVE_AVX2, a level of AVX2 or above then overwrites a
 * subset with AVX2 forms, so each entry ends at the widest form that both the build and the level
 * have. hevc_kernels builds the table once from cpu::level() and returns that same table on every
 * later call.
 */
#include "hevc/decoder/kernels.hpp"

#include "hevc/cabac/init_kernels.hpp"
#include "hevc/decoder/filter_kernels.hpp"
#include "hevc/decoder/inter_kernels.hpp"
#include "hevc/decoder/pack_kernels.hpp"
#include "hevc/decoder/recon_kernels.hpp"

namespace slx::hevc {

HevcKernels make_hevc_kernels(cpu::Level level) {
    // Designated initialisers must name the members in their declaration order.
    HevcKernels k{
        .inverse_dct = {inverse_dct_scalar<4>, inverse_dct_scalar<8>, inverse_dct_scalar<16>, inverse_dct_scalar<32>},
        .inverse_dst_4x4 = inverse_dst_4x4_scalar,
        .add_residual = add_residual_scalar,
        .add_residual_dc = add_residual_dc_scalar,
        .predict_planar = predict_planar_scalar,
        .predict_angular = predict_angular_scalar,
        .predict_dc = predict_dc_scalar,
        .smooth_references = smooth_references_scalar,
        .interpolate_luma = interpolate_luma_scalar,
        .interpolate_chroma = interpolate_chroma_scalar,
        .put_uni = put_uni_scalar,
        .put_bi = put_bi_scalar,
        .average = average_scalar,
        .put_weighted_uni = put_weighted_uni_scalar,
        .put_weighted_bi = put_weighted_bi_scalar,
        .deblock_luma = deblock_luma_scalar,
        .deblock_chroma = deblock_chroma_scalar,
        .sao_band = sao_band_scalar,
        .sao_edge = sao_edge_scalar,
        .init_contexts = init_contexts_scalar,
        .narrow_row = narrow_row_scalar,
    };
#ifdef __SSE2__
    if (level >= cpu::Level::Sse2) {
        // The index is log2 of the block side minus 2: sides 4, 8, 16 and 32.
        k.inverse_dct[0] = inverse_dct_sse2<4>;
        k.inverse_dct[1] = inverse_dct_sse2<8>;
        k.inverse_dct[2] = inverse_dct_sse2<16>;
        k.inverse_dct[3] = inverse_dct_sse2<32>;
        k.inverse_dst_4x4 = inverse_dst_4x4_sse2;
        k.add_residual = add_residual_sse2;
        k.add_residual_dc = add_residual_dc_sse2;
        k.predict_planar = predict_planar_sse2;
        k.predict_angular = predict_angular_sse2;
        k.predict_dc = predict_dc_sse2;
        k.smooth_references = smooth_references_sse2;
        k.interpolate_luma = interpolate_luma_sse2;
        k.interpolate_chroma = interpolate_chroma_sse2;
        k.put_uni = put_uni_sse2;
        k.put_bi = put_bi_sse2;
        k.average = average_sse2;
        k.put_weighted_uni = put_weighted_uni_sse2;
        k.put_weighted_bi = put_weighted_bi_sse2;
        k.deblock_luma = deblock_luma_sse2;
        k.deblock_chroma = deblock_chroma_sse2;
        k.sao_band = sao_band_sse2;
        k.sao_edge = sao_edge_sse2;
        k.init_contexts = init_contexts_sse2;
        k.narrow_row = narrow_row_sse2;
    }
#ifdef SLX_HAVE_AVX2
    // The 4x4 DCT and every entry not named here keep their SSE2 forms.
    if (level >= cpu::Level::Avx2) {
        k.inverse_dct[1] = inverse_dct_avx2<8>;
        k.inverse_dct[2] = inverse_dct_avx2<16>;
        k.inverse_dct[3] = inverse_dct_avx2<32>;
        k.add_residual = add_residual_avx2;
        k.add_residual_dc = add_residual_dc_avx2;
        k.narrow_row = narrow_row_avx2;
        k.interpolate_luma = interpolate_luma_avx2;
        k.interpolate_chroma = interpolate_chroma_avx2;
        k.put_uni = put_uni_avx2;
        k.put_bi = put_bi_avx2;
        k.average = average_avx2;
        k.put_weighted_uni = put_weighted_uni_avx2;
        k.put_weighted_bi = put_weighted_bi_avx2;
    }
#endif
#else
    (void)level;
#endif
    return k;
}

const HevcKernels& hevc_kernels() {
    // A function-local static is initialised once, even when first calls are concurrent.
    static const HevcKernels table = make_hevc_kernels(cpu::level());
    return table;
}

}  // namespace slx::hevc
