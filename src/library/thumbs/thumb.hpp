#pragma once

// One cover or poster thumbnail and its stored item ("library/art/" and the
// art key in 16 hex digits): "SLXT", version 1, width, height, RGB pixels.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace slx {

// RGB pixels, rows from the top without gaps; width × height × 3 bytes.
struct Thumb {
    std::vector<uint8_t> rgb;
    uint16_t width = 0;
    uint16_t height = 0;
    bool operator==(const Thumb&) const = default;
};

namespace thumbs {

// "library/art/" followed by the key as 16 lower-case hex digits.
std::string item_key(uint64_t art_key);

// The thumbnail of a stored item; none for anything malformed.
std::optional<Thumb> read_thumb(std::span<const uint8_t> bytes);

// The stored item of a thumbnail.
std::vector<uint8_t> write_thumb(const Thumb& thumb);

// The pixels as opaque RGBA, for drawing.
std::vector<uint8_t> to_rgba(const Thumb& thumb);

}  // namespace thumbs
}  // namespace slx
