#pragma once

// The walk of a library folder on a thread of its own: every media, picture
// and play-list file below it, with sizes and times, in one message to the
// main thread. The walk reads no file contents and never touches the library.

#include <optional>
#include <string>
#include <string_view>

#include "host/channel.hpp"
#include "library/scan/walk_result.hpp"

namespace slx {
class HostState;
}

namespace slx::walk {

inline constexpr int max_depth = 24;
inline constexpr uint64_t max_folders = 200'000;
inline constexpr size_t max_files = 500'000;

using Sender = Channel<WalkResult>::Sender;

// The library's key of a folder: "dir:" and the path as UTF-8.
std::string root_key(std::string_view path);

// The byte order of entry names within a folder.
bool name_less(std::string_view a, std::string_view b);

// Walks the folder on the calling thread.
WalkResult walk_root(const std::string& path);

// walk_root on the path, then one send of the result.
void run(const std::string& path, const Sender& sender);

// Runs `run` on a detached "slx-walk" thread; a thread that cannot start is
// given up silently.
void spawn(std::string path, Sender sender);

// Records the folder among the host's roots (a new one marks the roots
// changed) and walks it.
void start_scan(HostState& host, const std::string& path);
// start_scan when the path is a folder; answers whether it was.
bool scan_if_dir(HostState& host, const std::string& path);
// Walks a library folder again by its key: a roots key, the UTF-8 text of
// one, or else "dir:" and a path. The roots do not change.
void root_by_key(HostState& host, std::string_view key);
// The next finished walk, in the order they finished; none when no result waits.
std::optional<WalkResult> next_result(HostState& host);

}  // namespace slx::walk
