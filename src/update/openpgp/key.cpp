/*
 * Parses version 4 public key packet bodies into PublicKey values and whole transferable public
 * keys into Key values. parse_public_key reads the creation time and algorithm, and read_material
 * fills in the RSA or Ed25519 key material. It then computes the SHA-1 fingerprint, whose last 8
 * bytes become the key ID. parse_key_block splits the block into packets with split_packets and
 * parses the first as the primary key. It then attaches each later signature to the primary key,
 * user ID or subkey packet before it. A key of another algorithm, or an EdDSA key on another
 * curve, parses but has no material, so can_verify is false for it.
 */
#include "update/openpgp/key.hpp"

#include <openssl/evp.h>

#include <algorithm>

#include "core/byte_cursor.hpp"
#include "update/openpgp/packets.hpp"

namespace slx::openpgp {
namespace {

// 1.3.6.1.4.1.11591.15.1, the curve of EdDSA keys over Ed25519.
constexpr uint8_t ed25519_oid[] = {0x2B, 0x06, 0x01, 0x04, 0x01, 0xDA, 0x47, 0x0F, 0x01};

// The cursor is positioned just after the algorithm octet; RSA holds two numbers, n then e, as
// big-endian bytes.
std::expected<void, std::string> read_material(ByteCursor& cursor, PublicKey& key) {
    switch (static_cast<KeyAlgorithm>(key.algorithm)) {
        case KeyAlgorithm::RsaSignOrEncrypt:
        case KeyAlgorithm::RsaSignOnly: {
            auto modulus = read_mpi(cursor);
            if (!modulus) return std::unexpected(modulus.error());
            auto exponent = read_mpi(cursor);
            if (!exponent) return std::unexpected(exponent.error());
            // A zero bit count gives an empty number, which is refused for either RSA value.
            if (modulus->empty() || exponent->empty()) return std::unexpected(std::string("an RSA key is empty"));
            key.modulus.assign(modulus->begin(), modulus->end());
            key.exponent.assign(exponent->begin(), exponent->end());
            return {};
        }
        case KeyAlgorithm::EdDsa: {
            // The EdDSA layout is a one-byte OID length, the OID, then the point as a number.
            const auto oid_length = cursor.read_u8();
            if (!oid_length) return std::unexpected(truncated("a key"));
            const auto oid = cursor.take(*oid_length);
            if (!oid) return std::unexpected(truncated("a key"));
            auto point = read_mpi(cursor);
            if (!point) return std::unexpected(point.error());
            // A curve other than Ed25519 is still accepted, but with `ed25519` left empty.
            if (!std::ranges::equal(*oid, ed25519_oid)) return {};
            // The native form: 0x40, then the 32 bytes.
            if (point->size() != 33 || (*point)[0] != 0x40)
                return std::unexpected(std::string("an Ed25519 key is not valid"));
            key.ed25519.assign(point->begin() + 1, point->end());
            return {};
        }
    }
    // Another algorithm: kept, never verified with.
    return {};
}

}  // namespace

std::expected<PublicKey, std::string> parse_public_key(std::span<const uint8_t> body) {
    ByteCursor cursor(body);
    const auto version = cursor.read_u8();
    if (!version) return std::unexpected(truncated("a key"));
    // Only version 4 is accepted here; parse_key_block skips subkeys of other versions before
    // calling this.
    if (*version != 4) return std::unexpected("key version " + std::to_string(*version) + " is not supported");
    const auto created = cursor.read_u32();
    const auto algorithm = cursor.read_u8();
    if (!created || !algorithm) return std::unexpected(truncated("a key"));
    PublicKey key;
    key.created = *created;
    key.algorithm = *algorithm;
    // The whole body is kept as given, because key signatures and the fingerprint hash it byte for
    // byte.
    key.body.assign(body.begin(), body.end());
    if (auto material = read_material(cursor, key); !material) return std::unexpected(material.error());

    // The fingerprint is the SHA-1 of 0x99, the body's 16-bit length and the body.
    if (body.size() > 0xFFFF) return std::unexpected(std::string("a key is too long"));
    const uint8_t head[] = {0x99, static_cast<uint8_t>(body.size() >> 8), static_cast<uint8_t>(body.size())};
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    unsigned int length = 0;
    const bool hashed = context != nullptr && EVP_DigestInit_ex(context, EVP_sha1(), nullptr) == 1 &&
                        EVP_DigestUpdate(context, head, sizeof head) == 1 &&
                        EVP_DigestUpdate(context, body.data(), body.size()) == 1 &&
                        EVP_DigestFinal_ex(context, key.fingerprint.data(), &length) == 1;
    EVP_MD_CTX_free(context);
    if (!hashed) return std::unexpected(std::string("the key's fingerprint cannot be computed"));
    // The key ID is bytes 12..19 of the 20-byte SHA-1 fingerprint.
    std::copy(key.fingerprint.end() - 8, key.fingerprint.end(), key.key_id.begin());
    return key;
}

// A primary key that fails to parse, a signature that fails to parse, or any packet type outside
// the cases below makes the whole block fail. Secret key packets are among the types refused.
std::expected<Key, std::string> parse_key_block(std::span<const uint8_t> bytes) {
    auto packets = split_packets(bytes);
    if (!packets) return std::unexpected(packets.error());
    if (packets->empty() || packets->front().tag != static_cast<uint8_t>(Tag::PublicKey)) {
        return std::unexpected(std::string("the block does not start with a public key"));
    }
    auto primary = parse_public_key(packets->front().body);
    if (!primary) return std::unexpected(primary.error());
    Key key;
    key.primary = std::move(*primary);

    // Signatures belong to the packet before them; those of packets this
    // reader skips (user attributes, subkeys of other versions) are dropped.
    std::vector<Signature>* owner = &key.direct;
    for (size_t i = 1; i < packets->size(); ++i) {
        const Packet& packet = (*packets)[i];
        switch (static_cast<Tag>(packet.tag)) {
            case Tag::Signature: {
                auto signature = parse_signature(packet.body);
                if (!signature) return std::unexpected(signature.error());
                // A null owner means the previous packet was skipped, so its signatures are
                // dropped.
                if (owner != nullptr) owner->push_back(std::move(*signature));
                break;
            }
            case Tag::UserId:
                key.user_ids.push_back({{packet.body.begin(), packet.body.end()}, {}});
                // The pointer into the vector is reset right after each push, so a reallocation
                // never leaves it pointing at freed storage.
                owner = &key.user_ids.back().signatures;
                break;
            case Tag::PublicSubkey: {
                // A subkey of another version is skipped together with its signatures instead of
                // failing the block.
                if (packet.body.empty() || packet.body[0] != 4) {
                    owner = nullptr;
                    break;
                }
                auto subkey = parse_public_key(packet.body);
                if (!subkey) return std::unexpected(subkey.error());
                key.subkeys.push_back({std::move(*subkey), {}});
                owner = &key.subkeys.back().signatures;
                break;
            }
            case Tag::UserAttribute: owner = nullptr; break;
            // Trust and marker packets change nothing, so later signatures still go to the same
            // owner.
            case Tag::Trust:
            case Tag::Marker: break;
            default:
                return std::unexpected("a packet of type " + std::to_string(packet.tag) +
                                       " is not part of a public key");
        }
    }
    return key;
}

}  // namespace slx::openpgp
