/*
 * Builds the decoder's kernel table. Every entry starts at its scalar form and is then overwritten
 * by the SSE2 form, then the AVX2 form, as far as both the requested level and the build allow.
 * kernels() fills one table for the running processor on its first call and returns that table
 * afterwards. make_kernels lets a caller build the table of any level.
 */
#include "h264/dsp/kernels.hpp"

#include "h264/dsp/kernels_impl.hpp"

namespace slx::h264 {

Kernels make_kernels(cpu::Level level) {
    // The scalar forms come first, so every entry is set at any level. A build without SSE2
    // returns this table unchanged.
    Kernels k{
        .add_dc_4x4 = dsp::add_dc_4x4_scalar,
        .idct_add_4x4 = dsp::idct_add_4x4_scalar,
        .idct_add_8x8 = dsp::idct_add_8x8_scalar,
        .luma_qpel = dsp::luma_qpel_scalar,
        .chroma_mc = dsp::chroma_mc_scalar,
        .put_whole = dsp::put_whole_scalar,
        .average_whole = dsp::average_whole_scalar,
        .weighted = dsp::weighted_scalar,
        .weight_single = dsp::weight_single_scalar,
        .filter_luma_edge = dsp::filter_luma_edge_scalar,
        .filter_chroma_edge = dsp::filter_chroma_edge_scalar,
        .filter_luma_vertical_edges = dsp::filter_luma_vertical_edges_scalar,
        .filter_chroma_edges = dsp::filter_chroma_edges_scalar,
        .inter_strengths = dsp::inter_strengths_scalar,
        .init_cabac_contexts = dsp::init_cabac_contexts_scalar,
    };
#ifdef __SSE2__
    if (level >= cpu::Level::Sse2) {
        k.add_dc_4x4 = dsp::add_dc_4x4_sse2;
        k.idct_add_4x4 = dsp::idct_add_4x4_sse2;
        k.idct_add_8x8 = dsp::idct_add_8x8_sse2;
        k.luma_qpel = dsp::luma_qpel_sse2;
        k.chroma_mc = dsp::chroma_mc_sse2;
        k.put_whole = dsp::put_whole_sse2;
        k.average_whole = dsp::average_whole_sse2;
        k.weighted = dsp::weighted_sse2;
        k.weight_single = dsp::weight_single_sse2;
        k.filter_luma_edge = dsp::filter_luma_edge_sse2;
        k.filter_luma_vertical_edges = dsp::filter_luma_vertical_edges_sse2;
        k.filter_chroma_edge = dsp::filter_chroma_edge_sse2;
        k.filter_chroma_edges = dsp::filter_chroma_edges_sse2;
        k.inter_strengths = dsp::inter_strengths_sse2;
        k.init_cabac_contexts = dsp::init_cabac_contexts_sse2;
    }
#ifdef SLX_HAVE_AVX2
    // This block runs after the SSE2 one and replaces only four entries. At this level the other
    // entries keep their SSE2 forms.
    if (level >= cpu::Level::Avx2) {
        k.luma_qpel = dsp::luma_qpel_avx2;
        k.chroma_mc = dsp::chroma_mc_avx2;
        k.weighted = dsp::weighted_avx2;
        k.filter_luma_vertical_edges = dsp::filter_luma_vertical_edges_avx2;
    }
#endif
#else
    (void)level;
#endif
    return k;
}

const Kernels& kernels() {
    // A function-local static is initialised once, on the first call, and C++ makes that
    // initialisation thread-safe. The processor level is queried only then.
    static const Kernels table = make_kernels(cpu::level());
    return table;
}

}  // namespace slx::h264
