/*
 * Reads a decimal text into a 32-bit unsigned value, or nothing.
 */
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace slx::desktop {

// Digits only, with one optional leading "+", at most 4294967295.
inline std::optional<uint32_t> parse_u32(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
        // Checked after each digit, so the 64-bit sum never exceeds (2^32−1)·10+9 and cannot wrap;
        // "4294967296" fails at its last digit.
        if (value > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    }
    return static_cast<uint32_t>(value);
}

}  // namespace slx::desktop
