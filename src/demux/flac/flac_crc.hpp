#pragma once

// The two checksums of FLAC frames: CRC-8 over the header and CRC-16 over the
// whole frame, both MSB-first with initial value 0.

#include <cstdint>
#include <span>

namespace slx::flac {

// Polynomial 0x07.
uint8_t crc8(std::span<const uint8_t> bytes);

// Polynomial 0x8005, one byte at a time.
uint16_t crc16_step(uint16_t crc, uint8_t byte);
uint16_t crc16(std::span<const uint8_t> bytes);

}  // namespace slx::flac
