#pragma once

// The Xing/Info tag (with the LAME extension) and the VBRI tag that encoders
// write into the first frame of an MPEG audio stream.

#include <cstdint>
#include <optional>
#include <span>

namespace slx {

struct XingInfo {
    std::optional<uint32_t> frames;   // audio frames, the tag frame excluded
    std::optional<uint32_t> delay;    // encoder delay in samples; with padding, or neither
    std::optional<uint32_t> padding;  // samples appended at the end

    bool operator==(const XingInfo&) const = default;
};

namespace framed {

// `frame` is the start of the first frame, at most its first 2048 bytes.
std::optional<XingInfo> parse_xing(std::span<const uint8_t> frame);

}  // namespace framed
}  // namespace slx
