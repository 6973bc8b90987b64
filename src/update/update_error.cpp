#include "update/update_error.hpp"

namespace slx {

std::string UpdateError::fmt() const {
    switch (kind) {
        case Kind::Io: return text;
        case Kind::NotHttps: return "refusing to fetch " + text + ": only https:// is allowed";
        case Kind::HttpStatus:
            return "the update server answered " + std::to_string(status) + "; try again in a little while";
        case Kind::TooLarge: return "the download is larger than expected, so it was stopped; try again later";
    }
    return text;
}

}  // namespace slx
