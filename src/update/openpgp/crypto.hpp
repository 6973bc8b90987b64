#pragma once

// The OpenSSL side of the signature check: the hashes signatures name and
// verifying a digest with an RSA or Ed25519 public key.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "update/openpgp/key.hpp"
#include "update/openpgp/signature.hpp"

namespace slx::openpgp {

// A running hash of one of SHA-1, SHA-224, SHA-256, SHA-384 and SHA-512.
class Hasher {
public:
    // Nothing for another algorithm.
    static std::optional<Hasher> start(uint8_t algorithm);

    void update(std::span<const uint8_t> bytes);
    std::vector<uint8_t> finish();

private:
    struct Free {
        void operator()(void* context) const;
    };
    std::unique_ptr<void, Free> context_;
};

// The digest a key signature covers: 0x99, the length and body of each key
// in `keys`, then for a certification 0xB4, the length and the user ID,
// then the signature's trailer.
std::optional<std::vector<uint8_t>> key_signature_digest(const Signature& signature,
                                                         std::initializer_list<const PublicKey*> keys,
                                                         const std::vector<uint8_t>* user_id = nullptr);

// True when `signature` over `digest` was made with `key`.
bool verify_digest(const PublicKey& key, const Signature& signature, std::span<const uint8_t> digest);

}  // namespace slx::openpgp
