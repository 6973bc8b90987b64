/*
 * Makes a folder path absolute by putting the current folder, read with getcwd, in front of it,
 * unless it already starts with '/'.
 */
#include "host/paths.hpp"

#include <unistd.h>

#include <cerrno>

namespace slx::paths {

std::string absolute_folder(std::string_view folder) {
    if (folder.starts_with('/')) return std::string(folder);
    std::string current(4096, '\0');
    while (!::getcwd(current.data(), current.size())) {
        // The buffer doubles from 4096 bytes until getcwd fits; past 1 MiB, or on any other error,
        // the folder comes back unchanged.
        if (errno != ERANGE || current.size() > (size_t{1} << 20)) return std::string(folder);
        current.resize(current.size() * 2);
    }
    current.resize(std::char_traits<char>::length(current.c_str()));
    if (folder.starts_with("./")) folder.remove_prefix(2);
    if (folder.empty() || folder == ".") return current;
    return join(current, folder);
}

}  // namespace slx::paths
