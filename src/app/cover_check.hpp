#pragma once

// The checks a picture handed in as a cover must pass.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace slx::cover_check {

inline constexpr size_t max_cover_bytes = 8'388'608;

// The picture's media type, or the message that refuses it (not a JPEG or a
// PNG, or larger than 8 MB); exactly one of the two is set.
struct Verdict {
    std::string media_type;
    std::string refusal;
};

Verdict check(std::span<const uint8_t> bytes);

}  // namespace slx::cover_check
