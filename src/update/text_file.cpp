/*
 * Reads a file whole in 64 KiB chunks through one descriptor, rejecting anything that is not a
 * regular file and stopping with EFBIG once the total passes text_file_limit.
 */
#include "update/text_file.hpp"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace slx::update {

std::expected<std::string, int> read_text_file(const std::string& path) {
    // O_NONBLOCK keeps open from waiting on a FIFO with no writer; the S_ISREG check then rejects
    // it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::unexpected(errno);
    struct stat info {};
    // A nonzero error skips the loop, but the descriptor is still closed below.
    int error = ::fstat(fd, &info) != 0 ? errno : !S_ISREG(info.st_mode) ? EINVAL : 0;
    std::string text;
    char buffer[65536];
    while (error == 0) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) error = errno;
        if (got <= 0) break;
        if (text.size() + static_cast<size_t>(got) > text_file_limit) error = EFBIG;
        text.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    if (error != 0) return std::unexpected(error);
    return text;
}

}  // namespace slx::update
