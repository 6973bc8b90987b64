/*
 * Verifies OpenPGP detached signatures over release data against the release key, and reads that
 * key from its armored text. verify_with holds the checks shared by in-memory data and file
 * descriptors. The signature must be UTF-8 armor holding exactly one signature packet, of binary
 * or text type, using a SHA-2 hash and made within the key's validity. The data is then hashed
 * through a feed, and the digest is tried against the primary key and then the subkeys. A subkey's
 * signature counts only when that subkey is not revoked, is bound with a back-signature, and is
 * valid at the signature's time.
 */
#include "update/verify.hpp"

#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "core/hex.hpp"
#include "update/openpgp/armor.hpp"
#include "update/openpgp/crypto.hpp"
#include "update/openpgp/packets.hpp"

namespace slx {
namespace {

using openpgp::Hasher;
using openpgp::PublicKey;
using openpgp::Signature;
using openpgp::SignatureType;
using Kind = VerifyError::Kind;

std::unexpected<VerifyError> refuse(Kind kind) { return std::unexpected(VerifyError::of(kind)); }
std::unexpected<VerifyError> unreadable(std::string text) {
    return std::unexpected(VerifyError::bad_signature(std::move(text)));
}

// The first fault of `bytes` as UTF-8, described as text decoders do.
std::optional<std::string> utf8_fault(std::span<const uint8_t> bytes) {
    // Walks lead bytes and checks their continuation bytes. The second byte's range narrows after
    // E0 and F0 (overlong forms), ED (surrogates) and F4 (beyond U+10FFFF), as well-formed UTF-8
    // requires. Leads from 0x80 to 0xC1 and above 0xF4 fail at once.
    size_t i = 0;
    while (i < bytes.size()) {
        const uint8_t lead = bytes[i];
        size_t need = 0;
        uint8_t low = 0x80, high = 0xBF;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            need = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            need = 2;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            need = 3;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return "invalid utf-8 sequence of 1 bytes from index " + std::to_string(i);
        }
        for (size_t k = 1; k <= need; ++k) {
            // The sequence runs past the end; for example, E2 82 as the last two bytes fails here,
            // reporting the index of E2.
            if (i + k >= bytes.size()) return "incomplete utf-8 byte sequence from index " + std::to_string(i);
            const uint8_t next = bytes[i + k];
            // Only the first continuation byte uses the narrowed range; later ones take the plain
            // 0x80 to 0xBF range.
            const bool fits = k == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xBF;
            if (!fits)
                return "invalid utf-8 sequence of " + std::to_string(k) + " bytes from index " + std::to_string(i);
        }
        i += need + 1;
    }
    return std::nullopt;
}

// Names used in refusal messages; any unlisted algorithm number is shown as a number.
std::string hash_name(uint8_t algorithm) {
    switch (static_cast<openpgp::HashAlgorithm>(algorithm)) {
        case openpgp::HashAlgorithm::Sha1: return "SHA-1";
        case openpgp::HashAlgorithm::Sha224: return "SHA-224";
        case openpgp::HashAlgorithm::Sha256: return "SHA-256";
        case openpgp::HashAlgorithm::Sha384: return "SHA-384";
        case openpgp::HashAlgorithm::Sha512: return "SHA-512";
    }
    return "hash algorithm " + std::to_string(algorithm);
}

// SHA-1 has a name for messages but is refused here; only the SHA-2 family is accepted for
// document signatures.
bool document_hash(uint8_t algorithm) {
    using openpgp::HashAlgorithm;
    const auto hash = static_cast<HashAlgorithm>(algorithm);
    return hash == HashAlgorithm::Sha224 || hash == HashAlgorithm::Sha256 || hash == HashAlgorithm::Sha384 ||
           hash == HashAlgorithm::Sha512;
}

// Feeds the signed data to a hasher; false when it cannot be read.
using DataFeed = std::function<bool(const std::function<void(std::span<const uint8_t>)>&)>;

// A text signature hashes every line end as CR LF.
class TextCanonicaliser {
public:
    explicit TextCanonicaliser(Hasher& hasher) : hasher_(hasher) {}
    // A lone LF becomes CR LF, while an existing CR LF is kept, even when its CR ended the
    // previous piece, which last_was_cr_ remembers. For example, the pieces "a\r" and "\nb" hash
    // as "a\r\nb". A lone CR is hashed unchanged.
    void operator()(std::span<const uint8_t> piece) {
        static constexpr uint8_t crlf[] = {'\r', '\n'};
        size_t start = 0;
        for (size_t i = 0; i < piece.size(); ++i) {
            if (piece[i] == '\n' && !after_cr_(i, piece)) {
                hasher_.update(piece.subspan(start, i - start));
                hasher_.update(crlf);
                start = i + 1;
            }
        }
        hasher_.update(piece.subspan(start));
        // An empty piece keeps the flag from the earlier piece.
        if (!piece.empty()) last_was_cr_ = piece.back() == '\r';
    }

private:
    bool after_cr_(size_t i, std::span<const uint8_t> piece) const {
        return i > 0 ? piece[i - 1] == '\r' : last_was_cr_;
    }
    Hasher& hasher_;
    bool last_was_cr_ = false;
};

// True when `signer` made `signature` over `keys` (and `user_id`).
bool signed_by(const PublicKey& signer, const Signature& signature, std::initializer_list<const PublicKey*> keys,
               const std::vector<uint8_t>* user_id = nullptr) {
    // False also when no digest can be built for these keys.
    const auto digest = openpgp::key_signature_digest(signature, keys, user_id);
    return digest && openpgp::verify_digest(signer, signature, *digest);
}

// The certification types form one contiguous range, inclusive at both ends.
bool is_certification(uint8_t type) {
    return type >= static_cast<uint8_t>(SignatureType::GenericCertification) &&
           type <= static_cast<uint8_t>(SignatureType::PositiveCertification);
}

std::expected<void, VerifyError> verify_with(const ReleaseKey& key, std::span<const uint8_t> signature_bytes,
                                             uint64_t now, const DataFeed& feed, bool& feed_failed) {
    // The armor is parsed as text, so a signature that is not UTF-8 is refused first with a
    // decoder-style message.
    if (const auto fault = utf8_fault(signature_bytes)) return unreadable(*fault);
    const std::string_view text(reinterpret_cast<const char*>(signature_bytes.data()), signature_bytes.size());
    const auto armored = openpgp::dearmor(text, "PGP SIGNATURE");
    if (!armored) return unreadable(armored.error());
    const auto packets = openpgp::split_packets(armored->bytes);
    if (!packets) return unreadable(packets.error());
    std::vector<Signature> signatures;
    for (const auto& packet : *packets) {
        if (packet.tag != static_cast<uint8_t>(openpgp::Tag::Signature)) {
            return unreadable("it holds a packet of type " + std::to_string(packet.tag) + ", not a signature");
        }
        auto signature = openpgp::parse_signature(packet.body);
        if (!signature) return unreadable(signature.error());
        signatures.push_back(std::move(*signature));
    }
    // Zero or several signatures are refused as unreadable; none of them is tried.
    if (signatures.size() != 1) {
        return unreadable("it holds " + std::to_string(signatures.size()) + " signatures, exactly one is required");
    }
    const Signature& signature = signatures.front();

    // Issuer fingerprints, when given, must name one of the keys.
    if (!signature.issuer_fingerprints.empty()) {
        const auto ours = [&](const std::vector<uint8_t>& fingerprint) {
            const auto same = [&](const PublicKey& k) { return std::ranges::equal(fingerprint, k.fingerprint); };
            return same(key.primary) || std::ranges::any_of(key.subkeys, [&](const auto& s) { return same(s.key); });
        };
        if (!std::ranges::any_of(signature.issuer_fingerprints, ours)) return refuse(Kind::WrongKey);
    }
    // A signature of unknown version or with no creation time is refused before any hashing.
    if (!signature.known_version() || !signature.created) return std::unexpected(VerifyError::no_creation_time());
    if (signature.type != static_cast<uint8_t>(SignatureType::Binary) &&
        signature.type != static_cast<uint8_t>(SignatureType::Text)) {
        // "0x", two hex digits and the terminator fit in 8 bytes for any uint8_t type.
        char type[8];
        std::snprintf(type, sizeof type, "0x%02X", signature.type);
        return unreadable(std::string("it is of type ") + type + ", not a signature over a binary or text document");
    }
    if (!document_hash(signature.hash_algorithm)) {
        return unreadable("it uses " + hash_name(signature.hash_algorithm) +
                          "; only SHA-224, SHA-256, SHA-384 and SHA-512 are accepted");
    }
    const uint64_t created = *signature.created;
    // The signature must not predate the primary key or come after the key's expiry, and now must
    // not be past that expiry; with no expiry, only the first test applies. For example, a key
    // created at 1000 with an expiration of 500 ends at 1500, so a signature made at 1400 is
    // refused once now passes 1500.
    if (created < key.primary.created) return refuse(Kind::OutOfValidity);
    if (const auto end = verify::key_validity(key); end && (*end < created || now > *end)) {
        return refuse(Kind::OutOfValidity);
    }

    auto hasher = Hasher::start(signature.hash_algorithm);
    if (signature.type == static_cast<uint8_t>(SignatureType::Text)) {
        TextCanonicaliser text_hasher(*hasher);
        // feed_failed is left set for the caller, so a read failure can be told apart from a
        // Mismatch refusal.
        feed_failed = !feed(std::ref(text_hasher));
    } else {
        feed_failed = !feed([&](std::span<const uint8_t> piece) { hasher->update(piece); });
    }
    if (feed_failed) return refuse(Kind::Mismatch);
    // The signature's trailer is hashed after the data, as OpenPGP signature digests require.
    hasher->update(signature.trailer);
    const std::vector<uint8_t> digest = hasher->finish();

    // A signature verified by the primary key is accepted without looking at any subkey.
    if (openpgp::verify_digest(key.primary, signature, digest)) return {};
    // When the signature names an issuer by key ID or fingerprint, only the subkeys it names are
    // tried; when it names none, every subkey is tried.
    const bool names_issuer = !signature.issuer_key_ids.empty() || !signature.issuer_fingerprints.empty();
    for (const auto& subkey : key.subkeys) {
        if (names_issuer &&
            std::ranges::find(signature.issuer_key_ids, subkey.key.key_id) == signature.issuer_key_ids.end() &&
            !std::ranges::any_of(signature.issuer_fingerprints, [&](const auto& fingerprint) {
                return std::ranges::equal(fingerprint, subkey.key.fingerprint);
            })) {
            continue;
        }
        // The first subkey whose key verifies the digest decides the outcome; its revocation,
        // binding and validity are checked only then, so a revoked or unbound subkey is refused
        // rather than skipped.
        if (!openpgp::verify_digest(subkey.key, signature, digest)) continue;
        // Any known-version SubkeyRevocation signature attached to the subkey counts as a
        // revocation.
        const bool revoked = std::ranges::any_of(subkey.signatures, [](const Signature& s) {
            return s.known_version() && s.type == static_cast<uint8_t>(SignatureType::SubkeyRevocation);
        });
        if (revoked) return refuse(Kind::SubkeyRevoked);
        const auto binding = verify::check_subkey_binding(key, subkey);
        if (!binding.bound) return refuse(Kind::UnboundSubkey);
        if (created < subkey.key.created) return refuse(Kind::OutOfValidity);
        if (binding.expiration) {
            // The binding expiration is counted in seconds from the subkey's creation and widened
            // to 64 bits before the addition; for example, created 2000 with expiration 100 ends
            // at 2100.
            const uint64_t end = uint64_t{subkey.key.created} + *binding.expiration;
            if (end < created || now > end) return refuse(Kind::OutOfValidity);
        }
        return {};
    }
    // No key named or tried verified the digest.
    return refuse(Kind::Mismatch);
}

}  // namespace

