#pragma once

#include <memory>

#include "core/decoder/output_queue.hpp"
#include "core/media_types.hpp"
#include "core/video_decoder.hpp"

namespace slx {

namespace vp9 {
class Vp9Package;
}

// VP9 through the platform decoder. Refuses what the player does not show
// (profiles 1 and 3, 12-bit, RGB, oversized pictures, inter frames before the
// first key frame) from the frame headers, before the decoder sees them, and
// stamps the stream's colour description on every frame.
class Vp9Decoder final : public VideoDecoder {
public:
    static MediaResult<std::unique_ptr<VideoDecoder>> create(const TrackInfo& track);
    ~Vp9Decoder() override;

    MediaResult<void> send_packet(const Packet& packet) override;
    std::optional<VideoFrame> receive_frame() override;
    void reset() override;
    MediaResult<void> drain() override;
    size_t queued() const override;

private:
    explicit Vp9Decoder(std::unique_ptr<vp9::Vp9Package> decoder);
    MediaResult<void> decode(const Packet& packet, size_t frame_count);
    void restart();

    std::unique_ptr<vp9::Vp9Package> decoder_;
    FrameQueue queue_;
    bool started_ = false;
    bool full_range_ = false;
    bool size_rule_ = true;
    ColorMatrix matrix_ = ColorMatrix::Bt601;
};

}  // namespace slx
