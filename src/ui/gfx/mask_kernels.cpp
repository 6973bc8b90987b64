// Coverage blocks blended in one colour: the portable kernel and its SSE2
// and AVX2 forms, which give the same bytes (blend_pixel's float rule, with
// the same operations in the same order in every lane).

#ifdef __SSE2__
#include <immintrin.h>
#endif

#include <cstring>

#include "core/cpu_features.hpp"
#include "ui/gfx/blend.hpp"
#include "ui/gfx/blend_impl.hpp"
#include "ui/gfx/kernels.hpp"
#include "ui/gfx/pixel_math_impl.hpp"

namespace slx::gfx {

void blend_mask_block_scalar(const MaskBlock& block, uint32_t color, float opacity, float alpha) {
    for (size_t r = 0; r < block.height; ++r) {
        const uint8_t* coverage = block.coverage + r * block.coverage_stride;
        uint8_t* out = block.pixels + r * block.pixel_stride;
        for (size_t i = 0; i < block.width; ++i)
            if (coverage[i] != 0) blend_pixel_scalar(out + i * 4, color, float(coverage[i]) * inv255 * opacity * alpha);
    }
}

#ifdef __SSE2__
namespace {

inline int32_t load_word(const uint8_t* p) {
    int32_t word;
    std::memcpy(&word, p, 4);
    return word;
}

inline void store_word(uint8_t* p, int32_t word) { std::memcpy(p, &word, 4); }

// The source colour's channels, each in four float lanes, and its opaque word.
struct MaskSource {
    __m128 r, g, b;
    __m128i word;
};

// One channel of four pixels mixed as blend_pixel's middle case does, in the
// same order: d + (s - d) x a + 0.5, truncated. The value lies between the
// two channels, so it needs no clamp.
inline __m128i mix_channel(__m128i pixels, int shift, __m128 source, __m128 a) {
    const __m128 d = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(pixels, shift), _mm_set1_epi32(0xFF)));
    return _mm_cvttps_epi32(_mm_add_ps(_mm_add_ps(d, _mm_mul_ps(_mm_sub_ps(source, d), a)), _mm_set1_ps(0.5f)));
}

// Four pixels at weights a: every pixel mixed, then per pixel the copied
// source (a >= 0.998) or the untouched pixel (a <= 0.002, NaN) chosen by
// masks instead of branches.
inline __m128i blend_four(__m128i pixels, __m128 a, const MaskSource& source) {
    const __m128i mixed = _mm_or_si128(
        _mm_or_si128(mix_channel(pixels, 0, source.r, a), _mm_slli_epi32(mix_channel(pixels, 8, source.g, a), 8)),
        _mm_or_si128(_mm_slli_epi32(mix_channel(pixels, 16, source.b, a), 16), _mm_set1_epi32(int32_t(0xFF000000u))));
    const __m128i full = _mm_castps_si128(_mm_cmpge_ps(a, _mm_set1_ps(0.998f)));
    const __m128i drawn = _mm_castps_si128(_mm_cmpgt_ps(a, _mm_set1_ps(0.002f)));
    const __m128i chosen = _mm_or_si128(_mm_and_si128(full, source.word), _mm_andnot_si128(full, mixed));
    return _mm_or_si128(_mm_and_si128(drawn, chosen), _mm_andnot_si128(drawn, pixels));
}

// Weights of four coverage bytes (the low bytes of word): k / 255 x opacity
// x alpha, multiplied in that order.
inline __m128 mask_weights(uint32_t word, __m128 opacity, __m128 alpha) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i k = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(word)), zero), zero);
    return _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_cvtepi32_ps(k), _mm_set1_ps(inv255)), opacity), alpha);
}

}  // namespace

void blend_mask_block_sse2(const MaskBlock& block, uint32_t color, float opacity, float alpha) {
    const MaskSource source{_mm_set1_ps(float(color & 0xFF)), _mm_set1_ps(float(color >> 8 & 0xFF)),
                            _mm_set1_ps(float(color >> 16 & 0xFF)), _mm_set1_epi32(int32_t(color | 0xFF000000u))};
    const __m128 op = _mm_set1_ps(opacity), al = _mm_set1_ps(alpha);
    const size_t whole = block.width / 4 * 4, rest = block.width - whole;
    for (size_t r = 0; r < block.height; ++r) {
        const uint8_t* coverage = block.coverage + r * block.coverage_stride;
        uint8_t* out = block.pixels + r * block.pixel_stride;
        for (size_t i = 0; i < whole; i += 4) {
            const uint32_t word = uint32_t(load_word(coverage + i));
            if (word == 0) continue;
            auto* p = reinterpret_cast<__m128i*>(out + i * 4);
            _mm_storeu_si128(p, blend_four(_mm_loadu_si128(p), mask_weights(word, op, al), source));
        }
        if (rest == 0) continue;
        // The last one to three pixels in the low lanes, loaded and stored
        // piecewise; the empty lanes have coverage 0.
        uint32_t word = coverage[whole];
        if (rest > 1) word |= uint32_t(coverage[whole + 1]) << 8;
        if (rest > 2) word |= uint32_t(coverage[whole + 2]) << 16;
        if (word == 0) continue;
        uint8_t* p = out + whole * 4;
        __m128i pixels =
            rest == 1 ? _mm_cvtsi32_si128(load_word(p)) : _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        if (rest == 3) pixels = _mm_unpacklo_epi64(pixels, _mm_cvtsi32_si128(load_word(p + 8)));
        const __m128i blended = blend_four(pixels, mask_weights(word, op, al), source);
        if (rest == 1) {
            store_word(p, _mm_cvtsi128_si32(blended));
        } else {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(p), blended);
            if (rest == 3) store_word(p + 8, _mm_cvtsi128_si32(_mm_unpackhi_epi64(blended, blended)));
        }
    }
}

