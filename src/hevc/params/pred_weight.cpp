#include <algorithm>

#include "hevc/params/slice_header.hpp"

namespace slx::hevc::hevc_slice {
namespace {

MediaResult<std::vector<HevcWeightEntry>> parse_list(HevcBitReader& reader, unsigned count, unsigned luma_denom,
                                                     unsigned chroma_denom) {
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
            HEVC_TRY(delta_weight, hevc_bits::read_se(reader));
            HEVC_TRY(offset, hevc_bits::read_se(reader));
            entry.luma_weight = static_cast<int32_t>((int64_t{1} << luma_denom) + delta_weight);
            entry.luma_offset = offset;
        }
        for (int c = 0; c < 2; ++c) {
            entry.chroma_weight[c] = 1 << chroma_denom;
            if (!chroma_flags[i]) continue;
            HEVC_TRY(delta_weight, hevc_bits::read_se(reader));
            HEVC_TRY(delta_offset, hevc_bits::read_se(reader));
            const int64_t weight = (int64_t{1} << chroma_denom) + delta_weight;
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
    const int64_t chroma_denom = int64_t{luma_denom} + delta_chroma;
    if (chroma_denom < 0 || chroma_denom > 7) return fail_invalid("delta_chroma_log2_weight_denom");
    weights.luma_log2_weight_denom = static_cast<uint8_t>(luma_denom);
    weights.chroma_log2_weight_denom = static_cast<uint8_t>(chroma_denom);
    HEVC_TRY(l0, parse_list(reader, header.num_ref_idx_l0_active, luma_denom, static_cast<unsigned>(chroma_denom)));
    weights.l0 = std::move(l0);
    if (header.slice_type == SliceType::B) {
        HEVC_TRY(l1, parse_list(reader, header.num_ref_idx_l1_active, luma_denom, static_cast<unsigned>(chroma_denom)));
        weights.l1 = std::move(l1);
    }
    return weights;
}

}  // namespace slx::hevc::hevc_slice
