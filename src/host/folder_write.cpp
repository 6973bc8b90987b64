/*
 * Carries out edits of files inside the host's library roots and reports whether a root can be
 * written. write_by_key checks the key and the path on the caller's thread and files a refusal at
 * once under a new ticket. Otherwise it hands the write to a worker thread, which sends its
 * outcome over the host's channel. take_write_result drains that channel into host.folder_writes
 * and hands each outcome out once. The worker holds only the shared FolderWriteControl, through
 * which abandon_writes and a test hook reach it.
 */
#include "host/folder_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <random>
#include <ranges>

#include "core/atomic_file.hpp"
#include "host/app_id.hpp"
#include "host/file_source.hpp"
#include "host/host_state.hpp"
#include "host/walk.hpp"
#include "par/thread.hpp"
#include "update/install_kind.hpp"

namespace slx::storage {
namespace {

constexpr std::string_view key_prefix = "dir:";
constexpr std::string_view unknown_folder_text = "this folder is not one the app can write to";
constexpr std::string_view outside_text = "that path is not inside the folder";
constexpr std::string_view read_only_text =
    "the folder or the file is read-only (change its permissions, or copy it somewhere you can write)";

// EROFS counts too, so a read-only mount reads as a read-only folder or file.
bool refused_for_permission(int error) { return error == EACCES || error == EPERM || error == EROFS; }

FileStamp stamp_from(const struct stat& st) {
    // Seconds and nanoseconds fold into one count, so a touch within the same second still changes
    // the stamp.
    return {st.st_dev, st.st_ino, static_cast<uint64_t>(st.st_size),
            static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

// The roots the key names: its own bytes, or the UTF-8 text the library
// keeps of them. Two folders can share that text, so there may be several.
std::vector<std::string> roots_named(const HostState& host, std::string_view key) {
    std::vector<std::string> paths;
    // Keys without the "dir:" prefix name no folder at all.
    if (!key.starts_with(key_prefix)) return paths;
    for (const auto& [root, path] : host.roots) {
        // A root matches by its stored key or by the key walk::root_key makes of its path. That is
        // how a key taken from the library's text finds a root whose name is not valid UTF-8.
        if (root == key || walk::root_key(path) == key) paths.push_back(path);
    }
    return paths;
}

// Whether `path` is the folder joined with plain names only.
bool lies_inside(std::string_view path, std::string folder) {
    while (folder.size() > 1 && folder.ends_with('/')) folder.pop_back();
    // For folder "/m" the prefix becomes "/m/", which keeps "/mx/a" out; the root folder "/"
    // already ends in its slash.
    if (folder != "/") folder += '/';
    // The folder itself, or the folder with only a slash added, does not lie inside it.
    if (!path.starts_with(folder) || path.size() == folder.size()) return false;
    for (const auto part : std::views::split(path.substr(folder.size()), '/')) {
        const std::string_view name(part.begin(), part.end());
        // An empty part from "//" and any "." or ".." part fail, so "/m/../a" and "/m//a" are
        // refused even when they would reach a file inside.
        if (name.empty() || name == "." || name == "..") return false;
    }
    return true;
}

// Creates and removes a file no other writer names: ".solvane-write-test-",
// the process id and a random number.
int probe(const std::string& folder) {
    // Seeded once per thread, so probes running on several threads draw separate sequences.
    thread_local std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string name =
            folder + "/.solvane-write-test-" + std::to_string(::getpid()) + "-" + std::to_string(random());
        // O_EXCL creates only a new file and O_NOFOLLOW refuses a link in its place, so the unlink
        // below removes only the file this call made.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(name.c_str());
            return 0;
        }
        // A taken name is retried with a new random number; any other error is the folder's
        // answer.
        if (errno != EEXIST) return errno;
    }
    // After 16 names that were all taken, EEXIST is reported as the reason.
    return EEXIST;
}

FolderWriteOutcome replace_checked(const std::string& path, std::span<const uint8_t> bytes,
                                   std::optional<FileStamp> expected, const FolderWriteControl* control) {
    char resolved[PATH_MAX];
    // The file at the end of any links is replaced, so a link stays a link and its target gets the
    // bytes.
    if (::realpath(path.c_str(), resolved) == nullptr) {
        return std::unexpected("the file cannot be found (" + source::os_error_text(errno) + ")");
    }
    const std::string target(resolved);
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0) {
        return std::unexpected("the file cannot be found (" + source::os_error_text(errno) + ")");
    }
    // Folders, FIFOs and devices are refused before anything is written.
    if (!S_ISREG(st.st_mode)) return std::unexpected(std::string("it is not a file"));
    atomic_file::Options options{.mode = 0666, .keep_mode = true, .sync = true};
    // Called back from atomic_file::replace with the new bytes written, right before the swap, so
    // an edit made while the copy was being written still stops it. With no expected stamp, only
    // abandonment stops the write.
    options.still_current = [&] {
        if (control && control->before_replace) control->before_replace();
        // An abandoned write reads as one whose file changed: nobody takes its outcome.
        if (control && control->abandoned) return false;
        return !expected || stamp_of(target) == expected;
    };
    const auto written = atomic_file::replace(target, bytes, options);
    if (written) return {};
    if (written.error() == atomic_file::changed_meanwhile) {
        return std::unexpected(std::string("the file changed while it was being edited, so nothing was written"));
    }
    // EACCES, EPERM and EROFS become the read-only sentence; other errors keep the system's text
    // and a hint about the drive.
    if (refused_for_permission(written.error())) return std::unexpected(std::string(read_only_text));
    return std::unexpected("writing failed (" + source::os_error_text(written.error()) +
                           "); check that the drive is connected and has room");
}

}  // namespace