namespace update {

// Errors from both the armor and the key-block parser are reported as BadKey.
std::expected<ReleaseKey, VerifyError> read_release_key(std::string_view armored) {
    const auto block = openpgp::dearmor(armored, "PGP PUBLIC KEY BLOCK");
    if (!block) return std::unexpected(VerifyError::bad_key(block.error()));
    auto key = openpgp::parse_key_block(block->bytes);
    if (!key) return std::unexpected(VerifyError::bad_key(key.error()));
    return std::move(*key);
}

}  // namespace update

namespace verify {

// Clock times before the epoch are clamped to 0.
uint64_t unix_now() {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return seconds < 0 ? 0 : static_cast<uint64_t>(seconds);
}

std::expected<void, VerifyError> verify_detached(const ReleaseKey& key, std::span<const uint8_t> data,
                                                 std::span<const uint8_t> signature, uint64_t now) {
    bool feed_failed = false;
    // The whole buffer is fed as one piece, so this feed never fails.
    const DataFeed feed = [&](const std::function<void(std::span<const uint8_t>)>& take) {
        take(data);
        return true;
    };
    return verify_with(key, signature, now, feed, feed_failed);
}

std::expected<void, VerifyError> verify_now(const ReleaseKey& key, std::span<const uint8_t> data,
                                            std::span<const uint8_t> signature) {
    return verify_detached(key, data, signature, unix_now());
}

std::expected<void, UpdateError> verify_file_now(const ReleaseKey& key, int descriptor,
                                                 std::span<const uint8_t> signature) {
    int read_error = 0;
    // Reads with pread from offset 0 in 64 KiB blocks, so the descriptor's own file position is
    // neither used nor moved. Reads interrupted by a signal are retried, and read_error keeps
    // errno for the caller.
    const DataFeed feed = [&](const std::function<void(std::span<const uint8_t>)>& take) {
        std::vector<uint8_t> buffer(65536);
        off_t offset = 0;
        for (;;) {
            const ssize_t got = ::pread(descriptor, buffer.data(), buffer.size(), offset);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                read_error = errno;
                return false;
            }
            // A read of zero bytes is the end of the file.
            if (got == 0) return true;
            take(std::span(buffer.data(), static_cast<size_t>(got)));
            offset += got;
        }
    };
    bool feed_failed = false;
    auto verified = verify_with(key, signature, unix_now(), feed, feed_failed);
    // A read failure outranks the Mismatch refusal that verify_with returns with it, and is
    // reported as an Io error built from errno.
    if (feed_failed) return std::unexpected(UpdateError::from_errno(read_error));
    if (!verified) return std::unexpected(UpdateError::verify_failed(std::move(verified.error())));
    return {};
}

