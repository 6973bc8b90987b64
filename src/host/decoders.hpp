#pragma once

// The desktop's decoder factory: which decoder serves a codec, whether it
// runs on a worker thread of its own or on the caller's thread, and when the
// hardware provider takes over from software.

#include <memory>

#include "core/decoder/hardware_fallback.hpp"
#include "core/decoder/hardware_provider.hpp"
#include "core/decoder_factory.hpp"

namespace slx {

class DesktopDecoders final : public DecoderFactory {
public:
    // `hardware` may be empty: then software decoding is all there is.
    explicit DesktopDecoders(std::shared_ptr<HardwareVideoProvider> hardware) : hardware_(std::move(hardware)) {}

    MediaResult<std::unique_ptr<AudioDecoder>> audio_decoder(const TrackInfo& track) override;
    VideoDecoderResult video_decoder(const TrackInfo& track) override;
    VideoDecoderResult video_decoder_inline(const TrackInfo& track) override;

private:
    // The pre-check, then `make`, then hardware at creation and later.
    template <class Make>
    VideoDecoderResult with_hardware(const TrackInfo& track, Make make);

    std::shared_ptr<HardwareVideoProvider> hardware_;
};

namespace decoders {

// The threads an H.264 decoder made by video_by_codec parses slices on.
inline constexpr size_t h264_slice_threads = 2;

// The software decoder for the track's codec ("h264" with its slice threads
// and frame sink, "av1", "vp9"), made on the calling thread; any other codec is Unsupported "video codec `…`".
VideoDecoderResult video_by_codec(const TrackInfo& track);

// An HEVC decoder goes inside a FallbackDecoder that moves to the provider
// should the software decoder refuse the stream later; everything else
// passes unchanged.
VideoDecoderResult wrap_hevc_hardware(const std::shared_ptr<HardwareVideoProvider>& provider, VideoDecoderResult result,
                                      const TrackInfo& track);

}  // namespace decoders
}  // namespace slx
