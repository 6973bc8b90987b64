/*
 * Picks an audio decoder by a track's codec name. PCM gets a PcmDecoder directly, once its
 * parameters are checked. Opus, FLAC and Vorbis are built unwrapped and then wrapped in an
 * InbandHeaderDecoder, while AAC and the MPEG audio layers go to the general decoder bare.
 * decoder_from_params builds the same Opus or general decoder without the wrapper.
 */
#include "codec_audio/chain.hpp"

#include "codec_audio/inband_header_decoder.hpp"
#include "codec_audio/pcm_decoder.hpp"

namespace slx::chain {

namespace {

// A ninth channel is refused as unsupported.
constexpr uint16_t pcm_max_channels = 8;

MediaResult<std::unique_ptr<AudioDecoder>> new_pcm_decoder(const TrackInfo& track) {
    if (!track.audio) return fail_invalid("PCM stream without audio parameters");
    const AudioParams& audio = *track.audio;
    if (audio.channels == 0 || audio.channels > pcm_max_channels || audio.sample_rate == 0)
        return fail_unsupported("PCM with " + std::to_string(audio.channels) + " channels");
    const auto format = pcm_format(track.codec);
    // The parameter checks come first, so a pcm_ codec the format table lacks, such as pcm_s16be,
    // is only reported as unsupported once its parameters pass.
    if (!format) return fail_unsupported("audio codec `" + track.codec + "`");
    return std::make_unique<PcmDecoder>(audio.sample_rate, audio.channels, *format);
}

MediaResult<std::unique_ptr<AudioDecoder>> wrapped(const TrackInfo& track,
                                                   MediaResult<std::unique_ptr<AudioDecoder>> inner) {
    // A failed inner decoder passes through with its own error and is never wrapped.
    if (!inner) return inner;
    return std::make_unique<InbandHeaderDecoder>(track, std::move(*inner));
}

}  // namespace

MediaResult<std::unique_ptr<AudioDecoder>> new_audio_decoder(const TrackInfo& track) {
    if (track.kind != TrackKind::Audio) return fail_invalid("not an audio stream");
    const std::string& codec = track.codec;
    if (codec == "opus") return wrapped(track, new_opus_decoder(track.extradata));
    if (codec.starts_with("pcm_")) return new_pcm_decoder(track);
    if (codec == "flac" || codec == "vorbis") return wrapped(track, new_general_decoder(track));
    if (codec == "aac" || codec == "mp1" || codec == "mp2" || codec == "mp3") return new_general_decoder(track);
    return fail_unsupported("audio codec `" + codec + "`");
}

MediaResult<std::unique_ptr<AudioDecoder>> decoder_from_params(const TrackInfo& track) {
    if (track.codec == "opus") return new_opus_decoder(track.extradata);
    return new_general_decoder(track);
}

}  // namespace slx::chain
