#pragma once

// Matroska TrackEntry elements: the TrackInfo of a track and its timing.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/error.hpp"
#include "core/media_types.hpp"

namespace slx::mkv {

struct MkvTrack {
    uint64_t track_number = 0;
    uint64_t default_duration = 0;  // nanoseconds, 0 when absent
    int64_t codec_delay = 0;        // microseconds subtracted from every timestamp
};

struct KeptTrack {
    MkvTrack timing;
    TrackInfo info;
};

// The player's short codec name for a CodecID.
std::string codec_name(std::string_view codec_id);

// One TrackEntry payload; nullopt for an entry that is skipped (a type other
// than video, audio or subtitle).
MediaResult<std::optional<KeptTrack>> track_entry(std::span<const uint8_t> payload, uint32_t num, uint32_t den);

}  // namespace slx::mkv
