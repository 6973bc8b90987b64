#pragma once

// The inverse transforms' matrices laid out for _mm_madd_epi16 and its AVX2
// form: rows 2j and 2j + 1 of column n side by side in one 32-bit lane.

#include <cstdint>

#include "hevc/tables.hpp"

namespace slx::hevc {

template <int Size>
struct PairedMatrix {
    alignas(32) int32_t pair[Size / 2][Size];

    template <typename Matrix>
    explicit PairedMatrix(const Matrix& matrix, int step = 1) {
        for (int j = 0; j < Size / 2; ++j)
            for (int n = 0; n < Size; ++n)
                pair[j][n] = static_cast<int32_t>(
                    static_cast<uint16_t>(matrix[2 * j * step][n]) |
                    (static_cast<uint32_t>(static_cast<uint16_t>(matrix[(2 * j + 1) * step][n])) << 16));
    }
};

// The size's DCT matrix: every (32 / Size)th row of the 32-point one.
template <int Size>
inline const PairedMatrix<Size> paired_dct(tables::trans_matrix, 32 / Size);

inline const PairedMatrix<4> paired_dst(tables::dst_matrix);

// in[k] and in[k + 1] in one 32-bit lane.
inline int32_t coefficient_pair(const int16_t* in) {
    return static_cast<int32_t>(static_cast<uint16_t>(in[0]) |
                                (static_cast<uint32_t>(static_cast<uint16_t>(in[1])) << 16));
}

}  // namespace slx::hevc
