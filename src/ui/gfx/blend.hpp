#pragma once

// The two blending rules of every blending draw call. Both leave the pixel's
// alpha byte at 255; they may differ by one step of a channel on the same
// input, and each draw call says which one it uses.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace slx::gfx {

// The portable form of blend_pixel, for builds without SSE2 and for the
// test that the two agree.
inline void blend_pixel_scalar(uint8_t* pixel, uint32_t source, float a) {
    if (!(a > 0.002f)) return;
    const uint8_t src[3] = {uint8_t(source), uint8_t(source >> 8), uint8_t(source >> 16)};
    if (a >= 0.998f) {
        pixel[0] = src[0];
        pixel[1] = src[1];
        pixel[2] = src[2];
    } else {
        for (int c = 0; c < 3; ++c) {
            const float d = pixel[c];
            const float v = d + (float(src[c]) - d) * a + 0.5f;
            pixel[c] = uint8_t(v > 255.0f ? 255.0f : v);
        }
    }
    pixel[3] = 255;
}

// Blends the source draw word into one RGBA pixel with weight a (coverage x
// opacity x source alpha / 255). Up to 0.002, and for NaN, the pixel is left
// untouched; from 0.998 the source is copied.
inline void blend_pixel(uint8_t* pixel, uint32_t source, float a) {
#ifdef __SSE2__
    if (!(a > 0.002f) || a >= 0.998f) {
        blend_pixel_scalar(pixel, source, a);
        return;
    }
    // The scalar rule in four float lanes: the same operations in the same
    // order, so the same bytes (every value lies in 0.5..255.5).
    const __m128i zero = _mm_setzero_si128();
    auto lanes = [&](uint32_t word) {
        return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(word)), zero), zero));
    };
    uint32_t word;
    std::memcpy(&word, pixel, 4);
    const __m128 d = lanes(word);
    const __m128 v =
        _mm_add_ps(_mm_add_ps(d, _mm_mul_ps(_mm_sub_ps(lanes(source), d), _mm_set1_ps(a))), _mm_set1_ps(0.5f));
    const __m128i n = _mm_cvttps_epi32(_mm_min_ps(v, _mm_set1_ps(255.0f)));
    word = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(n, zero), zero))) | 0xFF000000u;
    std::memcpy(pixel, &word, 4);
#else
    blend_pixel_scalar(pixel, source, a);
#endif
}

// A block of a coverage mask over canvas pixels: `height` rows of `width`
// coverage bytes, each row `coverage_stride` bytes after the one before, over
// rows of RGBA pixels `pixel_stride` bytes apart.
struct MaskBlock {
    const uint8_t* coverage = nullptr;
    size_t coverage_stride = 0;
    uint8_t* pixels = nullptr;
    size_t pixel_stride = 0;
    size_t width = 0;
    size_t height = 0;
};

// Blends a coverage block in one colour: each pixel gets blend_pixel with
// weight coverage / 255 x opacity x alpha (alpha being the colour's alpha
// byte / 255), multiplied in that order.
void blend_mask_block(const MaskBlock& block, uint32_t color, float opacity, float alpha);

// Pixels whose kept blends are replayed side by side, one lane each.
constexpr size_t replay_lanes = 8;

// One step of a replay group: blend_pixel with weight[l] and color[l] on
// lane l. A weight of 0 leaves its lane as it is.
struct ReplayStep {
    float weight[replay_lanes] = {};
    uint32_t color[replay_lanes] = {};
};

// Up to replay_lanes pixels (indices into the canvas) and their steps
// first .. first + count - 1; lanes from `lanes` on are unused.
struct ReplayGroup {
    size_t at[replay_lanes] = {};
    size_t lanes = 0;
    size_t first = 0;
    size_t count = 0;
};

// blend_pixel over a run of RGBA pixels in one colour, pixel n with weight
// weights[n]; the shorter of the two sets the length.
void blend_pixels(std::span<uint8_t> run, uint32_t source, std::span<const float> weights);

// Blends one colour into a run of RGBA pixels with the integer weight
// (alpha x opacity x coverage, rounded). Weights up to 0 write nothing;
// weights above 255 act as 255.
void blend_span(std::span<uint8_t> run, uint32_t source, int32_t weight);

}  // namespace slx::gfx
