/*
 * Table-driven FLAC checksums, with tables built at compile time. make_table produces the
 * byte-at-a-time table for an MSB-first CRC of the width of T, and crc8 uses it directly.
 * crc16_update folds eight input bytes per step through eight derived tables, then finishes the
 * tail one byte at a time.
 */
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
        // The byte starts in the top bits of the register and is shifted out over eight steps,
        // with the polynomial xored in whenever the top bit leaves. Bits pushed above the width of
        // T never feed back and are dropped by the cast.
        unsigned c = i << shift;
        for (int b = 0; b < 8; ++b) c = (c & top) ? (c << 1) ^ Poly : c << 1;
        table[i] = static_cast<T>(c);
    }
    return table;
}

constexpr auto crc8_table = make_table<uint8_t, 0x07>();

// crc16_tables[n][x]: the CRC of byte x followed by n zero bytes.
constexpr std::array<std::array<uint16_t, 256>, 8> make_crc16_tables() {
    std::array<std::array<uint16_t, 256>, 8> t{};
    t[0] = make_table<uint16_t, 0x8005>();
    for (size_t n = 1; n < 8; ++n)
        for (size_t x = 0; x < 256; ++x) t[n][x] = static_cast<uint16_t>((t[n - 1][x] << 8) ^ t[0][t[n - 1][x] >> 8]);
    return t;
}
constexpr auto crc16_tables = make_crc16_tables();

}  // namespace

uint8_t crc8(std::span<const uint8_t> bytes) {
    uint8_t crc = 0;
    for (const uint8_t b : bytes) crc = crc8_table[crc ^ b];
    return crc;
}

uint16_t crc16_update(uint16_t crc, std::span<const uint8_t> bytes) {
    const auto& t = crc16_tables;
    const uint8_t* p = bytes.data();
    size_t n = bytes.size();
    for (; n >= 8; n -= 8, p += 8) {
        // The two bytes of the running CRC are xored into the first two input bytes. Each byte is
        // looked up in the table for the number of bytes that follow it, and by linearity of the
        // CRC the eight results xor into the new value.
        crc = t[7][p[0] ^ (crc >> 8)] ^ t[6][p[1] ^ (crc & 0xFF)] ^ t[5][p[2]] ^ t[4][p[3]] ^ t[3][p[4]] ^ t[2][p[5]] ^
              t[1][p[6]] ^ t[0][p[7]];
    }
    // The remaining zero to seven bytes use the plain one-table step.
    for (; n > 0; --n, ++p) crc = static_cast<uint16_t>((crc << 8) ^ t[0][(crc >> 8) ^ *p]);
    return crc;
}

uint16_t crc16(std::span<const uint8_t> bytes) { return crc16_update(0, bytes); }

}  // namespace slx::flac
