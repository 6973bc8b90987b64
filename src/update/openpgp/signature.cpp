/*
 * Parses signature packet bodies into Signature values. Versions 2 and 3 use the fixed layout in
 * parse_v3. Version 4 reads the hashed subpackets, builds the trailer that key_signature_digest
 * hashes last, then reads the unhashed subpackets, the two stored digest bytes and the numbers.
 * Any other version comes back with only `version` set, not as an error. An unknown subpacket
 * marked critical sets `unknown_critical`, which verify_digest refuses.
 */
#include "update/openpgp/signature.hpp"

#include "core/byte_cursor.hpp"
#include "update/openpgp/packets.hpp"

namespace slx::openpgp {
namespace {

enum class Subpacket : uint8_t {
    CreationTime = 2,
    KeyExpiration = 9,
    Issuer = 16,
    KeyFlags = 27,
    EmbeddedSignature = 32,
    IssuerFingerprint = 33,
};

// The subpackets of one area; only the hashed area's creation time, key
// expiration and key flags count.
std::expected<void, std::string> read_subpackets(std::span<const uint8_t> area, bool hashed, Signature& signature) {
    ByteCursor cursor(area);
    while (!cursor.empty()) {
        // The loop guards the first read. Lengths 192..254 take a second octet and 255 takes four
        // bytes, so every length byte has a meaning here.
        uint64_t length = *cursor.read_u8();
        if (length >= 192 && length < 255) {
            const auto second = cursor.read_u8();
            if (!second) return std::unexpected(truncated("a subpacket length"));
            length = ((length - 192) << 8) + *second + 192;
        } else if (length == 255) {
            const auto four = cursor.read_u32();
            if (!four) return std::unexpected(truncated("a subpacket length"));
            length = *four;
        }
        const auto content = cursor.take(length);
        // The length counts the type octet, so a zero-length subpacket is refused.
        if (!content || content->empty()) return std::unexpected(std::string("a subpacket is longer than its area"));
        // The type octet's top bit marks the subpacket critical; the low 7 bits are its type.
        const bool critical = ((*content)[0] & 0x80) != 0;
        const auto kind = static_cast<Subpacket>((*content)[0] & 0x7F);
        const auto data = content->subspan(1);
        ByteCursor value(data);
        switch (kind) {
            case Subpacket::CreationTime:
                if (data.size() != 4) return std::unexpected(std::string("a creation time subpacket is not 4 bytes"));
                // Size is checked in both areas, but the time is stored only from the hashed area,
                // and only when none was stored yet.
                if (hashed && !signature.created) signature.created = *value.read_u32();
                break;
            case Subpacket::KeyExpiration:
                if (data.size() != 4) return std::unexpected(std::string("a key expiration subpacket is not 4 bytes"));
                if (hashed && !signature.key_expiration) signature.key_expiration = *value.read_u32();
                break;
            // Issuer key IDs are collected from both areas, all of them in order.
            case Subpacket::Issuer: {
                if (data.size() != 8) return std::unexpected(std::string("an issuer subpacket is not 8 bytes"));
                KeyId id;
                std::copy(data.begin(), data.end(), id.begin());
                signature.issuer_key_ids.push_back(id);
                break;
            }
            case Subpacket::KeyFlags:
                // Only the first flags octet is kept.
                if (hashed && !signature.key_flags && !data.empty()) signature.key_flags = data[0];
                break;
            case Subpacket::EmbeddedSignature:
                // Only the first embedded signature is kept, as raw bytes that are not parsed
                // here.
                if (signature.embedded.empty()) signature.embedded.assign(data.begin(), data.end());
                break;
            case Subpacket::IssuerFingerprint:
                if (data.size() < 2)
                    return std::unexpected(std::string("an issuer fingerprint subpacket is too short"));
                // The first octet is the fingerprint's version and is dropped; the rest is stored.
                signature.issuer_fingerprints.emplace_back(data.begin() + 1, data.end());
                break;
            default:
                if (critical) signature.unknown_critical = true;
                break;
        }
    }
    return {};
}

// Every remaining byte of the body must form whole numbers: one for RSA, and r then s for EdDSA.
std::expected<void, std::string> read_numbers(ByteCursor& cursor, Signature& signature) {
    while (!cursor.empty()) {
        auto number = read_mpi(cursor);
        if (!number) return std::unexpected(number.error());
        signature.numbers.emplace_back(number->begin(), number->end());
    }
    if (signature.numbers.empty()) return std::unexpected(std::string("the signature holds no numbers"));
    return {};
}

// The hashed part is exactly 5 bytes, the type and a 4-byte creation time, and those 5 bytes are
// the whole trailer.
std::expected<Signature, std::string> parse_v3(ByteCursor& cursor, Signature signature) {
    const auto hashed_length = cursor.read_u8();
    if (!hashed_length || *hashed_length != 5)
        return std::unexpected(std::string("a version 3 signature is not valid"));
    const auto hashed = cursor.take(5);
    const auto issuer = cursor.take(8);
    const auto algorithms = cursor.take(2);
    const auto left = cursor.take(2);
    if (!hashed || !issuer || !algorithms || !left) return std::unexpected(truncated("the signature"));
    signature.type = (*hashed)[0];
    ByteCursor time(hashed->subspan(1));
    // This read cannot fail, because exactly four bytes follow the type.
    signature.created = *time.read_u32();
    signature.trailer.assign(hashed->begin(), hashed->end());
    KeyId id;
    std::copy(issuer->begin(), issuer->end(), id.begin());
    signature.issuer_key_ids.push_back(id);
    signature.key_algorithm = (*algorithms)[0];
    signature.hash_algorithm = (*algorithms)[1];
    signature.left16 = {(*left)[0], (*left)[1]};
    if (auto numbers = read_numbers(cursor, signature); !numbers) return std::unexpected(numbers.error());
    return signature;
}

}  // namespace

std::expected<Signature, std::string> parse_signature(std::span<const uint8_t> body) {
    ByteCursor cursor(body);
    Signature signature;
    const auto version = cursor.read_u8();
    if (!version) return std::unexpected(truncated("the signature"));
    signature.version = *version;
    if (signature.version == 2 || signature.version == 3) return parse_v3(cursor, std::move(signature));
    if (signature.version != 4) return signature;

    // The type, the key algorithm and the hash algorithm, in that order.
    const auto fixed = cursor.take(3);
    const auto hashed_length = cursor.read_u16();
    if (!fixed || !hashed_length) return std::unexpected(truncated("the signature"));
    const auto hashed = cursor.take(*hashed_length);
    if (!hashed) return std::unexpected(std::string("the hashed subpackets are longer than the signature"));
    signature.type = (*fixed)[0];
    signature.key_algorithm = (*fixed)[1];
    signature.hash_algorithm = (*fixed)[2];
    if (auto read = read_subpackets(*hashed, true, signature); !read) return std::unexpected(read.error());

    // The version, type, algorithms and hashed area, then the final marker and their length.
    signature.trailer.assign(body.begin(), body.begin() + 6 + *hashed_length);
    const uint32_t hashed_total = 6u + *hashed_length;
    signature.trailer.insert(
        signature.trailer.end(),
        {0x04, 0xFF, static_cast<uint8_t>(hashed_total >> 24), static_cast<uint8_t>(hashed_total >> 16),
         static_cast<uint8_t>(hashed_total >> 8), static_cast<uint8_t>(hashed_total)});

    const auto unhashed_length = cursor.read_u16();
    if (!unhashed_length) return std::unexpected(truncated("the signature"));
    const auto unhashed = cursor.take(*unhashed_length);
    if (!unhashed) return std::unexpected(std::string("the unhashed subpackets are longer than the signature"));
    // Read after the trailer is built, so unhashed data never enters the hashed bytes; only
    // issuers, embedded signatures and the critical flag come from it.
    if (auto read = read_subpackets(*unhashed, false, signature); !read) return std::unexpected(read.error());
    const auto left = cursor.take(2);
    if (!left) return std::unexpected(truncated("the signature"));
    // verify_digest compares these two bytes with the first two bytes of the computed digest.
    signature.left16 = {(*left)[0], (*left)[1]};
    if (auto numbers = read_numbers(cursor, signature); !numbers) return std::unexpected(numbers.error());
    return signature;
}

}  // namespace slx::openpgp
