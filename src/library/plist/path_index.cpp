#include "library/plist/path_index.hpp"

#include <functional>

#include "library/library.hpp"

namespace slx {
namespace {

// The path the track's file is at, as a list of it names it.
std::string whole_path(const Library& lib, const Track& t) {
    std::string path = lib.track_file_path(t);
    return path.empty() ? t.path : path;
}

}  // namespace

size_t TrackPathIndex::EdgeHash::operator()(const Edge& e) const noexcept {
    return std::hash<std::string>{}(e.component) ^ (size_t{e.parent} * 0x9e3779b97f4a7c15ull);
}

uint32_t TrackPathIndex::add_node(uint32_t first) {
    nodes.push_back({first, 0});
    return static_cast<uint32_t>(nodes.size() - 1);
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
        std::vector<std::string> components = plist::path_components(whole_path(lib, *t));
        uint32_t node = root;
        for (auto c = components.rbegin(); c != components.rend(); ++c) {
            const auto [edge, added] = edges.try_emplace(Edge{node, std::move(*c)}, 0);
            if (added) edge->second = add_node(id);
            node = edge->second;
        }
        ends.push_back({id, nodes[node].last_end});
        nodes[node].last_end = static_cast<uint32_t>(ends.size());
    }
    return root;
}

// Among the namesakes whose whole paths end at the node, the first whose
// path is `path` itself, not only folded alike.
std::optional<uint32_t> TrackPathIndex::own_file(uint32_t node, std::string_view path) const {
    const std::string wanted = plist::normal_path(path);
    std::optional<uint32_t> own;
    // Latest namesake first: the last one found is the first by id.
    for (uint32_t end = nodes[node].last_end; end != 0; end = ends[end - 1].before) {
        const Track* t = lib.find_track(ends[end - 1].track);
        if (plist::normal_path(whole_path(lib, *t)) == wanted) own = t->id;
    }
    return own;
}

std::optional<uint32_t> TrackPathIndex::find(std::string_view path) {
    std::vector<std::string> wanted = plist::path_components(path);
    if (wanted.empty()) return std::nullopt;
    Edge step{tree_of(wanted.back()), {}};
    std::optional<uint32_t> best;
    for (auto c = wanted.rbegin(); c != wanted.rend(); ++c) {
        step.component = std::move(*c);
        const auto edge = edges.find(step);
        if (edge == edges.end()) return best;
        step.parent = edge->second;
        best = nodes[step.parent].first_track;
    }
    // Every component matched: a track whose file this is beats namesakes
    // that only fold alike ("Song" and "song", "été" and "ete").
    if (const auto own = own_file(step.parent, path)) return own;
    return best;
}

}  // namespace slx
