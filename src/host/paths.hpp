#pragma once

#include <string>
#include <string_view>

namespace slx::paths {

// `folder` and `name` with one "/" between them; an empty folder gives the
// name alone.
inline std::string join(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    return path;
}

}  // namespace slx::paths
