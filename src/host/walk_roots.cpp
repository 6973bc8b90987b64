// The host's side of library folder walks: which folders are roots, and the
// walk results waiting for the application.

#include <sys/stat.h>

#include "host/host_state.hpp"
#include "host/walk.hpp"

namespace slx::walk {
namespace {

constexpr std::string_view key_prefix = "dir:";

}  // namespace

std::string host_key(std::string_view path) { return std::string(key_prefix) + std::string(path); }

void start_scan(HostState& host, const std::string& path) {
    const auto [it, added] = host.roots.insert_or_assign(host_key(path), path);
    if (added) host.roots_changed = true;
    spawn(path, host.walks.first);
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
        if (root == key || root_key(path) == key) {
            spawn(path, host.walks.first);
            return;
        }
    }
    if (key.starts_with(key_prefix)) spawn(std::string(key.substr(key_prefix.size())), host.walks.first);
}

void forget_root(HostState& host, std::string_view key) {
    const size_t removed = std::erase_if(
        host.roots, [key](const auto& root) { return root.first == key || root_key(root.second) == key; });
    if (removed > 0) host.roots_changed = true;
}

std::optional<WalkResult> next_result(HostState& host) {
    while (auto result = host.walks.second.try_take()) host.walk_queue.push_back(std::move(*result));
    if (host.walk_queue.empty()) return std::nullopt;
    WalkResult front = std::move(host.walk_queue.front());
    host.walk_queue.pop_front();
    return front;
}

}  // namespace slx::walk
