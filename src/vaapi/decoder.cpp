#include "vaapi/decoder.hpp"

#include "hevc/stream.hpp"

namespace slx::vaapi {

namespace {

enum NalType : uint8_t { Sps = 33, Pps = 34, EndOfSequence = 36, EndOfBitstream = 37 };

}  // namespace

MediaResult<std::unique_ptr<VideoDecoder>> VaapiHevcDecoder::create(std::shared_ptr<VaDisplay> display,
                                                                    const TrackInfo& track) {
    auto decoder = std::make_unique<VaapiHevcDecoder>(std::move(display));
    const hevc::hevc_stream::HvccRecord record = hevc::hevc_stream::read_hvcc(track.extradata);
    decoder->nal_length_size_ = record.nal_length_size;
    for (std::span<const uint8_t> nal : record.nal_units) HEVC_CHECK(decoder->store_parameter_set(nal));
    return std::unique_ptr<VideoDecoder>(std::move(decoder));
}

MediaResult<void> VaapiHevcDecoder::store_parameter_set(std::span<const uint8_t> nal) {
    return parameter_sets_.store(nal);
}

std::optional<hevc::ParameterSets> VaapiHevcDecoder::lookup_parameter_sets(uint32_t pps_id) const {
    return parameter_sets_.lookup(pps_id);
}

MediaResult<void> VaapiHevcDecoder::send_packet(const Packet& packet) {
    MediaResult<void> first;
    for (std::span<const uint8_t> nal : hevc::hevc_stream::split_packet(packet.data, nal_length_size_))
        if (auto handled = handle_nal(nal, packet.pts); !handled && first) first = std::move(handled);
    // A packet is one access unit: its picture is complete.
    if (auto finished = finish_picture(); !finished && first) first = std::move(finished);
    return first;
}

MediaResult<void> VaapiHevcDecoder::handle_nal(std::span<const uint8_t> nal, int64_t pts) {
    if (hevc::hevc_stream::skipped_unit(nal)) return {};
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
    if (hevc::is_slice_nal(type)) return handle_slice(nal, pts);
    return {};
}

MediaResult<void> VaapiHevcDecoder::handle_slice(std::span<const uint8_t> nal, int64_t pts) {
    const hevc::HevcSliceHeader* previous =
        pending_ && !pending_->headers.empty() ? &pending_->headers.back() : nullptr;
    HEVC_TRY(header, hevc::hevc_slice::parse_slice_segment_header(
                         nal, [this](uint32_t id) { return lookup_parameter_sets(id); }, previous));
    if (header.first_slice_segment_in_pic_flag) {
        HEVC_CHECK(finish_picture());
        const std::optional<hevc::ParameterSets> sets = lookup_parameter_sets(header.slice_pic_parameter_set_id);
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

std::optional<VideoFrame> VaapiHevcDecoder::receive_frame() { return output_.pop(); }

void VaapiHevcDecoder::reset() {
    pending_.reset();
    dpb_.clear();
    output_.clear();
    prev_tid0_poc_ = {};
    first_picture_ = true;
    after_end_of_sequence_ = false;
}

MediaResult<void> VaapiHevcDecoder::drain() {
    HEVC_CHECK(finish_picture());
    return output_all();
}

}  // namespace slx::vaapi
