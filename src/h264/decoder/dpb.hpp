#pragma once

// Reference picture marking (clause 8.2.5) of frames.

#include <cstdint>
#include <vector>

#include "h264/decoder/records.hpp"
#include "h264/decoder/slice_header.hpp"

namespace slx::h264::h264_dpb {

// Marks the current entry and the DPB; true when operation 5 was carried out.
bool mark_references(std::vector<DpbEntry>& dpb, DpbEntry& current, const DecRefPicMarking& marking, bool idr,
                     uint32_t max_refs, uint32_t frame_num, uint32_t max_frame_num, int32_t& max_long_term_frame_idx);
// FrameNumWrap of a short-term entry against the current frame_num.
int64_t frame_num_wrap(const DpbEntry& e, uint32_t frame_num, uint32_t max_frame_num);
// The sliding window: drops the oldest short-term reference when the DPB
// holds max_refs references.
void sliding_window(std::vector<DpbEntry>& dpb, uint32_t max_refs, uint32_t frame_num, uint32_t max_frame_num);

}  // namespace slx::h264::h264_dpb
