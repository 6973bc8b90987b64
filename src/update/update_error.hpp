#pragma once

// The one error type of the updater and of fetches through its HTTP agent.

#include <cstdint>
#include <string>

namespace slx {

struct UpdateError {
    enum class Kind { Io, NotHttps, HttpStatus, TooLarge };

    Kind kind = Kind::Io;
    // The text of Io, the URL of NotHttps.
    std::string text;
    // The answer of HttpStatus.
    uint16_t status = 0;

    static UpdateError io(std::string text) { return {Kind::Io, std::move(text), 0}; }
    static UpdateError not_https(std::string url) { return {Kind::NotHttps, std::move(url), 0}; }
    static UpdateError http_status(uint16_t status) { return {Kind::HttpStatus, {}, status}; }
    static UpdateError too_large() { return {Kind::TooLarge, {}, 0}; }

    // The sentence the user reads.
    std::string fmt() const;

    bool operator==(const UpdateError&) const = default;
};

}  // namespace slx
