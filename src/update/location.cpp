#include "update/location.hpp"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace slx::update {
namespace {

std::unexpected<UpdateError> io_error(const std::string& path, int errno_value) {
    return std::unexpected(UpdateError::io(path + ": " + UpdateError::from_errno(errno_value).text));
}

std::expected<std::vector<uint8_t>, UpdateError> read_local(const std::string& path, uint64_t limit) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return io_error(path, errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        return io_error(path, error);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::unexpected(UpdateError::io(path + ": not a regular file"));
    }
    std::vector<uint8_t> body;
    uint8_t buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            return io_error(path, error);
        }
        if (got == 0) break;
        // The check subtracts rather than adds, so it cannot overflow: body never grows past
        // limit, so the subtraction never wraps. With limit 100 and 90 bytes held, a 20-byte read
        // fails.
        if (static_cast<uint64_t>(got) > limit - body.size()) {
            ::close(fd);
            return std::unexpected(UpdateError::too_large());
        }
        body.insert(body.end(), buffer, buffer + got);
    }
    ::close(fd);
    return body;
}

}  // namespace

std::expected<std::vector<uint8_t>, UpdateError> read_location(const HttpFetcher& fetcher, std::string_view location,
                                                               uint64_t limit) {
    if (location.starts_with("file://")) {
        std::string_view path = location.substr(7);
        // "/C:/..." names a drive.
        if (path.size() >= 3 && path[0] == '/' && path[2] == ':') path.remove_prefix(1);
        return read_local(std::string(path), limit);
    }
    if (location.find("://") != std::string_view::npos) return fetch_capped(fetcher, location, limit);
    return read_local(std::string(location), limit);
}

}  // namespace slx::update
