#include "library/plist/path_index.hpp"

#include <functional>

#include "library/keys.hpp"
#include "library/library.hpp"

namespace slx {
namespace {

// The components of a track's path behind its folder's folded path.
std::vector<std::string> track_components(const Library& lib, const Track& t) {
    std::vector<std::string> components;
    if (t.root < lib.roots.size()) components.push_back(library::fold_key(lib.roots[t.root].path));
    std::vector<std::string> own = plist::path_components(t.path);
    components.insert(components.end(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
    return components;
}

}  // namespace

size_t TrackPathIndex::EdgeHash::operator()(const Edge& e) const noexcept {
    return std::hash<std::string>{}(e.component) ^ (size_t{e.parent} * 0x9e3779b97f4a7c15ull);
}

uint32_t TrackPathIndex::add_node(uint32_t first) {
    first_track.push_back(first);
    return static_cast<uint32_t>(first_track.size() - 1);
}

uint32_t TrackPathIndex::tree_of(const std::string& name) {
    if (const auto found = trees.find(name); found != trees.end()) return found->second;
    const uint32_t root = add_node(0);
    trees.emplace(name, root);
    const auto namesakes = lib.tracks_by_name.find(name);
    if (namesakes == lib.tracks_by_name.end()) return root;
    for (const uint32_t id : namesakes->second) {
        const Track* t = lib.find_track(id);
        if (t == nullptr) continue;
        std::vector<std::string> components = track_components(lib, *t);
        uint32_t node = root;
        for (auto c = components.rbegin(); c != components.rend(); ++c) {
            const auto [edge, added] = edges.try_emplace(Edge{node, std::move(*c)}, 0);
            if (added) edge->second = add_node(id);
            node = edge->second;
        }
    }
    return root;
}

std::optional<uint32_t> TrackPathIndex::find(std::string_view path) {
    std::vector<std::string> wanted = plist::path_components(path);
    if (wanted.empty()) return std::nullopt;
    Edge step{tree_of(wanted.back()), {}};
    std::optional<uint32_t> best;
    for (auto c = wanted.rbegin(); c != wanted.rend(); ++c) {
        step.component = std::move(*c);
        const auto edge = edges.find(step);
        if (edge == edges.end()) break;
        step.parent = edge->second;
        best = first_track[step.parent];
    }
    return best;
}

}  // namespace slx
