#pragma once

#include <expected>
#include <string>
#include <utility>

namespace slx {

// The one error type of media code. The text form is what users and logs see.
class MediaError {
public:
    enum class Kind : unsigned char { UnexpectedEof, InvalidData, Unsupported, Host };

    static MediaError eof() { return MediaError(Kind::UnexpectedEof, {}); }
    static MediaError invalid(std::string message) { return MediaError(Kind::InvalidData, std::move(message)); }
    static MediaError unsupported(std::string message) { return MediaError(Kind::Unsupported, std::move(message)); }
    static MediaError host(std::string message) { return MediaError(Kind::Host, std::move(message)); }

    Kind kind() const { return kind_; }
    // The payload without its prefix; empty for UnexpectedEof.
    const std::string& message() const { return message_; }
    std::string to_string() const;

    bool operator==(const MediaError&) const = default;

private:
    MediaError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

    Kind kind_;
    std::string message_;
};

template <class T>
using MediaResult = std::expected<T, MediaError>;

// Shorthands for the error side of a MediaResult.
inline std::unexpected<MediaError> fail_eof() { return std::unexpected(MediaError::eof()); }
inline std::unexpected<MediaError> fail_invalid(std::string m) {
    return std::unexpected(MediaError::invalid(std::move(m)));
}
inline std::unexpected<MediaError> fail_unsupported(std::string m) {
    return std::unexpected(MediaError::unsupported(std::move(m)));
}
inline std::unexpected<MediaError> fail_host(std::string m) { return std::unexpected(MediaError::host(std::move(m))); }

}  // namespace slx
