#include "host/read_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace slx {

std::optional<std::vector<uint8_t>> read_regular_file(const std::string& path, size_t max_bytes) {
    // O_NONBLOCK keeps a FIFO in the file's place from blocking the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    std::optional<std::vector<uint8_t>> result;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= max_bytes) {
        // The size only sizes the buffer: the file is read to its end, which
        // may come sooner or later than the size said.
        std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size) + 1);
        size_t filled = 0;
        for (;;) {
            if (filled == bytes.size()) {
                if (bytes.size() > max_bytes) break;
                bytes.resize(std::min(bytes.size() * 2, max_bytes + 1));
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
    }
    ::close(fd);
    return result;
}

}  // namespace slx
