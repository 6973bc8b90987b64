#pragma once

// The emulation prevention bytes of H.264 and HEVC NAL units: the 0x03 put
// after every two zero bytes so that a payload never spells a start code.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace slx::emulation_prevention {

// Appends the payload to out without its emulation prevention bytes; with
// `removed`, appends the index in the payload of each byte left out.
void remove(std::span<const uint8_t> payload, std::vector<uint8_t>& out, std::vector<size_t>* removed = nullptr);

}  // namespace slx::emulation_prevention
