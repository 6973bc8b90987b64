#pragma once

// The 64-bit FNV-1a hash, which names stored files after their content or key.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/hex.hpp"

namespace slx {

inline uint64_t fnv1a64(std::span<const uint8_t> bytes) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const uint8_t b : bytes) {
        hash ^= b;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

inline uint64_t fnv1a64(std::string_view text) {
    return fnv1a64(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// The hash as 16 lower-case hexadecimal digits, most significant first.
inline std::string fnv1a64_hex(std::span<const uint8_t> bytes) {
    const uint64_t hash = fnv1a64(bytes);
    uint8_t digits[8];
    for (size_t i = 0; i < 8; ++i) digits[i] = static_cast<uint8_t>(hash >> (56 - 8 * i));
    return to_hex(digits);
}

inline std::string fnv1a64_hex(std::string_view text) {
    return fnv1a64_hex(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace slx
