#pragma once

// The framing of HEVC in MP4 and Matroska: the hvcC record and packets of
// length-prefixed NAL units.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace slx::hevc::hevc_stream {

struct HvccRecord {
    size_t nal_length_size = 4;
    // The NAL units of its arrays that lie wholly inside the record, in order.
    std::vector<std::span<const uint8_t>> nal_units;
};

HvccRecord read_hvcc(std::span<const uint8_t> record);

// Units a decoder skips without a word: too short for a header, the
// forbidden bit set, TemporalId 0 - 1, or another layer.
inline bool skipped_unit(std::span<const uint8_t> nal) {
    if (nal.size() < 2) return true;
    const uint8_t h = nal[0];
    const uint8_t l = nal[1];
    return (h & 0x80) || (l & 7) == 0 || (((h & 1) << 5) | (l >> 3)) != 0;
}

// The NAL units of a packet; a unit whose length runs past the end is cut there.
std::vector<std::span<const uint8_t>> split_packet(std::span<const uint8_t> packet, size_t nal_length_size);

}  // namespace slx::hevc::hevc_stream
