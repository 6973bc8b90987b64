#pragma once

// ID3 tags built byte by byte for the tests of the readers and writers.

#include <cstdint>
#include <string_view>
#include <vector>

#include "testing/core_support.hpp"

namespace slx::test::id3 {

using Bytes = std::vector<uint8_t>;

inline Bytes synchsafe(uint32_t v) {
    return {uint8_t(v >> 21 & 0x7F), uint8_t(v >> 14 & 0x7F), uint8_t(v >> 7 & 0x7F), uint8_t(v & 0x7F)};
}

// A frame of an ID3v2.4, 2.3 or 2.2 tag.
inline Bytes frame24(std::string_view id, const Bytes& body, uint16_t flags = 0) {
    return cat({bytes(id), synchsafe(static_cast<uint32_t>(body.size())), be(flags, 2), body});
}
inline Bytes frame23(std::string_view id, const Bytes& body, uint16_t flags = 0) {
    return cat({bytes(id), be(body.size(), 4), be(flags, 2), body});
}
inline Bytes frame22(std::string_view id, const Bytes& body) { return cat({bytes(id), be(body.size(), 3), body}); }

// Text frame bodies.
inline Bytes latin1(std::string_view text) { return cat({Bytes{0}, bytes(text)}); }
inline Bytes utf8(std::string_view text) { return cat({Bytes{3}, bytes(text)}); }

// An "APIC" body of a PNG picture.
inline Bytes picture(uint8_t type, std::string_view description, std::string_view data) {
    return cat({Bytes{0}, bytes("image/png"), Bytes{0, type}, bytes(description), Bytes{0}, bytes(data)});
}

// A "TXXX" body.
inline Bytes user_text(uint8_t encoding, std::string_view description, std::string_view value) {
    return cat({Bytes{encoding}, bytes(description), Bytes{0}, bytes(value)});
}

inline Bytes tag(uint8_t version, uint8_t flags, const Bytes& body) {
    return cat({bytes("ID3"), Bytes{version, 0, flags}, synchsafe(static_cast<uint32_t>(body.size())), body});
}

}  // namespace slx::test::id3
