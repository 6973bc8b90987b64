#pragma once

// Frame headers of bare MPEG audio (layers I to III) and ADTS AAC streams.

#include <cstdint>
#include <optional>
#include <span>

namespace slx {

enum class FrameFormat : uint8_t { Mpeg, Adts };

// What one frame header says about its frame.
struct FrameInfo {
    uint64_t len = 0;      // bytes of the whole frame, header included
    uint64_t strip = 0;    // header bytes the packet leaves out (ADTS only)
    uint32_t samples = 0;  // PCM frames it decodes to
    uint32_t key = 0;      // header bits every frame of one stream shares

    bool operator==(const FrameInfo&) const = default;
};

namespace framed {

inline constexpr size_t mpeg_header_size = 4;
inline constexpr size_t adts_header_size = 7;
// No frame of either kind is longer: ADTS lengths have 13 bits.
inline constexpr uint64_t max_frame_len = 8191;

// Free-format and reserved values never parse; fewer than 4 bytes never parse.
std::optional<FrameInfo> parse_mpeg_header(std::span<const uint8_t> bytes);
// Fewer than 7 bytes never parse.
std::optional<FrameInfo> parse_adts_header(std::span<const uint8_t> bytes);
std::optional<FrameInfo> parse_header(FrameFormat format, std::span<const uint8_t> bytes);

inline size_t header_size(FrameFormat format) {
    return format == FrameFormat::Mpeg ? mpeg_header_size : adts_header_size;
}

// Of a header that parse_mpeg_header accepts; 0 for anything else.
uint32_t mpeg_sample_rate(std::span<const uint8_t> header);
uint32_t mpeg_bitrate(std::span<const uint8_t> header);

// The ADTS sampling-frequency index as Hz; 0 for the reserved indices.
uint32_t adts_sample_rate(uint32_t index);

}  // namespace framed
}  // namespace slx
