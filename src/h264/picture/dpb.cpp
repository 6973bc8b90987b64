/*
 * Maintains reference marking of decoded pictures and builds a slice's reference picture lists. A
 * DpbEntry's reference field is treated as 0 unused, 1 short-term or 2 long-term. Short-term
 * pictures are ordered by FrameNumWrap, their frame_num lowered by max_frame_num when above the
 * current one. mark_references applies an IDR reset, the sliding window or the adaptive operations
 * to the entries and the current picture, then caps the count. build_ref_lists orders the marked
 * entries into initial lists by slice type, trims or pads them to the active counts and applies
 * the header's modification commands; lists hold indices into dpb, so these stay valid only while
 * dpb keeps its order.
 */
#include "h264/picture/dpb.hpp"

#include <algorithm>

namespace slx::h264::h264_dpb {

// E.g. max 16, current 2: frame_num 14 gives −2 and frame_num 1 gives 1; an equal frame_num is not
// lowered.
int64_t frame_num_wrap(const DpbEntry& e, uint32_t frame_num, uint32_t max_frame_num) {
    return e.frame_num > frame_num ? int64_t{e.frame_num} - max_frame_num : int64_t{e.frame_num};
}

// Counts entries marked 1 or 2 but removes only one short-term entry, the one with the smallest
// FrameNumWrap, and at most one per call; refs >= max_refs leaves room for the current picture,
// which is not counted; with no short-term entry nothing is removed.
void sliding_window(std::vector<DpbEntry>& dpb, uint32_t max_refs, uint32_t frame_num, uint32_t max_frame_num) {
    size_t refs = 0;
    DpbEntry* oldest = nullptr;
    for (DpbEntry& e : dpb) {
        if (e.reference == 0) continue;
        ++refs;
        if (e.reference == 1 && (!oldest || frame_num_wrap(e, frame_num, max_frame_num) <
                                                frame_num_wrap(*oldest, frame_num, max_frame_num)))
            oldest = &e;
    }
    if (refs >= max_refs && oldest) oldest->reference = 0;
}

namespace {

// pic_num may be negative, e.g. frame_num 3 and difference 4 give −2, which matches an entry with
// frame_num 14 when max_frame_num is 16; both sides are compared as int32_t and the first match
// wins.
DpbEntry* short_term_by_pic_num(std::vector<DpbEntry>& dpb, int64_t pic_num, uint32_t frame_num,
                                uint32_t max_frame_num) {
    for (DpbEntry& e : dpb)
        if (e.reference == 1 &&
            static_cast<int32_t>(frame_num_wrap(e, frame_num, max_frame_num)) == static_cast<int32_t>(pic_num))
            return &e;
    return nullptr;
}

// Clears every long-term entry holding idx, not only the first.
void drop_long_term(std::vector<DpbEntry>& dpb, uint32_t idx) {
    for (DpbEntry& e : dpb)
        if (e.reference == 2 && e.long_term_frame_idx == idx) e.reference = 0;
}

// Keeps at most max_refs pictures, the current one included, used for
// reference, so that adaptive marking that releases nothing cannot grow the
// DPB without end.
void limit_references(std::vector<DpbEntry>& dpb, const DpbEntry& current, uint32_t max_refs, uint32_t frame_num,
                      uint32_t max_frame_num) {
    // Counts the current picture and every marked entry, then drops one picture per pass, the
    // short-term one with the smallest FrameNumWrap or else the long-term one with the smallest
    // index, until the count is at most max_refs; e.g. max_refs 2, two short-term entries and a
    // marked current picture give 3, so the older entry goes; it stops when dpb has nothing left
    // to drop.
    for (;;) {
        size_t refs = current.reference != 0 ? 1 : 0;
        DpbEntry* short_term = nullptr;
        DpbEntry* long_term = nullptr;
        for (DpbEntry& e : dpb) {
            if (e.reference == 0) continue;
            ++refs;
            if (e.reference == 1 && (!short_term || frame_num_wrap(e, frame_num, max_frame_num) <
                                                        frame_num_wrap(*short_term, frame_num, max_frame_num)))
                short_term = &e;
            if (e.reference == 2 && (!long_term || e.long_term_frame_idx < long_term->long_term_frame_idx))
                long_term = &e;
        }
        if (refs <= max_refs) return;
        DpbEntry* drop = short_term ? short_term : long_term;
        if (!drop) return;
        drop->reference = 0;
    }
}

}  // namespace

bool mark_references(std::vector<DpbEntry>& dpb, DpbEntry& current, const DecRefPicMarking& marking, bool idr,
                     uint32_t max_refs, uint32_t frame_num, uint32_t max_frame_num, int32_t& max_long_term_frame_idx) {
    // Starts as short-term; the IDR long-term flag or operation 6 may make it long-term.
    current.reference = 1;
    if (idr) {
        // Every stored entry loses its marking; a long-term IDR picture allows only index 0,
        // otherwise −1 allows none.
        for (DpbEntry& e : dpb) e.reference = 0;
        if (marking.long_term_reference_flag) {
            current.reference = 2;
            current.long_term_frame_idx = 0;
            max_long_term_frame_idx = 0;
        } else {
            max_long_term_frame_idx = -1;
        }
        // Only an operation 5 makes the result true, so the IDR and sliding-window paths return
        // false.
        return false;
    }
    if (!marking.adaptive_ref_pic_marking_mode_flag) {
        // The sliding window frees one short-term slot; limit_references covers what it cannot,
        // such as a window filled with long-term pictures.
        sliding_window(dpb, max_refs, frame_num, max_frame_num);
        limit_references(dpb, current, max_refs, frame_num, max_frame_num);
        return false;
    }
    bool all_unused = false;
    for (const MmcoOp& op : marking.operations) {
        // Used only by operations 1 and 3, where value1 is the difference minus 1.
        const int64_t pic_num = int64_t{frame_num} - (int64_t{op.value1} + 1);
        switch (op.kind) {
            case MmcoOp::ShortTermUnused:
                if (DpbEntry* e = short_term_by_pic_num(dpb, pic_num, frame_num, max_frame_num)) e->reference = 0;
                break;
            case MmcoOp::LongTermUnused:
                for (DpbEntry& e : dpb) {
                    // value1 is compared with long_term_frame_idx directly, and only the first
                    // match is cleared.
                    if (e.reference == 2 && e.long_term_frame_idx == op.value1) {
                        e.reference = 0;
                        break;
                    }
                }
                break;
            case MmcoOp::ShortTermToLongTerm:
                // An index above the current maximum skips the operation; any picture already
                // holding the index loses it before the short-term picture takes it.
                if (int64_t{op.value2} > max_long_term_frame_idx) break;
                drop_long_term(dpb, op.value2);
                if (DpbEntry* e = short_term_by_pic_num(dpb, pic_num, frame_num, max_frame_num)) {
                    e->reference = 2;
                    e->long_term_frame_idx = op.value2;
                }
                break;
            case MmcoOp::MaxLongTermFrameIdx:
                // value1 is the maximum index plus 1, capped at max_refs: 0 gives −1 and clears
                // all long-term entries, 3 gives 2 and clears indices 3 and up.
                max_long_term_frame_idx = static_cast<int32_t>(std::min<int64_t>(op.value1, max_refs) - 1);
                for (DpbEntry& e : dpb)
                    if (e.reference == 2 && static_cast<int64_t>(e.long_term_frame_idx) > max_long_term_frame_idx)
                        e.reference = 0;
                break;
            case MmcoOp::AllUnused:
                // Clears stored entries only; the current picture keeps its marking and the caller
                // learns of the operation through the return value.
                for (DpbEntry& e : dpb) e.reference = 0;
                max_long_term_frame_idx = -1;
                all_unused = true;
                break;
            case MmcoOp::CurrentToLongTerm:
                // Same index check and eviction as operation 3, applied to the current picture.
                if (int64_t{op.value1} > max_long_term_frame_idx) break;
                drop_long_term(dpb, op.value1);
                current.reference = 2;
                current.long_term_frame_idx = op.value1;
                break;
        }
    }
    // Needed after the operations because adaptive marking may release nothing.
    limit_references(dpb, current, max_refs, frame_num, max_frame_num);
    return all_unused;
}

namespace {

// Applies the list's modification commands.
void modify(DpbRefList& list, const RefPicListModification& commands, const std::vector<DpbEntry>& dpb,
            uint32_t frame_num, uint32_t max_frame_num) {
    // active is the length build_ref_lists gave the list, and pred carries from one short-term
    // command to the next; e.g. max 16, current 2, idc 0 with value 3: 2 − 4 = −2 wraps to 14,
    // pred becomes 14, and 14 > 2 gives pic_num −2, the entry with frame_num 14.
    const size_t active = list.size();
    const int64_t curr = frame_num, max = max_frame_num;
    int64_t pred = curr;
    size_t ref_idx = 0;
    for (const auto& [idc, value] : commands) {
        // Commands past the active count are ignored.
        if (ref_idx >= active) break;
        std::optional<size_t> found;
        int64_t pic_num = 0;
        if (idc == 0 || idc == 1) {
            int64_t no_wrap = idc == 0 ? pred - (int64_t{value} + 1) : pred + (int64_t{value} + 1);
            if (no_wrap < 0) no_wrap += max;
            if (no_wrap >= max) no_wrap -= max;
            pred = no_wrap;
            pic_num = no_wrap > curr ? no_wrap - max : no_wrap;
            for (size_t i = 0; i < dpb.size() && !found; ++i)
                if (dpb[i].reference == 1 && frame_num_wrap(dpb[i], frame_num, max_frame_num) == pic_num) found = i;
        } else {
            // Any idc other than 0 or 1 looks up a long-term entry whose long_term_frame_idx
            // equals value.
            for (size_t i = 0; i < dpb.size() && !found; ++i)
                if (dpb[i].reference == 2 && dpb[i].long_term_frame_idx == value) found = i;
        }
        // A command naming no picture is skipped without moving ref_idx, though pred has already
        // changed.
        if (!found) continue;
        const bool long_term = idc == 2;
        const auto same = [&](const std::optional<size_t>& e) {
            if (!e) return false;
            const DpbEntry& d = dpb[*e];
            if (long_term) return d.reference == 2 && d.long_term_frame_idx == value;
            return d.reference == 1 && frame_num_wrap(d, frame_num, max_frame_num) == pic_num;
        };
        // Inserts at ref_idx, removes later copies of the same picture while keeping empty slots,
        // and trims back to active; e.g. [A, B, C] with C put at 0 becomes [C, A, B, C], then [C,
        // A, B].
        list.insert(list.begin() + static_cast<ptrdiff_t>(ref_idx), found);
        ++ref_idx;
        size_t n = ref_idx;
        for (size_t c = ref_idx; c < list.size(); ++c)
            if (!same(list[c])) list[n++] = list[c];
        list.resize(active);
    }
}

}  // namespace

std::array<DpbRefList, 2> build_ref_lists(const std::vector<DpbEntry>& dpb, const H264SliceHeader& header,
                                          uint32_t log2_max_frame_num, int32_t poc) {
    // E.g. log2 4 gives 16.
    const uint32_t max_frame_num = 1u << log2_max_frame_num;
    const uint32_t frame_num = header.frame_num;
    std::vector<size_t> short_term, long_term;
    for (size_t i = 0; i < dpb.size(); ++i) {
        if (dpb[i].reference == 1) short_term.push_back(i);
        else if (dpb[i].reference == 2) long_term.push_back(i);
    }
    sort_refs(long_term, [&](size_t a, size_t b) { return dpb[a].long_term_frame_idx < dpb[b].long_term_frame_idx; });
    // Descending FrameNumWrap puts the most recent short-term picture first; long-term entries go
    // by ascending index.
    sort_refs(short_term, [&](size_t a, size_t b) {
        return frame_num_wrap(dpb[a], frame_num, max_frame_num) > frame_num_wrap(dpb[b], frame_num, max_frame_num);
    });
    std::array<DpbRefList, 2> lists;
    // P and SP lists take all short-term entries, non-existing ones included, then the long-term
    // ones.
    if (header.slice_type == SliceP || header.slice_type == SliceSP) {
        for (size_t i : short_term) lists[0].push_back(i);
        for (size_t i : long_term) lists[0].push_back(i);
    } else if (header.slice_type == SliceB) {
        // B lists use POC instead: short-term entries below the current POC by descending POC and
        // those above by ascending POC, leaving out non-existing entries and any with a POC equal
        // to the current one; L0 is before, after, long-term and L1 is after, before, long-term.
        std::vector<size_t> before, after;
        for (size_t i = 0; i < dpb.size(); ++i) {
            if (dpb[i].reference != 1 || dpb[i].non_existing) continue;
            if (dpb[i].poc < poc) before.push_back(i);
            else if (dpb[i].poc > poc) after.push_back(i);
        }
        sort_refs(before, [&](size_t a, size_t b) { return dpb[a].poc > dpb[b].poc; });
        sort_refs(after, [&](size_t a, size_t b) { return dpb[a].poc < dpb[b].poc; });
        for (const auto* part : {&before, &after, &long_term})
            for (size_t i : *part) lists[0].push_back(i);
        for (const auto* part : {&after, &before, &long_term})
            for (size_t i : *part) lists[1].push_back(i);
        // If L1 has more than one entry and equals L0, as when all references lie on one side, its
        // first two swap so the lists differ.
        if (lists[1].size() > 1 && lists[1] == lists[0]) std::swap(lists[1][0], lists[1][1]);
    } else {
        return lists;
    }
    const uint32_t active[2] = {header.num_ref_idx_l0_active, header.num_ref_idx_l1_active};
    const std::optional<RefPicListModification>* commands[2] = {&header.ref_pic_list_modification_l0,
                                                                &header.ref_pic_list_modification_l1};
    for (size_t l = 0; l < (header.slice_type == SliceB ? 2u : 1u); ++l) {
        // Truncates or pads to the active count before modification, e.g. three short-term
        // pictures with one active keep only the highest FrameNumWrap unless a command brings in
        // another.
        lists[l].resize(active[l]);
        if (*commands[l]) modify(lists[l], **commands[l], dpb, frame_num, max_frame_num);
    }
    return lists;
}

}  // namespace slx::h264::h264_dpb
