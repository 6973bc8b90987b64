// The life of a picture: activation, its POC, reference marking, decoding,
// its place in the decoded picture buffer and its output.

#include <algorithm>

#include "hevc/decoder/decoder.hpp"
#include "hevc/decoder/picture_loop.hpp"

namespace slx::hevc {

// Manages the decoded picture buffer around each picture. finish_picture takes a picture from
// front_, and start_picture empties or outputs the buffer at an irap_no_rasl picture, marks
// references from the slice header's RPS and drops unused entries. The slices are then decoded
// against the rematched references, and the new picture joins dpb_ as a short-term reference.
// Output always takes the waiting entry with the smallest POC. bump repeats this while
// hevc_dpb::must_output agrees, once before decoding and once after. An entry leaves dpb_ only
// when it is neither waiting nor marked, and its picture then returns to frame_pool_.
size_t HevcDecoder::waiting_for_output() const {
    return static_cast<size_t>(
        std::count_if(dpb_.begin(), dpb_.end(), [](const DpbEntry& e) { return e.needed_for_output; }));
}

void HevcDecoder::remove_unused() {
    std::erase_if(dpb_, [this](DpbEntry& e) {
        const bool unused = !e.needed_for_output && e.marking == RefMark::None;
        if (unused) frame_pool_.give_back(std::move(e.picture));
        return unused;
    });
}

// A linear scan for the smallest POC among waiting entries. The comparison is strict, so the
// earlier entry wins on equal POCs, and two pictures with one POC leave in decoding order.
MediaResult<void> HevcDecoder::output_pictures() {
    auto chosen = dpb_.end();
    for (auto it = dpb_.begin(); it != dpb_.end(); ++it)
        if (it->needed_for_output && (chosen == dpb_.end() || it->poc < chosen->poc)) chosen = it;
    // Having nothing waiting is not an error: it succeeds without output.
    if (chosen == dpb_.end()) return {};
    VideoFrame frame = hevc_pic::frame_of(*chosen->frame, chosen->format);
    frame.pts = chosen->pts;
    output_.push(std::move(frame));
    chosen->needed_for_output = false;
    // The frame is released once handed out, but the picture stays while it is still marked as a
    // reference.
    chosen->frame.reset();
    remove_unused();
    return {};
}

MediaResult<void> HevcDecoder::bump(const HevcSps& sps, bool before_decoding) {
    while (hevc_dpb::must_output(dpb_, sps, before_decoding)) HEVC_CHECK(output_pictures());
    return {};
}

MediaResult<PictureRefs> HevcDecoder::start_picture(const ActivePicture& picture) {
    const HevcSliceHeader& header = picture.pending.headers.front();
    const HevcSps& sps = picture.sps;
    const int32_t poc = picture.poc;
    const uint32_t max_lsb = sps.max_pic_order_cnt_lsb;
    const RefPicSetPocs rps = hevc_dpb::derive_rps(header, poc, max_lsb);

    if (picture.irap_no_rasl) {
        // Prior pictures are dropped unshown only when this picture is not the first, is not of
        // type 21 and sets no_output_of_prior_pics_flag. Otherwise every waiting picture is output
        // first, in POC order.
        if (!picture.first && header.nal_unit_type != 21 && header.no_output_of_prior_pics_flag) {
            for (DpbEntry& entry : dpb_) {
                entry.needed_for_output = false;
                entry.frame.reset();
            }
        } else {
            while (waiting_for_output() > 0) HEVC_CHECK(output_pictures());
        }
        // No picture before this one can serve as a reference.
        for (DpbEntry& entry : dpb_) entry.marking = RefMark::None;
    }

    // A picture of another size or depth (an SPS replaced at a non-IRAP
    // picture) cannot be predicted from: it counts as missing.
    const OutputFormat format = hevc_pic::output_format(sps);
    auto usable = [&](const DpbEntry& e) {
        return e.picture->luma.width == sps.pic_width_in_luma_samples &&
               e.picture->luma.height == sps.pic_height_in_luma_samples && e.format.bit_depth == format.bit_depth;
    };
    // The predicate makes mark_buffer treat entries of another size or bit depth as missing rather
    // than predicting from them.
    const PictureRefs marked = hevc_dpb::mark_buffer(dpb_, rps, max_lsb, usable);
    remove_unused();

    HEVC_CHECK(bump(sps, true));
    // Removal and output moved the entries: find each reference again.
    return hevc_dpb::rematch_buffer(marked, dpb_);
}

MediaResult<void> HevcDecoder::finish_picture() {
    HEVC_TRY(active, front_.take_picture());
    if (!active) return {};
    HEVC_TRY(refs, start_picture(*active));
    PendingPicture& pending = active->pending;
    const HevcSps& sps = active->sps;
    const int32_t poc = active->poc;

    PictureJob job;
    job.slices.reserve(pending.headers.size());
    RefPicLists lists;
    // The references are copied into the note only when notes_ is set.
    ReferenceNote note{pending.pts, poc, notes_ ? refs : PictureRefs{}, {}};
    for (size_t i = 0; i < pending.headers.size(); ++i) {
        HevcSliceHeader& segment = pending.headers[i];
        // A dependent slice segment keeps the lists of the segments before it.
        if (!segment.dependent_slice_segment_flag) lists = hevc_dpb::build_ref_lists(segment, refs.current);
        // A P or B slice needs at least one l0 entry. An empty l0 fails the whole picture before
        // any picture memory is taken.
        if (segment.slice_type != SliceType::I && lists.l0.empty())
            return fail_invalid("a predicted slice with no reference picture in the buffer");
        if (notes_) note.lists.push_back(lists);
        job.slices.push_back({std::move(segment), std::move(pending.nal_units[i]), lists});
    }
    // Pictures as large as the stream may declare are accepted; memory that
    // cannot be had for one refuses the stream rather than ending the program.
    std::shared_ptr<HevcPicture> picture = frame_pool_.get(sps);
    if (!picture) return std::unexpected(hevc_pic::memory_refusal(sps));
    const OutputFormat format = hevc_pic::output_format(sps);
    // The first slice's pic_output_flag decides for the whole picture. Without it, no output frame
    // is made, and the entry joins dpb_ as not waiting.
    const bool output_flag = job.slices.front().header.pic_output_flag;
    std::optional<FrameTarget> frame;
    if (output_flag) frame = hevc_pic::frame_target(picture->luma.width, picture->luma.height, format, frame_blocks_);
    if (frame && !frame->block) return std::unexpected(hevc_pic::memory_refusal(sps));
    // This points into the local optional, which lives until it is moved into the new DPB entry
    // after decoding.
    job.frame = frame ? &*frame : nullptr;
    job.sps = &sps;
    job.pps = &active->pps;
    job.picture = picture.get();
    job.poc = poc;
    job.refs = hevc_dpb::resolve_refs(refs.table, dpb_);
    job.pic_context = &pic_context_;
    HEVC_CHECK(hevc_pic::decode_picture(job));
    job.refs.clear();
    if (notes_) notes_->push_back(std::move(note));

    front_.picture_decoded(*active);
    // Counts, for each waiting picture that follows the new one in output order, one more picture
    // decoded ahead of it. The new entry starts at 0.
    for (DpbEntry& entry : dpb_)
        if (entry.needed_for_output && entry.poc > poc) ++entry.latency_count;
    dpb_.push_back(
        {pending.pts, std::move(picture), poc, 0, RefMark::ShortTerm, output_flag, format, std::move(frame)});
    // Runs after the picture has joined the buffer, so it is counted among those waiting.
    return bump(sps, false);
}

}  // namespace slx::hevc
