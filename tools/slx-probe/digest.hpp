#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <string>
#include <vector>

namespace slx::probe {

// The digest of the bytes as lower-case hex.
std::string digest_hex(const std::vector<uint8_t>& data, const EVP_MD* md);

}  // namespace slx::probe
