#pragma once

// One "trak" box: its track description and its sample index.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/error.hpp"
#include "core/media_types.hpp"
#include "demux/mp4/mp4_sample_index.hpp"

namespace slx::mp4 {

struct Mp4Track {
    TrackInfo info;
    SampleIndex index;
};

// What an edit list says about a track, in media ticks.
struct EditList {
    int64_t shift = 0;
    std::optional<int64_t> duration;
};

// nullopt for a track that is dropped (another handler, no sample entry).
// `file_room` is how many samples the file may still add.
MediaResult<std::optional<Mp4Track>> parse_trak(std::span<const uint8_t> payload, uint32_t movie_timescale,
                                                size_t file_room);

// The edit shift and duration from an "edts" payload.
MediaResult<EditList> read_edit_list(std::span<const uint8_t> edts, uint32_t movie_timescale, uint32_t media_timescale);

// The three-letter language of a media header; none for "und" and codes
// that are not three lower-case letters.
std::optional<std::string> language_code(uint16_t packed);

// A duration in media ticks as microseconds; absent below 1 tick.
std::optional<int64_t> duration_micros(TimeBase time_base, int64_t ticks);

}  // namespace slx::mp4
