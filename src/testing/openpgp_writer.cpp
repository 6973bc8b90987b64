/*
 * Writes OpenPGP version 4 structures with OpenSSL. SigningKey::generate makes an Ed25519 key, the
 * public key packet's body and a SHA-1 fingerprint over key_prefix. signature hashes the caller's
 * prefix, followed by the signature's trailer, with SHA-256 and signs that digest. packet frames
 * any body with a new-format header, and armor wraps bytes in base64 with a CRC-24 line. A key
 * must be generated before its prefix or issuer subpackets are built.
 */
#include "testing/openpgp_writer.hpp"

#include <openssl/evp.h>
#include <openssl/sha.h>

namespace slx::test::pgp {
namespace {

void put32(Bytes& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// A multiprecision integer of `value`, leading zero bytes dropped.
void put_mpi(Bytes& out, std::span<const uint8_t> value) {
    // Leading zero bytes are dropped first, then the bit count loses the first byte's leading zero
    // bits. For example, the 33-byte point that starts with 0x40 counts 33 × 8 − 1 = 263 bits. An
    // empty or all-zero value writes a count of 0 and no bytes.
    size_t skip = 0;
    while (skip < value.size() && value[skip] == 0) ++skip;
    value = value.subspan(skip);
    uint16_t bits = static_cast<uint16_t>(value.size() * 8);
    if (!value.empty()) {
        for (uint8_t top = value[0]; (top & 0x80) == 0; top = static_cast<uint8_t>(top << 1)) --bits;
    } else {
        bits = 0;
    }
    out.push_back(static_cast<uint8_t>(bits >> 8));
    out.push_back(static_cast<uint8_t>(bits));
    out.insert(out.end(), value.begin(), value.end());
}

Bytes area(const std::vector<Subpacket>& subpackets) {
    Bytes out;
    for (const auto& subpacket : subpackets) {
        // The length counts the type byte as well as the data. Lengths under 192 take one byte;
        // any other length takes 255 followed by four big-endian bytes.
        const size_t length = subpacket.data.size() + 1;
        if (length < 192) {
            out.push_back(static_cast<uint8_t>(length));
        } else {
            out.push_back(255);
            put32(out, static_cast<uint32_t>(length));
        }
        // The critical flag is the type byte's top bit.
        out.push_back(static_cast<uint8_t>(subpacket.type | (subpacket.critical ? 0x80 : 0)));
        out.insert(out.end(), subpacket.data.begin(), subpacket.data.end());
    }
    return out;
}

}  // namespace

SigningKey SigningKey::generate(uint32_t created) {
    SigningKey key;
    EVP_PKEY* pkey = nullptr;
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY_keygen_init(context);
    EVP_PKEY_keygen(context, &pkey);
    EVP_PKEY_CTX_free(context);
    // The deleter frees the EVP_PKEY when the last copy of the SigningKey goes, so copies of the
    // key share one private key.
    key.private_key = std::shared_ptr<void>(pkey, [](void* p) { EVP_PKEY_free(static_cast<EVP_PKEY*>(p)); });
    key.created = created;
    // The public value is a 0x40 byte followed by the 32 raw key bytes, 33 bytes in all, written
    // below as one MPI.
    uint8_t point[33] = {0x40};
    size_t length = 32;
    EVP_PKEY_get_raw_public_key(pkey, point + 1, &length);
    // Body layout: version 4, the four-byte creation time, algorithm 22, the OID preceded by its
    // length 9, and then the point.
    key.body = {4};
    put32(key.body, created);
    key.body.push_back(22);
    const uint8_t oid[] = {9, 0x2B, 0x06, 0x01, 0x04, 0x01, 0xDA, 0x47, 0x0F, 0x01};
    key.body.insert(key.body.end(), std::begin(oid), std::end(oid));
    put_mpi(key.body, point);
    const Bytes prefix = key_prefix(key);
    // The fingerprint hashes the same bytes a key signature hashes first, so it can only be taken
    // once the body is complete.
    SHA1(prefix.data(), prefix.size(), key.fingerprint.data());
    return key;
}

std::array<uint8_t, 8> SigningKey::key_id() const {
    std::array<uint8_t, 8> id;
    // The key ID is the fingerprint's last 8 bytes.
    std::copy(fingerprint.end() - 8, fingerprint.end(), id.begin());
    return id;
}

Subpacket creation_time(uint32_t seconds) {
    Subpacket s{2, {}};
    put32(s.data, seconds);
    return s;
}
Subpacket key_expiration(uint32_t seconds) {
    Subpacket s{9, {}};
    put32(s.data, seconds);
    return s;
}
Subpacket key_flags(uint8_t flags) { return {27, {flags}}; }
Subpacket issuer_fingerprint(const SigningKey& key) {
    Subpacket s{33, {4}};
    s.data.insert(s.data.end(), key.fingerprint.begin(), key.fingerprint.end());
    return s;
}
Subpacket issuer_key_id(const SigningKey& key) {
    const auto id = key.key_id();
    return {16, Bytes(id.begin(), id.end())};
}
Subpacket embedded_signature(const Bytes& signature_body) { return {32, signature_body}; }

Bytes key_prefix(const SigningKey& key) {
    Bytes out = {0x99, static_cast<uint8_t>(key.body.size() >> 8), static_cast<uint8_t>(key.body.size())};
    out.insert(out.end(), key.body.begin(), key.body.end());
    return out;
}

Bytes user_id_prefix(std::string_view user_id) {
    Bytes out = {0xB4};
    // Unlike the key prefix, a user ID's length takes four bytes.
    put32(out, static_cast<uint32_t>(user_id.size()));
    out.insert(out.end(), user_id.begin(), user_id.end());
    return out;
}

Bytes signature(const SigningKey& signer, const SignatureSpec& spec, std::span<const uint8_t> prefix) {
    const Bytes hashed = area(spec.hashed);
    // Version 4, the signature type, algorithm 22, hash byte 8, and the two-byte length of the
    // hashed area followed by the area. These bytes are both hashed and written.
    Bytes body = {4, spec.type, 22, 8, static_cast<uint8_t>(hashed.size() >> 8), static_cast<uint8_t>(hashed.size())};
    body.insert(body.end(), hashed.begin(), hashed.end());
    // The trailer repeats the hashed part and ends with 4, 0xFF and that part's length in four
    // bytes; it is hashed but never written to the packet.
    Bytes trailer = body;
    trailer.push_back(4);
    trailer.push_back(0xFF);
    put32(trailer, static_cast<uint32_t>(body.size()));

    Bytes hashed_input(prefix.begin(), prefix.end());
    hashed_input.insert(hashed_input.end(), trailer.begin(), trailer.end());
    uint8_t digest[SHA256_DIGEST_LENGTH];
    SHA256(hashed_input.data(), hashed_input.size(), digest);

    uint8_t value[64];
    size_t length = sizeof value;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // With no digest named, the Ed25519 key signs the 32-byte SHA-256 digest itself.
    EVP_DigestSignInit(context, nullptr, nullptr, nullptr, static_cast<EVP_PKEY*>(signer.private_key.get()));
    EVP_DigestSign(context, value, &length, digest, sizeof digest);
    EVP_MD_CTX_free(context);

    // The unhashed area is added only after signing, so its subpackets are not covered by the
    // signature.
    const Bytes unhashed = area(spec.unhashed);
    body.push_back(static_cast<uint8_t>(unhashed.size() >> 8));
    body.push_back(static_cast<uint8_t>(unhashed.size()));
    body.insert(body.end(), unhashed.begin(), unhashed.end());
    // The digest's first two bytes come next, then the 64-byte signature as two 32-byte halves.
    // Each half is an MPI, so it may lose leading zero bytes.
    body.push_back(digest[0]);
    body.push_back(digest[1]);
    put_mpi(body, std::span(value, 32));
    put_mpi(body, std::span(value + 32, 32));
    return body;
}

Bytes packet(uint8_t tag, const Bytes& body) {
    // The tag goes in the low bits under 0xC0. The length always takes the five-byte form (255 and
    // four bytes), even for short bodies.
    Bytes out = {static_cast<uint8_t>(0xC0 | tag), 255};
    put32(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::string armor(std::string_view type, const Bytes& bytes) {
    static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto base64 = [](const Bytes& data) {
        std::string out;
        for (size_t i = 0; i < data.size(); i += 3) {
            // Each group of three bytes gives four characters; a last group of one byte ends with
            // "==", and of two bytes with "=".
            uint32_t group = uint32_t{data[i]} << 16;
            if (i + 1 < data.size()) group |= uint32_t{data[i + 1]} << 8;
            if (i + 2 < data.size()) group |= data[i + 2];
            out += digits[(group >> 18) & 63];
            out += digits[(group >> 12) & 63];
            out += i + 1 < data.size() ? digits[(group >> 6) & 63] : '=';
            out += i + 2 < data.size() ? digits[group & 63] : '=';
        }
        return out;
    };
    uint32_t crc = 0xB704CE;
    // Bitwise CRC-24, most significant bit first; when a shift sets bit 24, the polynomial is
    // folded in, which also clears that bit.
    for (const uint8_t byte : bytes) {
        crc ^= uint32_t{byte} << 16;
        for (int i = 0; i < 8; ++i) {
            crc <<= 1;
            if (crc & 0x1000000) crc ^= 0x1864CFB;
        }
    }
    std::string text = "-----BEGIN " + std::string(type) + "-----\n\n";
    const std::string body = base64(bytes);
    // The body is cut into lines of 64 characters, and the checksum's three bytes follow as "="
    // and four characters.
    for (size_t i = 0; i < body.size(); i += 64) text += body.substr(i, 64) + "\n";
    text += "=" + base64({static_cast<uint8_t>(crc >> 16), static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)});
    text += "\n-----END " + std::string(type) + "-----\n";
    return text;
}

}  // namespace slx::test::pgp
