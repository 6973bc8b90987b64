#pragma once

// The two checksums of FLAC frames: CRC-8 over the header and CRC-16 over the
// whole frame, both MSB-first with initial value 0.

#include <cstdint>
#include <span>

namespace slx::flac {

// Polynomial 0x07.
uint8_t crc8(std::span<const uint8_t> bytes);

// Polynomial 0x8005: `crc16_update` carries on a CRC over more bytes, eight
// at a time (slice-by-8).
uint16_t crc16_update(uint16_t crc, std::span<const uint8_t> bytes);
uint16_t crc16(std::span<const uint8_t> bytes);

}  // namespace slx::flac
