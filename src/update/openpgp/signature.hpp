#pragma once

// OpenPGP signature packets (version 4, and version 3 for their creation
// time) with the subpackets the release check reads.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace slx::openpgp {

enum class KeyAlgorithm : uint8_t { RsaSignOrEncrypt = 1, RsaSignOnly = 3, EdDsa = 22 };

enum class HashAlgorithm : uint8_t { Sha1 = 2, Sha256 = 8, Sha384 = 9, Sha512 = 10, Sha224 = 11 };

enum class SignatureType : uint8_t {
    Binary = 0x00,
    Text = 0x01,
    Standalone = 0x02,
    GenericCertification = 0x10,
    PositiveCertification = 0x13,
    SubkeyBinding = 0x18,
    PrimaryKeyBinding = 0x19,
    DirectKey = 0x1F,
    SubkeyRevocation = 0x28,
    Timestamp = 0x40,
};

using KeyId = std::array<uint8_t, 8>;

struct Signature {
    // 2, 3 or 4 for a signature that was read; any other version is kept with
    // nothing else known of it.
    uint8_t version = 0;
    uint8_t type = 0;
    uint8_t key_algorithm = 0;
    uint8_t hash_algorithm = 0;
    std::optional<uint32_t> created;
    // Seconds after the key's creation; 0 means it never expires.
    std::optional<uint32_t> key_expiration;
    std::optional<uint8_t> key_flags;
    std::vector<KeyId> issuer_key_ids;
    // The fingerprints of Issuer Fingerprint subpackets, without their version byte.
    std::vector<std::vector<uint8_t>> issuer_fingerprints;
    // The first Embedded Signature's packet body.
    std::vector<uint8_t> embedded;
    // A critical subpacket of a kind this reader does not know makes the
    // signature invalid.
    bool unknown_critical = false;
    // What is hashed after the signed data.
    std::vector<uint8_t> trailer;
    std::array<uint8_t, 2> left16{};
    std::vector<std::vector<uint8_t>> numbers;

    bool known_version() const { return version >= 2 && version <= 4; }
};

inline constexpr uint8_t key_flag_sign = 0x02;

std::expected<Signature, std::string> parse_signature(std::span<const uint8_t> body);

}  // namespace slx::openpgp