std::string release_fingerprint(const ReleaseKey& key) {
    // Any lowercase a to f are raised to uppercase by subtracting 32; digits pass unchanged.
    std::string text = to_hex(key.primary.fingerprint);
    std::ranges::transform(text, text.begin(),
                           [](char c) { return c >= 'a' && c <= 'f' ? static_cast<char>(c - 32) : c; });
    return text;
}

// The shortest nonzero expiration among primary-signed user ID certifications and direct-key
// signatures wins; the result is the key's creation time plus that many seconds, or nullopt when
// none sets one.
std::optional<uint64_t> key_validity(const ReleaseKey& key) {
    std::optional<uint32_t> smallest;
    const auto consider = [&](const Signature& signature) {
        // RFC 4880 reads an expiration of 0 as "never expires".
        if (signature.key_expiration && *signature.key_expiration != 0 &&
            (!smallest || *signature.key_expiration < *smallest)) {
            smallest = signature.key_expiration;
        }
    };
    for (const auto& user_id : key.user_ids) {
        for (const auto& signature : user_id.signatures) {
            if (signature.known_version() && is_certification(signature.type) &&
                signed_by(key.primary, signature, {&key.primary}, &user_id.text)) {
                consider(signature);
            }
        }
    }
    for (const auto& signature : key.direct) {
        if (signature.known_version() && signature.type == static_cast<uint8_t>(SignatureType::DirectKey) &&
            signed_by(key.primary, signature, {&key.primary})) {
            consider(signature);
        }
    }
    if (!smallest) return std::nullopt;
    // For example, a key created at 1000 with expirations of 500 and 300 ends at 1300.
    return uint64_t{key.primary.created} + *smallest;
}

