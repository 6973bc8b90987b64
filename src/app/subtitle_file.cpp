/*
 * Recognizes subtitle files by a four-character extension compared in lowercase.
 */
#include "app/subtitle_file.hpp"

#include <string>

#include "core/ascii.hpp"

namespace slx {

bool is_subtitle_file(std::string_view name) {
    // Shorter names cannot hold such an extension.
    if (name.size() < 4) return false;
    const std::string ending = ascii::lower(name.substr(name.size() - 4));
    return ending == ".srt" || ending == ".vtt" || ending == ".ass" || ending == ".ssa";
}

}  // namespace slx
