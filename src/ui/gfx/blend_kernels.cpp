// The blending runs: blend_span's kernel, blend_pixels and a blend layer's
// replay, each in its scalar form and its SSE2 form (blend_pixels and the
// replay in an AVX2 one too), which give the same bytes.

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <immintrin.h>
#endif

#include "core/cpu_features.hpp"
#include "ui/gfx/blend_impl.hpp"

namespace slx::gfx {

// Each channel moves by (s - d) x w >> 8, the shift of a negative product flooring it: d = 0, s =
// 255, w = 128 gives 127, and d = 255, s = 0, w = 128 gives 255 - 128 = 127. The source's alpha
// byte is not read, the pixel's alpha becomes 255, and bytes past the last whole pixel are left.
void blend_span_scalar(std::span<uint8_t> run, uint32_t source, int32_t w) {
    const int32_t src[3] = {int32_t(source & 0xFF), int32_t(source >> 8 & 0xFF), int32_t(source >> 16 & 0xFF)};
    for (size_t i = 0; i + 4 <= run.size(); i += 4) {
        uint8_t* p = &run[i];
        for (int c = 0; c < 3; ++c) p[c] = uint8_t(p[c] + (((src[c] - p[c]) * w) >> 8));
        p[3] = 255;
    }
}

#ifdef __SSE2__
// d + floor((s - d) x w / 256) is (s x w + d x (256 - w)) >> 8 exactly, and
// that sum stays within 255 x 256: plain 16-bit products suffice.
void blend_span_sse2(std::span<uint8_t> run, uint32_t source, int32_t w) {
    const __m128i zero = _mm_setzero_si128();
    // s x w per 16-bit lane for two pixels, laid out like the unpacked halves of four destination
    // pixels; whatever the alpha lanes compute is replaced by 255 when opaque is ORed in.
    const __m128i src =
        _mm_mullo_epi16(_mm_unpacklo_epi8(_mm_set1_epi32(int32_t(source)), zero), _mm_set1_epi16(int16_t(w)));
    const __m128i keep = _mm_set1_epi16(int16_t(256 - w));
    const __m128i opaque = _mm_set1_epi32(int32_t(0xFF000000u));
    // Whole 16-byte blocks of four pixels; the rest goes to the scalar kernel, which gives the
    // same bytes.
    const size_t whole = run.size() / 16 * 16;
    for (size_t i = 0; i < whole; i += 16) {
        auto* p = reinterpret_cast<__m128i*>(&run[i]);
        const __m128i d = _mm_loadu_si128(p);
        // The sum is at most 255 x 256 = 65280, so it fits an unsigned 16-bit lane and the logical
        // shift divides it exactly.
        const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), keep), src), 8);
        const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), keep), src), 8);
        _mm_storeu_si128(p, _mm_or_si128(_mm_packus_epi16(lo, hi), opaque));
    }
    blend_span_scalar(run.subspan(whole), source, w);
}

// blend_span_sse2's arithmetic, eight pixels a step: the unpacks and the
// pack work within each 128-bit lane, so the pixels keep their order.
SLX_TARGET_AVX2 void blend_span_avx2(std::span<uint8_t> run, uint32_t source, int32_t w) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i src = _mm256_mullo_epi16(_mm256_unpacklo_epi8(_mm256_set1_epi32(int32_t(source)), zero),
                                           _mm256_set1_epi16(int16_t(w)));
    const __m256i keep = _mm256_set1_epi16(int16_t(256 - w));
    const __m256i opaque = _mm256_set1_epi32(int32_t(0xFF000000u));
    const size_t whole = run.size() / 32 * 32;
    for (size_t i = 0; i < whole; i += 32) {
        auto* p = reinterpret_cast<__m256i*>(&run[i]);
        const __m256i d = _mm256_loadu_si256(p);
        const __m256i lo =
            _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), keep), src), 8);
        const __m256i hi =
            _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), keep), src), 8);
        _mm256_storeu_si256(p, _mm256_or_si256(_mm256_packus_epi16(lo, hi), opaque));
    }
    // The leftover under eight pixels goes to the SSE2 form, which hands its own leftover to the
    // scalar kernel.
    blend_span_sse2(run.subspan(whole), source, w);
}

#endif

