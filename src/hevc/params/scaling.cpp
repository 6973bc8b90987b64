/*
 * Builds the default scaling lists and parses scaling_list_data into HevcScalingLists. list_ref
 * maps a size id and a matrix id to one matrix's coefficient array, DC slot and coefficient count,
 * so set_default and the parser handle all four sizes the same way. The 32x32 size has only
 * matrices 0 and 3, stored in slots 0 and 1. Each parsed matrix is either predicted from the
 * default or from an earlier matrix of the same size, or read as wrapping deltas.
 */
#include "hevc/params/scaling.hpp"

#include <algorithm>

#include "hevc/tables.hpp"

namespace slx::hevc::hevc_ps {
namespace {

// The coded list and DC value of one matrix, whatever its size.
struct ListRef {
    uint8_t* coefs;
    uint8_t* dc;  // null for 4x4 and 8x8
    int count;
};

ListRef list_ref(HevcScalingLists& lists, int size_id, int matrix_id) {
    switch (size_id) {
        case 0: return {lists.lists_4x4[matrix_id].data(), nullptr, 16};
        case 1: return {lists.lists_8x8[matrix_id].data(), nullptr, 64};
        case 2: return {lists.lists_16x16[matrix_id].data(), &lists.dc_16x16[matrix_id], 64};
        // Only matrix ids 0 and 3 reach this case; matrix 3 maps to slot 3 / 3 = 1.
        default: return {lists.lists_32x32[matrix_id / 3].data(), &lists.dc_32x32[matrix_id / 3], 64};
    }
}

// 4x4 matrices are flat 16. Larger matrices copy the 8x8 intra table for matrices 0 to 2 and the
// inter table for matrices 3 to 5, and every DC is 16.
void set_default(ListRef list, int size_id, int matrix_id) {
    if (size_id == 0) {
        std::fill_n(list.coefs, 16, uint8_t{16});
    } else {
        const auto& source = matrix_id < 3 ? tables::default_intra_8x8 : tables::default_inter_8x8;
        std::copy(source.begin(), source.end(), list.coefs);
    }
    if (list.dc) *list.dc = 16;
}

}  // namespace

HevcScalingLists default_scaling_lists() {
    HevcScalingLists lists;
    // Size 3 steps by three, so it visits only matrices 0 and 3.
    for (int size_id = 0; size_id < 4; ++size_id)
        for (int matrix_id = 0; matrix_id < 6; matrix_id += size_id == 3 ? 3 : 1)
            set_default(list_ref(lists, size_id, matrix_id), size_id, matrix_id);
    return lists;
}

MediaResult<HevcScalingLists> parse_scaling_list_data(HevcBitReader& reader) {
    HevcScalingLists lists;
    for (int size_id = 0; size_id < 4; ++size_id) {
        const int step = size_id == 3 ? 3 : 1;
        for (int matrix_id = 0; matrix_id < 6; matrix_id += step) {
            const ListRef list = list_ref(lists, size_id, matrix_id);
            HEVC_TRY(pred_mode_flag, hevc_bits::read_flag(reader));
            if (!pred_mode_flag) {
                HEVC_TRY(delta, hevc_bits::read_ue(reader));
                // For 32x32 the step is 3, so delta 1 from matrix 3 names matrix 0. From matrix 0,
                // any delta above 0 is refused.
                const int64_t ref_matrix_id = matrix_id - int64_t{delta} * step;
                if (ref_matrix_id < 0) return fail_invalid("scaling list refers to a matrix before the first");
                // Delta 0 selects the default matrix rather than an earlier one.
                if (delta == 0) {
                    set_default(list, size_id, matrix_id);
                } else {
                    const ListRef ref = list_ref(lists, size_id, static_cast<int>(ref_matrix_id));
                    std::copy_n(ref.coefs, list.count, list.coefs);
                    // A list with a DC has size_id above 1, and its reference has the same size,
                    // so ref.dc is set as well.
                    if (list.dc) *list.dc = *ref.dc;
                }
                continue;
            }
            // When a DC is coded, it also seeds the first coefficient delta; otherwise the first
            // delta starts from 8.
            int next_coef = 8;
            if (size_id > 1) {
                HEVC_TRY(dc_minus8, hevc_bits::read_se(reader));
                // A range of -7..247 gives DC values from 1 to 255.
                if (dc_minus8 < -7 || dc_minus8 > 247) return fail_invalid("scaling list DC out of range");
                next_coef = dc_minus8 + 8;
                *list.dc = static_cast<uint8_t>(next_coef);
            }
            for (int i = 0; i < list.count; ++i) {
                HEVC_TRY(delta_coef, hevc_bits::read_se(reader));
                // Wraps modulo 256. For example, 8 plus a delta of -10 gives -2 & 255 = 254.
                next_coef = static_cast<int>((int64_t{next_coef} + delta_coef) & 255);
                list.coefs[i] = static_cast<uint8_t>(next_coef);
            }
        }
    }
    return lists;
}

}  // namespace slx::hevc::hevc_ps
