/*
 * Walks a folder tree depth first on a single thread and collects each regular file whose
 * extension is on the media, picture and play-list list, with its size and modification time in
 * milliseconds. Links are followed, a folder already seen by device and inode is not walked again,
 * folders named on the skip list or starting with a dot are passed over, and the depth, folder and
 * file limits cut the walk short. Entries are visited in byte order of name, so the same tree
 * always gives the same order. walk_root packs the shared WalkState into a WalkResult, and spawn
 * runs it on a detached thread that sends that one result.
 */
#include "host/walk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <thread>
#include <unordered_set>

#include "core/ascii.hpp"
#include "core/atomic_file.hpp"
#include "core/utf8.hpp"
#include "host/folder_write.hpp"
#include "host/paths.hpp"

namespace slx::walk {
namespace {

// Matched after ASCII lowering, so "$Recycle.Bin" and "Lost+Found" are skipped as well.
constexpr std::array<std::string_view, 9> skipped_folders = {
    "node_modules",  "target", "__pycache__", "lost+found", "$recycle.bin", "system volume information",
    "site-packages", "venv",   "vendor"};

// Matched against the text after the last dot, lowered: "Show.Part1.MKV" gives "mkv" and is
// accepted.
constexpr std::array<std::string_view, 21> accepted_extensions = {"mp3", "mp2", "ogg",  "oga",  "wav",  "m4a",  "m4b",
                                                                  "aac", "mka", "mp4",  "m4v",  "mkv",  "jpg",  "png",
                                                                  "m3u", "pls", "flac", "opus", "webm", "jpeg", "m3u8"};

struct DeviceInode {
    uint64_t device;
    uint64_t inode;
    bool operator==(const DeviceInode&) const = default;
};

// Mixes the device into the inode before hashing, so equal inodes on two devices need not fall
// into the same bucket.
struct DeviceInodeHash {
    size_t operator()(const DeviceInode& d) const {
        return std::hash<uint64_t>()(d.device * 0x9e3779b97f4a7c15ull ^ d.inode);
    }
};

// Shared by every level of one walk; folders counts each folder entered, even one that then cannot
// be listed, and unlisted holds the relative paths of subfolders that could not be opened.
struct WalkState {
    std::vector<FoundFile> files;
    std::unordered_set<DeviceInode, DeviceInodeHash> visited;
    uint64_t folders = 0;
    bool limited = false;
    bool root_listed = false;
    std::vector<std::string> unlisted;
};

bool is_skipped_folder(std::string_view name) {
    // Any name starting with a dot is skipped, "." and ".." included.
    if (name.starts_with('.')) return true;
    return std::ranges::find(skipped_folders, ascii::lower(name)) != skipped_folders.end();
}

bool is_accepted_file(std::string_view name) {
    const size_t dot = name.rfind('.');
    // No dot, or a trailing dot as in "notes.", means no extension and no match.
    if (dot == std::string_view::npos || dot + 1 == name.size()) return false;
    return std::ranges::find(accepted_extensions, ascii::lower(name.substr(dot + 1))) != accepted_extensions.end();
}

uint64_t modified_ms(const struct stat& st) {
    // Times before 1970 become 0; otherwise 1 s and 999,999,999 ns gives 1999 ms.
    if (st.st_mtim.tv_sec < 0) return 0;
    return static_cast<uint64_t>(st.st_mtim.tv_sec) * 1000 + static_cast<uint64_t>(st.st_mtim.tv_nsec) / 1'000'000;
}

enum class EntryKind { Folder, File, Skip };

// A link counts as what it points to.
EntryKind followed_kind(const std::string& path) {
    struct stat st {};
    // stat follows the link, so a broken link or a loop is skipped.
    if (::stat(path.c_str(), &st) != 0) return EntryKind::Skip;
    if (S_ISDIR(st.st_mode)) return EntryKind::Folder;
    if (S_ISREG(st.st_mode)) return EntryKind::File;
    return EntryKind::Skip;
}

// Uses the listing's type when it gives one; for an unknown type, which some file systems always
// report, lstat decides, and a link found that way is followed as above.
EntryKind entry_kind(unsigned char type, const std::string& path) {
    switch (type) {
        case DT_DIR: return EntryKind::Folder;
        case DT_REG: return EntryKind::File;
        case DT_LNK: return followed_kind(path);
        case DT_FIFO:
        case DT_CHR:
        case DT_BLK:
        case DT_SOCK: return EntryKind::Skip;
        default: break;
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return EntryKind::Skip;
    if (S_ISLNK(st.st_mode)) return followed_kind(path);
    if (S_ISDIR(st.st_mode)) return EntryKind::Folder;
    if (S_ISREG(st.st_mode)) return EntryKind::File;
    return EntryKind::Skip;
}

struct Entry {
    std::string name;
    unsigned char type;
};

// The folder's entries, or none when it cannot be listed.
std::optional<std::vector<Entry>> list(const std::string& dir) {
    DIR* folder = ::opendir(dir.c_str());
    if (folder == nullptr) return std::nullopt;
    std::vector<Entry> entries;
    // readdir returns entries in no set order, so they are sorted below.
    while (const dirent* e = ::readdir(folder)) {
        const std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        entries.push_back({std::string(name), e->d_type});
    }
    ::closedir(folder);
    // Sorted with name_less, the same byte order the header declares, so walks of one tree always
    // list files in the same order.
    std::ranges::stable_sort(entries, name_less, &Entry::name);
    return entries;
}

// The components below the walked folder, each as UTF-8: "/" is ASCII, so
// the whole text converts as the components would one by one.
std::string relative_of(std::string_view relative_bytes) { return utf8::decode_lossy(relative_bytes); }

void walk_dir(const std::string& dir, const std::string& relative, int depth, WalkState& state) {
    // Folders deeper than max_depth are left out silently: depths 0 to 24 are walked and the
    // result is not marked limited.
    if (depth > max_depth) return;
    if (state.folders >= max_folders || state.files.size() >= max_files) {
        state.limited = true;
        return;
    }
    struct stat st {};
    // stat follows links, so a folder reached through a link has the same id as its target and is
    // walked only once.
    if (::stat(dir.c_str(), &st) != 0) return;
    const DeviceInode id{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    // An all-zero id is never recorded, so such folders are never treated as repeats.
    if ((id.device != 0 || id.inode != 0) && !state.visited.insert(id).second) return;
    ++state.folders;
    auto entries = list(dir);
    if (!entries) {
        // A root that cannot be listed is not added to unlisted; it shows only as root_listed
        // staying false.
        if (depth > 0) state.unlisted.push_back(relative_of(relative));
        return;
    }
    if (depth == 0) state.root_listed = true;
    for (const Entry& entry : *entries) {
        // The file limit is checked before each entry, so the walk stops inside a folder as soon
        // as max_files files are held.
        if (state.files.size() >= max_files) {
            state.limited = true;
            return;
        }
        const std::string path = paths::join(dir, entry.name);
        // The relative path and path keep the raw bytes for the file system; only the name is
        // decoded, for matching against the lists.
        const std::string below = relative.empty() ? entry.name : relative + "/" + entry.name;
        const std::string name = utf8::decode_lossy(entry.name);
        switch (entry_kind(entry.type, path)) {
            case EntryKind::Folder:
                if (!is_skipped_folder(name)) walk_dir(path, below, depth + 1, state);
                break;
            case EntryKind::File: {
                if (!is_accepted_file(name)) {
                    // A tag save's copy of a media file left by a run that
                    // ended before its rename.
                    const auto temporary = atomic_file::temporary_name(entry.name);
                    if (temporary && is_accepted_file(temporary->replaced))
                        storage::remove_abandoned_temporary(path, temporary->owner);
                    break;
                }
                struct stat file {};
                // stat again, following links, for the size and time of the file itself; a file
                // that has vanished since listing is left out.
                if (::stat(path.c_str(), &file) != 0) break;
                state.files.push_back(
                    {path, relative_of(below), static_cast<uint64_t>(file.st_size), modified_ms(file)});
                break;
            }
            case EntryKind::Skip: break;
        }
    }
}

std::string canonical_of(const std::string& path) {
    char resolved[PATH_MAX];
    // When realpath fails the path is kept as given.
    if (::realpath(path.c_str(), resolved) == nullptr) return path;
    return resolved;
}

}  // namespace

// Trailing slashes are dropped first: "/media/Music/" gives "Music". A last component that is
// empty, "." or "..", as with "/" or "a/..", gives the whole path instead.
std::string folder_name(std::string_view path) {
    std::string_view trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
    const size_t slash = trimmed.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
    if (last.empty() || last == "." || last == ".." || last == "/") return utf8::decode_lossy(path);
    return utf8::decode_lossy(last);
}

std::string root_key(std::string_view path) { return "dir:" + utf8::decode_lossy(path); }

bool name_less(std::string_view a, std::string_view b) {
    // std::string_view compares as unsigned bytes, a prefix first.
    return a < b;
}

// Walks on the calling thread; canonical equals path whenever the folder cannot be resolved.
WalkResult walk_root(const std::string& path) {
    WalkState state;
    walk_dir(path, "", 0, state);
    WalkResult result;
    result.key = root_key(path);
    result.name = folder_name(path);
    result.files = std::move(state.files);
    result.path = path;
    result.canonical = canonical_of(path);
    result.listed = state.root_listed;
    result.limited = state.limited;
    result.unlisted = std::move(state.unlisted);
    return result;
}

void run(const std::string& path, const Sender& sender) { sender.send(walk_root(path)); }

// The lambda owns the moved path and sender. When std::thread cannot start it throws
// std::system_error, and then no result is ever sent for this path.
bool spawn(std::string path, Sender sender) {
    try {
        std::thread([path = std::move(path), sender = std::move(sender)] {
            ::pthread_setname_np(::pthread_self(), "slx-walk");
            run(path, sender);
        }).detach();
        return true;
    } catch (const std::system_error&) {
        // No thread, no result: the request is given up.
        return false;
    }
}

}  // namespace slx::walk