void blend_pixels_scalar(std::span<uint8_t> run, uint32_t source, std::span<const float> weights) {
    // Only pixels that have both four bytes and a weight are blended.
    const size_t n = std::min(run.size() / 4, weights.size());
    for (size_t i = 0; i < n; ++i) blend_pixel_scalar(&run[i * 4], source, weights[i]);
}

void replay_groups_scalar(uint8_t* pixels, std::span<const ReplayGroup> groups, const ReplayStep* steps) {
    // Lane by lane, each lane's steps first to last, so every pixel takes its blends earliest
    // first; lane indices stop at replay_lanes whatever lanes says.
    for (const ReplayGroup& g : groups)
        for (size_t l = 0; l < std::min(g.lanes, replay_lanes); ++l)
            for (size_t i = g.first; i < g.first + g.count; ++i)
                blend_pixel_scalar(pixels + g.at[l] * 4, steps[i].color[l], steps[i].weight[l]);
}

#ifdef __SSE2__
// One channel plane per register: the scalar rule's operations in the same
// order on four pixels, then the skip and copy cases chosen per pixel.
void blend_pixels_sse2(std::span<uint8_t> run, uint32_t source, std::span<const float> weights) {
    const size_t n = std::min(run.size() / 4, weights.size());
    // The source's channels as floats, the same value in every lane.
    const __m128 src[3] = {_mm_set1_ps(float(source & 0xFF)), _mm_set1_ps(float(source >> 8 & 0xFF)),
                           _mm_set1_ps(float(source >> 16 & 0xFF))};
    const __m128i byte = _mm_set1_epi32(0xFF);
    const __m128i opaque = _mm_set1_epi32(int32_t(0xFF000000u));
    const __m128i copied = _mm_set1_epi32(int32_t(source | 0xFF000000u));
    const __m128 low = _mm_set1_ps(0.002f);
    const __m128 high = _mm_set1_ps(0.998f);
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 top = _mm_set1_ps(255.0f);
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 a = _mm_loadu_ps(&weights[i]);
        const __m128i write = _mm_castps_si128(_mm_cmpgt_ps(a, low));  // false for NaN
        // Four weights all at or below 0.002, or NaN, leave four pixels untouched, so nothing is
        // loaded or stored.
        if (_mm_movemask_epi8(write) == 0) continue;
        auto* p = reinterpret_cast<__m128i*>(&run[i * 4]);
        const __m128i d = _mm_loadu_si128(p);
        __m128i mixed = opaque;
        for (int c = 0; c < 3; ++c) {
            // Channel c of each of the four pixels, shifted down, masked to 0..255 and made a
            // float.
            const __m128 dc = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(d, 8 * c), byte));
            const __m128 v = _mm_add_ps(_mm_add_ps(dc, _mm_mul_ps(_mm_sub_ps(src[c], dc), a)), half);
            // Lanes outside 0.5..255.5 belong to skipped or copied pixels.
            const __m128i k = _mm_and_si128(_mm_cvttps_epi32(_mm_min_ps(v, top)), byte);
            mixed = _mm_or_si128(mixed, _mm_slli_epi32(k, 8 * c));
        }
        // Per pixel: a weight from 0.998 writes the source with alpha 255, a middle weight the
        // blended channels with alpha 255, and a skipped pixel keeps all four old bytes, alpha
        // included.
        const __m128i copy = _mm_castps_si128(_mm_cmpge_ps(a, high));
        const __m128i out = _mm_or_si128(_mm_and_si128(copy, copied), _mm_andnot_si128(copy, mixed));
        _mm_storeu_si128(p, _mm_or_si128(_mm_and_si128(write, out), _mm_andnot_si128(write, d)));
    }
    // The last n % 4 pixels; both spans are cut at i, so the scalar form again takes the shorter
    // of the two.
    blend_pixels_scalar(run.subspan(i * 4), source, weights.subspan(i));
}

