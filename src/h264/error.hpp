#pragma once

// The decoder's internal error: a kind and a constant text. Only Unsupported
// ever leaves the decoder; the other kinds cost a slice or a parameter set.

#include <expected>

#include "core/error.hpp"

namespace slx::h264 {

class H264Error {
public:
    enum class Kind : unsigned char { UnexpectedEof, InvalidData, Unsupported };

    static constexpr H264Error eof() { return H264Error(Kind::UnexpectedEof, ""); }
    static constexpr H264Error invalid(const char* message) { return H264Error(Kind::InvalidData, message); }
    static constexpr H264Error unsupported(const char* message) { return H264Error(Kind::Unsupported, message); }

    Kind kind() const { return kind_; }
    const char* message() const { return message_; }
    // The media error of the same kind, with the text copied.
    MediaError to_media() const;

    bool operator==(const H264Error& other) const;

private:
    constexpr H264Error(Kind kind, const char* message) : kind_(kind), message_(message) {}

    Kind kind_;
    const char* message_;
};

template <class T>
using H264Result = std::expected<T, H264Error>;

inline std::unexpected<H264Error> fail(H264Error e) { return std::unexpected(e); }
inline std::unexpected<H264Error> fail_eof() { return std::unexpected(H264Error::eof()); }
inline std::unexpected<H264Error> fail_invalid(const char* m) { return std::unexpected(H264Error::invalid(m)); }
inline std::unexpected<H264Error> fail_unsupported(const char* m) { return std::unexpected(H264Error::unsupported(m)); }

}  // namespace slx::h264
