/*
 * Hashes a byte span with OpenSSL's one-shot EVP_Digest, then turns the digest, of the length
 * EVP_Digest reports, into hexadecimal text with to_hex.
 */
#include "testing/hash.hpp"

#include <openssl/evp.h>

#include "core/hex.hpp"

namespace slx::test {

namespace {

std::string digest_hex(std::span<const uint8_t> data, const EVP_MD* kind) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), digest, &len, kind, nullptr);
    return to_hex({digest, len});
}

}  // namespace

std::string md5_hex(std::span<const uint8_t> data) { return digest_hex(data, EVP_md5()); }

std::string sha256_hex(std::span<const uint8_t> data) { return digest_hex(data, EVP_sha256()); }

}  // namespace slx::test
