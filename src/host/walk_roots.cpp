// The host's side of library folder walks: which folders are roots, and the
// walk results waiting for the application.

#include <sys/stat.h>

#include "host/host_state.hpp"
#include "host/walk.hpp"

namespace slx::walk {
namespace {

constexpr std::string_view key_prefix = "dir:";

bool names_path(std::string_view key, const std::string& path) {
    return key == host_key(path) || key == root_key(path);
}

// Walks the path, counted until its result is taken.
void start_walk(HostState& host, const std::string& path) {
    if (spawn(path, host.walks.first)) ++host.pending_walks[path].running;
}

// Whether the result belongs to a dropped walk; the walk is no longer running.
bool take_pending(HostState& host, const WalkResult& result) {
    const auto found = host.pending_walks.find(result.path);
    if (found == host.pending_walks.end()) return false;
    HostState::PendingWalks& pending = found->second;
    const bool dropped = pending.dropped > 0;
    if (dropped) --pending.dropped;
    if (pending.running > 0) --pending.running;
    if (pending.running == 0) host.pending_walks.erase(found);
    return dropped;
}

}  // namespace

std::string host_key(std::string_view path) { return std::string(key_prefix) + std::string(path); }

void start_scan(HostState& host, const std::string& path) {
    const auto [it, added] = host.roots.insert_or_assign(host_key(path), path);
    if (added) host.roots_changed = true;
    start_walk(host, path);
}

bool scan_if_dir(HostState& host, const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    start_scan(host, path);
    return true;
}

void root_by_key(HostState& host, std::string_view key) {
    // The library knows a folder by its UTF-8 key; the roots keep the bytes.
    for (const auto& [root, path] : host.roots) {
        if (names_path(key, path)) {
            start_walk(host, path);
            return;
        }
    }
    if (key.starts_with(key_prefix)) start_walk(host, std::string(key.substr(key_prefix.size())));
}

void forget_root(HostState& host, std::string_view key) {
    const size_t removed = std::erase_if(host.roots, [key](const auto& root) { return names_path(key, root.second); });
    if (removed > 0) host.roots_changed = true;
    drop_walks(host, key);
}

void drop_walks(HostState& host, std::string_view key) {
    std::erase_if(host.walk_queue, [key](const WalkResult& result) { return names_path(key, result.path); });
    for (auto& [path, pending] : host.pending_walks) {
        if (names_path(key, path)) pending.dropped = pending.running;
    }
}

std::optional<WalkResult> next_result(HostState& host) {
    while (auto result = host.walks.second.try_take()) {
        if (!take_pending(host, *result)) host.walk_queue.push_back(std::move(*result));
    }
    if (host.walk_queue.empty()) return std::nullopt;
    WalkResult front = std::move(host.walk_queue.front());
    host.walk_queue.pop_front();
    return front;
}

}  // namespace slx::walk
