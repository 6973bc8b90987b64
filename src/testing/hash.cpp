#include "testing/hash.hpp"

#include <openssl/evp.h>

#include "core/hex.hpp"

namespace slx::test {

std::string md5_hex(std::span<const uint8_t> data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), digest, &len, EVP_md5(), nullptr);
    return to_hex({digest, len});
}

}  // namespace slx::test
