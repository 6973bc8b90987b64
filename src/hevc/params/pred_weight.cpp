/*
 * Parses the prediction weight table of a P or B slice header into luma and chroma weights and
 * offsets for each reference. parse_pred_weight_table reads and checks the two log2 denominators.
 * It then calls parse_list for list 0, and for B slices only for list 1, using the active
 * reference counts already stored in the header. Each list is coded as all its luma flags, then
 * all its chroma flags, then the values of the flagged entries. An entry that is not flagged gets
 * weight 1 << denom.
 */
#include <algorithm>

#include "hevc/params/slice_header.hpp"

namespace slx::hevc::hevc_slice {
namespace {

// H.265 7.4.7.3 bounds every weight and offset; with them the weighted
// sums of the sample prediction fit in 32 bits.
MediaResult<int32_t> read_bounded(HevcBitReader& reader, int32_t bound, const char* name) {
    HEVC_TRY(value, hevc_bits::read_se(reader));
    // For example, a bound of 128 accepts values from -128 to 127.
    if (value < -bound || value > bound - 1) return fail_invalid(name);
    return value;
}

MediaResult<std::vector<HevcWeightEntry>> parse_list(HevcBitReader& reader, unsigned count, unsigned luma_denom,
                                                     unsigned chroma_denom, bool list1) {
    // Sized 16 because count comes from the header's active counts, which parse_inter_fields caps
    // at 15.
    bool luma_flags[16] = {};
    bool chroma_flags[16] = {};
    for (unsigned i = 0; i < count; ++i) {
        HEVC_TRY(flag, hevc_bits::read_flag(reader));
        luma_flags[i] = flag;
    }
    for (unsigned i = 0; i < count; ++i) {
        HEVC_TRY(flag, hevc_bits::read_flag(reader));
        chroma_flags[i] = flag;
    }
    std::vector<HevcWeightEntry> entries(count);
    for (unsigned i = 0; i < count; ++i) {
        HevcWeightEntry& entry = entries[i];
        entry.luma_weight = 1 << luma_denom;
        if (luma_flags[i]) {
            HEVC_TRY(delta_weight, read_bounded(reader, 128, list1 ? "delta_luma_weight_l1" : "delta_luma_weight_l0"));
            HEVC_TRY(offset, read_bounded(reader, 128, list1 ? "luma_offset_l1" : "luma_offset_l0"));
            // The coded value is a delta from the default weight. For example, denom 6 with delta
            // -10 gives 64 - 10 = 54.
            entry.luma_weight = static_cast<int32_t>((int64_t{1} << luma_denom) + delta_weight);
            entry.luma_offset = offset;
        }
        for (int c = 0; c < 2; ++c) {
            entry.chroma_weight[c] = 1 << chroma_denom;
            if (!chroma_flags[i]) continue;
            HEVC_TRY(delta_weight,
                     read_bounded(reader, 128, list1 ? "delta_chroma_weight_l1" : "delta_chroma_weight_l0"));
            HEVC_TRY(delta_offset,
                     read_bounded(reader, 512, list1 ? "delta_chroma_offset_l1" : "delta_chroma_offset_l0"));
            const int64_t weight = (int64_t{1} << chroma_denom) + delta_weight;
            // The chroma offset is coded relative to an offset predicted from the weight. For
            // example, with chroma_denom 6 and delta weight 0, the weight is 64 and (128 * 64) >>
            // 6 = 128, so the offset equals the coded delta. The result is then clamped to
            // -128..127, so a delta of 300 becomes 127.
            const int64_t offset = delta_offset - ((128 * weight) >> chroma_denom) + 128;
            entry.chroma_weight[c] = static_cast<int32_t>(weight);
            entry.chroma_offset[c] = static_cast<int32_t>(std::clamp<int64_t>(offset, -128, 127));
        }
    }
    return entries;
}

}  // namespace

MediaResult<HevcPredWeights> parse_pred_weight_table(HevcBitReader& reader, const HevcSliceHeader& header) {
    HevcPredWeights weights;
    HEVC_TRY(luma_denom, hevc_bits::read_ue(reader));
    if (luma_denom > 7) return fail_invalid("luma_log2_weight_denom");
    HEVC_TRY(delta_chroma, hevc_bits::read_se(reader));
    // Computed in 64 bits so a large delta cannot wrap. For example, luma denom 7 with delta 1
    // gives 8, which is refused.
    const int64_t chroma_denom = int64_t{luma_denom} + delta_chroma;
    if (chroma_denom < 0 || chroma_denom > 7) return fail_invalid("delta_chroma_log2_weight_denom");
    weights.luma_log2_weight_denom = static_cast<uint8_t>(luma_denom);
    weights.chroma_log2_weight_denom = static_cast<uint8_t>(chroma_denom);
    HEVC_TRY(l0,
             parse_list(reader, header.num_ref_idx_l0_active, luma_denom, static_cast<unsigned>(chroma_denom), false));
    weights.l0 = std::move(l0);
    if (header.slice_type == SliceType::B) {
        HEVC_TRY(l1, parse_list(reader, header.num_ref_idx_l1_active, luma_denom, static_cast<unsigned>(chroma_denom),
                                true));
        weights.l1 = std::move(l1);
    }
    return weights;
}

}  // namespace slx::hevc::hevc_slice
