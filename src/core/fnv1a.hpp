#pragma once

// The FNV-1a hashes: 64 bits name stored files after their content or key
// and stamp the now-playing record's changes; 32 bits name library albums.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/hex.hpp"

namespace slx::fnv1a {

inline constexpr uint64_t offset_basis = 0xcbf29ce484222325ull;
inline constexpr uint64_t prime = 0x100000001b3ull;

// One step: `word` xor-ed in whole, then one multiplication.
constexpr uint64_t mix(uint64_t hash, uint64_t word) { return (hash ^ word) * prime; }

// The hash of the bytes, one step each.
constexpr uint64_t hash(std::span<const uint8_t> bytes) {
    uint64_t h = offset_basis;
    for (const uint8_t b : bytes) h = mix(h, b);
    return h;
}

inline uint64_t hash(std::string_view text) {
    return hash(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// The 32-bit twin, which names the library's albums and artists.
inline constexpr uint32_t offset_basis_32 = 0x811c9dc5u;
inline constexpr uint32_t prime_32 = 0x01000193u;

constexpr uint32_t hash32(std::string_view text) {
    uint32_t h = offset_basis_32;
    for (const char c : text) h = (h ^ static_cast<uint8_t>(c)) * prime_32;
    return h;
}

// The hash as 16 lower-case hexadecimal digits, most significant first.
inline std::string hex(std::span<const uint8_t> bytes) {
    const uint64_t h = hash(bytes);
    uint8_t digits[8];
    for (size_t i = 0; i < 8; ++i) digits[i] = static_cast<uint8_t>(h >> (56 - 8 * i));
    return to_hex(digits);
}

inline std::string hex(std::string_view text) {
    return hex(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace slx::fnv1a
