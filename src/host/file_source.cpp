/*
 * Opens a path as a media byte source and reads it at offsets, turning system errors into texts
 * for the user. open_file refuses names holding a NUL and anything but a regular file or folder.
 * It records the size at opening and hands the descriptor to a FileSource. read_at tracks the
 * descriptor's position in pos_ so that consecutive reads skip the seek. display_name and
 * os_error_text shape the texts, and is_permission_refusal recognises the ones made for EACCES or
 * EPERM.
 */
#include "host/file_source.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <limits>

#include "core/utf8.hpp"

namespace slx {

FileSource::~FileSource() { ::close(fd_); }

std::expected<size_t, std::string> FileSource::read_at(uint64_t offset, std::span<uint8_t> dst) {
    // Seeks only when the offset differs from where the last read left the descriptor: after a
    // 4-byte read at 0, a read at 4 needs no seek.
    if (offset != pos_) {
        // A value above off_t's maximum would turn negative in the cast, so it is refused as
        // EINVAL before lseek and pos_ stays as it was.
        if (offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max()))
            return std::unexpected(source::os_error_text(EINVAL));
        if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0)
            return std::unexpected(source::os_error_text(errno));
        pos_ = offset;
    }
    // The count is capped at SSIZE_MAX so that read's signed result can hold it; a short count, or
    // 0 at end of file, is returned as is.
    const ssize_t n = ::read(fd_, dst.data(), std::min<size_t>(dst.size(), SSIZE_MAX));
    if (n < 0) return std::unexpected(source::os_error_text(errno));
    pos_ += static_cast<uint64_t>(n);
    return static_cast<size_t>(n);
}

namespace source {

std::string os_error_text(int error_number) {
    return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) + ")";
}

bool is_permission_refusal(std::string_view error) {
    // The match is against the end of the text, where the reason always stands, so a path that
    // merely contains the words does not count.
    return error.ends_with(os_error_text(EACCES)) || error.ends_with(os_error_text(EPERM));
}

std::string display_name(const std::string& path) {
    std::string_view p = path;
    // "a/b/" and "a/b/." name b, as the last component does.
    for (;;) {
        // The check p.size() > 1 keeps "/" itself; "a/b/./" loses "/" then "/." over two passes
        // and becomes "a/b".
        if (p.size() > 1 && p.back() == '/') {
            p.remove_suffix(1);
        } else if (p.size() > 2 && p.ends_with("/.")) {
            p.remove_suffix(2);
        } else {
            break;
        }
    }
    const size_t slash = p.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? p : p.substr(slash + 1);
    // An empty, "." or ".." last part names nothing of its own, so the whole path shows, as with
    // "/media/..".
    if (last.empty() || last == "." || last == "..") return utf8::decode_lossy(path);
    return utf8::decode_lossy(last);
}

std::expected<std::unique_ptr<FileSource>, std::string> open_file(const std::string& path) {
    // c_str() would end the name at the NUL, and the open would reach a different file.
    if (path.find('\0') != std::string::npos)
        return std::unexpected(path + ": file name contained an unexpected NUL byte");
    // O_NONBLOCK keeps a FIFO from blocking the open; such files are refused below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::unexpected(path + ": " + os_error_text(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return std::unexpected(os_error_text(err));
    }
    // Folders pass here, so opening one succeeds and its first read fails with the system's
    // reason.
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        ::close(fd);
        return std::unexpected(path + ": not a regular file");
    }
    return std::make_unique<FileSource>(display_name(path), static_cast<uint64_t>(st.st_size), fd);
}

}  // namespace source

namespace host {

std::expected<std::unique_ptr<FileSource>, std::string> open_media(MediaRef ref) {
    if (const auto* file = std::get_if<MediaPath>(&ref)) return source::open_file(file->path);
    return std::unexpected(std::string("the window shows the file dialog itself"));
}

}  // namespace host
}  // namespace slx
