/*
 * Writes a whole buffer through a descriptor and overwrites a named file in place, reporting the
 * errno of the first failure.
 */
#include "core/file_write.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace slx::file_write {

bool write_all(int fd, std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        // The count is capped at SSIZE_MAX so that the returned ssize_t can always represent it.
        const ssize_t n = ::write(fd, bytes.data(), std::min<size_t>(bytes.size(), SSIZE_MAX));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes = bytes.subspan(static_cast<size_t>(n));
    }
    return true;
}

std::expected<void, int> overwrite(const std::string& path, std::span<const uint8_t> bytes, mode_t mode) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, mode);
    if (fd < 0) return std::unexpected(errno);
    // errno is saved before close can change it, and a close failure counts only when the write
    // succeeded.
    int error = write_all(fd, bytes) ? 0 : errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) return std::unexpected(error);
    return {};
}

}  // namespace slx::file_write
