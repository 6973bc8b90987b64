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

// `folder` as an absolute path: a relative one joined to the current
// folder, the empty one the current folder itself; unchanged when it is
// absolute already or the current folder cannot be read.
std::string absolute_folder(std::string_view folder);

}  // namespace slx::paths