namespace {

// MaskSource in eight lanes, with the opacity and alpha.
struct WideSource {
    __m256 r, g, b;
    __m256i word;
    __m256 opacity, alpha;
};

// mix_channel for eight pixels.
SLX_TARGET_AVX2 inline __m256i mix_channel8(__m256i pixels, int shift, __m256 source, __m256 a) {
    const __m256 d = _mm256_cvtepi32_ps(
        _mm256_and_si256(_mm256_srl_epi32(pixels, _mm_cvtsi32_si128(shift)), _mm256_set1_epi32(0xFF)));
    return _mm256_cvttps_epi32(
        _mm256_add_ps(_mm256_add_ps(d, _mm256_mul_ps(_mm256_sub_ps(source, d), a)), _mm256_set1_ps(0.5f)));
}

// blend_four's selection for eight pixels and eight coverage bytes.
SLX_TARGET_AVX2 inline __m256i blend_eight(__m256i pixels, uint64_t coverage, const WideSource& source) {
    const __m256i k = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(int64_t(coverage)));
    const __m256 a = _mm256_mul_ps(
        _mm256_mul_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(k), _mm256_set1_ps(inv255)), source.opacity), source.alpha);
    const __m256i mixed = _mm256_or_si256(_mm256_or_si256(mix_channel8(pixels, 0, source.r, a),
                                                          _mm256_slli_epi32(mix_channel8(pixels, 8, source.g, a), 8)),
                                          _mm256_or_si256(_mm256_slli_epi32(mix_channel8(pixels, 16, source.b, a), 16),
                                                          _mm256_set1_epi32(int32_t(0xFF000000u))));
    const __m256 full = _mm256_cmp_ps(a, _mm256_set1_ps(0.998f), _CMP_GE_OQ);
    const __m256 drawn = _mm256_cmp_ps(a, _mm256_set1_ps(0.002f), _CMP_GT_OQ);
    const __m256i chosen = _mm256_blendv_epi8(mixed, source.word, _mm256_castps_si256(full));
    return _mm256_blendv_epi8(pixels, chosen, _mm256_castps_si256(drawn));
}

}  // namespace

// The rows' last pixels go through masked loads and stores, so no pixel
// past the block is touched.
SLX_TARGET_AVX2 void blend_mask_block_avx2(const MaskBlock& block, uint32_t color, float opacity, float alpha) {
    const WideSource source{_mm256_set1_ps(float(color & 0xFF)),
                            _mm256_set1_ps(float(color >> 8 & 0xFF)),
                            _mm256_set1_ps(float(color >> 16 & 0xFF)),
                            _mm256_set1_epi32(int32_t(color | 0xFF000000u)),
                            _mm256_set1_ps(opacity),
                            _mm256_set1_ps(alpha)};
    const size_t whole = block.width / 8 * 8, rest = block.width - whole;
    const __m256i tail =
        _mm256_cmpgt_epi32(_mm256_set1_epi32(int32_t(rest)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    for (size_t r = 0; r < block.height; ++r) {
        const uint8_t* coverage = block.coverage + r * block.coverage_stride;
        uint8_t* out = block.pixels + r * block.pixel_stride;
        for (size_t i = 0; i < whole; i += 8) {
            uint64_t word;
            std::memcpy(&word, coverage + i, 8);
            if (word == 0) continue;
            auto* p = reinterpret_cast<__m256i*>(out + i * 4);
            _mm256_storeu_si256(p, blend_eight(_mm256_loadu_si256(p), word, source));
        }
        uint64_t word = 0;
        for (size_t j = 0; j < rest; ++j) word |= uint64_t(coverage[whole + j]) << (8 * j);
        if (word == 0) continue;
        auto* p = reinterpret_cast<int*>(out + whole * 4);
        _mm256_maskstore_epi32(p, tail, blend_eight(_mm256_maskload_epi32(p, tail), word, source));
    }
}

#endif

void blend_mask_block(const MaskBlock& block, uint32_t color, float opacity, float alpha) {
    kernels().blend_mask_block(block, color, opacity, alpha);
}

}  // namespace slx::gfx
