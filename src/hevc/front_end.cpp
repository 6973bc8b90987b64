/*
 * Splits length-prefixed packets into NAL units, stores parameter sets and gathers the slice
 * segments of one picture at a time into pending_. The finish callback runs wherever a picture may
 * end: before parameter sets, end of sequence or bitstream, a first slice segment, and after every
 * packet. take_picture moves the gathered picture out with fresh copies of its PPS and SPS,
 * decides NoRaslOutputFlag, drops pictures that cannot be decoded and derives the POC.
 * picture_decoded then records the state the next POC needs, and reset returns to the start of a
 * stream.
 */
#include "hevc/front_end.hpp"

#include "hevc/bits.hpp"
#include "hevc/stream.hpp"

namespace slx::hevc {
namespace {

// H.265 NAL unit types for SPS, PPS, end of sequence and end of bitstream.
enum NalType : uint8_t { Sps = 33, Pps = 34, EndOfSequence = 36, EndOfBitstream = 37 };

void keep_first(MediaResult<void>& first, MediaResult<void> result) {
    // Keeps the first failure. Later results are ignored, and a success never replaces a failure.
    if (first && !result) first = std::move(result);
}

}  // namespace

MediaResult<void> PictureFrontEnd::configure(std::span<const uint8_t> hvcc) {
    const hevc_stream::HvccRecord record = hevc_stream::read_hvcc(hvcc);
    nal_length_size_ = record.nal_length_size;
    // The first parameter set that fails to store ends configuration.
    for (std::span<const uint8_t> nal : record.nal_units) HEVC_CHECK(parameter_sets_.store(nal));
    return {};
}

MediaResult<void> PictureFrontEnd::send_packet(const Packet& packet, const FinishPicture& finish) {
    MediaResult<void> first;
    for (std::span<const uint8_t> nal : hevc_stream::split_packet(packet.data, nal_length_size_))
        keep_first(first, handle_nal(nal, packet.pts, finish));
    // finish also runs after the packet's last unit.
    keep_first(first, finish());
    return first;
}

MediaResult<void> PictureFrontEnd::handle_nal(std::span<const uint8_t> nal, int64_t pts, const FinishPicture& finish) {
    if (hevc_stream::skipped_unit(nal)) return {};
    // The first header byte shifted right by one gives the unit type.
    const uint8_t type = nal[0] >> 1;
    if (type == Sps || type == Pps) {
        // The pending picture is finished before a parameter set can change.
        HEVC_CHECK(finish());
        return parameter_sets_.store(nal);
    }
    if (type == EndOfSequence || type == EndOfBitstream) {
        HEVC_CHECK(finish());
        // The next IRAP, if it is a CRA, then counts as starting a new sequence.
        after_end_of_sequence_ = true;
        return {};
    }
    if (is_slice_nal(type)) return handle_slice(nal, pts, finish);
    return {};
}

MediaResult<void> PictureFrontEnd::handle_slice(std::span<const uint8_t> nal, int64_t pts,
                                                const FinishPicture& finish) {
    // The pending picture's last header goes to the parser, or null when there is none.
    const HevcSliceHeader* previous = pending_ && !pending_->headers.empty() ? &pending_->headers.back() : nullptr;
    HEVC_TRY(header, hevc_slice::parse_slice_segment_header(
                         nal, [this](uint32_t id) { return parameter_sets_.lookup(id); }, previous));
    if (header.first_slice_segment_in_pic_flag) {
        HEVC_CHECK(finish());
        const std::optional<ParameterSets> sets = parameter_sets_.lookup(header.slice_pic_parameter_set_id);
        pending_.emplace();
        pending_->pts = pts;
        // If the PPS lookup fails, the limit is 0 and every segment of the picture is dropped.
        pending_->max_segments = sets ? sets->sps.pic_size_in_ctbs() : 0;
    }
    // A picture has at most one segment per CTB; more can only be damage.
    if (!pending_ || pending_->headers.size() >= pending_->max_segments) return {};
    pending_->nal_units.emplace_back(nal.begin(), nal.end());
    pending_->headers.push_back(std::move(header));
    return {};
}

MediaResult<std::optional<ActivePicture>> PictureFrontEnd::take_picture() {
    const std::optional<ActivePicture> none;
    if (!pending_) return none;
    ActivePicture picture;
    picture.pending = std::move(*pending_);
    pending_.reset();
    // pending_ is cleared even when the picture is empty.
    if (picture.pending.headers.empty()) return none;
    const HevcSliceHeader& header = picture.pending.headers.front();

    const std::optional<HevcPps>& pps_slot = parameter_sets_.pps(header.slice_pic_parameter_set_id);
    if (!pps_slot) return fail_invalid("PPS vanished");
    const std::optional<HevcSps>& sps_slot = parameter_sets_.sps(pps_slot->pps_seq_parameter_set_id);
    if (!sps_slot) return fail_invalid("SPS vanished");
    picture.pps = hevc_ps::clone_pps(*pps_slot);
    picture.sps = hevc_ps::clone_sps(*sps_slot);

    const uint8_t type = header.nal_unit_type;
    if (is_irap(type)) {
        // Type 21 is CRA. Every other IRAP type sets the flag, and CRA sets it only for the first
        // picture or after an end of sequence.
        picture.irap_no_rasl = type != 21 || first_picture_ || after_end_of_sequence_;
        no_rasl_output_ = picture.irap_no_rasl;
    } else if (first_picture_ || (is_rasl(type) && no_rasl_output_)) {
        return none;
    }
    // Checked only for a picture that is decoded: a dropped one costs nothing.
    HEVC_CHECK(hevc_ps::check_tile_grid(picture.pps, picture.sps));
    HEVC_TRY(poc, hevc_dpb::picture_order_count(header.slice_pic_order_cnt_lsb, picture.sps.max_pic_order_cnt_lsb,
                                                prev_tid0_poc_, picture.irap_no_rasl));
    picture.poc = poc;
    picture.first = first_picture_;
    // Decides whether this picture's POC updates prev_tid0_poc_ once it is decoded.
    picture.anchors_poc = anchors_poc(header);
    return picture;
}

void PictureFrontEnd::picture_decoded(const ActivePicture& picture) {
    first_picture_ = false;
    after_end_of_sequence_ = false;
    // Only anchoring pictures change the base the next POC is derived from.
    if (picture.anchors_poc) prev_tid0_poc_ = hevc_dpb::poc_split(picture.poc, picture.sps.max_pic_order_cnt_lsb);
}

// Clears all stream state, so the next picture is treated as the first.
void PictureFrontEnd::reset() {
    pending_.reset();
    prev_tid0_poc_ = {};
    first_picture_ = true;
    after_end_of_sequence_ = false;
    no_rasl_output_ = false;
}

}  // namespace slx::hevc
