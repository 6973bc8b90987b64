#include "host/file_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace slx::file_read {

std::expected<std::vector<uint8_t>, Refusal> regular_file(const std::string& path, uint64_t max_bytes) {
    // O_NONBLOCK keeps a FIFO in the file's place from blocking the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::unexpected(Refusal::Unreadable);
    std::expected<std::vector<uint8_t>, Refusal> result = std::unexpected(Refusal::Unreadable);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return result;
    }
    if (static_cast<uint64_t>(st.st_size) > max_bytes) {
        ::close(fd);
        return std::unexpected(Refusal::TooLarge);
    }
    // The size only sizes the buffer: the file is read to its end, which may
    // come sooner or later than the size said, but never past max_bytes + 1.
    std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size) + 1);
    size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() > max_bytes) {
                result = std::unexpected(Refusal::TooLarge);
                break;
            }
            bytes.resize(static_cast<size_t>(std::min<uint64_t>(bytes.size() * 2, max_bytes + 1)));
        }
        const ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        if (n == 0) {
            bytes.resize(filled);
            result = std::move(bytes);
            break;
        }
        filled += static_cast<size_t>(n);
    }
    ::close(fd);
    return result;
}

}  // namespace slx::file_read
