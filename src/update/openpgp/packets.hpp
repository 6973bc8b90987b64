#pragma once

// OpenPGP packet framing: old- and new-format headers (partial lengths
// refused) and multiprecision integers.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "core/byte_cursor.hpp"

namespace slx::openpgp {

enum class Tag : uint8_t {
    Signature = 2,
    SecretKey = 5,
    PublicKey = 6,
    SecretSubkey = 7,
    Marker = 10,
    Trust = 12,
    UserId = 13,
    PublicSubkey = 14,
    UserAttribute = 17,
};

struct Packet {
    uint8_t tag = 0;
    std::span<const uint8_t> body;
};

// Every packet of `bytes`, in order; a fault names what was wrong.
std::expected<std::vector<Packet>, std::string> split_packets(std::span<const uint8_t> bytes);

// A multiprecision integer: a 16-bit bit count, then its bytes.
std::expected<std::span<const uint8_t>, std::string> read_mpi(ByteCursor& cursor);

// What a cursor that ran out means, for fault texts.
inline std::string truncated(std::string_view what) { return std::string(what) + " is cut short"; }

}  // namespace slx::openpgp
