#pragma once

// Moving a video track to the hardware decoder when software decoding refuses
// it, at creation or part-way through the stream.

#include <memory>
#include <vector>

#include "core/decoder/hardware_provider.hpp"
#include "core/error.hpp"
#include "core/media_types.hpp"
#include "core/video_decoder.hpp"

namespace slx {

using VideoDecoderResult = MediaResult<std::unique_ptr<VideoDecoder>>;

namespace decoder {

// A decoder, or an error other than Unsupported, is answered unchanged. An
// Unsupported for an H.264 or HEVC track goes to the provider, if any: its
// reason is appended to the software's message, or its decoder (or error)
// answered instead.
VideoDecoderResult with_hardware_fallback(VideoDecoderResult software,
                                          const std::shared_ptr<HardwareVideoProvider>& provider,
                                          const TrackInfo& track);

}  // namespace decoder

// Decodes in software and moves to the provider's decoder for good the first
// time the software decoder answers Unsupported, replaying the packets since
// the last key frame into it.
class FallbackDecoder final : public VideoDecoder {
public:
    // At most this many packets, and this many bytes, are kept for the replay;
    // a run of packets beyond either is replayed only up to that point.
    static constexpr size_t max_replay_packets = 256;
    static constexpr size_t max_replay_bytes = size_t{64} << 20;

    FallbackDecoder(TrackInfo track, std::unique_ptr<VideoDecoder> software,
                    std::shared_ptr<HardwareVideoProvider> provider);

    MediaResult<void> send_packet(const Packet& packet) override;
    std::optional<VideoFrame> receive_frame() override;
    void reset() override;
    MediaResult<void> drain() override;
    size_t queued() const override;

private:
    VideoDecoder& active() const { return hardware_ ? *hardware_ : *software_; }
    void remember(const Packet& packet);
    void forget_replay();
    MediaResult<void> switch_to_hardware(const MediaError& refusal);
    // An Unsupported answer of the software decoder moves to the provider.
    MediaResult<void> take_refusal(MediaResult<void> result);

    TrackInfo track_;
    std::vector<Packet> replay_;
    size_t replay_bytes_ = 0;
    bool replay_full_ = false;  // a packet did not fit: the run is kept only up to it
    std::unique_ptr<VideoDecoder> software_;
    std::shared_ptr<HardwareVideoProvider> provider_;
    std::unique_ptr<VideoDecoder> hardware_;
};

}  // namespace slx
