/*
 * Converts decoder errors to media errors and compares them by kind and message text.
 */
#include "h264/error.hpp"

#include <cstring>

namespace slx::h264 {

MediaError H264Error::to_media() const {
    switch (kind_) {
        case Kind::UnexpectedEof: return MediaError::eof();
        case Kind::InvalidData: return MediaError::invalid(message_);
        case Kind::Unsupported: break;
    }
    return MediaError::unsupported(message_);
}

// Compares text with strcmp, so equal messages at different addresses match.
bool H264Error::operator==(const H264Error& other) const {
    return kind_ == other.kind_ && std::strcmp(message_, other.message_) == 0;
}

}  // namespace slx::h264
