#pragma once

// A release key made at test time, signing manifests and files as the
// project's release process would: the tests' stand-in for the real key.

#include <cstdint>
#include <span>
#include <string>

#include "testing/openpgp_writer.hpp"

namespace slx::test {

class ReleaseSigner {
public:
    ReleaseSigner();

    // The armored public key block the program would have built in.
    const std::string& public_key() const { return public_key_; }
    // The primary key's fingerprint in hexadecimal, as a manifest publishes it.
    std::string fingerprint() const;
    // A detached armored signature made a minute ago.
    std::string sign(std::span<const uint8_t> data) const;
    std::string sign(std::string_view text) const {
        return sign(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    }

private:
    pgp::SigningKey key_;
    std::string public_key_;
};

}  // namespace slx::test
