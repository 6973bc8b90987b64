/*
 * Decides whether bytes handed in as a cover are a JPEG or a PNG, from their leading signature
 * bytes, and then whether they fit within `max_cover_bytes`. The format is checked first, so an
 * oversized file that is not a picture gets the format refusal.
 */
#include "app/cover_check.hpp"

#include <algorithm>
#include <array>

namespace slx::cover_check {

Verdict check(std::span<const uint8_t> bytes) {
    constexpr std::array<uint8_t, 3> jpeg = {0xFF, 0xD8, 0xFF};
    constexpr std::array<uint8_t, 8> png = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    auto begins_with = [&](std::span<const uint8_t> magic) {
        // Input shorter than a signature never matches, so empty or truncated bytes are refused.
        return bytes.size() >= magic.size() && std::ranges::equal(bytes.first(magic.size()), magic);
    };
    std::string type;
    if (begins_with(jpeg)) type = "image/jpeg";
    else if (begins_with(png)) type = "image/png";
    else return {{}, "That isn't a JPEG or a PNG picture. Pick a cover in one of those formats."};
    // Exactly `max_cover_bytes` passes; one byte more is refused.
    if (bytes.size() > max_cover_bytes) {
        return {{}, "That picture is bigger than 8 MB. Pick a smaller one, or shrink it first."};
    }
    return {type, {}};
}

}  // namespace slx::cover_check
