#pragma once

// A subtitle track as the session keeps it, and the decoding of its packets.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "core/media_types.hpp"
#include "subs/ass_script.hpp"
#include "subs/cue.hpp"
#include "subs/pgs.hpp"

namespace slx {

struct SubtitleTrack {
    SubtitleCodec codec = SubtitleCodec::Text;
    // The script header of an ASS track, the presentation state of a PGS track.
    std::variant<std::monostate, AssScript, PgsState> decoder_state;
    std::string label;
    uint32_t id = 0;
    std::vector<Cue> cues;  // sorted by start, at most max_cues
    // What the session shows in its track list.
    std::optional<std::string> language;
    bool side_file = false;
};

namespace subs {

inline constexpr int64_t text_default_duration_us = 3'000'000;
inline constexpr int64_t pgs_default_duration_us = 60'000'000;

// The codec of a stream's codec name, or nothing for streams that carry no subtitles.
std::optional<SubtitleCodec> codec_of(std::string_view codec_name);

// A new, empty track for a container stream as the session creates it (id,
// codec and decoder state; an ASS script header read from the extradata,
// invalid UTF-8 replaced), or nothing for streams that carry no subtitles.
std::optional<SubtitleTrack> track_for_stream(const TrackInfo& stream);

// Turns one packet of the track into at most one cue and inserts it; a new
// picture also ends the pictures still showing. Bad packets are ignored.
void decode_packet(SubtitleTrack& track, const Packet& packet);

// The cue text of a plain-text packet: "\N" and "\n" as line breaks, cleaned.
std::optional<std::string> plain_text(std::span<const uint8_t> data);

}  // namespace subs

namespace vtt {

// The cue text of an MP4 WebVTT sample: the "payl" texts of its "vttc" boxes.
std::optional<std::string> decode_mp4_sample(std::span<const uint8_t> data);

}  // namespace vtt
}  // namespace slx
