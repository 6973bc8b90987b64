/*
 * Scalar forms of the inverse transforms, the residual adds and the intra predictors, on 16-bit
 * samples and 32-bit coefficients. Each transform runs in two passes through a middle block. The
 * first pass goes down the columns, and its results are shifted by 7 and clamped to 16 bits. The
 * second pass goes along the rows and is shifted by 20 minus the bit depth. The predictors fill a
 * square block from reference runs laid out by the caller.
 */
#include "hevc/decoder/recon_kernels.hpp"

#include <algorithm>
#include <array>

#include "hevc/tables.hpp"

namespace slx::hevc {
namespace {

// One stage of the partial DCT: out[n * out_stride] for n < size from the
// first `count` inputs in[k * in_stride].
template <int Size>
inline void dct_column(const int32_t* in, size_t in_stride, uint32_t count, int64_t* out) {
    // Only every (32 / Size)th row of the 32-point matrix is used: for Size 8 the step is 4, so
    // input k meets row 4k.
    constexpr int step = 32 / Size;
    for (int n = 0; n < Size; ++n) {
        int64_t sum = 0;
        // Inputs past `count` are taken as zero and never read.
        for (uint32_t k = 0; k < count; ++k) sum += int64_t{in[k * in_stride]} * tables::trans_matrix[k * step][n];
        out[n] = sum;
    }
}

}  // namespace

template <int Size>
void inverse_dct_scalar(const int32_t* coefficients, int32_t* residual, uint32_t max_x, uint32_t max_y,
                        unsigned bit_depth) {
    // Zeroed because the first pass writes only columns up to max_x, and the rows read those
    // zeros.
    std::array<int32_t, Size * Size> middle{};
    int64_t column[Size];
    for (uint32_t c = 0; c <= max_x; ++c) {
        dct_column<Size>(coefficients + c, Size, max_y + 1, column);
        for (int n = 0; n < Size; ++n)
            middle[n * Size + c] = static_cast<int32_t>(std::clamp<int64_t>((column[n] + 64) >> 7, -32768, 32767));
    }
    // At bit depth 8 the shift is 12 and the rounding 2048; at 10 they are 10 and 512.
    const unsigned shift = 20 - bit_depth;
    const int64_t round = int64_t{1} << (shift - 1);
    for (int y = 0; y < Size; ++y) {
        dct_column<Size>(middle.data() + y * Size, 1, max_x + 1, column);
        for (int n = 0; n < Size; ++n) residual[y * Size + n] = static_cast<int32_t>((column[n] + round) >> shift);
    }
}

// The same two passes as the DCT, with the DST matrix over all 16 coefficients.
void inverse_dst_4x4_scalar(const int32_t* coefficients, int32_t* residual, unsigned bit_depth) {
    int32_t middle[16];
    for (int c = 0; c < 4; ++c) {
        for (int n = 0; n < 4; ++n) {
            int64_t sum = 0;
            for (int k = 0; k < 4; ++k) sum += int64_t{coefficients[k * 4 + c]} * tables::dst_matrix[k][n];
            middle[n * 4 + c] = static_cast<int32_t>(std::clamp<int64_t>((sum + 64) >> 7, -32768, 32767));
        }
    }
    const unsigned shift = 20 - bit_depth;
    for (int y = 0; y < 4; ++y) {
        for (int n = 0; n < 4; ++n) {
            int64_t sum = 0;
            for (int l = 0; l < 4; ++l) sum += int64_t{middle[y * 4 + l]} * tables::dst_matrix[l][n];
            residual[y * 4 + n] = static_cast<int32_t>((sum + (int64_t{1} << (shift - 1))) >> shift);
        }
    }
}

void add_residual_scalar(uint16_t* samples, size_t stride, const int32_t* residual, unsigned size, unsigned bit_depth) {
    // Clamped to [0, 2^bit_depth - 1]: at depth 8, 250 plus 10 gives 255 and 5 minus 10 gives 0.
    const int64_t max = (int64_t{1} << bit_depth) - 1;
    for (unsigned y = 0; y < size; ++y, samples += stride, residual += size)
        for (unsigned x = 0; x < size; ++x)
            samples[x] = static_cast<uint16_t>(std::clamp<int64_t>(samples[x] + int64_t{residual[x]}, 0, max));
}

void add_residual_dc_scalar(uint16_t* samples, size_t stride, int32_t value, unsigned size, unsigned bit_depth) {
    const int64_t max = (int64_t{1} << bit_depth) - 1;
    for (unsigned y = 0; y < size; ++y, samples += stride)
        for (unsigned x = 0; x < size; ++x)
            samples[x] = static_cast<uint16_t>(std::clamp<int64_t>(samples[x] + int64_t{value}, 0, max));
}

// top[size] and left[size] lie past the top-right and bottom-left corners. For a 4x4 block with
// every reference 100, sample (0, 0) is (300 + 100 + 300 + 100 + 4) >> 3 = 100.
void predict_planar_scalar(uint16_t* samples, size_t stride, const uint16_t* top, const uint16_t* left,
                           unsigned log2_size) {
    const int size = 1 << log2_size;
    for (int y = 0; y < size; ++y, samples += stride)
        for (int x = 0; x < size; ++x)
            samples[x] = static_cast<uint16_t>(((size - 1 - x) * left[y] + (x + 1) * top[size] +
                                                (size - 1 - y) * top[x] + (y + 1) * left[size] + size) >>
                                               (log2_size + 1));
}

void predict_angular_scalar(uint16_t* samples, size_t stride, const uint16_t* ref, unsigned size, int angle,
                            bool transposed) {
    for (int line = 0; line < static_cast<int>(size); ++line) {
        const int idx = ((line + 1) * angle) >> 5;
        const int fact = ((line + 1) * angle) & 31;
        for (int i = 0; i < static_cast<int>(size); ++i) {
            const int a = ref[i + idx + 1];
            const int value = fact ? ((32 - fact) * a + fact * ref[i + idx + 2] + 16) >> 5 : a;
            // Transposed output writes each line as a column.
            if (transposed) samples[i * stride + line] = static_cast<uint16_t>(value);
            else samples[line * stride + i] = static_cast<uint16_t>(value);
        }
    }
}

// corner[0] is the top-left reference, with the top row after it and the left column running
// backwards from corner[-1].
void predict_dc_scalar(uint16_t* samples, size_t stride, const uint16_t* corner, unsigned log2_size,
                       bool edge_filters) {
    const int size = 1 << log2_size;
    const uint16_t* top = corner + 1;
    // Starting at `size` rounds the mean: an 8x8 block adds 16 references plus 8, then shifts by
    // 4.
    int sum = size;
    for (int i = 0; i < size; ++i) sum += top[i] + corner[-1 - i];
    const int dc = sum >> (log2_size + 1);
    for (int y = 0; y < size; ++y) std::fill_n(samples + y * stride, size, static_cast<uint16_t>(dc));
    // The first row and column blend their reference 1:3 with the DC value.
    if (!edge_filters) return;
    samples[0] = static_cast<uint16_t>((corner[-1] + 2 * dc + top[0] + 2) >> 2);
    for (int x = 1; x < size; ++x) samples[x] = static_cast<uint16_t>((top[x] + 3 * dc + 2) >> 2);
    for (int y = 1; y < size; ++y) samples[y * stride] = static_cast<uint16_t>((corner[-1 - y] + 3 * dc + 2) >> 2);
}

// A [1 2 1] / 4 smoothing whose two end samples are copied unfiltered.
void smooth_references_scalar(uint16_t* out, const uint16_t* in, unsigned count) {
    const unsigned last = count - 1;
    out[0] = in[0];
    out[last] = in[last];
    for (unsigned i = 1; i < last; ++i) out[i] = static_cast<uint16_t>((in[i - 1] + 2 * in[i] + in[i + 1] + 2) >> 2);
}

// The template is defined here, so only these four sizes link.
template void inverse_dct_scalar<4>(const int32_t*, int32_t*, uint32_t, uint32_t, unsigned);
template void inverse_dct_scalar<8>(const int32_t*, int32_t*, uint32_t, uint32_t, unsigned);
template void inverse_dct_scalar<16>(const int32_t*, int32_t*, uint32_t, uint32_t, unsigned);
template void inverse_dct_scalar<32>(const int32_t*, int32_t*, uint32_t, uint32_t, unsigned);

}  // namespace slx::hevc
