/*
 * Maps container stream codec names to subtitle codecs and builds empty tracks for those streams,
 * giving ASS tracks a script header read from the extradata and PGS tracks fresh presentation
 * state.
 */
#include "subs/track.hpp"

#include "core/utf8.hpp"
#include "subs/text_scan.hpp"

namespace slx::subs {

std::optional<SubtitleCodec> codec_of(std::string_view codec_name) {
    // SubRip and WebVTT both map to the plain Text codec; other codecs than ASS and PGS leave
    // decoder_state as std::monostate.
    if (codec_name == "subrip" || codec_name == "webvtt") return SubtitleCodec::Text;
    if (codec_name == "mov_text") return SubtitleCodec::Mp4Text;
    if (codec_name == "ass") return SubtitleCodec::Ass;
    if (codec_name == "hdmv_pgs") return SubtitleCodec::Pgs;
    return std::nullopt;
}

std::optional<SubtitleTrack> track_for_stream(const TrackInfo& stream) {
    const auto codec = codec_of(stream.codec);
    if (!codec) return std::nullopt;
    SubtitleTrack track;
    track.codec = *codec;
    track.id = stream.id;
    if (*codec == SubtitleCodec::Ass)
        track.decoder_state = ass::parse_header(utf8::decode_lossy(as_text(stream.extradata)));
    if (*codec == SubtitleCodec::Pgs) track.decoder_state = PgsState{};
    return track;
}

}  // namespace slx::subs
