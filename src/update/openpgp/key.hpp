#pragma once

// OpenPGP public keys: version 4 keys and subkeys (RSA, EdDSA over Ed25519)
// with their user IDs and signatures, as a transferable public key holds them.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "update/openpgp/signature.hpp"

namespace slx::openpgp {

struct PublicKey {
    uint32_t created = 0;
    uint8_t algorithm = 0;
    // The packet body, as key signatures hash it.
    std::vector<uint8_t> body;
    std::array<uint8_t, 20> fingerprint{};
    KeyId key_id{};
    // RSA: the modulus and exponent; EdDSA: the 32-byte point. Empty for an
    // algorithm this reader cannot verify with.
    std::vector<uint8_t> modulus;
    std::vector<uint8_t> exponent;
    std::vector<uint8_t> ed25519;

    bool can_verify() const { return !ed25519.empty() || !modulus.empty(); }
};

struct UserId {
    std::vector<uint8_t> text;
    std::vector<Signature> signatures;
};

struct Subkey {
    PublicKey key;
    std::vector<Signature> signatures;
};

struct Key {
    PublicKey primary;
    std::vector<Signature> direct;
    std::vector<UserId> user_ids;
    std::vector<Subkey> subkeys;
};

// A version 4 public key packet's body.
std::expected<PublicKey, std::string> parse_public_key(std::span<const uint8_t> body);

// The packets of a transferable public key.
std::expected<Key, std::string> parse_key_block(std::span<const uint8_t> bytes);

}  // namespace slx::openpgp
