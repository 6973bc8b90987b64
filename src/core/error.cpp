/*
 * Turns a MediaError into its user-facing text: a fixed phrase for each kind, then the message
 * except at end of data.
 */
#include "core/error.hpp"

namespace slx {

std::string MediaError::to_string() const {
    switch (kind_) {
        case Kind::UnexpectedEof: return "unexpected end of data";
        case Kind::InvalidData: return "invalid data: " + message_;
        case Kind::Unsupported: return "unsupported: " + message_;
        case Kind::Host: return "host error: " + message_;
    }
    return {};
}

}  // namespace slx
