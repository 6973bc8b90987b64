/*
 * Creates files with O_CREAT, O_EXCL and O_NOFOLLOW, and records each one's device and inode from
 * fstat on the new descriptor. Later, still_ours compares those with an lstat of the path, so
 * remove unlinks the name only while it still leads to the same file. create retries create_at
 * under new random names when a name is taken. The move constructor hands the descriptor over, so
 * only one object closes it.
 */
#include "update/owned_file.hpp"

#include <errno.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "core/hex.hpp"

namespace slx::update {

std::expected<OwnedFile, int> OwnedFile::create(const std::string& folder, const std::string& prefix) {
    // Only EEXIST moves on to another name; success or any other error returns at once, and
    // sixteen clashes in a row end in EEXIST.
    for (int attempt = 0; attempt < 16; ++attempt) {
        uint8_t random[6];
        // A failed or short getrandom is reported as EIO rather than building a name from partly
        // filled bytes.
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return std::unexpected(EIO);
        auto created = create_at(folder + "/" + prefix + to_hex(random));
        if (created || created.error() != EEXIST) return created;
    }
    return std::unexpected(EEXIST);
}

std::expected<OwnedFile, int> OwnedFile::create_at(std::string path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected(errno);
    struct stat info {};
    // The file just made is unlinked and closed when fstat fails, so no untracked file is left;
    // errno is saved first because unlink and close may change it.
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::unlink(path.c_str());
        ::close(fd);
        return std::unexpected(error);
    }
    return OwnedFile(fd, std::move(path), info.st_dev, info.st_ino);
}

OwnedFile::OwnedFile(OwnedFile&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)), device_(other.device_), inode_(other.inode_) {
    // A descriptor of -1 makes the moved-from object's destructor skip close.
    other.fd_ = -1;
}

OwnedFile::~OwnedFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::expected<void, UpdateError> OwnedFile::write_all(std::span<const uint8_t> bytes) const {
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(fd_, bytes.data(), bytes.size());
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) return std::unexpected(UpdateError::from_errno(errno));
        // A write of zero bytes is an error, so the loop cannot spin without progress.
        if (wrote == 0) return std::unexpected(UpdateError::io("failed to write whole buffer"));
        bytes = bytes.subspan(static_cast<size_t>(wrote));
    }
    return {};
}

bool OwnedFile::still_ours() const {
    struct stat info {};
    // lstat, not stat: a symbolic link put at the path has its own inode and so does not match.
    return ::lstat(path_.c_str(), &info) == 0 && info.st_dev == device_ && info.st_ino == inode_;
}

void OwnedFile::remove() {
    if (still_ours()) ::unlink(path_.c_str());
}

}  // namespace slx::update
