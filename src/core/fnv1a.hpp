#pragma once

// The 64-bit FNV-1a hash, used for stored names and change stamps.

#include <cstdint>
#include <string_view>

namespace slx::fnv1a {

inline constexpr uint64_t offset_basis = 0xcbf29ce484222325ull;
inline constexpr uint64_t prime = 0x100000001b3ull;

// One step: `word` xor-ed in whole, then one multiplication.
constexpr uint64_t mix(uint64_t hash, uint64_t word) { return (hash ^ word) * prime; }

// The hash of the bytes, one step each.
constexpr uint64_t hash(std::string_view bytes) {
    uint64_t h = offset_basis;
    for (const unsigned char c : bytes) h = mix(h, c);
    return h;
}

}  // namespace slx::fnv1a
