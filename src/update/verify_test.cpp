/*
 * Tests the release signature check against keys and signatures built byte by byte with the test
 * writer, so each case sets flags, times, back-signatures and revocations exactly. KeyBuilder puts
 * together a primary key, one user ID certified at t0 and a subkey with whatever binding
 * signatures a case lists, then parses the result through read_release_key. document() signs the
 * fixed `data`, and check() runs verify_detached at a chosen time. outcome() turns each result
 * into "ok" or the formatted error, so every expectation is the exact message a user would see.
 */
#include "update/verify.hpp"

#include <gtest/gtest.h>

#include "testing/openpgp_writer.hpp"

namespace slx::verify {
namespace {

namespace pgp = test::pgp;
using pgp::Bytes;
using Kind = VerifyError::Kind;

// The primary key is created at t0 and `now` lies 100,000 s later. That is inside a 200,000 s
// subkey window but past windows of 60 s or 1000 s, which is what the expiry cases rely on.
constexpr uint32_t t0 = 1'600'000'000;
constexpr uint64_t now = t0 + 100'000;
// A key-flags value that allows signing data; the 0x0C binding below lacks this bit and is
// therefore treated as not vouching for the subkey.
constexpr uint8_t sign_flag = 0x02;
const Bytes data = {'r', 'e', 'l', 'e', 'a', 's', 'e'};

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// A primary key with one user ID and one subkey, built piece by piece.
struct KeyBuilder {
    // The subkey is created 10 s after the primary, so a signature dated t0 + 5 predates the
    // subkey but not the primary.
    pgp::SigningKey primary = pgp::SigningKey::generate(t0);
    pgp::SigningKey subkey = pgp::SigningKey::generate(t0 + 10);
    uint32_t primary_expiration = 0;
    // The expiration subpacket is added only when this is set, which lets a case write an explicit
    // 0 rather than leaving the subpacket out.
    bool with_expiration = false;
    std::vector<Bytes> subkey_signatures;

    // A type 0x13 certification of user ID "t" with the primary's key flags. The issuer
    // fingerprint goes in the unhashed area; an expiration, when asked for, goes in the hashed
    // area.
    Bytes certification() const {
        pgp::SignatureSpec spec{
            0x13, {pgp::creation_time(t0), pgp::key_flags(0x01)}, {pgp::issuer_fingerprint(primary)}};
        if (with_expiration) spec.hashed.push_back(pgp::key_expiration(primary_expiration));
        return pgp::signature(primary, spec, concat({pgp::key_prefix(primary), pgp::user_id_prefix("t")}));
    }
    // The subkey signs primary then subkey with type 0x19. binding() embeds this to show the
    // subkey agrees to the binding.
    Bytes back_signature() const {
        return pgp::signature(subkey, {0x19, {pgp::creation_time(t0 + 10)}, {}},
                              concat({pgp::key_prefix(primary), pgp::key_prefix(subkey)}));
    }
    // A binding made at `created` with `flags`, an optional expiration and
    // the back-signature when `backed`.
    Bytes binding(uint32_t created, uint8_t flags, std::optional<uint32_t> expiration = {}, bool backed = true) const {
        pgp::SignatureSpec spec{0x18, {pgp::creation_time(created), pgp::key_flags(flags)}, {}};
        if (expiration) spec.hashed.push_back(pgp::key_expiration(*expiration));
        // Leaving out the back-signature makes the binding count for nothing, as the "without
        // back-signature" case expects.
        if (backed) spec.hashed.push_back(pgp::embedded_signature(back_signature()));
        return pgp::signature(primary, spec, concat({pgp::key_prefix(primary), pgp::key_prefix(subkey)}));
    }
    // A type 0x28 revocation of the subkey made at t0 + 20, later than every binding used with it.
    Bytes revocation() const {
        return pgp::signature(primary, {0x28, {pgp::creation_time(t0 + 20)}, {}},
                              concat({pgp::key_prefix(primary), pgp::key_prefix(subkey)}));
    }

