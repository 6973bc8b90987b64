#pragma once

// The first sample entry of an "stsd": codec name, codec data and the audio or
// video parameters of a track.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/media_types.hpp"
#include "demux/mp4/mp4_box.hpp"

namespace slx::mp4 {

struct SampleDescription {
    std::string codec;
    std::vector<uint8_t> extradata;
    std::optional<VideoSize> video;
    std::optional<AudioParams> audio;
};

// nullopt for an "stsd" without entries (the track is dropped).
MediaResult<std::optional<SampleDescription>> read_sample_description(const ChildBox& stsd, TrackKind kind);

struct EsdsInfo {
    uint8_t object_type = 0;  // 0 when no decoder config came before the specific info
    std::vector<uint8_t> decoder_specific;
};

MediaResult<EsdsInfo> parse_esds(std::span<const uint8_t> payload);

// The codec name of a sample entry type, before "esds" refines "mp4a".
std::string codec_name(uint32_t entry_type);

}  // namespace slx::mp4
