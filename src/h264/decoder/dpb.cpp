/*
 * Marks reference frames in the decoded picture buffer, where reference 0 is unused, 1 short-term
 * and 2 long-term. mark_references first makes the current entry short-term. It then clears
 * everything for an IDR picture, applies the sliding window, or carries out the memory management
 * operations in stream order. FrameNumWrap orders and identifies short-term entries across the
 * frame_num wrap, and the caller keeps the long-term index limit in max_long_term_frame_idx.
 */
#include "h264/decoder/dpb.hpp"

namespace slx::h264::h264_dpb {

// Entries numbered above the current frame come from before the wrap, e.g. with max_frame_num 16
// and current 3, entry 14 gives -2 and entry 2 gives 2.
int64_t frame_num_wrap(const DpbEntry& e, uint32_t frame_num, uint32_t max_frame_num) {
    return e.frame_num > frame_num ? int64_t{e.frame_num} - max_frame_num : int64_t{e.frame_num};
}

// Counts short- and long-term references alike but unmarks at most one per call, the short-term
// entry with the smallest FrameNumWrap; with no short-term entry nothing changes even at max_refs.
void sliding_window(std::vector<DpbEntry>& dpb, uint32_t max_refs, uint32_t frame_num, uint32_t max_frame_num) {
    size_t refs = 0;
    DpbEntry* oldest = nullptr;
    for (DpbEntry& e : dpb) {
        if (e.reference == 0) continue;
        ++refs;
        if (e.reference == 1 &&
            (!oldest || frame_num_wrap(e, frame_num, max_frame_num) < frame_num_wrap(*oldest, frame_num, max_frame_num)))
            oldest = &e;
    }
    if (refs >= max_refs && oldest) oldest->reference = 0;
}

namespace {

DpbEntry* short_term_by_pic_num(std::vector<DpbEntry>& dpb, int64_t pic_num, uint32_t frame_num, uint32_t max_frame_num) {
    for (DpbEntry& e : dpb)
        if (e.reference == 1 && static_cast<int32_t>(frame_num_wrap(e, frame_num, max_frame_num)) == static_cast<int32_t>(pic_num))
            return &e;
    return nullptr;
}

void drop_long_term(std::vector<DpbEntry>& dpb, uint32_t idx) {
    for (DpbEntry& e : dpb)
        if (e.reference == 2 && e.long_term_frame_idx == idx) e.reference = 0;
}

}  // namespace

bool mark_references(std::vector<DpbEntry>& dpb, DpbEntry& current, const DecRefPicMarking& marking, bool idr,
                     uint32_t max_refs, uint32_t frame_num, uint32_t max_frame_num, int32_t& max_long_term_frame_idx) {
    current.reference = 1;
    if (idr) {
        for (DpbEntry& e : dpb) e.reference = 0;
        if (marking.long_term_reference_flag) {
            current.reference = 2;
            current.long_term_frame_idx = 0;
            max_long_term_frame_idx = 0;
        } else {
            // -1 means no long-term index is allowed.
            max_long_term_frame_idx = -1;
        }
        return false;
    }
    if (!marking.adaptive_ref_pic_marking_mode_flag) {
        sliding_window(dpb, max_refs, frame_num, max_frame_num);
        return false;
    }
    bool all_unused = false;
    for (const MmcoOp& op : marking.operations) {
        // picNumX for operations 1 and 3, e.g. frame_num 3 and value1 3 give -1, which matches the
        // entry with frame_num 15 when max_frame_num is 16; the other operations ignore it.
        const int64_t pic_num = int64_t{frame_num} - (int64_t{op.value1} + 1);
        switch (op.kind) {
            case MmcoOp::ShortTermUnused:
                if (DpbEntry* e = short_term_by_pic_num(dpb, pic_num, frame_num, max_frame_num)) e->reference = 0;
                break;
            case MmcoOp::LongTermUnused:
                for (DpbEntry& e : dpb) {
                    if (e.reference == 2 && e.long_term_frame_idx == op.value1) {
                        e.reference = 0;
                        break;
                    }
                }
                break;
            case MmcoOp::ShortTermToLongTerm:
                // Frees the target index first, so the converted entry is the only long-term
                // holder of value2.
                drop_long_term(dpb, op.value2);
                if (DpbEntry* e = short_term_by_pic_num(dpb, pic_num, frame_num, max_frame_num)) {
                    e->reference = 2;
                    e->long_term_frame_idx = op.value2;
                }
                break;
            case MmcoOp::MaxLongTermFrameIdx:
                // value1 is the limit plus one, worked in 64 bits: value1 0 gives -1 and unmarks
                // every long-term entry.
                max_long_term_frame_idx = static_cast<int32_t>(static_cast<int64_t>(op.value1) - 1);
                for (DpbEntry& e : dpb)
                    if (e.reference == 2 && static_cast<int64_t>(e.long_term_frame_idx) > int64_t{op.value1} - 1)
                        e.reference = 0;
                break;
            case MmcoOp::AllUnused:
                for (DpbEntry& e : dpb) e.reference = 0;
                max_long_term_frame_idx = -1;
                all_unused = true;
                break;
            case MmcoOp::CurrentToLongTerm:
                drop_long_term(dpb, op.value1);
                current.reference = 2;
                current.long_term_frame_idx = op.value1;
                break;
        }
    }
    // Only operation 5 makes this true; the sliding window is not applied in adaptive mode.
    return all_unused;
}

}  // namespace slx::h264::h264_dpb