std::optional<FileStamp> stamp_of(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return stamp_from(st);
}

std::optional<std::string> check_folder_key(const HostState& host, std::string_view key) {
    const std::vector<std::string> folders = roots_named(host, key);
    if (folders.empty()) return std::string(unknown_folder_text);
    struct stat st {};
    // Only the first matching root is probed; a missing root, or one that is not a folder, is
    // reported before any probe.
    if (::stat(folders.front().c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "the folder is not there right now";
    return check_folder(folders.front());
}

std::optional<std::string> check_folder(const std::string& folder) {
    const int error = probe(folder);
    if (error == 0) return std::nullopt;
    std::string text = refused_for_permission(error)
                           ? "Solvane may only read this folder"
                           : "this folder cannot be written (" + source::os_error_text(error) + ")";
    // Inside a Flatpak, the sentence adds the override command naming this folder and the app id.
    if (InstallProbe::from_env().in_flatpak) {
        return text +
               ". The Flatpak has read access only here: grant write access with flatpak override --user "
               "--filesystem=" +
               folder + " " + std::string(host::app_id);
    }
    return text + ".";
}

uint32_t write_by_key(HostState& host, std::string_view key, const std::string& file_path, std::vector<uint8_t> bytes,
                      std::optional<FileStamp> expected) {
    const std::vector<std::string> folders = roots_named(host, key);
    // The counter is unsigned, so after UINT32_MAX the next ticket is 0.
    const uint32_t ticket = ++host.folder_write_ticket;
    if (folders.empty()) {
        // Refusals are filed at once, so take_write_result finds them on its first call.
        host.folder_writes.insert_or_assign(ticket, std::unexpected(std::string(unknown_folder_text)));
    } else if (std::ranges::none_of(folders, [&](const std::string& f) { return lies_inside(file_path, f); })) {
        host.folder_writes.insert_or_assign(ticket, std::unexpected(std::string(outside_text)));
    } else {
        // The worker captures the channel's sender and the shared control by value, never the
        // host, so it may outlive the host.
        par::spawn_worker([sender = host.folder_write_channel.first, control = host.folder_write_control, ticket,
                           file_path, bytes = std::move(bytes), expected] {
            sender.send({ticket, replace_checked(file_path, bytes, expected, control.get())});
        });
    }
    return ticket;
}

// Only sets the flag: a write that has already passed its still_current check goes on to finish.
void abandon_writes(HostState& host) { host.folder_write_control->abandoned = true; }

std::optional<FolderWriteOutcome> take_write_result(HostState& host, uint32_t ticket) {
    // Drains everything the workers sent so far, so outcomes finishing in any order are all filed.
    while (auto filed = host.folder_write_channel.second.try_take()) {
        host.folder_writes.insert_or_assign(filed->ticket, std::move(filed->outcome));
    }
    const auto filed = host.folder_writes.find(ticket);
    if (filed == host.folder_writes.end()) return std::nullopt;
    FolderWriteOutcome outcome = std::move(filed->second);
    // Erased on taking, so a second take of the same ticket answers none.
    host.folder_writes.erase(filed);
    return outcome;
}

void remove_abandoned_temporary(const std::string& path, pid_t owner) {
    // Only an owner that is not this process, and that kill reports as gone with ESRCH, counts as
    // ended. A live process, or one that kill may not signal, keeps its file.
    if (owner == ::getpid() || ::kill(owner, 0) == 0 || errno != ESRCH) return;
    struct stat st {};
    // lstat is used so that a link or folder at the path is left alone.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    ::unlink(path.c_str());
}

FolderWriteOutcome replace_file(const std::string& path, std::span<const uint8_t> bytes,
                                std::optional<FileStamp> expected) {
    // No control is passed, so nothing can abandon or hold this write.
    return replace_checked(path, bytes, expected, nullptr);
}

}  // namespace slx::storage
