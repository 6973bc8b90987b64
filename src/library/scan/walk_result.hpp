#pragma once

// What the host's walk of one library folder hands to the library: every
// media, picture and play-list file below it, and what kept the walk from
// seeing everything, so that an unplugged drive does not read as a folder
// whose files were all deleted.

#include <cstdint>
#include <string>
#include <vector>

namespace slx {

struct FoundFile {
    std::string path;      // the bytes to open it by: the walked path and the names below it
    std::string relative;  // the components below the walked folder as UTF-8, "/"-joined
    uint64_t size = 0;
    uint64_t modified_ms = 0;  // since 1970, 0 when earlier or unknown
    bool operator==(const FoundFile&) const = default;
};

struct WalkResult {
    std::string key;                    // "dir:" and the walked path as UTF-8
    std::string name;                   // the folder's last component, or the whole path
    std::vector<FoundFile> files;       // depth first, each folder's entries in byte order
    std::string path;                   // the walked path's bytes
    std::string canonical;              // its resolved path, or the path as given
    bool listed = false;                // the walked folder itself could be listed
    bool limited = false;               // the folder or file limit cut the walk short
    std::vector<std::string> unlisted;  // relative folders that could not be listed
    bool operator==(const WalkResult&) const = default;
};

}  // namespace slx
