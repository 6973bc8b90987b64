#pragma once

// FLAC frame headers, and where a frame ends: frames carry no length, so a
// frame ends where its CRC-16 matches and a plausible next header follows.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace slx {

struct FlacFrameHeader {
    uint64_t sample_number = 0;
    size_t header_len = 0;  // bytes, the CRC-8 included
    uint32_t block_size = 0;

    bool operator==(const FlacFrameHeader&) const = default;
};

// How a stream numbers its frames, from its STREAMINFO.
struct FlacBlocking {
    bool fixed = false;       // minimum and maximum block size equal and not 0
    uint32_t block_size = 0;  // the minimum block size
};

struct FlacFrameEnd {
    enum class Kind : uint8_t { Found, NeedMore, NotFound };
    Kind kind = Kind::NotFound;
    size_t length = 0;  // of the frame, when found

    bool operator==(const FlacFrameEnd&) const = default;
};

namespace flac {

// A valid header at the start of `bytes` with a matching CRC-8; fewer than 6
// bytes never parse.
std::optional<FlacFrameHeader> parse_frame_header(std::span<const uint8_t> bytes, FlacBlocking blocking);

// Where the frame at the start of `bytes` ends. `at_end`: the bytes reach the
// end of the source, so there are no more to ask for.
FlacFrameEnd find_frame_end(std::span<const uint8_t> bytes, const FlacFrameHeader& header, FlacBlocking blocking,
                            bool at_end);

}  // namespace flac
}  // namespace slx
