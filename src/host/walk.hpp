#pragma once

// The walk of a library folder on a thread of its own: every media, picture
// and play-list file below it, with sizes and times, in one message to the
// main thread. The walk reads no file contents and never touches the library.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
// The host's key of a folder among its roots: "dir:" and the path's bytes.
std::string host_key(std::string_view path);

// The name a folder is shown by: its last component when that is a plain
// name, else the whole path.
std::string folder_name(std::string_view path);

// The byte order of entry names within a folder.
bool name_less(std::string_view a, std::string_view b);

// Walks the folder on the calling thread.
WalkResult walk_root(const std::string& path);

// walk_root on the path, then one send of the result.
void run(const std::string& path, const Sender& sender);

// Runs `run` on a detached "slx-walk" thread; a thread that cannot start is
// given up silently. Answers whether it started.
bool spawn(std::string path, Sender sender);

// Records the folder among the host's roots (a new one marks the roots
// changed) and walks it.
void start_scan(HostState& host, const std::string& path);
// start_scan when the path is a folder; answers whether it was.
bool scan_if_dir(HostState& host, const std::string& path);
// Walks a library folder again by its key: a roots key, the UTF-8 text of
// one, or else "dir:" and a path. The roots do not change.
void root_by_key(HostState& host, std::string_view key);
// Removes the library folder from the host's roots by a roots key or the
// UTF-8 text of one, and drops its walks; a removal marks the roots changed.
void forget_root(HostState& host, std::string_view key);
// Drops the walks of the library folder with the key (a roots key or the
// UTF-8 text of one): the results waiting and those of walks still running.
void drop_walks(HostState& host, std::string_view key);
// The next finished walk, in the order they finished; none when no result
// waits. The results of dropped walks never come out.
std::optional<WalkResult> next_result(HostState& host);

// The folders a first run suggests: the music folder's, then the videos
// folder's; a note when one is set to the home folder and nothing took its
// place.
struct DefaultRoots {
    std::vector<std::string> paths;
    std::optional<std::string> note;
};

// The user's standard folders from user-dirs.dirs (under XDG_CONFIG_HOME,
// else ~/.config), then roots_from_dirs; nothing without a home folder.
DefaultRoots default_roots();
// Each standard folder, or a same-named folder in the home folder when it
// is refused; a folder that does not exist is left out.
DefaultRoots roots_from_dirs(const std::string& home, const std::optional<std::string>& music,
                             const std::optional<std::string>& videos);
// The folder is the home folder, lies above it, or is a system folder
// (compared resolved, component by component).
bool refuse_system(const std::string& folder, const std::string& home);

}  // namespace slx::walk