    ReleaseKey key() const {
        // Packets in key order: primary key, user ID, its certification, then the subkey. The
        // subkey's signatures follow in the order the case lists them, so "latest" bindings are
        // set by their creation times.
        Bytes block = concat({pgp::packet(6, primary.body), pgp::packet(13, Bytes{'t'}),
                              pgp::packet(2, certification()), pgp::packet(14, subkey.body)});
        for (const auto& signature : subkey_signatures) block = concat({block, pgp::packet(2, signature)});
        auto key = update::read_release_key(pgp::armor("PGP PUBLIC KEY BLOCK", block));
        EXPECT_TRUE(key) << key.error().fmt();
        return *key;
    }
};

// A document signature over `data`.
std::string document(const pgp::SigningKey& signer, uint32_t created, std::vector<pgp::Subpacket> extra = {},
                     uint8_t type = 0x00, bool issuer = true) {
    // Leaving out the issuer fingerprint makes the verifier work without knowing the signer. The
    // cases show a subkey signature still passes, while a foreign one is then reported as not
    // matching the file.
    pgp::SignatureSpec spec{type, {pgp::creation_time(created)}, {}};
    if (issuer) spec.hashed.push_back(pgp::issuer_fingerprint(signer));
    spec.hashed.insert(spec.hashed.end(), extra.begin(), extra.end());
    return pgp::armor("PGP SIGNATURE", pgp::packet(2, pgp::signature(signer, spec, data)));
}

// The armored text is handed over as raw bytes; `at` is the moment treated as now, which decides
// the expiry cases.
std::expected<void, VerifyError> check(const ReleaseKey& key, const std::string& armored, uint64_t at = now) {
    return verify_detached(key, data, std::span(reinterpret_cast<const uint8_t*>(armored.data()), armored.size()), at);
}

std::string outcome(const std::expected<void, VerifyError>& result) { return result ? "ok" : result.error().fmt(); }

TEST(Verify, CraftedSignaturesAndKeys) {
    KeyBuilder base;
    base.subkey_signatures = {base.binding(t0 + 10, sign_flag)};
    const ReleaseKey key = base.key();
    const pgp::SigningKey foreign = pgp::SigningKey::generate(t0);

    // Bare signature packets without an issuer, used to put two signatures in one armored block.
    const auto sig_packet = [&](const pgp::SigningKey& signer) {
        return pgp::packet(2, pgp::signature(signer, {0x00, {pgp::creation_time(t0 + 50)}, {}}, data));
    };
    // Subpacket type 100 marked critical; an unknown critical subpacket makes the signature fail,
    // and the case expects the mismatch message.
    const pgp::Subpacket unknown_critical{100, {1}, true};
    const struct {
        const char* what;
        std::string signature;
        std::string expected;
    } cases[] = {
        {"by the subkey", document(base.subkey, t0 + 50), "ok"},
        {"by the primary", document(base.primary, t0 + 50), "ok"},
        {"two signatures", pgp::armor("PGP SIGNATURE", concat({sig_packet(base.subkey), sig_packet(base.subkey)})),
         "the signature is unreadable: it holds 2 signatures, exactly one is required"},
        {"empty block", pgp::armor("PGP SIGNATURE", {}),
         "the signature is unreadable: it holds 0 signatures, exactly one is required"},
        {"foreign issuer", document(foreign, t0 + 50), "the signature was not made by the release key"},
        {"foreign, no issuer", document(foreign, t0 + 50, {}, 0x00, false), "the signature does not match the file"},
        {"no issuer, by the subkey", document(base.subkey, t0 + 50, {}, 0x00, false), "ok"},
        {"critical unknown subpacket", document(base.subkey, t0 + 50, {unknown_critical}),
         "the signature does not match the file"},
        {"type 0x02", document(base.subkey, t0 + 50, {}, 0x02),
         "the signature is unreadable: it is of type 0x02, not a signature over a binary or text document"},
        {"type 0x40", document(base.subkey, t0 + 50, {}, 0x40),
         "the signature is unreadable: it is of type 0x40, not a signature over a binary or text document"},
        {"before the primary key", document(base.primary, t0 - 1),
         "the signature is outside the release key's validity"},
        {"before the subkey", document(base.subkey, t0 + 5), "the signature is outside the release key's validity"},
    };
    // A foreign signer named in the issuer gives the wrong-key message. t0 - 1 precedes the
    // primary's creation and t0 + 5 precedes the subkey's creation at t0 + 10; both are reported
    // as outside the validity.
    for (const auto& c : cases) EXPECT_EQ(outcome(check(key, c.signature)), c.expected) << c.what;
}

TEST(Verify, SubkeyBindings) {
    // Each row gets its own KeyBuilder, shaped by a lambda, so every case has freshly generated
    // keys and its own signature list.
    const auto with = [](auto&& shape) {
        KeyBuilder builder;
        shape(builder);
        return builder;
    };
    const std::string unbound = "the signature was made by a subkey the release key does not vouch for";
    const std::string outside = "the signature is outside the release key's validity";
    const struct {
        const char* what;
        KeyBuilder builder;
        uint64_t at;
        std::string expected;
    } cases[] = {
        {"without the signing flag", with([](KeyBuilder& b) { b.subkey_signatures = {b.binding(t0 + 10, 0x0C)}; }), now,
         unbound},
        {"without back-signature",
         with([](KeyBuilder& b) { b.subkey_signatures = {b.binding(t0 + 10, sign_flag, {}, false)}; }), now, unbound},
        {"revoked", with([](KeyBuilder& b) {
             b.subkey_signatures = {b.binding(t0 + 10, sign_flag), b.revocation()};
         }),
         now, "the signature was made by a revoked subkey"},
        {"latest binding without expiry counts", with([](KeyBuilder& b) {
             // The later binding, at t0 + 20, has no expiration, so it replaces the 60 s limit of
             // the earlier one and the subkey does not expire.
             b.subkey_signatures = {b.binding(t0 + 10, sign_flag, 60), b.binding(t0 + 20, sign_flag)};
         }),
         now, "ok"},
        {"latest binding with expiry counts", with([](KeyBuilder& b) {
             // The later binding sets 60 s after the subkey's creation, so the subkey ends at t0 +
             // 70. The signature at t0 + 50 falls before that, yet the case fails, because `now`
             // at t0 + 100,000 is past the end.
             b.subkey_signatures = {b.binding(t0 + 20, sign_flag), b.binding(t0 + 30, sign_flag, 60)};
         }),
         now, outside},
        {"inside the subkey's window",
         with([](KeyBuilder& b) { b.subkey_signatures = {b.binding(t0 + 10, sign_flag, 200'000)}; }), now, "ok"},
        {"now past the subkey's window",
         with([](KeyBuilder& b) { b.subkey_signatures = {b.binding(t0 + 10, sign_flag, 200'000)}; }), t0 + 300'000,
         outside},
        {"expiration 0 never ends", with([](KeyBuilder& b) {
             // Expiration 0 on both the binding and the primary's certification means no end, so
             // even 900,000,000 s later passes.
             b.subkey_signatures = {b.binding(t0 + 10, sign_flag, 0)};
             b.with_expiration = true;
             b.primary_expiration = 0;
         }),
         t0 + 900'000'000, "ok"},
        {"primary key expired", with([](KeyBuilder& b) {
             b.subkey_signatures = {b.binding(t0 + 10, sign_flag)};
             b.with_expiration = true;
             // With an expiration of 1000, the primary's validity ends at t0 + 1000, long before
             // `now`, so even a well-bound subkey is refused.
             b.primary_expiration = 1000;
         }),
         now, outside},
    };
    for (const auto& c : cases) {
        const ReleaseKey key = c.builder.key();
        // Every row signs at t0 + 50 with the subkey; only the key's signatures and the checking
        // time change between rows.
        EXPECT_EQ(outcome(check(key, document(c.builder.subkey, t0 + 50), c.at)), c.expected) << c.what;
    }
}

TEST(Verify, FingerprintAndDamagedInput) {
    KeyBuilder base;
    base.subkey_signatures = {base.binding(t0 + 10, sign_flag)};
    const ReleaseKey key = base.key();
    std::string expected;
    // The expected fingerprint is the generated key's fingerprint bytes written as upper-case hex,
    // two digits per byte.
    for (const uint8_t byte : base.primary.fingerprint) {
        static constexpr char digits[] = "0123456789ABCDEF";
        expected += digits[byte >> 4];
        expected += digits[byte & 15];
    }
    EXPECT_EQ(release_fingerprint(key), expected);

    const std::string good = document(base.subkey, t0 + 50);
    const std::string unreadable = "the signature is unreadable: ";
    const struct {
        const char* what;
        std::string signature;
        std::string expected;
    } cases[] = {
        {"not UTF-8", "ab\xFF", unreadable + "invalid utf-8 sequence of 1 bytes from index 2"},
        {"cut UTF-8", "ab\xE2\x82", unreadable + "incomplete utf-8 byte sequence from index 2"},
        {"no armor", "hello", unreadable + "dearmor failed to retrieve armor type"},
        {"two blocks", good + good, unreadable + "text after the armored block"},
        {"a key block", pgp::armor("PGP PUBLIC KEY BLOCK", {}),
         unreadable + "unexpected block type: PGP PUBLIC KEY BLOCK"},
        {"partial length", pgp::armor("PGP SIGNATURE", {0xC2, 0xE1, 0x00}),
         unreadable + "partial packet lengths are not accepted"},
        {"length past the end", pgp::armor("PGP SIGNATURE", {0xC2, 0x10, 0x04}),
         unreadable + "a packet is longer than the data that holds it"},
        {"truncated signature", pgp::armor("PGP SIGNATURE", {0xC2, 0x03, 0x04, 0x00, 0x16}),
         unreadable + "the signature is cut short"},
        {"MPI longer than what follows",
         pgp::armor("PGP SIGNATURE", {0xC2, 0x0D, 0x04, 0x00, 0x16, 0x08, 0, 0, 0, 0, 0xAB, 0xCD, 0x01, 0x00, 0x01}),
         unreadable + "a number is longer than the data that holds it"},
        {"5-byte subpacket length past the area",
         pgp::armor("PGP SIGNATURE", {0xC2, 0x0C, 0x04, 0x00, 0x16, 0x08, 0, 6, 255, 0, 0, 1, 0, 2}),
         unreadable + "a subpacket is longer than its area"},
        {"unknown version", pgp::armor("PGP SIGNATURE", {0xC2, 0x02, 0x07, 0x00}),
         unreadable + "it has no creation time"},
        {"a key packet in the block", pgp::armor("PGP SIGNATURE", pgp::packet(6, base.primary.body)),
         unreadable + "it holds a packet of type 6, not a signature"},
    };
    // The hand-written packets each break one length or structure rule, and each must be refused
    // with its own message. A signature version the parser does not read ends up reported as
    // having no creation time.
    for (const auto& c : cases) EXPECT_EQ(outcome(check(key, c.signature)), c.expected) << c.what;

    // As many empty subpackets as the unhashed area's 16-bit length holds.
    std::vector<pgp::Subpacket> many(32'000, pgp::Subpacket{101, {}});
    const std::string crowded =
        pgp::armor("PGP SIGNATURE",
                   pgp::packet(2, pgp::signature(base.subkey, {0x00, {pgp::creation_time(t0 + 50)}, many}, data)));
    EXPECT_EQ(outcome(check(key, crowded)), "ok");

    // A flipped armor character fails the checksum.
    std::string flipped = good;
    // The blank line ends the armor headers, so this flips one bit in the base64 body. Only the
    // prefix is checked, because the exact wording depends on where decoding fails.
    flipped[flipped.find("\n\n") + 5] ^= 1;
    EXPECT_TRUE(outcome(check(key, flipped)).starts_with(unreadable));
}

TEST(Verify, ReleaseKeyErrors) {
    // Release key errors use their own prefix; the second case is a key packet whose version the
    // parser refuses.
    EXPECT_EQ(update::read_release_key("no key").error().fmt(),
              "the release key is unreadable: dearmor failed to retrieve armor type");
    EXPECT_EQ(update::read_release_key(pgp::armor("PGP PUBLIC KEY BLOCK", {0xC6, 0x01, 0x05})).error().fmt(),
              "the release key is unreadable: key version 5 is not supported");
}

}  // namespace
}  // namespace slx::verify
