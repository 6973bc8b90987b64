#pragma once

// Paths resolved to library tracks for a run of look-ups (a list file's
// import, the resolution after a rebuild). The tracks sharing a file name
// are sorted once into a tree of the trailing components of their whole
// paths, library folder included, so a look-up walks one branch instead of
// comparing every namesake's path.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace slx {

class Library;

class TrackPathIndex {
public:
    // The library must not change while the index is in use.
    explicit TrackPathIndex(const Library& lib) : lib(lib) {}

    // The track whose file the path names. Failing that, the track with the
    // most trailing components in common with the path, compared folded;
    // among equals, the first of the file name's tracks.
    std::optional<uint32_t> find(std::string_view path);

private:
    // A component of a namesake's path, counted from its end, below the
    // node of the components after it.
    struct Edge {
        uint32_t parent = 0;
        std::string component;
        bool operator==(const Edge&) const = default;
    };
    struct EdgeHash {
        size_t operator()(const Edge& e) const noexcept;
    };

    // A node: the trailing components of the edges from the tree's root to it.
    struct Node {
        // The first namesake whose whole path ends in those components.
        uint32_t first_track = 0;
        // 1 + the index in `ends` of the last namesake whose whole path is
        // those components; 0 for none.
        uint32_t last_end = 0;
    };
    // A namesake whose whole path ends at a node, and 1 + the index of the
    // one before it there (0 for none).
    struct End {
        uint32_t track = 0;
        uint32_t before = 0;
    };

    uint32_t tree_of(const std::string& name);
    uint32_t add_node(uint32_t first_track);
    std::optional<uint32_t> own_file(uint32_t node, std::string_view path) const;

    const Library& lib;
    std::vector<Node> nodes;
    std::vector<End> ends;
    std::unordered_map<Edge, uint32_t, EdgeHash> edges;
    // The root node of each file name's tree, built on first use.
    std::unordered_map<std::string, uint32_t> trees;
};

}  // namespace slx
