/*
 * Turns parsed scaling-list entries into the 480-byte matrix array and derives LevelScale tables
 * from it. build_matrices resolves the SPS set first, then the PPS set against the resolved SPS
 * matrices. resolve_lists walks indices 0..11 in order, so copy rules read lists already written
 * to the same array.
 */
#include "h264/params/scaling.hpp"

#include <algorithm>
#include <cstring>

#include "h264/tables.hpp"

namespace slx::h264 {
namespace h264_scaling {

// Example: i = 2 gives 384 + 32 = 416; i = 7 gives 64.
size_t matrix_offset(size_t i) { return i >= 6 ? 64 * (i - 6) : 384 + 16 * i; }

namespace {

// Lists 0..2 take the intra 4x4 default and 3..5 the inter one; 8x8 lists use intra for even
// indices and inter for odd.
std::span<const uint8_t> default_list(size_t i) {
    if (i < 3) return tables::default_4x4_intra;
    if (i < 6) return tables::default_4x4_inter;
    return (i % 2 == 0) ? std::span<const uint8_t>(tables::default_8x8_intra)
                        : std::span<const uint8_t>(tables::default_8x8_inter);
}

size_t list_size(size_t i) { return i < 6 ? 16 : 64; }

}  // namespace

ScalingMatrices resolve_lists(std::span<const ScalingListEntry> set, const std::optional<ScalingMatrices>& fallback) {
    ScalingMatrices m;
    m.fill(16);
    for (size_t i = 0; i < 12; ++i) {
        uint8_t* dst = m.data() + matrix_offset(i);
        const size_t n = list_size(i);
        const ScalingListEntry* e = i < set.size() ? &set[i] : nullptr;
        // An Explicit entry with the wrong number of values is handled like an absent one.
        if (e && e->kind == ScalingListEntry::Kind::Explicit && e->values.size() == n) {
            std::memcpy(dst, e->values.data(), n);
        } else if (e && e->kind == ScalingListEntry::Kind::UseDefault) {
            std::memcpy(dst, default_list(i).data(), n);
        } else if (i == 1 || i == 2 || i == 4 || i == 5 || i >= 8) {
            const size_t from = i >= 8 ? i - 2 : i - 1;
            std::memmove(dst, m.data() + matrix_offset(from), n);
        } else if (fallback) {
            std::memcpy(dst, fallback->data() + matrix_offset(i), n);
        } else {
            std::memcpy(dst, default_list(i).data(), n);
        }
    }
    return m;
}

ScalingMatrices build_matrices(const std::optional<std::vector<ScalingListEntry>>& sps_set,
                               const std::optional<std::vector<ScalingListEntry>>& pps_set) {
    ScalingMatrices flat;
    flat.fill(16);
    const ScalingMatrices m = sps_set ? resolve_lists(*sps_set, std::nullopt) : flat;
    if (!pps_set) return m;
    // The SPS matrices are a fallback only when the SPS had a set; otherwise the PPS's leading
    // lists take the defaults, not flat 16.
    return resolve_lists(*pps_set, sps_set ? std::optional<ScalingMatrices>(m) : std::nullopt);
}

}  // namespace h264_scaling

namespace h264_params {

LevelScaleTables build_level_scale(const ScalingMatrices& matrices) {
    LevelScaleTables t{};
    for (int m = 0; m < 6; ++m) {
        for (size_t list = 0; list < 6; ++list) {
            const uint8_t* w = matrices.data() + h264_scaling::matrix_offset(list);
            for (int k = 0; k < 16; ++k) {
                const int pos = tables::zigzag_4x4[k];
                const int i = pos % 4, j = pos / 4;
                // Weights are read in zig-zag order k but stored at raster pos; the class is both
                // even, both odd, or mixed, e.g. raster 5 (column 1, row 1) is class 1.
                const int v = (i % 2 == 0 && j % 2 == 0)   ? tables::norm_adjust_4x4[m][0]
                              : (i % 2 == 1 && j % 2 == 1) ? tables::norm_adjust_4x4[m][1]
                                                           : tables::norm_adjust_4x4[m][2];
                t.scale4x4[list][m][pos] = w[k] * v;
            }
        }
        for (size_t list = 0; list < 2; ++list) {
            const uint8_t* w = matrices.data() + h264_scaling::matrix_offset(6 + list);
            for (int k = 0; k < 64; ++k) {
                const int pos = tables::zigzag_8x8[k];
                const int i = pos % 8, j = pos / 8;
                int cls;
                // e.g. raster 1 (column 1, row 0) pairs an odd column with a row that is a
                // multiple of 4, so it is class 3.
                if (i % 4 == 0 && j % 4 == 0) cls = 0;
                else if (i % 2 == 1 && j % 2 == 1) cls = 1;
                else if (i % 4 == 2 && j % 4 == 2) cls = 2;
                else if ((i % 4 == 0 && j % 2 == 1) || (i % 2 == 1 && j % 4 == 0)) cls = 3;
                else if ((i % 4 == 0 && j % 4 == 2) || (i % 4 == 2 && j % 4 == 0)) cls = 4;
                else cls = 5;
                t.scale8x8[list][m][pos] = w[k] * tables::norm_adjust_8x8[m][cls];
            }
        }
    }
    return t;
}

bool scaling_lists_equal(std::span<const ScalingListEntry> a, std::span<const ScalingListEntry> b) {
    // The four-iterator form returns false when the lengths differ.
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace h264_params
}  // namespace slx::h264
