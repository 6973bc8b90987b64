#pragma once

// The release signature check: a detached OpenPGP signature is accepted
// only when the release key, or a signing subkey it vouches for, made it
// within the key's validity.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "update/openpgp/key.hpp"
#include "update/update_error.hpp"
#include "update/verify_error.hpp"

namespace slx {

using ReleaseKey = openpgp::Key;

namespace update {

// Parses an ASCII-armored public key block; the program treats a failure
// of its built-in key as fatal.
std::expected<ReleaseKey, VerifyError> read_release_key(std::string_view armored);

}  // namespace update

namespace verify {

// Seconds since 1970, 0 when the clock reads earlier.
uint64_t unix_now();

std::expected<void, VerifyError> verify_detached(const ReleaseKey& key, std::span<const uint8_t> data,
                                                 std::span<const uint8_t> signature, uint64_t now);
std::expected<void, VerifyError> verify_now(const ReleaseKey& key, std::span<const uint8_t> data,
                                            std::span<const uint8_t> signature);
// The same over the whole file behind `descriptor`, read from its start
// without moving its offset; a read failure is Io.
std::expected<void, UpdateError> verify_file_now(const ReleaseKey& key, int descriptor,
                                                 std::span<const uint8_t> signature);

// The primary key's fingerprint in upper-case hexadecimal.
std::string release_fingerprint(const ReleaseKey& key);

// The end of the primary key's validity, or none: the smallest key
// expiration of its self-signatures (0 meaning none) after its creation.
std::optional<uint64_t> key_validity(const ReleaseKey& key);

struct Binding {
    bool bound = false;
    // Seconds after the subkey's creation when it stops, or none.
    std::optional<uint32_t> expiration;
};

// The latest valid binding of a signing subkey, with its back-signature.
Binding check_subkey_binding(const ReleaseKey& key, const openpgp::Subkey& subkey);

}  // namespace verify
}  // namespace slx
