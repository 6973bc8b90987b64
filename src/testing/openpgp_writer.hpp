#pragma once

// A test-only OpenPGP writer: Ed25519 keys made at test time, and key
// blocks and signatures shaped as a test needs them, including shapes no
// real tool writes. It shares no code with the reader it tests.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace slx::test::pgp {

using Bytes = std::vector<uint8_t>;

struct SigningKey {
    std::shared_ptr<void> private_key;
    uint32_t created = 0;
    // The public key packet's body.
    Bytes body;
    std::array<uint8_t, 20> fingerprint{};

    static SigningKey generate(uint32_t created);
    std::array<uint8_t, 8> key_id() const;
};

struct Subpacket {
    uint8_t type = 0;
    Bytes data;
    bool critical = false;
};

Subpacket creation_time(uint32_t seconds);
Subpacket key_expiration(uint32_t seconds);
Subpacket key_flags(uint8_t flags);
Subpacket issuer_fingerprint(const SigningKey& key);
Subpacket issuer_key_id(const SigningKey& key);
Subpacket embedded_signature(const Bytes& signature_body);

struct SignatureSpec {
    uint8_t type = 0;
    std::vector<Subpacket> hashed;
    std::vector<Subpacket> unhashed;
};

// What a key signature hashes before its trailer: 0x99, length and body.
Bytes key_prefix(const SigningKey& key);
// What a certification hashes after the key: 0xB4, length and the user ID.
Bytes user_id_prefix(std::string_view user_id);

// A version 4 signature packet's body by `signer` (SHA-256) over `prefix`.
Bytes signature(const SigningKey& signer, const SignatureSpec& spec, std::span<const uint8_t> prefix);

// A new-format packet.
Bytes packet(uint8_t tag, const Bytes& body);
// ASCII armor with its CRC-24 line.
std::string armor(std::string_view type, const Bytes& bytes);

}  // namespace slx::test::pgp
