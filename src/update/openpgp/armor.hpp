#pragma once

// ASCII armor: the one "-----BEGIN PGP ...-----" block of a text, its
// base64 body decoded and its CRC-24 line checked when present.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace slx::openpgp {

struct Armored {
    // "PGP SIGNATURE", "PGP PUBLIC KEY BLOCK", ...
    std::string type;
    std::vector<uint8_t> bytes;
};

// The CRC-24 of RFC 4880 section 6.1.
uint32_t crc24(std::span<const uint8_t> bytes);

// Exactly one armored block of `type`, with nothing but white space around
// it; the error is the fault's description.
std::expected<Armored, std::string> dearmor(std::string_view text, std::string_view type);

}  // namespace slx::openpgp
