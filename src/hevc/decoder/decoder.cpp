/*
 * Creates the decoder once the track names HEVC and the front end accepts its extradata, then
 * passes each packet to the front end, which calls finish_picture for each picture it gathers.
 */
#include "hevc/decoder/decoder.hpp"

#include "hevc/bits.hpp"

namespace slx::hevc {

MediaResult<std::unique_ptr<VideoDecoder>> HevcDecoder::create(const TrackInfo& track) {
    if (track.codec != "hevc") return fail_unsupported("not an HEVC stream: " + track.codec);
    auto decoder = std::make_unique<HevcDecoder>();
    HEVC_CHECK(decoder->front_.configure(track.extradata));
    return std::unique_ptr<VideoDecoder>(std::move(decoder));
}

MediaResult<void> HevcDecoder::send_packet(const Packet& packet) {
    return front_.send_packet(packet, [this] { return finish_picture(); });
}

std::optional<VideoFrame> HevcDecoder::receive_frame() { return output_.pop(); }

void HevcDecoder::reset() {
    front_.reset();
    dpb_.clear();
    output_.clear();
}

MediaResult<void> HevcDecoder::drain() {
    HEVC_CHECK(finish_picture());
    while (waiting_for_output() > 0) HEVC_CHECK(output_pictures());
    return {};
}

}  // namespace slx::hevc
