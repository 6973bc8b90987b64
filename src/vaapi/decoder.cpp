/*
 * Connects VaapiHevcDecoder's VideoDecoder interface to the shared HEVC front end. The front end
 * is configured from the track's extradata and given each packet, calling finish_picture when a
 * picture is complete. Drain finishes the last picture and outputs all waiting ones.
 */
#include "vaapi/decoder.hpp"

#include "hevc/bits.hpp"

namespace slx::vaapi {

MediaResult<std::unique_ptr<VideoDecoder>> VaapiHevcDecoder::create(std::shared_ptr<VaDisplay> display,
                                                                    const TrackInfo& track) {
    auto decoder = std::make_unique<VaapiHevcDecoder>(std::move(display));
    HEVC_CHECK(decoder->front_.configure(track.extradata));
    return std::unique_ptr<VideoDecoder>(std::move(decoder));
}

MediaResult<void> VaapiHevcDecoder::send_packet(const Packet& packet) {
    return front_.send_packet(packet, [this] { return finish_picture(); });
}

std::optional<VideoFrame> VaapiHevcDecoder::receive_frame() { return output_.pop(); }

// The VA-API context in va_ is not touched, so decoding after a reset reuses it.
void VaapiHevcDecoder::reset() {
    front_.reset();
    dpb_.clear();
    output_.clear();
}

MediaResult<void> VaapiHevcDecoder::drain() {
    HEVC_CHECK(finish_picture());
    return output_all();
}

}  // namespace slx::vaapi
