// The life of a picture on the GPU path: activation, its POC, reference
// marking, submission, its place in the decoded picture buffer and output.

#include <algorithm>

#include "vaapi/decoder.hpp"
#include "vaapi/read_back.hpp"

namespace slx::vaapi {

// Counts the buffer entries still flagged for output; output_all keeps outputting while this is
// above zero.
size_t VaapiHevcDecoder::waiting_for_output() const {
    return static_cast<size_t>(
        std::count_if(dpb_.begin(), dpb_.end(), [](const VaDpbEntry& e) { return e.needed_for_output; }));
}

// Drops entries that wait for no output and are marked as no reference, which gives up their share
// of the surface lease.
void VaapiHevcDecoder::retain_dpb() {
    std::erase_if(dpb_, [](const VaDpbEntry& e) { return !e.needed_for_output && e.marking == hevc::RefMark::None; });
}

// Picks the waiting entry of lowest POC: with waiting POCs 8, 4 and 6, POC 4 goes first, and on
// equal POCs the earlier entry wins. No waiting entry means success with nothing pushed.
MediaResult<void> VaapiHevcDecoder::output_next() {
    auto chosen = dpb_.end();
    for (auto it = dpb_.begin(); it != dpb_.end(); ++it)
        if (it->needed_for_output && (chosen == dpb_.end() || it->poc < chosen->poc)) chosen = it;
    if (chosen == dpb_.end()) return {};
    // These checks run before the entry is cleared, so a missing SPS leaves the picture waiting.
    if (!active_sps_id_) return fail_invalid("no active SPS");
    if (!front_.parameter_sets().sps(*active_sps_id_)) return fail_invalid("active SPS vanished");
    // A picture that cannot be read back is lost, not retried: it would stay
    // waiting, keep its surface and hold up every later picture.
    chosen->needed_for_output = false;
    auto frame = read_back(va_, *chosen->surface, chosen->format);
    if (frame) {
        // read_back gives pts 0, so the entry's pts is copied onto the frame.
        frame->pts = chosen->pts;
        output_.push(std::move(*frame));
    }
    // Pruning runs before the error is returned, so a lost picture that is no reference leaves the
    // buffer too.
    retain_dpb();
    if (!frame) return std::unexpected(frame.error());
    return {};
}

MediaResult<void> VaapiHevcDecoder::output_all() {
    MediaResult<void> first;
    while (waiting_for_output() > 0)
        if (auto out = output_next(); !out && first) first = std::move(out);
    return first;
}

MediaResult<void> VaapiHevcDecoder::bump(const hevc::HevcSps& sps, bool before_decoding) {
    while (hevc::hevc_dpb::must_output(dpb_, sps, before_decoding)) HEVC_CHECK(output_next());
    return {};
}

std::vector<ReferenceEntry> VaapiHevcDecoder::reference_surfaces(const std::vector<hevc::RefTableEntry>& table) const {
    std::vector<ReferenceEntry> out;
    out.reserve(table.size());
    // Each dpb_index must be a valid position in dpb_ as it stands now.
    for (const hevc::RefTableEntry& ref : table) out.push_back({dpb_[ref.dpb_index].surface, ref.poc, ref.long_term});
    return out;
}

bool VaapiHevcDecoder::context_changes(const hevc::HevcSps& sps) const {
    // Without a context nothing counts as a change, so the first picture never does; after that, a
    // new width, height or 10-bit luma state does.
    if (!va_.has_context()) return false;
    const bool ten_bit = sps.bit_depth_luma == 10;
    return va_.width() != sps.pic_width_in_luma_samples || va_.height() != sps.pic_height_in_luma_samples ||
           va_.ten_bit() != ten_bit;
}

MediaResult<void> VaapiHevcDecoder::submit(hevc::PendingPicture& pending, const hevc::HevcSps& sps,
                                           const hevc::HevcPps& pps, const hevc::PictureRefs& refs, int32_t poc,
                                           std::shared_ptr<SurfaceLease> lease) {
    PictureSubmission picture;
    // Headers and NAL units pair up by index; any surplus in the longer vector is ignored.
    const size_t count = std::min(pending.headers.size(), pending.nal_units.size());
    hevc::RefPicLists lists;
    hevc::ReferenceNote note{pending.pts, poc, notes_ ? refs : hevc::PictureRefs{}, {}};
    for (size_t k = 0; k < count; ++k) {
        hevc::HevcSliceHeader& header = pending.headers[k];
        // A dependent slice segment keeps the lists of the segments before it.
        if (!header.dependent_slice_segment_flag) lists = hevc::hevc_dpb::build_ref_lists(header, refs.current);
        // A P or B slice with an empty list 0 rejects the whole picture before anything is
        // submitted.
        if (header.slice_type != hevc::SliceType::I && lists.l0.empty())
            return fail_invalid("a predicted slice with no reference picture in the buffer");
        if (notes_) note.lists.push_back(lists);
        // The headers and NAL units are moved out of pending, which must not be read for them
        // after submit.
        picture.slices.push_back({std::move(header), lists.l0, lists.l1, std::move(pending.nal_units[k])});
    }
    picture.references = reference_surfaces(refs.table);
    picture.curr_before = refs.current.st_curr_before;
    picture.curr_after = refs.current.st_curr_after;
    picture.curr_lt = refs.current.lt_curr;
    picture.sps = &sps;
    picture.pps = &pps;
    picture.lease = std::move(lease);
    picture.poc = poc;
    HEVC_CHECK(submit_picture(va_, picture));
    // A note is recorded only for a picture that was submitted without error.
    if (notes_) notes_->push_back(std::move(note));
    return {};
}

MediaResult<void> VaapiHevcDecoder::finish_picture() {
    HEVC_TRY(active, front_.take_picture());
    if (!active) return {};
    // A copy of the first header is kept because submit moves the headers out, and its output flag
    // is read after that.
    const hevc::HevcSliceHeader first = hevc::hevc_ps::clone_slice_header(active->pending.headers.front());
    const hevc::HevcSps& sps = active->sps;
    const uint32_t max_lsb = sps.max_pic_order_cnt_lsb;
    const uint8_t type = first.nal_unit_type;
    const int32_t poc = active->poc;
    const hevc::RefPicSetPocs rps = hevc::hevc_dpb::derive_rps(first, poc, max_lsb);

    if (active->irap_no_rasl) {
        // Except at the first picture, this flag discards the waiting pictures without output
        // unless the type is 21; otherwise all of them are output first.
        if (!active->first && type != 21 && first.no_output_of_prior_pics_flag) {
            for (VaDpbEntry& entry : dpb_) entry.needed_for_output = false;
        } else {
            HEVC_CHECK(output_all());
        }
        for (VaDpbEntry& entry : dpb_) entry.marking = hevc::RefMark::None;
    }
    // A new size or depth rebuilds the context: the waiting pictures are read
    // back while their surfaces live, and none can be a reference any more.
    if (context_changes(sps)) {
        HEVC_CHECK(output_all());
        dpb_.clear();
    }
    // Every entry is of the context's size and depth: a change empties the buffer.
    const hevc::PictureRefs marked =
        hevc::hevc_dpb::mark_buffer(dpb_, rps, max_lsb, [](const VaDpbEntry&) { return true; });
    retain_dpb();
    // Set before bumping, because output_next fails without an active SPS.
    active_sps_id_ = sps.sps_seq_parameter_set_id;
    HEVC_CHECK(bump(sps, true));
    // References are matched to the buffer again because retain_dpb and bump may have removed
    // entries since marking.
    const hevc::PictureRefs refs = hevc::hevc_dpb::rematch_buffer(marked, dpb_);

    HEVC_TRY(lease, va_.setup_context(sps));
    // A second owner of the lease: one moves into submit, this one goes into the new buffer entry.
    std::shared_ptr<SurfaceLease> surface = lease;
    HEVC_CHECK(submit(active->pending, sps, active->pps, refs, poc, std::move(lease)));

    front_.picture_decoded(*active);
    // Waiting pictures after the current one in POC gain latency: with current POC 4, waiting POCs
    // 6 and 8 count up, POC 2 does not.
    for (VaDpbEntry& entry : dpb_)
        if (entry.needed_for_output && entry.poc > poc) ++entry.latency_count;
    // The new picture enters as a short-term reference, waiting for output only when its slice
    // asks for output.
    dpb_.push_back({active->pending.pts, std::move(surface), poc, 0, hevc::RefMark::ShortTerm, first.pic_output_flag,
                    hevc::hevc_pic::output_format(sps)});
    return bump(sps, false);
}

}  // namespace slx::vaapi
