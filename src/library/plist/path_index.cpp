#include "library/plist/path_index.hpp"

#include <functional>

#include "library/library.hpp"

namespace slx {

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
        // Folders match piece by piece: a list names the library folder's
        // path as folders, and namesakes in two library folders, or in a
        // folder and its subfolder, differ only there.
        const std::string whole_path = lib.track_file_path(*t);
        std::string normal = plist::normal_path(whole_path.empty() ? t->path : whole_path);
        std::vector<std::string> components = plist::path_components(normal);
        whole_paths.try_emplace(std::move(normal), id);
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
    const std::string normal = plist::normal_path(path);
    std::vector<std::string> wanted = plist::path_components(normal);
    if (wanted.empty()) return std::nullopt;
    Edge step{tree_of(wanted.back()), {}};
    // A track's own file beats namesakes that only fold alike ("Été" and
    // "ete") or share its trailing folders.
    if (const auto same = whole_paths.find(normal); same != whole_paths.end()) return same->second;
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
