/*
 * Keeps keyed items as files in one folder, each under a name that file_name derives from its key.
 * Reads go through file_read with a size cap, and writes replace files atomically without syncing;
 * an empty write removes the item. sweep_stale_temporaries deletes leftover atomic_file
 * temporaries whose owning process is gone. read_item wraps a read as a Job that fills a shared
 * ItemRead.
 */
#include "host/storage.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

#include "core/atomic_file.hpp"
#include "core/fnv1a.hpp"
#include "core/hex.hpp"
#include "host/file_read.hpp"
#include "host/file_source.hpp"
#include "host/paths.hpp"

namespace slx::storage {
namespace {

bool kept_as_is(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Whether `name` is an item's file name as file_name makes them.
bool names_an_item(std::string_view name) {
    // The size check rejects a bare ".bin"; the rest may hold only characters that file_name
    // emits.
    if (!name.ends_with(".bin") || name.size() == 4) return false;
    name.remove_suffix(4);
    return std::ranges::all_of(name, [](unsigned char c) { return kept_as_is(c) || c == '%'; });
}

std::string item_path(const Storage& storage, std::string_view key) { return paths::join(storage.dir, file_name(key)); }

class ReadItemJob final : public Job {
public:
    ReadItemJob(Storage storage, std::string key, std::shared_ptr<ItemRead> into)
        : storage_(std::move(storage)), key_(std::move(key)), into_(std::move(into)) {}

    // Finishes in a single poll: the whole read runs here, and done is set after bytes is filled.
    Poll poll() override {
        into_->bytes = read(storage_, key_);
        into_->done = true;
        return Poll::Ready;
    }

private:
    Storage storage_;
    std::string key_;
    std::shared_ptr<ItemRead> into_;
};

}  // namespace

// Escapes every byte outside A-Z, a-z, 0-9, '-' and '_' as '%' plus its hex, e.g. "a b" becomes
// "a%20b.bin".
std::string file_name(std::string_view key) {
    std::string name;
    name.reserve(key.size() * 3 + 4);
    for (unsigned char c : key) {
        if (kept_as_is(c)) {
            name += static_cast<char>(c);
        } else {
            name += '%';
            name += to_hex(std::span(&c, 1));
        }
    }
    // Names over 120 characters keep their first 100 plus '-' and an FNV-1a hash of the whole key,
    // so long keys sharing a prefix still differ unless their hashes collide.
    if (name.size() > 120) {
        name.resize(100);
        name += '-';
        name += fnv1a::hex(key);
    }
    return name + ".bin";
}

std::optional<Bytes> read(const Storage& storage, std::string_view key) {
    auto bytes = file_read::regular_file(item_path(storage, key), max_item_bytes);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

bool make_private_folders(const std::string& path) {
    struct stat st {};
    if (path.empty()) return false;
    // An existing path succeeds only when it is a directory; nothing is created then.
    if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    // Each prefix that ends before a "/" is a parent to create first.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string parent = path.substr(0, slash);
        // EEXIST is tolerated so that parents which already exist, or which another process just
        // made, do not fail the call.
        if (::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::expected<std::optional<Bytes>, std::string> read_present(const Storage& storage, std::string_view key) {
    const std::string path = item_path(storage, key);
    struct stat st {};
    // stat first separates a missing item, which is no error, from one that exists but cannot be
    // read.
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return std::optional<Bytes>{};
        return std::unexpected(source::os_error_text(errno));
    }
    auto bytes = file_read::regular_file(path, max_item_bytes);
    if (bytes) return std::optional<Bytes>{std::move(*bytes)};
    // Reasons are tried in order: wrong file type, then the size cap, then any other read failure.
    if (!S_ISREG(st.st_mode)) return std::unexpected(std::string("not a regular file"));
    if (bytes.error() == file_read::Refusal::TooLarge) return std::unexpected(std::string("larger than 256 MiB"));
    return std::unexpected(std::string("it could not be read"));
}

bool write_atomic(const Storage& storage, std::string_view key, std::span<const uint8_t> bytes) {
    const std::string path = item_path(storage, key);
    // An empty item is stored as no file; deleting one that is already absent counts as success.
    if (bytes.empty()) return ::unlink(path.c_str()) == 0 || errno == ENOENT;
    if (!make_private_folders(storage.dir.empty() ? std::string(".") : storage.dir)) return false;

    // No sync: items are written inside frames, and waiting for the disk
    // there would stall the picture; the rename still keeps them whole.
    return atomic_file::replace(path, bytes, {.sync = false}).has_value();
}

bool rename_item(const Storage& storage, std::string_view from, std::string_view to) {
    return ::rename(item_path(storage, from).c_str(), item_path(storage, to).c_str()) == 0;
}

bool sync_folder(const Storage& storage) {
    const int fd = ::open(storage.dir.empty() ? "." : storage.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    // syncfs flushes the whole file system holding the folder, not only this folder.
    const bool synced = ::syncfs(fd) == 0;
    ::close(fd);
    return synced;
}

void sweep_stale_temporaries(const Storage& storage) {
    const std::string folder = storage.dir.empty() ? std::string(".") : storage.dir;
    DIR* listing = ::opendir(folder.c_str());
    if (!listing) return;
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        const auto temporary = atomic_file::temporary_name(name);
        const size_t item_end = name.find(".bin.");
        // Only temporaries of item files count: the part up to ".bin" must be a name that
        // file_name could make.
        if (!temporary || item_end == std::string_view::npos || !names_an_item(name.substr(0, item_end + 4))) continue;
        // A writer that still runs (another instance on the same folder)
        // keeps its file; one with our id is from an earlier run.
        const pid_t owner = temporary->owner;
        // Signal 0 only probes; any result but ESRCH, such as EPERM, means the process may still
        // exist, so the file stays.
        if (owner != self && (::kill(owner, 0) == 0 || errno != ESRCH)) continue;
        ::unlinkat(::dirfd(listing), entry->d_name, 0);
    }
    ::closedir(listing);
}

std::unique_ptr<Job> read_item(const Storage& storage, std::string key, std::shared_ptr<ItemRead> into) {
    return std::make_unique<ReadItemJob>(storage, std::move(key), std::move(into));
}

}  // namespace slx::storage
