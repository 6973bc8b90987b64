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

// The NAL units of a packet; a unit whose length runs past the end is cut there.
std::vector<std::span<const uint8_t>> split_packet(std::span<const uint8_t> packet, size_t nal_length_size);

}  // namespace slx::hevc::hevc_stream
