#include "demux/flac/flac_crc.hpp"

#include <array>

namespace slx::flac {

namespace {

template <class T, unsigned Poly>
constexpr std::array<T, 256> make_table() {
    constexpr unsigned shift = sizeof(T) * 8 - 8;
    constexpr unsigned top = 1u << (sizeof(T) * 8 - 1);
    std::array<T, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned c = i << shift;
        for (int b = 0; b < 8; ++b) c = (c & top) ? (c << 1) ^ Poly : c << 1;
        table[i] = static_cast<T>(c);
    }
    return table;
}

constexpr auto crc8_table = make_table<uint8_t, 0x07>();
constexpr auto crc16_table = make_table<uint16_t, 0x8005>();

}  // namespace

uint8_t crc8(std::span<const uint8_t> bytes) {
    uint8_t crc = 0;
    for (const uint8_t b : bytes) crc = crc8_table[crc ^ b];
    return crc;
}

uint16_t crc16_step(uint16_t crc, uint8_t byte) {
    return static_cast<uint16_t>((crc << 8) ^ crc16_table[(crc >> 8) ^ byte]);
}

uint16_t crc16(std::span<const uint8_t> bytes) {
    uint16_t crc = 0;
    for (const uint8_t b : bytes) crc = crc16_step(crc, b);
    return crc;
}

}  // namespace slx::flac
