/*
 * Hashes a byte vector with the OpenSSL digest it is given and answers the digest as hex text
 * through to_hex.
 */
#include "digest.hpp"

#include "core/hex.hpp"

namespace slx::probe {

std::string digest_hex(const std::vector<uint8_t>& data, const EVP_MD* md) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), digest, &len, md, nullptr);
    return to_hex({digest, len});
}

}  // namespace slx::probe
