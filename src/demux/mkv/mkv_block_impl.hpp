#pragma once

// Matroska SimpleBlock and BlockGroup payloads, with every lacing mode, into packets.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/error.hpp"
#include "core/media_types.hpp"
#include "demux/mkv/mkv_tracks_impl.hpp"

namespace slx::mkv {

// What block parsing needs of the demuxer: the kept tracks and the clock.
struct BlockContext {
    // Sorted by track number; of tracks with the same number the first in
    // file order comes first and is the one blocks go to.
    std::span<const MkvTrack> tracks;
    TimeBase time_base;

    const MkvTrack* find(uint64_t track_number) const;
};

// The fixed fields at the start of a Block or SimpleBlock.
struct BlockHead {
    uint64_t track_number = 0;
    uint8_t number_len = 0;
    int16_t relative = 0;  // ticks after the cluster timestamp
    uint8_t flags = 0;
};

// UnexpectedEof when fewer than 3 bytes follow the track number.
MediaResult<BlockHead> read_block_head(std::span<const uint8_t> bytes);

// Ticks to microseconds, less the track's codec delay.
int64_t block_micros(TimeBase time_base, int64_t ticks, int64_t codec_delay);
// Cluster timestamp plus a relative timestamp; negative results stay negative.
int64_t block_ticks(uint64_t cluster_timestamp, int16_t relative);

enum class KeyMode : uint8_t { NonKey = 0, Key = 1, FromFlags = 2 };

// The packets of one Block or SimpleBlock in frame order; none for a track
// that was not kept.
MediaResult<std::vector<Packet>> parse_block(const BlockContext& context, std::span<const uint8_t> bytes,
                                             uint64_t cluster_timestamp, KeyMode key_mode,
                                             std::optional<uint64_t> block_duration);

// The packets of a BlockGroup's Block, with its duration, reference and padding.
MediaResult<std::vector<Packet>> parse_block_group(const BlockContext& context, std::span<const uint8_t> payload,
                                                   uint64_t cluster_timestamp);

}  // namespace slx::mkv