// The scalar rule on four lanes per register, one register per channel,
// the values kept as floats from one step to the next: each step's values
// are truncated to whole numbers as the byte would hold them, so the bytes
// are the same. Steps the scalar rule skips or copies are chosen per lane.
// The eight lanes go as two halves, which also keeps two chains in flight.
void replay_groups_sse2(uint8_t* pixels, std::span<const ReplayGroup> groups, const ReplayStep* steps) {
    const __m128i byte = _mm_set1_epi32(0xFF);
    const __m128 low = _mm_set1_ps(0.002f);
    const __m128 high = _mm_set1_ps(0.998f);
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 top = _mm_set1_ps(255.0f);
    const auto select = [](__m128 mask, __m128 a, __m128 b) {
        return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
    };
    for (const ReplayGroup& g : groups) {
        const size_t lanes = std::min(g.lanes, replay_lanes);
        // Unused lanes start as zero words and are never written back.
        uint32_t words[replay_lanes] = {};
        // Gathered by index, since a group's pixels need not be neighbours.
        for (size_t l = 0; l < lanes; ++l) std::memcpy(&words[l], pixels + g.at[l] * 4, 4);
        __m128 d[2][3];
        __m128 touched[2] = {_mm_setzero_ps(), _mm_setzero_ps()};
        for (int h = 0; h < 2; ++h) {
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&words[4 * h]));
            // d[h][c] holds channel c of lanes 4h to 4h + 3 as floats.
            for (int c = 0; c < 3; ++c) d[h][c] = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(w, 8 * c), byte));
        }
        for (size_t i = g.first; i < g.first + g.count; ++i) {
            for (int h = 0; h < 2; ++h) {
                const __m128 a = _mm_loadu_ps(&steps[i].weight[4 * h]);
                const __m128i color = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&steps[i].color[4 * h]));
                const __m128 write = _mm_cmpgt_ps(a, low);  // false for NaN
                const __m128 copy = _mm_cmpge_ps(a, high);
                // touched marks every lane any step wrote, which decides whose alpha becomes 255.
                touched[h] = _mm_or_ps(touched[h], write);
                for (int c = 0; c < 3; ++c) {
                    const __m128 src = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(color, 8 * c), byte));
                    const __m128 v = _mm_add_ps(_mm_add_ps(d[h][c], _mm_mul_ps(_mm_sub_ps(src, d[h][c]), a)), half);
                    // Truncating to a whole number here mirrors the scalar rule's store into a
                    // byte between steps; the min caps the value at 255 first.
                    const __m128 mixed = _mm_cvtepi32_ps(_mm_cvttps_epi32(_mm_min_ps(v, top)));
                    // Lanes that skip keep their value, lanes that copy take the source, the rest
                    // the blend; a weight of 0 skips, so a lane padded with such steps stays as it
                    // is.
                    d[h][c] = select(write, select(copy, src, mixed), d[h][c]);
                }
            }
        }
        for (int h = 0; h < 2; ++h) {
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&words[4 * h]));
            __m128i out = _mm_or_si128(_mm_castps_si128(touched[h]), w);
            // Touched lanes are ORed with all ones and then lose their low three bytes, so their
            // alpha is 255 while untouched lanes keep their old alpha; the channels ORed in next
            // are, for untouched lanes, their old ones, since no step changed d.
            out = _mm_andnot_si128(_mm_set1_epi32(0x00FFFFFF), out);
            for (int c = 0; c < 3; ++c) out = _mm_or_si128(out, _mm_slli_epi32(_mm_cvttps_epi32(d[h][c]), 8 * c));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(&words[4 * h]), out);
        }
        // Only the group's used lanes are scattered back.
        for (size_t l = 0; l < lanes; ++l) std::memcpy(pixels + g.at[l] * 4, &words[l], 4);
    }
}

