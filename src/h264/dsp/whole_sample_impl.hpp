#pragma once

// Whole-sample inter prediction, a copy of the reference block's rows or
// their average with the prediction already there, shared by the SSE2 and
// AVX2 kernel files: the most common motion, worth no detour through
// another kernel. SSE2 code, included before any AVX2 region.

#ifdef __SSE2__
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "h264/dsp/kernels.hpp"
#include "h264/dsp/sse2_memory_impl.hpp"

namespace slx::h264::dsp {

// Whether columns x0..x0+cols-1 and rows y0..y0+rows-1 lie inside a plane.
inline bool inside(int width, int height, int x0, int y0, int cols, int rows) {
    return x0 >= 0 && y0 >= 0 && int64_t{x0} + cols <= width && int64_t{y0} + rows <= height;
}

template <int w>
__m128i load_row(const uint8_t* p) {
    return w == 16 ? load16(p) : w == 8 ? load8(p) : load4(p);
}

template <int w>
void store_row(uint8_t* p, __m128i v) {
    if constexpr (w == 16) store16(p, v);
    else if constexpr (w == 8) store8(p, v);
    else store4(p, v);
}

// row(j) for the rows 0..h-1. The heights the decoder asks for (16, 8, 4)
// are spelled out whole, without a loop's count and jumps per row.
template <class Row>
[[gnu::always_inline]] inline void for_rows(int h, const Row& row) {
    const auto rows = [&]<int n>() {
#pragma GCC unroll 16
        for (int j = 0; j < n; ++j) row(j);
    };
    switch (h) {
        case 16: rows.template operator()<16>(); break;
        case 8: rows.template operator()<8>(); break;
        case 4: rows.template operator()<4>(); break;
        default:
            for (int j = 0; j < h; ++j) row(j);
            break;
    }
}

template <int w, Store store>
void put_rows_sized(const uint8_t* src, ptrdiff_t stride, int h, uint8_t* dst, size_t dst_stride) {
    for_rows(h, [&](int j) {
        uint8_t* to = dst + static_cast<size_t>(j) * dst_stride;
        __m128i v = load_row<w>(src + j * stride);
        if constexpr (store == Store::Average) v = _mm_avg_epu8(v, load_row<w>(to));
        store_row<w>(to, v);
    });
}

template <Store store>
void put_rows_as(const uint8_t* src, ptrdiff_t stride, int w, int h, uint8_t* dst, size_t dst_stride) {
    if (w == 16) put_rows_sized<16, store>(src, stride, h, dst, dst_stride);
    else if (w == 8) put_rows_sized<8, store>(src, stride, h, dst, dst_stride);
    else put_rows_sized<4, store>(src, stride, h, dst, dst_stride);
}

// h rows of w samples (4, 8 or 16) from src into dst.
inline void put_rows(const uint8_t* src, ptrdiff_t stride, int w, int h, uint8_t* dst, size_t dst_stride, Store store) {
    if (store == Store::Put) put_rows_as<Store::Put>(src, stride, w, h, dst, dst_stride);
    else put_rows_as<Store::Average>(src, stride, w, h, dst, dst_stride);
}

// A w x h luma block and its chroma (w 8 or 16), the width and the store
// chosen once for the three planes.
template <int w, Store store>
void put_planes_of(const PlaneRows<const uint8_t>& src, const PlaneRows<uint8_t>& dst, int h) {
    const auto luma_stride = static_cast<ptrdiff_t>(src.luma_stride);
    const auto chroma_stride = static_cast<ptrdiff_t>(src.chroma_stride);
    put_rows_sized<w, store>(src.luma, luma_stride, h, dst.luma, dst.luma_stride);
    put_rows_sized<w / 2, store>(src.cb, chroma_stride, h / 2, dst.cb, dst.chroma_stride);
    put_rows_sized<w / 2, store>(src.cr, chroma_stride, h / 2, dst.cr, dst.chroma_stride);
}

template <Store store>
void put_planes_as(const PlaneRows<const uint8_t>& src, const PlaneRows<uint8_t>& dst, int w, int h) {
    if (w == 16) put_planes_of<16, store>(src, dst, h);
    else put_planes_of<8, store>(src, dst, h);
}

// h rows of w samples, each the rounded average of the rows of a and b.
template <int w>
[[gnu::always_inline]] inline void average_rows(const uint8_t* a, ptrdiff_t a_stride, const uint8_t* b,
                                                ptrdiff_t b_stride, int h, uint8_t* dst, size_t dst_stride) {
    for_rows(h, [&](int j) {
        store_row<w>(dst + static_cast<size_t>(j) * dst_stride,
                     _mm_avg_epu8(load_row<w>(a + j * a_stride), load_row<w>(b + j * b_stride)));
    });
}

// A w x h luma block and its chroma (w 8 or 16) averaged from two sources.
template <int w>
void average_planes_of(const PlaneRows<const uint8_t>& a, const PlaneRows<const uint8_t>& b,
                       const PlaneRows<uint8_t>& dst, int h) {
    const auto luma_a = static_cast<ptrdiff_t>(a.luma_stride), luma_b = static_cast<ptrdiff_t>(b.luma_stride);
    const auto chroma_a = static_cast<ptrdiff_t>(a.chroma_stride), chroma_b = static_cast<ptrdiff_t>(b.chroma_stride);
    average_rows<w>(a.luma, luma_a, b.luma, luma_b, h, dst.luma, dst.luma_stride);
    average_rows<w / 2>(a.cb, chroma_a, b.cb, chroma_b, h / 2, dst.cb, dst.chroma_stride);
    average_rows<w / 2>(a.cr, chroma_a, b.cr, chroma_b, h / 2, dst.cr, dst.chroma_stride);
}

// The whole-sample luma block at (x, y) where it lies inside the plane;
// false, with nothing written, where it does not.
inline bool put_inside(const RefPlane& ref, int x, int y, int w, int h, uint8_t* dst, size_t dst_stride, Store store) {
    if (!inside(ref.width, ref.height, x, y, w, h)) return false;
    put_rows(ref.data + static_cast<size_t>(y) * ref.stride + static_cast<size_t>(x),
             static_cast<ptrdiff_t>(ref.stride), w, h, dst, dst_stride, store);
    return true;
}

}  // namespace slx::h264::dsp

#endif
