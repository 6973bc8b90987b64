#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace slx::test {

// Lower-case hexadecimal MD5 of the bytes, as md5sum and Python's hashlib print it.
std::string md5_hex(std::span<const uint8_t> data);

// Lower-case hexadecimal SHA-256 of the bytes, as sha256sum prints it.
std::string sha256_hex(std::span<const uint8_t> data);

}  // namespace slx::test
