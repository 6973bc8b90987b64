#pragma once

// The "fLaC" marker and the metadata blocks in front of the first FLAC frame.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/error.hpp"
#include "core/tags.hpp"
#include "demux/io.hpp"

namespace slx {

struct SeekPoint {
    uint64_t sample = 0;
    uint64_t offset = 0;  // from the first frame

    bool operator==(const SeekPoint&) const = default;
};

// The STREAMINFO fields the reader uses.
struct FlacStreamInfo {
    static constexpr size_t size = 34;

    uint32_t min_block_size = 0;
    uint32_t max_block_size = 0;
    uint32_t sample_rate = 0;
    uint16_t channels = 0;
    uint64_t total_samples = 0;  // 0: unknown

    static FlacStreamInfo parse(std::span<const uint8_t, size> body);
};

struct FlacMetadata {
    std::optional<std::array<uint8_t, FlacStreamInfo::size>> streaminfo;
    std::vector<SeekPoint> seek_points;
    uint64_t data_start = 0;  // just after the last block read
};

namespace flac {

// Reads the marker at `start` and the blocks after it; comments and pictures
// go into `tags`. Fails with "not a FLAC file" without the marker.
MediaResult<FlacMetadata> read_metadata(SourceReader& reader, uint64_t start, MediaTags& tags);

// The whole 18-byte points of a SEEKTABLE body, placeholders dropped.
std::vector<SeekPoint> parse_seek_table(std::span<const uint8_t> body);

}  // namespace flac
}  // namespace slx
