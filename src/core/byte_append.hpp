#pragma once

// Writing stored formats: integers appended in a fixed byte order.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace slx {

// The low `bytes` bytes of `value`, least significant first.
inline void append_le(std::vector<uint8_t>& out, uint64_t value, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The low `bytes` bytes of `value`, most significant first.
inline void append_be(std::vector<uint8_t>& out, uint64_t value, size_t bytes) {
    for (size_t i = bytes; i-- > 0;) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace slx
