#pragma once

// Entries of the decoded picture buffer and the derivations on reference
// picture sets that both the software and the hardware decoder use.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/error.hpp"
#include "hevc/decoder/picture.hpp"
#include "hevc/params/slice_header.hpp"
#include "hevc/params/sps.hpp"

namespace slx::hevc {

enum class RefMark : uint8_t { None = 0, ShortTerm = 1, LongTerm = 2 };

struct DpbEntry {
    int64_t pts = 0;
    std::shared_ptr<HevcPicture> picture;
    int32_t poc = 0;
    uint32_t latency_count = 0;
    RefMark marking = RefMark::None;
    bool needed_for_output = false;
    // Output takes the window, depth and colour of the SPS the picture was decoded with.
    OutputFormat format;
    // The frame decoding wrote for output, until it is output.
    std::optional<FrameTarget> frame;
};

struct LongTermPoc {
    int32_t value = 0;
    bool full = false;  // a whole POC, else only its lsb
};

struct RefPicSetPocs {
    std::vector<int32_t> st_curr_before;
    std::vector<int32_t> st_curr_after;
    std::vector<int32_t> st_foll;
    std::vector<LongTermPoc> lt_curr;
    std::vector<LongTermPoc> lt_foll;
};

// One picture of a picture's reference table: where it sits in the DPB.
struct RefTableEntry {
    size_t dpb_index = 0;
    int32_t poc = 0;
    bool long_term = false;
};

// A reference table entry handed to the picture decoder.
struct HevcRefPicture {
    std::shared_ptr<const HevcPicture> picture;
    int32_t poc = 0;
    bool long_term = false;
};

// The current sets of a picture as positions in its reference table, each
// holding only the pictures that were found, in RPS order.
struct CurrentRefs {
    std::vector<uint32_t> st_curr_before;
    std::vector<uint32_t> st_curr_after;
    std::vector<uint32_t> lt_curr;
};

// The reference table of a picture and its current sets.
struct PictureRefs {
    std::vector<RefTableEntry> table;
    CurrentRefs current;
};

// What reference marking reads of one buffer entry, and the mark it sets.
// An entry that is not usable (another size or depth) counts as missing.
struct MarkingEntry {
    int32_t poc = 0;
    RefMark marking = RefMark::None;
    bool usable = true;
};

// RefPicList0 and RefPicList1 as positions in the reference table.
struct RefPicLists {
    std::vector<uint32_t> l0;
    std::vector<uint32_t> l1;
};

struct PocSplit {
    int32_t lsb = 0;
    int32_t msb = 0;
};

namespace hevc_dpb {

RefPicSetPocs derive_rps(const HevcSliceHeader& header, int32_t poc, uint32_t max_pic_order_cnt_lsb);
// RefPicList0 and RefPicList1 of a slice (H.265 8.3.4).
RefPicLists build_ref_lists(const HevcSliceHeader& header, const CurrentRefs& current);
// The positions that remain after the reference table was rebuilt: table[p]
// is the new position of old position p, or none.
std::vector<uint32_t> present_refs(const std::vector<uint32_t>& positions,
                                   const std::vector<std::optional<uint32_t>>& table);
std::vector<HevcRefPicture> resolve_refs(const std::vector<RefTableEntry>& refs, const std::vector<DpbEntry>& dpb);
PocSplit poc_split(int32_t poc, uint32_t max_pic_order_cnt_lsb);

// Marks the buffer for a picture's RPS (H.265 8.3.2): each RPS entry claims
// the first entry it finds, long-term ones first; the claimed keep their
// mark or become long-term, the others stop being references. The found
// pictures are the picture's reference table, short-term ones first; the
// missing are left out and the sets shrink.
PictureRefs mark_references(std::span<MarkingEntry> dpb, const RefPicSetPocs& rps, uint32_t max_pic_order_cnt_lsb);
// Each reference found again by POC among the entries still marked, once
// output has removed entries; the sets keep those found.
PictureRefs rematch_references(const PictureRefs& refs, std::span<const MarkingEntry> dpb);

// The two above over either decoder's buffer entries.
template <class Entry, class Usable>
PictureRefs mark_buffer(std::vector<Entry>& dpb, const RefPicSetPocs& rps, uint32_t max_pic_order_cnt_lsb,
                        Usable usable) {
    std::vector<MarkingEntry> marks;
    marks.reserve(dpb.size());
    for (const Entry& e : dpb) marks.push_back({e.poc, e.marking, usable(e)});
    PictureRefs refs = mark_references(marks, rps, max_pic_order_cnt_lsb);
    for (size_t i = 0; i < dpb.size(); ++i) dpb[i].marking = marks[i].marking;
    return refs;
}

template <class Entry>
PictureRefs rematch_buffer(const PictureRefs& refs, const std::vector<Entry>& dpb) {
    std::vector<MarkingEntry> marks;
    marks.reserve(dpb.size());
    for (const Entry& e : dpb) marks.push_back({e.poc, e.marking, true});
    return rematch_references(refs, marks);
}
// PicOrderCntVal from the slice's lsb and the previous TemporalId-0 picture;
// an IRAP picture with NoRaslOutputFlag starts at MSB 0.
MediaResult<int32_t> picture_order_count(uint32_t lsb, uint32_t max_pic_order_cnt_lsb, PocSplit prev,
                                         bool irap_no_rasl);

// Whether the output process must output a picture now: more pictures wait
// than the SPS lets reorder, one has waited past the latency limit, or,
// before a picture is decoded, the buffer is full. Entry is either decoder's
// buffer entry.
template <class Entry>
bool must_output(const std::vector<Entry>& dpb, const HevcSps& sps, bool before_decoding) {
    size_t waiting = 0;
    bool latency_hit = false;
    const uint64_t latency_plus1 = sps.sps_max_latency_increase_plus1;
    const uint64_t max_latency = uint64_t{sps.sps_max_num_reorder_pics} + latency_plus1 - 1;
    for (const Entry& e : dpb) {
        if (!e.needed_for_output) continue;
        ++waiting;
        latency_hit = latency_hit || (latency_plus1 != 0 && e.latency_count >= max_latency);
    }
    if (waiting == 0) return false;
    const bool full = before_decoding && dpb.size() > sps.sps_max_dec_pic_buffering_minus1;
    return waiting > sps.sps_max_num_reorder_pics || latency_hit || full;
}

}  // namespace hevc_dpb
}  // namespace slx::hevc
