#include "hevc/decoder/decoder.hpp"

#include "hevc/bits.hpp"
#include "hevc/stream.hpp"

namespace slx::hevc {
namespace {

enum NalType : uint8_t { Sps = 33, Pps = 34, EndOfSequence = 36, EndOfBitstream = 37 };

void keep_first(MediaResult<void>& first, MediaResult<void> result) {
    if (first && !result) first = std::move(result);
}

}  // namespace

MediaResult<std::unique_ptr<VideoDecoder>> HevcDecoder::create(const TrackInfo& track) {
    if (track.codec != "hevc") return fail_unsupported("not an HEVC stream: " + track.codec);
    auto decoder = std::make_unique<HevcDecoder>();
    const hevc_stream::HvccRecord record = hevc_stream::read_hvcc(track.extradata);
    decoder->nal_length_size_ = record.nal_length_size;
    for (std::span<const uint8_t> nal : record.nal_units) HEVC_CHECK(decoder->store_parameter_set(nal));
    return std::unique_ptr<VideoDecoder>(std::move(decoder));
}

MediaResult<void> HevcDecoder::store_parameter_set(std::span<const uint8_t> nal) { return parameter_sets_.store(nal); }

std::optional<ParameterSets> HevcDecoder::lookup_parameter_sets(uint32_t pps_id) const {
    return parameter_sets_.lookup(pps_id);
}

MediaResult<void> HevcDecoder::send_packet(const Packet& packet) {
    MediaResult<void> first;
    for (std::span<const uint8_t> nal : hevc_stream::split_packet(packet.data, nal_length_size_))
        keep_first(first, handle_nal(nal, packet.pts));
    keep_first(first, finish_picture());
    return first;
}

MediaResult<void> HevcDecoder::handle_nal(std::span<const uint8_t> nal, int64_t pts) {
    if (hevc_stream::skipped_unit(nal)) return {};
    const uint8_t type = nal[0] >> 1;
    if (type == Sps || type == Pps) {
        HEVC_CHECK(finish_picture());
        return store_parameter_set(nal);
    }
    if (type == EndOfSequence || type == EndOfBitstream) {
        HEVC_CHECK(finish_picture());
        after_end_of_sequence_ = true;
        return {};
    }
    if (is_slice_nal(type)) return handle_slice(nal, pts);
    return {};
}

MediaResult<void> HevcDecoder::handle_slice(std::span<const uint8_t> nal, int64_t pts) {
    const HevcSliceHeader* previous = pending_ ? &pending_->headers.back() : nullptr;
    HEVC_TRY(header, hevc_slice::parse_slice_segment_header(
                         nal, [this](uint32_t id) { return lookup_parameter_sets(id); }, previous));
    if (header.first_slice_segment_in_pic_flag) {
        HEVC_CHECK(finish_picture());
        const std::optional<ParameterSets> sets = lookup_parameter_sets(header.slice_pic_parameter_set_id);
        pending_.emplace();
        pending_->pts = pts;
        pending_->max_segments = sets ? sets->sps.pic_size_in_ctbs() : 0;
    }
    // A picture has at most one segment per CTB; more can only be damage.
    if (!pending_ || pending_->headers.size() >= pending_->max_segments) return {};
    pending_->nal_units.emplace_back(nal.begin(), nal.end());
    pending_->headers.push_back(std::move(header));
    return {};
}

std::optional<VideoFrame> HevcDecoder::receive_frame() { return output_.pop(); }

void HevcDecoder::reset() {
    pending_.reset();
    dpb_.clear();
    output_.clear();
    prev_tid0_poc_ = {};
    first_picture_ = true;
    after_end_of_sequence_ = false;
}

MediaResult<void> HevcDecoder::drain() {
    HEVC_CHECK(finish_picture());
    while (waiting_for_output() > 0) HEVC_CHECK(output_pictures());
    return {};
}

}  // namespace slx::hevc
