/*
 * Turns one Matroska TrackEntry payload into a KeptTrack. read_children splits the payload, and
 * each known child sets a field of the track's TrackInfo or of its timing. The Video and Audio
 * children are split again by video_size and audio_params, and their result is attached only when
 * the final track type matches. codec_name maps a CodecID through an exact table first, then
 * prefix rules, and otherwise lowercases it. A damaged child list at either level fails the whole
 * entry, while a missing or unknown type skips it.
 */
#include <utility>

#include "core/arith.hpp"
#include "core/ascii.hpp"
#include "demux/mkv/mkv_ebml.hpp"
#include "demux/mkv/mkv_ids_impl.hpp"
#include "demux/mkv/mkv_tracks_impl.hpp"
#include "demux/tags/tags.hpp"

namespace slx::mkv {

namespace {

// Compared whole and case-sensitively before the prefix rules in codec_name, so an exact entry
// such as V_MPEG4/ISO/AVC wins over the V_MPEG4/ISO/ prefix that would otherwise name it mpeg4.
constexpr std::pair<std::string_view, std::string_view> exact_codecs[] = {
    {"V_AV1", "av1"},
    {"V_VP9", "vp9"},
    {"V_VP8", "vp8"},
    {"V_MPEG4/ISO/AVC", "h264"},
    {"V_MPEGH/ISO/HEVC", "hevc"},
    {"A_OPUS", "opus"},
    {"A_FLAC", "flac"},
    {"A_VORBIS", "vorbis"},
    {"A_AC3", "ac3"},
    {"A_EAC3", "eac3"},
    {"A_MPEG/L1", "mp1"},
    {"A_MPEG/L2", "mp2"},
    {"A_MPEG/L3", "mp3"},
    {"S_ASS", "ass"},
    {"S_SSA", "ass"},
    {"S_TEXT/ASS", "ass"},
    {"S_TEXT/SSA", "ass"},
    {"S_TEXT/UTF8", "subrip"},
    {"S_TEXT/WEBVTT", "webvtt"},
    {"D_WEBVTT/CAPTIONS", "webvtt"},
    {"D_WEBVTT/SUBTITLES", "webvtt"},
    {"S_HDMV/PGS", "hdmv_pgs"},
};

// Only types 1, 2 and 17 are kept; any other value gives nullopt, which makes track_entry skip the
// entry.
std::optional<TrackKind> kind_of(uint64_t track_type) {
    switch (track_type) {
        case 1: return TrackKind::Video;
        case 2: return TrackKind::Audio;
        case 17: return TrackKind::Subtitle;
        default: return std::nullopt;
    }
}

// Fields missing from the Video element stay at VideoSize's defaults, a repeated PixelWidth or
// PixelHeight keeps its last value, and the cast keeps only the low 32 bits.
MediaResult<VideoSize> video_size(std::span<const uint8_t> payload) {
    auto children = read_children(payload);
    if (!children) return std::unexpected(std::move(children.error()));
    VideoSize size;
    for (const Child& c : *children) {
        if (c.id == id::pixel_width) size.width = static_cast<uint32_t>(read_uint(c.payload));
        if (c.id == id::pixel_height) size.height = static_cast<uint32_t>(read_uint(c.payload));
    }
    return size;
}

MediaResult<AudioParams> audio_params(std::span<const uint8_t> payload) {
    auto children = read_children(payload);
    if (!children) return std::unexpected(std::move(children.error()));
    // Defaults used when the element leaves a field out: an empty Audio element gives 8000 Hz and
    // one channel, as the tests expect.
    double frequency = 8000.0;
    uint16_t channels = 1;
    for (const Child& c : *children) {
        if (c.id == id::sampling_frequency) frequency = read_float(c.payload);
        if (c.id == id::channels) channels = static_cast<uint16_t>(read_uint(c.payload));
    }
    // sat_cast clamps the frequency into uint32_t; per the tests, -5.0 gives 0 and 1e300 gives
    // 4294967295.
    return AudioParams{sat_cast<uint32_t>(frequency), channels};
}

}  // namespace

std::string codec_name(std::string_view codec_id) {
    for (const auto& [matroska, name] : exact_codecs)
        if (codec_id == matroska) return std::string(name);
    // Any CodecID beginning with A_AAC, such as A_AAC/MPEG2/LC/SBR, is aac.
    if (codec_id.starts_with("A_AAC")) return "aac";
    // V_MPEG4/ISO/ followed by anything, even nothing, is mpeg4; V_MPEG4/ISO without the slash
    // falls through to the lowercase rule.
    if (codec_id.size() >= 12 && codec_id.starts_with("V_MPEG4/ISO/")) return "mpeg4";
    // Unknown ids come back lowercased, so V_MS/VFW/FOURCC becomes v_ms/vfw/fourcc and an empty id
    // stays empty.
    return ascii::lower(codec_id);
}

MediaResult<std::optional<KeptTrack>> track_entry(std::span<const uint8_t> payload, uint32_t num, uint32_t den) {
    auto children = read_children(payload);
    if (!children) return std::unexpected(std::move(children.error()));

    KeptTrack kept;
    TrackInfo& info = kept.info;
    info.time_base = {num, den};
    std::optional<TrackKind> kind;
    std::optional<VideoSize> video;
    std::optional<AudioParams> audio;
    // Children are handled in file order, so a repeated child overwrites the earlier one and the
    // last TrackType decides whether the entry is kept.
    for (const Child& c : *children) {
        switch (c.id) {
            case id::track_type: kind = kind_of(read_uint(c.payload)); break;
            case id::track_number: kept.timing.track_number = read_uint(c.payload); break;
            case id::codec_id: info.codec = codec_name(read_text(c.payload)); break;
            case id::codec_private: info.extradata.assign(c.payload.begin(), c.payload.end()); break;
            case id::language: {
                auto language = read_text(c.payload);
                // und leaves the language empty; a later und also clears an earlier real language.
                if (language == "und") {
                    info.language.reset();
                } else {
                    info.language = std::move(language);
                }
                break;
            }
            case id::default_duration: kept.timing.default_duration = read_uint(c.payload); break;
            // CodecDelay arrives in nanoseconds; dividing by 1000 gives microseconds, so 6500000
            // becomes 6500.
            case id::codec_delay: kept.timing.codec_delay = sat_int<int64_t>(read_uint(c.payload) / 1000); break;
            case id::video: {
                auto size = video_size(c.payload);
                // A broken Video or Audio child fails the entry even when its type would be
                // skipped, because the type is checked only after the loop.
                if (!size) return std::unexpected(std::move(size.error()));
                video = *size;
                break;
            }
            case id::audio: {
                auto params = audio_params(c.payload);
                if (!params) return std::unexpected(std::move(params.error()));
                audio = *params;
                break;
            }
            default: break;
        }
    }
    // Skipping comes before the number check, so an unknown type without a TrackNumber is skipped
    // rather than reported as an error.
    if (!kind) return std::nullopt;
    if (kept.timing.track_number == 0) return fail_invalid("track without a number");
    info.kind = *kind;
    // The id keeps only the low 32 bits: track number 0x100000002 gives id 2.
    info.id = static_cast<uint32_t>(kept.timing.track_number);
    // Parameters of the wrong kind are dropped, so an Audio element on a video track leaves
    // info.audio empty.
    if (*kind == TrackKind::Video) info.video = video;
    if (*kind == TrackKind::Audio) info.audio = audio;
    return kept;
}

}  // namespace slx::mkv
