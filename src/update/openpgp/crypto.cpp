/*
 * Connects OpenPGP signatures to OpenSSL. digest_of maps OpenPGP hash numbers to EVP digests.
 * Hasher wraps an EVP_MD_CTX for a running hash: call start, then update any number of times, then
 * finish. key_signature_digest feeds the key bodies, an optional user ID and the signature's
 * trailer into a Hasher. verify_digest then checks a digest first against the signature's two
 * stored digest bytes and next against an RSA (PKCS#1 v1.5) or Ed25519 key built from the parsed
 * key material.
 */
#include "update/openpgp/crypto.hpp"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <algorithm>

namespace slx::openpgp {
namespace {

// Any hash number without a case falls through to nullptr, which every caller treats as
// unsupported.
const EVP_MD* digest_of(uint8_t algorithm) {
    switch (static_cast<HashAlgorithm>(algorithm)) {
        case HashAlgorithm::Sha1: return EVP_sha1();
        case HashAlgorithm::Sha224: return EVP_sha224();
        case HashAlgorithm::Sha256: return EVP_sha256();
        case HashAlgorithm::Sha384: return EVP_sha384();
        case HashAlgorithm::Sha512: return EVP_sha512();
    }
    return nullptr;
}

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// Builds a public-only RSA EVP_PKEY from the big-endian modulus and exponent through an OSSL_PARAM
// list. Any failure gives an empty Pkey, and the intermediates are freed on every path.
Pkey rsa_key(const PublicKey& key) {
    BIGNUM* n = BN_bin2bn(key.modulus.data(), static_cast<int>(key.modulus.size()), nullptr);
    BIGNUM* e = BN_bin2bn(key.exponent.data(), static_cast<int>(key.exponent.size()), nullptr);
    OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
    OSSL_PARAM* params = nullptr;
    EVP_PKEY* pkey = nullptr;
    if (n != nullptr && e != nullptr && build != nullptr &&
        OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_N, n) == 1 &&
        OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_E, e) == 1 &&
        (params = OSSL_PARAM_BLD_to_param(build)) != nullptr) {
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
        if (context != nullptr && EVP_PKEY_fromdata_init(context) == 1) {
            // The result is not checked here; on failure pkey stays null, and verify_rsa refuses
            // the empty Pkey.
            EVP_PKEY_fromdata(context, &pkey, EVP_PKEY_PUBLIC_KEY, params);
        }
        EVP_PKEY_CTX_free(context);
    }
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(build);
    BN_free(n);
    BN_free(e);
    return Pkey(pkey);
}

// `number` right-aligned in `width` bytes; empty when it does not fit.
std::vector<uint8_t> padded(const std::vector<uint8_t>& number, size_t width) {
    // For example, {0x01, 0x02} at width 4 becomes {0, 0, 1, 2}. OpenPGP numbers drop leading zero
    // bytes, but EVP_PKEY_verify expects a signature as long as the modulus.
    if (number.size() > width) return {};
    std::vector<uint8_t> out(width - number.size(), 0);
    out.insert(out.end(), number.begin(), number.end());
    return out;
}

bool verify_rsa(const PublicKey& key, const Signature& signature, std::span<const uint8_t> digest) {
    const EVP_MD* md = digest_of(signature.hash_algorithm);
    // An RSA signature carries exactly one number.
    if (md == nullptr || signature.numbers.size() != 1) return false;
    const Pkey pkey = rsa_key(key);
    if (!pkey) return false;
    // EVP_PKEY_get_size is the modulus length in bytes, for example 256 for a 2048-bit key.
    const auto value = padded(signature.numbers[0], static_cast<size_t>(EVP_PKEY_get_size(pkey.get())));
    if (value.empty()) return false;
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(pkey.get(), nullptr);
    // The digest is already computed, so EVP_PKEY_verify with PKCS#1 padding and the named md
    // checks the DigestInfo encoding around it.
    const bool valid = context != nullptr && EVP_PKEY_verify_init(context) == 1 &&
                       EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_PADDING) == 1 &&
                       EVP_PKEY_CTX_set_signature_md(context, md) == 1 &&
                       EVP_PKEY_verify(context, value.data(), value.size(), digest.data(), digest.size()) == 1;
    EVP_PKEY_CTX_free(context);
    return valid;
}

