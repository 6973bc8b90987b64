// The scalar inverse transforms and residual adds.

#include <algorithm>
#include <array>

#include "h264/dsp/kernels_impl.hpp"

namespace slx::h264::dsp {

namespace {

// Transform sums wrap like the vector lanes do: computed unsigned.
inline int32_t add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t sub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// Adds in 64 bits so even a residual near the int32 limits cannot overflow before the clamp: s =
// 250, r = 10 gives 255, and s = 3, r = -10 gives 0.
inline uint8_t clip_add(uint8_t s, int32_t r) {
    return static_cast<uint8_t>(std::clamp<int64_t>(int64_t{s} + r, 0, 255));
}

// Works on four values step apart, so step 1 is a row and step 4 a column of a row-major 4x4
// block; with only d0 = 64 set, every output is 64.
void butterfly_4(int32_t* v, size_t step) {
    const int32_t d0 = v[0], d1 = v[step], d2 = v[2 * step], d3 = v[3 * step];
    const int32_t e0 = add(d0, d2), e1 = sub(d0, d2);
    const int32_t e2 = sub(d1 >> 1, d3), e3 = add(d1, d3 >> 1);
    v[0] = add(e0, e3);
    v[step] = add(e1, e2);
    v[2 * step] = sub(e1, e2);
    v[3 * step] = sub(e0, e3);
}

// Copies the eight strided inputs first because the outputs overwrite the same slots; step 1 is a
// row, step 8 a column.
void butterfly_8(int32_t* v, size_t step) {
    int32_t d[8];
    for (size_t i = 0; i < 8; ++i) d[i] = v[i * step];
    const int32_t e0 = add(d[0], d[4]);
    const int32_t e1 = sub(sub(sub(d[5], d[3]), d[7]), d[7] >> 1);
    const int32_t e2 = sub(d[0], d[4]);
    const int32_t e3 = sub(sub(add(d[1], d[7]), d[3]), d[3] >> 1);
    const int32_t e4 = sub(d[2] >> 1, d[6]);
    const int32_t e5 = add(add(sub(d[7], d[1]), d[5]), d[5] >> 1);
    const int32_t e6 = add(d[2], d[6] >> 1);
    const int32_t e7 = add(add(add(d[3], d[5]), d[1]), d[1] >> 1);
    const int32_t f0 = add(e0, e6), f1 = add(e1, e7 >> 2), f2 = add(e2, e4), f3 = add(e3, e5 >> 2);
    const int32_t f4 = sub(e2, e4), f5 = sub(e3 >> 2, e5), f6 = sub(e0, e6), f7 = sub(e7, e1 >> 2);
    const int32_t out[8] = {add(f0, f7), add(f2, f5), add(f4, f3), add(f6, f1),
                            sub(f6, f1), sub(f4, f3), sub(f2, f5), sub(f0, f7)};
    for (size_t i = 0; i < 8; ++i) v[i * step] = out[i];
}

}  // namespace

// Rounds the DC once and adds it to all sixteen samples: dc = 100 gives (100 + 32) >> 6 = 2, and
// dc = -40 gives -8 >> 6 = -1.
void add_dc_4x4_scalar(int32_t dc, uint8_t* dst, size_t stride) {
    const int32_t v = add(dc, 32) >> 6;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) dst[y * stride + x] = clip_add(dst[y * stride + x], v);
}

// Rows first, then columns, then the rounding shift; the >> 1 inside the butterflies truncates, so
// swapping the passes may change results.
void idct_4x4_scalar(std::span<int32_t, 16> block) {
    for (int i = 0; i < 4; ++i) butterfly_4(block.data() + 4 * i, 1);
    for (int j = 0; j < 4; ++j) butterfly_4(block.data() + j, 4);
    for (int32_t& h : block) h = add(h, 32) >> 6;
}

void idct_8x8_scalar(std::span<int32_t, 64> block) {
    for (int i = 0; i < 8; ++i) butterfly_8(block.data() + 8 * i, 1);
    for (int j = 0; j < 8; ++j) butterfly_8(block.data() + j, 8);
    for (int32_t& h : block) h = add(h, 32) >> 6;
}

// residual is row-major with rows of size values while dst steps by stride; each sum is clipped to
// 0..255.
template <int size>
void add_residual(const int32_t* residual, uint8_t* dst, size_t stride) {
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) dst[y * stride + x] = clip_add(dst[y * stride + x], residual[y * size + x]);
}

// Works on a local copy, so coeffs stays unchanged while the transform runs in place.
void idct_add_4x4_scalar(const int32_t* coeffs, uint8_t* dst, size_t stride) {
    std::array<int32_t, 16> block;
    std::copy_n(coeffs, 16, block.begin());
    idct_4x4_scalar(block);
    add_residual<4>(block.data(), dst, stride);
}

void idct_add_8x8_scalar(const int32_t* coeffs, uint8_t* dst, size_t stride) {
    std::array<int32_t, 64> block;
    std::copy_n(coeffs, 64, block.begin());
    idct_8x8_scalar(block);
    add_residual<8>(block.data(), dst, stride);
}

}  // namespace slx::h264::dsp
