#include "host/storage.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <random>

#include "core/hex.hpp"
#include "host/paths.hpp"
#include "host/read_file.hpp"

namespace slx::storage {
namespace {

bool kept_as_is(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

uint64_t fnv1a(std::string_view key) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : key) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

std::string item_path(const Storage& storage, std::string_view key) { return paths::join(storage.dir, file_name(key)); }

// The folder part of a path: "." for a bare name, "/" for a name in the root.
std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool write_all(int fd, std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), std::min<size_t>(bytes.size(), SSIZE_MAX));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes = bytes.subspan(static_cast<size_t>(n));
    }
    return true;
}

// Creates a new temporary file beside `path` under a name no other writer
// uses: the item's name, the process id and a random number.
int create_temporary(const std::string& path, std::string& temporary) {
    thread_local std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 16; ++attempt) {
        temporary = path + "." + std::to_string(::getpid()) + "." + std::to_string(random()) + ".tmp";
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Makes a finished rename survive a crash; a failure changes nothing the
// caller could act on, so it is ignored.
void sync_folder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

class ReadItemJob final : public Job {
public:
    ReadItemJob(Storage storage, std::string key, std::shared_ptr<ItemRead> into)
        : storage_(std::move(storage)), key_(std::move(key)), into_(std::move(into)) {}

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
    if (name.size() > 120) {
        name.resize(100);
        name += '-';
        const uint64_t hash = fnv1a(key);
        uint8_t digits[8];
        for (size_t i = 0; i < 8; ++i) digits[i] = static_cast<uint8_t>(hash >> (56 - 8 * i));
        name += to_hex(digits);
    }
    return name + ".bin";
}

std::optional<Bytes> read(const Storage& storage, std::string_view key) {
    return read_regular_file(item_path(storage, key), max_item_bytes);
}

bool make_private_folders(const std::string& path) {
    struct stat st {};
    if (path.empty()) return false;
    if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    // Each prefix that ends before a "/" is a parent to create first.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string parent = path.substr(0, slash);
        if (::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool write_atomic(const Storage& storage, std::string_view key, std::span<const uint8_t> bytes) {
    const std::string path = item_path(storage, key);
    if (bytes.empty()) return ::unlink(path.c_str()) == 0 || errno == ENOENT;
    if (!make_private_folders(storage.dir.empty() ? std::string(".") : storage.dir)) return false;

    std::string temporary;
    const int fd = create_temporary(path, temporary);
    if (fd < 0) return false;
    // A synced temporary file keeps a crash right after the rename from
    // leaving an empty item behind.
    const bool written = write_all(fd, bytes) && ::fdatasync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    sync_folder(folder_of(path));
    return true;
}

std::unique_ptr<Job> read_item(const Storage& storage, std::string key, std::shared_ptr<ItemRead> into) {
    return std::make_unique<ReadItemJob>(storage, std::move(key), std::move(into));
}

}  // namespace slx::storage
