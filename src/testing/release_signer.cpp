/*
 * Generates a signing key at a fixed creation time and builds its armored public key block: the
 * key packet, a user id packet, and a self-certification made over the key and user id prefixes.
 * sign makes detached armored signatures over raw bytes with that key, each carrying its creation
 * time and the issuer fingerprint.
 */
#include "testing/release_signer.hpp"

#include <ctime>

#include "core/hex.hpp"

namespace slx::test {
namespace {

constexpr uint32_t key_created = 1'600'000'000;

pgp::Bytes concat(const pgp::Bytes& a, const pgp::Bytes& b) {
    pgp::Bytes out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

}  // namespace

ReleaseSigner::ReleaseSigner() : key_(pgp::SigningKey::generate(key_created)) {
    const std::string user_id = "test@solvane.invalid";
    const pgp::Bytes certification = pgp::signature(
        key_, {0x13, {pgp::creation_time(key_created), pgp::key_flags(0x03)}, {pgp::issuer_fingerprint(key_)}},
        concat(pgp::key_prefix(key_), pgp::user_id_prefix(user_id)));
    pgp::Bytes block = pgp::packet(6, key_.body);
    for (const pgp::Bytes& packet :
         {pgp::packet(13, pgp::Bytes(user_id.begin(), user_id.end())), pgp::packet(2, certification)}) {
        block = concat(block, packet);
    }
    public_key_ = pgp::armor("PGP PUBLIC KEY BLOCK", block);
}

std::string ReleaseSigner::fingerprint() const { return to_hex(key_.fingerprint); }

std::string ReleaseSigner::sign(std::span<const uint8_t> data) const {
    // Backdated by 60 s so a check against the current clock does not find a creation time later
    // than now.
    const auto created = static_cast<uint32_t>(std::time(nullptr) - 60);
    const pgp::Bytes body =
        pgp::signature(key_, {0x00, {pgp::creation_time(created), pgp::issuer_fingerprint(key_)}, {}}, data);
    return pgp::armor("PGP SIGNATURE", pgp::packet(2, body));
}

}  // namespace slx::test