Binding check_subkey_binding(const ReleaseKey& key, const openpgp::Subkey& subkey) {
    // Among acceptable binding signatures, the most recently created wins. A binding is acceptable
    // when it carries the signing flag, verifies from the primary key, and embeds a primary-key
    // binding signature made by the subkey.
    const Signature* counting = nullptr;
    for (const auto& signature : subkey.signatures) {
        if (!signature.known_version() || signature.type != static_cast<uint8_t>(SignatureType::SubkeyBinding))
            continue;
        if (!signature.key_flags || (*signature.key_flags & openpgp::key_flag_sign) == 0) continue;
        if (!signed_by(key.primary, signature, {&key.primary, &subkey.key})) continue;
        const auto back = openpgp::parse_signature(signature.embedded);
        // The embedded back-signature proves the subkey agreed to the binding; a missing or
        // unparsable one rejects this binding.
        if (signature.embedded.empty() || !back ||
            back->type != static_cast<uint8_t>(SignatureType::PrimaryKeyBinding) ||
            !signed_by(subkey.key, *back, {&key.primary, &subkey.key})) {
            continue;
        }
        // With >=, a later binding in the list wins ties, and missing creation times count as 0.
        if (counting == nullptr || signature.created.value_or(0) >= counting->created.value_or(0))
            counting = &signature;
    }
    // With no acceptable binding, a default Binding is returned.
    if (counting == nullptr) return {};
    Binding binding{true, counting->key_expiration};
    // An expiration of 0 means no expiry, the same reading key_validity uses, so it is cleared.
    if (binding.expiration == 0u) binding.expiration.reset();
    return binding;
}

}  // namespace verify
}  // namespace slx