#ifdef SLX_HAVE_AVX2
// The SSE2 form on eight pixels a step, the same operations in each lane.
SLX_TARGET_AVX2 void blend_pixels_avx2(std::span<uint8_t> run, uint32_t source, std::span<const float> weights) {
    const size_t n = std::min(run.size() / 4, weights.size());
    const __m256 src[3] = {_mm256_set1_ps(float(source & 0xFF)), _mm256_set1_ps(float(source >> 8 & 0xFF)),
                           _mm256_set1_ps(float(source >> 16 & 0xFF))};
    const __m256i byte = _mm256_set1_epi32(0xFF);
    const __m256i opaque = _mm256_set1_epi32(int32_t(0xFF000000u));
    const __m256i copied = _mm256_set1_epi32(int32_t(source | 0xFF000000u));
    const __m256 low = _mm256_set1_ps(0.002f);
    const __m256 high = _mm256_set1_ps(0.998f);
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256 top = _mm256_set1_ps(255.0f);
    size_t i = 0;
    // The SSE2 form's steps on eight pixels at a time; the leftover goes to the SSE2 form and from
    // there to the scalar one.
    for (; i + 8 <= n; i += 8) {
        const __m256 a = _mm256_loadu_ps(&weights[i]);
        const __m256i write = _mm256_castps_si256(_mm256_cmp_ps(a, low, _CMP_GT_OQ));  // false for NaN
        if (_mm256_movemask_epi8(write) == 0) continue;
        auto* p = reinterpret_cast<__m256i*>(&run[i * 4]);
        const __m256i d = _mm256_loadu_si256(p);
        __m256i mixed = opaque;
        for (int c = 0; c < 3; ++c) {
            const __m256 dc = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(d, 8 * c), byte));
            const __m256 v = _mm256_add_ps(_mm256_add_ps(dc, _mm256_mul_ps(_mm256_sub_ps(src[c], dc), a)), half);
            const __m256i k = _mm256_and_si256(_mm256_cvttps_epi32(_mm256_min_ps(v, top)), byte);
            mixed = _mm256_or_si256(mixed, _mm256_slli_epi32(k, 8 * c));
        }
        const __m256i copy = _mm256_castps_si256(_mm256_cmp_ps(a, high, _CMP_GE_OQ));
        const __m256i out = _mm256_or_si256(_mm256_and_si256(copy, copied), _mm256_andnot_si256(copy, mixed));
        _mm256_storeu_si256(p, _mm256_or_si256(_mm256_and_si256(write, out), _mm256_andnot_si256(write, d)));
    }
    blend_pixels_sse2(run.subspan(i * 4), source, weights.subspan(i));
}

// replay_groups_sse2's operations on all eight lanes at once.
SLX_TARGET_AVX2 void replay_groups_avx2(uint8_t* pixels, std::span<const ReplayGroup> groups, const ReplayStep* steps) {
    const __m256i byte = _mm256_set1_epi32(0xFF);
    const __m256i rgb = _mm256_set1_epi32(0x00FFFFFF);
    const __m256 low = _mm256_set1_ps(0.002f);
    const __m256 high = _mm256_set1_ps(0.998f);
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256 top = _mm256_set1_ps(255.0f);
    for (const ReplayGroup& g : groups) {
        const size_t lanes = std::min(g.lanes, replay_lanes);
        uint32_t words[replay_lanes] = {};
        for (size_t l = 0; l < lanes; ++l) std::memcpy(&words[l], pixels + g.at[l] * 4, 4);
        // All eight gathered words in one register; it supplies the starting channels and, at the
        // end, the old alpha of untouched lanes.
        const __m256i under = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words));
        __m256 d[3];
        for (int c = 0; c < 3; ++c) d[c] = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(under, 8 * c), byte));
        __m256 touched = _mm256_setzero_ps();
        for (size_t i = g.first; i < g.first + g.count; ++i) {
            const __m256 a = _mm256_loadu_ps(steps[i].weight);
            const __m256i color = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(steps[i].color));
            const __m256 write = _mm256_cmp_ps(a, low, _CMP_GT_OQ);  // false for NaN
            const __m256 copy = _mm256_cmp_ps(a, high, _CMP_GE_OQ);
            touched = _mm256_or_ps(touched, write);
            for (int c = 0; c < 3; ++c) {
                const __m256 src = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(color, 8 * c), byte));
                const __m256 v = _mm256_add_ps(_mm256_add_ps(d[c], _mm256_mul_ps(_mm256_sub_ps(src, d[c]), a)), half);
                const __m256 mixed = _mm256_cvtepi32_ps(_mm256_cvttps_epi32(_mm256_min_ps(v, top)));
                // blendv takes its second operand where the mask is set: the source where the
                // weight copies, else the blend, and that only where the weight writes.
                d[c] = _mm256_blendv_ps(d[c], _mm256_blendv_ps(mixed, src, copy), write);
            }
        }
        // As in the SSE2 form: alpha 255 where any step wrote, the old alpha elsewhere, with the
        // channels ORed in next.
        __m256i out = _mm256_andnot_si256(rgb, _mm256_or_si256(_mm256_castps_si256(touched), under));
        for (int c = 0; c < 3; ++c) out = _mm256_or_si256(out, _mm256_slli_epi32(_mm256_cvttps_epi32(d[c]), 8 * c));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(words), out);
        for (size_t l = 0; l < lanes; ++l) std::memcpy(pixels + g.at[l] * 4, &words[l], 4);
    }
}
#endif
#endif

}  // namespace slx::gfx
