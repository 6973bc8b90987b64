/*
 * Chooses the decoder for a track. video_decoder makes the software decoder on a worker thread for
 * the four known codecs, video_decoder_inline makes it on the calling thread, and both go through
 * with_hardware. with_hardware runs the avcC bit-depth check, then the maker, then offers the
 * result to the hardware provider, and wraps HEVC results so the provider can still take over
 * later. Audio goes straight to the audio chain.
 */
#include "host/decoders.hpp"

#include "codec_audio/chain.hpp"
#include "codec_av1/av1_decoder.hpp"
#include "codec_vp9/vp9_decoder.hpp"
#include "core/decoder/avcc_check.hpp"
#include "h264/decoder/decoder.hpp"
#include "hevc/decoder/decoder.hpp"
#include "par/decoder_proxy.hpp"

namespace slx {
namespace {

// The codecs that get a worker thread of their own.
bool known_video_codec(const std::string& codec) {
    // Exact, lower-case matches only: "AV1" or "av01" do not count.
    return codec == "h264" || codec == "hevc" || codec == "av1" || codec == "vp9";
}

}  // namespace

namespace decoders {

VideoDecoderResult video_by_codec(const TrackInfo& track) {
    if (track.codec == "h264") return h264::new_decoder(track, h264_slice_threads);
    if (track.codec == "hevc") return hevc::HevcDecoder::create(track);
    if (track.codec == "av1") return Av1Decoder::create(track);
    if (track.codec == "vp9") return Vp9Decoder::create(track);
    return fail_unsupported("video codec `" + track.codec + "`");
}

VideoDecoderResult wrap_hevc_hardware(const std::shared_ptr<HardwareVideoProvider>& provider, VideoDecoderResult result,
                                      const TrackInfo& track) {
    // Errors, other codecs and an empty provider pass through as they are.
    if (!result || track.codec != "hevc" || !provider) return result;
    return std::make_unique<FallbackDecoder>(track, std::move(*result), provider);
}

}  // namespace decoders

MediaResult<std::unique_ptr<AudioDecoder>> DesktopDecoders::audio_decoder(const TrackInfo& track) {
    return chain::new_audio_decoder(track);
}

template <class Make>
VideoDecoderResult DesktopDecoders::with_hardware(const TrackInfo& track, Make make) {
    VideoDecoderResult result = [&]() -> VideoDecoderResult {
        // A failed check skips make, so no decoder or worker is made, yet its error still goes
        // through the fallback below.
        if (auto checked = decoder::check_avcc_bit_depth(track); !checked) return std::unexpected(checked.error());
        return make();
    }();
    result = decoder::with_hardware_fallback(std::move(result), hardware_, track);
    return decoders::wrap_hevc_hardware(hardware_, std::move(result), track);
}

VideoDecoderResult DesktopDecoders::video_decoder(const TrackInfo& track) {
    return with_hardware(track, [&]() -> VideoDecoderResult {
        // Unknown codecs get their Unsupported error at once on this thread instead of from a
        // worker.
        if (!known_video_codec(track.codec)) return decoders::video_by_codec(track);
        // The track is copied because the maker runs on another thread after this call returns.
        return par::spawn_decoder_thread([copy = track] { return decoders::video_by_codec(copy); });
    });
}

VideoDecoderResult DesktopDecoders::video_decoder_inline(const TrackInfo& track) {
    return with_hardware(track, [&]() -> VideoDecoderResult {
        // H.264 is made directly with empty arguments, without video_by_codec's slice threads.
        if (track.codec == "h264") return h264::H264Decoder::create(track, {}, {});
        if (track.codec == "av1") return Av1Decoder::create_single(track);
        return decoders::video_by_codec(track);
    });
}

}  // namespace slx