// Ed25519 signs the digest bytes as its message. The 64-byte signature is r then s, each padded to
// 32 bytes.
bool verify_ed25519(const PublicKey& key, const Signature& signature, std::span<const uint8_t> digest) {
    if (signature.numbers.size() != 2) return false;
    const auto r = padded(signature.numbers[0], 32);
    const auto s = padded(signature.numbers[1], 32);
    if (r.empty() || s.empty()) return false;
    std::vector<uint8_t> value(r);
    value.insert(value.end(), s.begin(), s.end());
    // OpenSSL builds the key only when `ed25519` holds 32 bytes; otherwise pkey is empty and
    // verification fails.
    const Pkey pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.ed25519.data(), key.ed25519.size()));
    if (!pkey) return false;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    const bool valid = context != nullptr &&
                       EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, pkey.get()) == 1 &&
                       EVP_DigestVerify(context, value.data(), value.size(), digest.data(), digest.size()) == 1;
    EVP_MD_CTX_free(context);
    return valid;
}

}  // namespace

// The header holds the context as void*, so it is cast back to EVP_MD_CTX for freeing.
void Hasher::Free::operator()(void* context) const { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context)); }

// Returns nothing for a hash number digest_of does not know, or when the context cannot be created
// or initialised.
std::optional<Hasher> Hasher::start(uint8_t algorithm) {
    const EVP_MD* md = digest_of(algorithm);
    if (md == nullptr) return std::nullopt;
    Hasher hasher;
    hasher.context_.reset(EVP_MD_CTX_new());
    if (!hasher.context_ || EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(hasher.context_.get()), md, nullptr) != 1) {
        return std::nullopt;
    }
    return hasher;
}

// The result of EVP_DigestUpdate is not checked.
void Hasher::update(std::span<const uint8_t> bytes) {
    EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(context_.get()), bytes.data(), bytes.size());
}

// The buffer starts at EVP_MAX_MD_SIZE and is cut to the real length, for example 32 for SHA-256.
// The context takes no further updates after this call.
std::vector<uint8_t> Hasher::finish() {
    std::vector<uint8_t> digest(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(context_.get()), digest.data(), &length);
    digest.resize(length);
    return digest;
}

// Only version 4 signatures are hashed. Each key is prefixed with 0x99 and a two-byte length,
// which parse_public_key's 0xFFFF limit keeps exact. The keys are hashed in the order given, for
// example the primary and then a subkey for a binding. The trailer from parse_signature comes
// last.
std::optional<std::vector<uint8_t>> key_signature_digest(const Signature& signature,
                                                         std::initializer_list<const PublicKey*> keys,
                                                         const std::vector<uint8_t>* user_id) {
    auto hasher = Hasher::start(signature.hash_algorithm);
    if (!hasher || signature.version != 4) return std::nullopt;
    for (const PublicKey* key : keys) {
        const uint8_t head[] = {0x99, static_cast<uint8_t>(key->body.size() >> 8),
                                static_cast<uint8_t>(key->body.size())};
        hasher->update(head);
        hasher->update(key->body);
    }
    if (user_id != nullptr) {
        // The user ID length is written as four big-endian bytes after 0xB4.
        const auto size = static_cast<uint32_t>(user_id->size());
        const uint8_t head[] = {0xB4, static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(size >> 16),
                                static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)};
        hasher->update(head);
        hasher->update(*user_id);
    }
    hasher->update(signature.trailer);
    return hasher->finish();
}

bool verify_digest(const PublicKey& key, const Signature& signature, std::span<const uint8_t> digest) {
    // Refuses a signature with an unknown critical subpacket, an unaccepted version, or a key
    // algorithm other than the key's.
    if (signature.unknown_critical || !signature.known_version() || signature.key_algorithm != key.algorithm) {
        return false;
    }
    // A quick check first: the digest's first two bytes must equal the two bytes stored in the
    // signature.
    if (digest.size() < 2 || digest[0] != signature.left16[0] || digest[1] != signature.left16[1]) return false;
    // A key with an RSA modulus goes to RSA; an Ed25519 key is used only for version 4 signatures;
    // a key with neither always fails.
    if (!key.modulus.empty()) return verify_rsa(key, signature, digest);
    if (!key.ed25519.empty() && signature.version == 4) return verify_ed25519(key, signature, digest);
    return false;
}

}  // namespace slx::openpgp
