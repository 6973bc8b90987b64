#pragma once

// Reference picture marking (clause 8.2.5) of frames.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "h264/params/slice_header.hpp"
#include "h264/records.hpp"

namespace slx::h264::h264_dpb {

// Marks the current entry and the DPB; true when operation 5 was carried out.
bool mark_references(std::vector<DpbEntry>& dpb, DpbEntry& current, const DecRefPicMarking& marking, bool idr,
                     uint32_t max_refs, uint32_t frame_num, uint32_t max_frame_num, int32_t& max_long_term_frame_idx);
// FrameNumWrap of a short-term entry against the current frame_num.
int64_t frame_num_wrap(const DpbEntry& e, uint32_t frame_num, uint32_t max_frame_num);
// The sliding window: drops the oldest short-term reference when the DPB
// holds max_refs references.
void sliding_window(std::vector<DpbEntry>& dpb, uint32_t max_refs, uint32_t frame_num, uint32_t max_frame_num);

// A reference list as DPB indices; empty positions name no picture.
using DpbRefList = std::vector<std::optional<size_t>>;

// The initial and modified reference lists of a P, SP (list 1 empty) or B
// slice, each exactly num_ref_idx_active of its list long. poc is the current
// picture's, which orders B lists.
std::array<DpbRefList, 2> build_ref_lists(const std::vector<DpbEntry>& dpb, const H264SliceHeader& header,
                                          uint32_t log2_max_frame_num, int32_t poc);
// Stable sort of DPB indices by a key (insertion sort: lists hold at most a few dozen).
template <class Less>
void sort_refs(std::vector<size_t>& refs, Less less) {
    for (size_t i = 1; i < refs.size(); ++i) {
        const size_t v = refs[i];
        size_t j = i;
        for (; j > 0 && less(v, refs[j - 1]); --j) refs[j] = refs[j - 1];
        refs[j] = v;
    }
}

}  // namespace slx::h264::h264_dpb
