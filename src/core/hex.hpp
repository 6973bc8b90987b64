#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace slx {

// Lower-case hexadecimal, two digits a byte, as digests are printed.
inline std::string to_hex(std::span<const uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

}  // namespace slx
